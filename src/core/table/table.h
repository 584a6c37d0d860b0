#pragma once

// The table library: the columnar table, its cells and columns, merges, and the CSV codec (bytes in, bytes
// out, no files). Uses the core base only.

#include <QAnyStringView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUtf8StringView>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace kestrova {

// The kind of one value in a table.
enum class CellKind : std::uint8_t { Missing, Int, Float, Bool, Text, DateTime };

// One table value: a whole number, a decimal number, a boolean, a text,
// a date-time, or nothing (missing).
class Cell {
public:
    Cell() = default;
    Cell(std::int64_t v) : value_(v) {}
    Cell(int v) : value_(std::int64_t(v)) {}
    Cell(double v) : value_(v) {}
    Cell(bool v) : value_(v) {}
    Cell(const QString& v) : value_(v) {}
    Cell(const QDateTime& v) : value_(v) {}
    Cell(const char*) = delete; // say QStringLiteral: no silent bool conversion

    CellKind kind() const { return CellKind(value_.index()); }
    bool is_missing() const { return kind() == CellKind::Missing; }
    bool is_number() const { return kind() == CellKind::Int || kind() == CellKind::Float; }

    // Plain accessors: valid only for the matching kind.
    std::int64_t int_value() const { return std::get<std::int64_t>(value_); }
    double float_value() const { return std::get<double>(value_); }
    bool bool_value() const { return std::get<bool>(value_); }
    const QString& text_value() const { return std::get<QString>(value_); }
    const QDateTime& datetime_value() const { return std::get<QDateTime>(value_); }

    // Typed reads with conversion; nothing when the value does not convert.
    std::optional<double> to_double() const;     // numbers, booleans, numeric texts
    std::optional<std::int64_t> to_int() const;  // as to_double, cut toward zero
    QString to_display_text() const;             // the value as the CSV writer would write it; "" when missing

    // Exact equality of kind and value (1 and 1.0 differ; two missing cells are equal).
    bool operator==(const Cell& other) const;

private:
    std::variant<std::monostate, std::int64_t, double, bool, QString, QDateTime> value_;
};

// One table value read in place, without copying: numbers, booleans and
// date-times by value, a text as a view of the table's own bytes (UTF-8 in a
// text column, UTF-16 in a mixed one). Valid while the table is unchanged.
// For filters and charts that visit every cell: no string is built per cell.
class CellView {
public:
    CellView() = default;

    CellKind kind() const { return kind_; }
    bool is_missing() const { return kind_ == CellKind::Missing; }
    bool is_number() const { return kind_ == CellKind::Int || kind_ == CellKind::Float; }

    // Plain accessors: valid only for the matching kind.
    std::int64_t int_value() const { return int_; }
    double float_value() const { return float_; }
    bool bool_value() const { return int_ != 0; }
    QAnyStringView text() const; // Text: compare with QAnyStringView::compare or ==, or toString()
    // Text of a text column: its UTF-8 bytes; empty for a text held as UTF-16 (check is_utf8).
    QUtf8StringView utf8() const { return utf8_ ? QUtf8StringView(utf8_, size_) : QUtf8StringView(); }
    bool is_utf8() const { return utf8_ != nullptr; }
    // DateTime: the wall-clock value's parts, without building a QDateTime.
    QDate date() const;
    int msecs_of_day() const;
    // DateTime: the wall-clock value as milliseconds from the Julian-day epoch,
    // ordered as the date-times are (no time zone is consulted).
    std::int64_t stamp() const { return int_; }
    QDateTime datetime_value() const; // builds one

    std::optional<double> to_double() const; // numbers and booleans; texts are not read as numbers here
    Cell to_cell() const;                    // the same value as Table::cell gives

private:
    friend struct TableColumn;
    CellKind kind_ = CellKind::Missing;
    std::int64_t int_ = 0; // Int, Bool, and DateTime as its stamp
    double float_ = 0;
    const char* utf8_ = nullptr; // Text in a text column
    const QString* utf16_ = nullptr; // Text in a mixed column
    qsizetype size_ = 0;
};

// The storage kind of a column:
// Int (every present cell whole), Float (decimals, or whole numbers with a gap),
// Bool (only True/False, no gap), DateTime, Text (texts, possibly with gaps),
// Mixed (values of several kinds).
enum class ColumnKind : std::uint8_t { Int, Float, Bool, Text, DateTime, Mixed };

// Rows under named, ordered columns. Storage is per column and typed, so a
// large table costs about as much memory as the file it came from. Copies
// share their rows until one of them changes (so every view and chart that
// keeps the same table holds one copy), and may be read on several threads.
class Table {
public:
    Table();
    explicit Table(const QStringList& columns); // Text columns, no rows
    Table(const Table&);
    Table(Table&&) noexcept;
    Table& operator=(const Table&);
    Table& operator=(Table&&) noexcept;
    ~Table();

    // Shape.
    int column_count() const;
    qsizetype row_count() const;
    bool has_rows() const { return row_count() > 0; }
    QStringList columns() const;
    QString column_name(int column) const;
    int column_index(const QString& name) const; // -1 when absent
    bool has_column(const QString& name) const { return column_index(name) >= 0; }
    ColumnKind column_kind(int column) const;

    // Cells. Reading out of range gives a missing cell.
    Cell cell(qsizetype row, int column) const;
    Cell cell(qsizetype row, const QString& column) const;
    // The same cell read in place (see CellView); missing out of range.
    CellView view(qsizetype row, int column) const;
    // Storing a value of another kind widens the column (Int to Float for a
    // decimal or a gap; anything else to Mixed).
    void set_cell(qsizetype row, int column, const Cell& value);

    // Columns.
    int add_column(const QString& name, ColumnKind kind = ColumnKind::Text); // all cells missing
    // Text<->Mixed, Int->Float, ...; cells that do not fit become missing,
    // except Text to DateTime: a cell that is not a date keeps its text (the
    // column is then Mixed) and only the missing-value words become missing.
    void convert_column(int column, ColumnKind kind);
    void set_column_kind_inferred(int column);        // re-run the reader's kind inference over the present cells
    // A date-time column written with the time of day even when every value
    // is at midnight, as a column that also holds date-time texts is written.
    void set_datetimes_written_in_full(int column);

    // Rows.
    void reserve_rows(qsizetype rows);
    void append_row(const std::vector<Cell>& cells); // one cell per column, in column order; missing for a short row
    void remove_rows(const std::function<bool(qsizetype row)>& predicate);
    Table filter(const std::function<bool(const Table&, qsizetype row)>& keep) const;
    Table take_rows(const std::vector<qsizetype>& rows) const; // in the given order
    // Stable sort by one column; missing values after all others.
    void sort_by(int column, bool ascending = true);
    // Stable sort of the given row numbers by one column, ascending, missing
    // values (and, with `empty_text_as_missing`, empty texts) after all others.
    void sort_rows_by(std::vector<qsizetype>& rows, int column, bool empty_text_as_missing = false) const;

    // Sum of a numeric column per distinct value of a key column, keys in first-seen order.
    std::vector<std::pair<Cell, double>> group_sum(int key_column, int value_column) const;

    // Same column names in the same order, same row count, same kind per
    // column and equal cells row by row.
    bool operator==(const Table& other) const;

    // Approximate bytes held, for the memory benchmark.
    std::size_t memory_bytes() const;
    // True while this table and `other` are copies sharing one set of rows.
    bool shares_rows_with(const Table& other) const { return d_ && d_ == other.d_; }

private:
    friend struct TableAccess;
    struct Data;
    Data& own(); // the rows for a change: copied first while another table shares them
    std::shared_ptr<Data> d_;
};

} // namespace kestrova
