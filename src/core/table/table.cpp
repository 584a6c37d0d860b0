/*
 * Holds a table as typed columns behind a shared pointer, so that copying a table is cheap and a
 * change copies the columns only while another table still shares them. Writers get at the data
 * through own(); row selection, filtering, removal and sorting instead build a list of row numbers
 * and hand it to take_rows(). A column has a single kind, and storing a value it cannot hold
 * widens the kind and rebuilds the column before the value goes in. Explicit conversion goes the
 * other way and fits the values to the kind. A table that was moved from has no data at all and
 * reads as having no rows and no columns.
 */
#include "core/table/table.h"

#include "core/base/date_parse.h"
#include "core/base/number_format.h"
#include "core/table/column_inference.h"
#include "core/table/table_column.h"
#include "core/table/table_value_parse.h"
#include "core/table/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_map>

namespace kestrova {

// ---- Cell -----------------------------------------------------------------

namespace {

std::optional<double> parse_number_text(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    double value = 0;
    if (value_parse::parse_float(utf8.constData(), size_t(utf8.size()), value))
        return value;
    return std::nullopt;
}

} // namespace

// Dates yield no number rather than some count of seconds, and text yields one only if the float
// parser accepts it. compare_cells() dereferences this result unchecked for ints, floats and
// booleans, so those kinds must go on giving a value.
std::optional<double> Cell::to_double() const
{
    switch (kind()) {
    case CellKind::Int: return double(int_value());
    case CellKind::Float: return float_value();
    case CellKind::Bool: return bool_value() ? 1.0 : 0.0;
    case CellKind::Text: return parse_number_text(text_value());
    case CellKind::Missing:
    case CellKind::DateTime: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::int64_t> Cell::to_int() const
{
    // An Int is returned directly because a detour through double would round values beyond 2^53:
    // 9007199254740993 would come back as 9007199254740992.
    if (kind() == CellKind::Int)
        return int_value();
    const auto value = to_double();
    // 2^63 is exact as a double; anything at or beyond it does not fit.
    if (!value || !std::isfinite(*value) || std::fabs(*value) >= 9223372036854775808.0)
        return std::nullopt;
    // The cast drops the fraction toward zero, so 3.9 gives 3 and -3.9 gives -3. whole_number()
    // checks for a fraction first where that would be wrong.
    return std::int64_t(*value);
}

QString Cell::to_display_text() const
{
    switch (kind()) {
    case CellKind::Missing: return {};
    case CellKind::Int: return QString::number(int_value());
    // NaN shows as empty, just as a missing cell does, in line with normalised(), which turns one
    // into the other on storing.
    case CellKind::Float: return std::isnan(float_value()) ? QString() : format_shortest(float_value());
    case CellKind::Bool: return bool_value() ? QStringLiteral("True") : QStringLiteral("False");
    case CellKind::Text: return text_value();
    case CellKind::DateTime: return wall_clock_text(datetime_value());
    }
    return {};
}

bool Cell::operator==(const Cell& other) const
{
    // Plain double comparison says NaN differs from itself; without this case a cell holding NaN
    // would not equal its own copy.
    if (kind() == CellKind::Float && other.kind() == CellKind::Float && std::isnan(float_value())
        && std::isnan(other.float_value()))
        return true;
    // Table date-times are wall-clock values without a zone: compare the
    // calendar fields, not instants.
    if (kind() == CellKind::DateTime && other.kind() == CellKind::DateTime)
        return datetime_value().date() == other.datetime_value().date()
            && datetime_value().time() == other.datetime_value().time();
    return value_ == other.value_;
}

// ---- Table ----------------------------------------------------------------

// Below this many cells, bulk work stays on the calling thread.
constexpr std::size_t kParallelCells = 200'000;

// Each column is meant to hold exactly `rows` cells. The bounds checks in cell() and view() test
// only this number, so code that adds cells must fill every column and keep the count in step.
struct Table::Data {
    std::vector<TableColumn> columns;
    qsizetype rows = 0;
};

namespace {

// A decimal NaN is held as a missing value.
Cell normalised(const Cell& value)
{
    if (value.kind() == CellKind::Float && std::isnan(value.float_value()))
        return {};
    return value;
}

ColumnKind kind_of_value(CellKind kind)
{
    switch (kind) {
    case CellKind::Int: return ColumnKind::Int;
    case CellKind::Float: return ColumnKind::Float;
    case CellKind::Bool: return ColumnKind::Bool;
    case CellKind::Text: return ColumnKind::Text;
    case CellKind::DateTime: return ColumnKind::DateTime;
    case CellKind::Missing: break;
    }
    return ColumnKind::Float;
}

// Int and Bool storage has no gap: such a column holding one widens.
ColumnKind kind_for_gaps(ColumnKind kind, bool has_gap)
{
    // The values 1, missing, 3 give a Float column, and true, missing gives a Mixed one. Float,
    // Text, DateTime and Mixed can hold a gap as they are and stay unchanged.
    if (!has_gap)
        return kind;
    if (kind == ColumnKind::Int)
        return ColumnKind::Float;
    if (kind == ColumnKind::Bool)
        return ColumnKind::Mixed;
    return kind;
}

// The kind a column takes after holding a value of `value`'s kind in a
// table of `rows` rows where every other cell is missing.
ColumnKind kind_over_gaps(CellKind value, qsizetype rows)
{
    if (value == CellKind::Missing)
        return ColumnKind::Text;
    return kind_for_gaps(kind_of_value(value), rows > 1);
}

// The kind a column must take to hold `value` (for the row being stored).
ColumnKind widened_kind(const TableColumn& column, CellKind value, qsizetype rows)
{
    // Widening goes only as far as the new value demands: an Int column given 2.5 becomes Float,
    // but given a text it becomes Mixed. Mixed is never narrowed here; that takes
    // set_column_kind_inferred() or convert_column().
    switch (column.kind) {
    case ColumnKind::Int:
        if (value == CellKind::Int)
            return ColumnKind::Int;
        return value == CellKind::Float || value == CellKind::Missing ? ColumnKind::Float : ColumnKind::Mixed;
    case ColumnKind::Float:
        return value == CellKind::Int || value == CellKind::Float || value == CellKind::Missing ? ColumnKind::Float
                                                                                                  : ColumnKind::Mixed;
    case ColumnKind::Bool: return value == CellKind::Bool ? ColumnKind::Bool : ColumnKind::Mixed;
    case ColumnKind::Text:
        if (value == CellKind::Text || value == CellKind::Missing)
            return ColumnKind::Text;
        // A text column without any value yet (a fresh table) takes the first value's kind.
        return column.has_present_value() ? ColumnKind::Mixed : kind_over_gaps(value, rows);
    case ColumnKind::DateTime:
        return value == CellKind::DateTime || value == CellKind::Missing ? ColumnKind::DateTime : ColumnKind::Mixed;
    case ColumnKind::Mixed: return ColumnKind::Mixed;
    }
    return ColumnKind::Mixed;
}

// Stricter than Cell::to_int(), which cuts fractions off: 3.0 gives 3 while 3.5 gives nothing. An
// infinity or a value such as 1e300 passes the trunc test, as it has no fraction, and is then
// refused by to_int() for its range.
std::optional<std::int64_t> whole_number(const Cell& value)
{
    if (value.kind() == CellKind::Int)
        return value.int_value();
    if (value.kind() == CellKind::Float && std::trunc(value.float_value()) == value.float_value())
        return value.to_int();
    if (value.kind() == CellKind::Bool)
        return value.bool_value() ? 1 : 0;
    if (value.kind() == CellKind::Text) {
        const QByteArray utf8 = value.text_value().toUtf8();
        std::int64_t number = 0;
        if (value_parse::parse_int(utf8.constData(), size_t(utf8.size()), number) == value_parse::IntResult::Ok)
            return number;
    }
    return std::nullopt;
}

// One value made to fit `kind`; missing when it does not.
Cell coerced(const Cell& value, ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::Int: {
        const auto number = whole_number(value);
        return number ? Cell(*number) : Cell();
    }
    case ColumnKind::Float: {
        const auto number = value.kind() == CellKind::DateTime ? std::nullopt : value.to_double();
        return number ? normalised(Cell(*number)) : Cell();
    }
    // Numbers are not read as flags: a 1 or 0 becomes missing here, although the opposite
    // direction, from Bool to Int or Float, does give 1 and 0.
    case ColumnKind::Bool:
        if (value.kind() == CellKind::Bool)
            return value;
        if (value.kind() == CellKind::Text) {
            const QByteArray utf8 = value.text_value().toUtf8();
            const int flag = value_parse::parse_bool(utf8.constData(), size_t(utf8.size()));
            return flag < 0 ? Cell() : Cell(flag == 1);
        }
        return {};
    case ColumnKind::Text: return value.is_missing() ? Cell() : Cell(value.to_display_text());
    case ColumnKind::DateTime:
        if (value.kind() == CellKind::DateTime)
            return value;
        if (value.kind() == CellKind::Text) {
            const auto parsed = parse_store_datetime(value.text_value());
            return parsed ? Cell(*parsed) : Cell();
        }
        return {};
    case ColumnKind::Mixed: return value;
    }
    return value;
}

// Copies a column into the storage of another kind. With `coerce` the values are fitted to the
// kind and those that do not fit become missing; without it they are passed on as they are, which
// suits widening. The result's kind can be wider than `kind`, so callers must read it from the
// returned column.
TableColumn rebuilt(const TableColumn& column, ColumnKind kind, bool coerce)
{
    std::vector<Cell> cells;
    const qsizetype rows = column.size();
    cells.reserve(size_t(rows));
    bool has_gap = false;
    for (qsizetype row = 0; row < rows; ++row) {
        // The cells are gathered first because the final kind depends on all of them. Texts "4",
        // "x", "6" turned into Int give 4, missing, 6; the gap makes the column Float, and this
        // has to be settled before the first push.
        cells.push_back(coerce ? coerced(column.get(row), kind) : column.get(row));
        has_gap = has_gap || cells.back().is_missing();
    }
    TableColumn out;
    out.name = column.name;
    out.kind = kind_for_gaps(kind, has_gap);
    out.datetimes_in_full = column.datetimes_in_full;
    out.datetimes_with_msecs = column.datetimes_with_msecs;
    out.dates_among_texts = column.dates_among_texts && out.kind == ColumnKind::Mixed;
    out.reserve(rows);
    for (const Cell& cell : cells)
        out.push(cell);
    return out;
}

// A text column's cells as the kind inference reads them.
class SpanFields {
public:
    // Keeps only a reference, and view() points into the column's own text, so the column must
    // stay alive and unchanged while the inference reads it. It works on spans and therefore only
    // on Text columns. A missing cell reads as empty text.
    explicit SpanFields(const TableColumn& column) : column_(column) {}

    std::size_t size() const { return column_.spans.size(); }
    std::string_view view(std::size_t i) const
    {
        return column_.is_missing(qsizetype(i)) ? std::string_view() : column_.text_at(qsizetype(i));
    }
    void append_text(std::size_t i, std::string& out) const { out.append(view(i)); }

private:
    const TableColumn& column_;
};

// Collects the set of value classes that occur, so neither row order nor the column's present kind
// matters. A Mixed column whose odd values have since been overwritten can get a plain kind again
// this way.
ColumnKind inferred_from_values(const TableColumn& column)
{
    inference::ClassSet seen = 0;
    for (qsizetype row = 0, n = column.size(); row < n; ++row)
        seen |= inference::bit(inference::classify_cell(column.get(row).kind()));
    return inference::column_kind(seen, false);
}

int compare_values(double a, double b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Gives values of different kinds a fixed order in a Mixed column: numbers and booleans first,
// then dates, then texts. Missing also ranks 0, but sort_rows() sets such rows aside before any
// comparison.
int kind_rank(CellKind kind)
{
    return kind == CellKind::DateTime ? 1 : (kind == CellKind::Text ? 2 : 0);
}

int compare_cells(const Cell& a, const Cell& b)
{
    const int rank_a = kind_rank(a.kind());
    const int rank_b = kind_rank(b.kind());
    if (rank_a != rank_b)
        return rank_a < rank_b ? -1 : 1;
    if (rank_a == 1)
        return a.datetime_value() < b.datetime_value() ? -1 : (b.datetime_value() < a.datetime_value() ? 1 : 0);
    // QString compares UTF-16 units, which would put U+1F600 (stored as a pair starting with D83D)
    // before U+FF5E. In UTF-8 their first bytes are F0 and EF, which gives the right order and
    // matches how Text columns compare their stored bytes.
    if (rank_a == 2) {
        // Code-point order (UTF-8 bytes sort the same way).
        const QByteArray x = a.text_value().toUtf8();
        const QByteArray y = b.text_value().toUtf8();
        return std::string_view(x.constData(), size_t(x.size())).compare(std::string_view(y.constData(), size_t(y.size())));
    }
    // Two Ints are compared as integers, since as doubles neighbours beyond 2^53 could look equal.
    if (a.kind() == CellKind::Int && b.kind() == CellKind::Int)
        return a.int_value() < b.int_value() ? -1 : (b.int_value() < a.int_value() ? 1 : 0);
    return compare_values(*a.to_double(), *b.to_double());
}

// Both rows must hold a value and lie within the column, as storage is indexed directly. Only the
// sign of the result counts; the Mixed case may return numbers other than -1, 0 and 1.
int compare_present(const TableColumn& column, qsizetype a, qsizetype b)
{
    const auto x = size_t(a), y = size_t(b);
    switch (column.kind) {
    case ColumnKind::Int: return column.ints[x] < column.ints[y] ? -1 : (column.ints[y] < column.ints[x] ? 1 : 0);
    case ColumnKind::Float: return compare_values(column.floats[x], column.floats[y]);
    case ColumnKind::Bool: return int(column.bools[x]) - int(column.bools[y]);
    case ColumnKind::Text: {
        const int c = column.text_at(a).compare(column.text_at(b));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case ColumnKind::DateTime:
        return column.stamps[x] < column.stamps[y] ? -1 : (column.stamps[y] < column.stamps[x] ? 1 : 0);
    case ColumnKind::Mixed: return compare_cells(column.cells[x], column.cells[y]);
    }
    return 0;
}

// sort_by() passes false for `empty_text_as_missing`, so blank texts sort before the other texts
// there; callers of sort_rows_by() may have them go last with the missing cells.
bool sorts_as_missing(const TableColumn& column, qsizetype row, bool empty_text_as_missing)
{
    if (column.is_missing(row))
        return true;
    if (!empty_text_as_missing)
        return false;
    if (column.kind == ColumnKind::Text)
        return column.spans[size_t(row)].size == 0;
    if (column.kind == ColumnKind::Mixed) {
        const Cell& cell = column.cells[size_t(row)];
        return cell.kind() == CellKind::Text && cell.text_value().isEmpty();
    }
    return false;
}

// Stable; missing values after all others in either direction.
void sort_rows(std::vector<qsizetype>& rows, const TableColumn& key, bool ascending, bool empty_text_as_missing)
{
    const auto missing_last = std::stable_partition(rows.begin(), rows.end(), [&](qsizetype row) {
        return !sorts_as_missing(key, row, empty_text_as_missing);
    });
    // Plain keys are sorted beside their rows, in one contiguous array.
    const auto by = [&](const auto& values) {
        using Key = std::decay_t<decltype(values[0])>;
        std::vector<std::pair<Key, qsizetype>> keyed;
        keyed.reserve(size_t(missing_last - rows.begin()));
        for (auto it = rows.begin(); it != missing_last; ++it)
            keyed.emplace_back(values[size_t(*it)], *it);
        // Descending order swaps the operands instead of reversing the sorted result, so equal
        // keys keep their earlier order both ways: 5, 3, 5 in rows 0, 1, 2 sorts descending to
        // rows 0, 2, 1.
        std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
            return ascending ? a.first < b.first : b.first < a.first;
        });
        // Only the front part is written back; the rows with missing keys already stand behind it,
        // in their original order from the stable partition.
        for (size_t i = 0; i < keyed.size(); ++i)
            rows[i] = keyed[i].second;
    };
    switch (key.kind) {
    case ColumnKind::Int: return by(key.ints);
    case ColumnKind::DateTime: return by(key.stamps);
    case ColumnKind::Float: return by(key.floats); // NaN is missing and already set apart
    default:
        std::stable_sort(rows.begin(), missing_last, [&](qsizetype a, qsizetype b) {
            const int c = compare_present(key, a, b);
            return ascending ? c < 0 : c > 0;
        });
    }
}

TableColumn empty_column(const QString& name, ColumnKind kind)
{
    TableColumn column;
    column.name = name;
    column.kind = kind;
    return column;
}

} // namespace

Table::Table() : d_(std::make_shared<Data>()) {}

// Text here means not yet decided: while a column has no value, widened_kind() lets the first one
// stored choose the kind.
Table::Table(const QStringList& columns) : Table()
{
    for (const QString& name : columns)
        d_->columns.push_back(empty_column(name, ColumnKind::Text));
}

// Copies share the rows until one of them changes.
Table::Table(const Table& other) : d_(other.d_ ? other.d_ : std::make_shared<Data>()) {}
// Leaves `other` with a null pointer. The copy operations and own() replace a null with fresh
// data, and column_count() and row_count() report 0 for it, so the bounds checks built on them
// stop before the pointer is used.
Table::Table(Table&& other) noexcept : d_(std::move(other.d_)) {}

Table& Table::operator=(const Table& other)
{
    if (this != &other)
        d_ = other.d_ ? other.d_ : std::make_shared<Data>();
    return *this;
}

Table& Table::operator=(Table&& other) noexcept
{
    d_ = std::move(other.d_);
    return *this;
}

Table::~Table() = default;

// Has to be called before any change to the data; writing through d_ directly would show up in
// every copy that shares it. Since it may replace the data, a reference into the columns taken
// before the call can belong to the other tables afterwards.
Table::Data& Table::own()
{
    if (!d_)
        d_ = std::make_shared<Data>();
    else if (d_.use_count() != 1)
        d_ = std::make_shared<Data>(*d_);
    // Pairs with the release of the last other holder, whose reads are then over.
    std::atomic_thread_fence(std::memory_order_acquire);
    return *d_;
}

int Table::column_count() const
{
    return d_ ? int(d_->columns.size()) : 0;
}

qsizetype Table::row_count() const
{
    return d_ ? d_->rows : 0;
}

QStringList Table::columns() const
{
    QStringList names;
    for (int c = 0; c < column_count(); ++c)
        names << d_->columns[size_t(c)].name;
    return names;
}

QString Table::column_name(int column) const
{
    return column >= 0 && column < column_count() ? d_->columns[size_t(column)].name : QString();
}

// Names need not be unique, as add_column() does not check them; the first match from the left
// wins.
int Table::column_index(const QString& name) const
{
    for (int c = 0; c < column_count(); ++c)
        if (d_->columns[size_t(c)].name == name)
            return c;
    return -1;
}

ColumnKind Table::column_kind(int column) const
{
    return column >= 0 && column < column_count() ? d_->columns[size_t(column)].kind : ColumnKind::Text;
}

Cell Table::cell(qsizetype row, int column) const
{
    if (column < 0 || column >= column_count() || row < 0 || row >= row_count())
        return {};
    return d_->columns[size_t(column)].get(row);
}

CellView Table::view(qsizetype row, int column) const
{
    if (column < 0 || column >= column_count() || row < 0 || row >= row_count())
        return {};
    return d_->columns[size_t(column)].view(row);
}

Cell Table::cell(qsizetype row, const QString& column) const
{
    // An unknown name gives index -1, which the other overload rejects, so the result is a missing
    // cell.
    return cell(row, column_index(column));
}

void Table::set_cell(qsizetype row, int column, const Cell& value)
{
    if (column < 0 || column >= column_count() || row < 0 || row >= row_count())
        return;
    const Cell stored = normalised(value);
    Data& data = own();
    TableColumn& target = data.columns[size_t(column)];
    // The kind is settled before the value is stored, and a change of kind rebuilds the whole
    // column. One text written into a long Int column therefore costs a pass over all its rows.
    const ColumnKind kind = widened_kind(target, stored.kind(), data.rows);
    if (kind != target.kind)
        target = rebuilt(target, kind, false);
    target.set(row, stored);
}

int Table::add_column(const QString& name, ColumnKind kind)
{
    Data& data = own();
    // The new cells are all missing, so in a table with rows an Int column is created as Float and
    // a Bool column as Mixed. Without rows the requested kind is kept.
    TableColumn column = empty_column(name, kind_for_gaps(kind, data.rows > 0));
    column.reserve(data.rows);
    for (qsizetype row = 0; row < data.rows; ++row)
        column.push(Cell());
    data.columns.push_back(std::move(column));
    return column_count() - 1;
}

// A stamp whose fraction of a second goes beyond milliseconds cannot be held
// without loss (stamps keep milliseconds): such a cell keeps its text.
static bool fits_milliseconds(std::string_view text)
{
    // Text of the form 2024-01-02 03:04:05.123 is 23 characters long, so only zeros may follow:
    // .123000 still fits, while .123456 does not and stays text. The length test comes first and
    // lets shorter texts through.
    return text.size() <= 23 || text.find_first_not_of('0', 23) == std::string_view::npos;
}

// Reading converts whole text columns to date-times: parse the UTF-8 slices
// directly instead of building a QString and a QDateTime per cell. A
// missing-value word counts as missing; any other cell that is not a date
// keeps its text, so the column then holds date-times and texts (Mixed).
static TableColumn text_to_datetime(const TableColumn& column)
{
    TableColumn out;
    out.name = column.name;
    out.kind = ColumnKind::DateTime;
    out.datetimes_in_full = column.datetimes_in_full;
    out.datetimes_with_msecs = column.datetimes_with_msecs;
    const qsizetype rows = column.size();
    out.stamps.reserve(size_t(rows));
    std::vector<qsizetype> texts;
    for (qsizetype row = 0; row < rows; ++row) {
        if (column.is_missing(row)) {
            out.stamps.push_back(kMissingStamp);
            continue;
        }
        const std::string_view text = column.text_at(row);
        const auto f = fits_milliseconds(text) ? parse_store_stamp_fields(text) : std::nullopt;
        // Rows that must keep their text are noted here and still get a missing stamp below, so
        // that stamps stay aligned with row numbers. For "2024-03-01", a gap and "soon", the
        // stamps are a date and two missing ones, and row 2 is noted; its text is put back once
        // the Mixed column is built.
        if (!f && !text.empty() && !value_parse::is_na(text.data(), text.size()))
            texts.push_back(row);
        out.datetimes_with_msecs = out.datetimes_with_msecs || (f && f->msec != 0);
        out.stamps.push_back(f ? stamp_from_parts(f->year, f->month, f->day, f->hour, f->minute, f->second, f->msec)
                               : kMissingStamp);
    }
    if (texts.empty())
        return out;
    TableColumn mixed;
    mixed.name = column.name;
    mixed.kind = ColumnKind::Mixed;
    mixed.datetimes_in_full = column.datetimes_in_full;
    mixed.datetimes_with_msecs = out.datetimes_with_msecs;
    mixed.dates_among_texts = true;
    mixed.cells.reserve(size_t(rows));
    for (qsizetype row = 0; row < rows; ++row)
        mixed.cells.push_back(out.get(row));
    for (const qsizetype row : texts)
        mixed.cells[size_t(row)] = column.get(row);
    // Without a single date the column is plain text again.
    const ColumnKind kind = inferred_from_values(mixed);
    return kind == ColumnKind::Mixed ? mixed : rebuilt(mixed, kind, false);
}

void Table::convert_column(int column, ColumnKind kind)
{
    if (column < 0 || column >= column_count())
        return;
    TableColumn& target = own().columns[size_t(column)];
    // This path keeps texts that are not dates, so the column may end up Mixed or Text. The
    // general path below turns values that do not fit into missing ones. After either, the
    // column's kind can differ from the one asked for.
    if (target.kind == ColumnKind::Text && kind == ColumnKind::DateTime) {
        target = text_to_datetime(target);
        return;
    }
    target = rebuilt(target, kind, true);
}

void Table::set_column_kind_inferred(int column)
{
    if (column < 0 || column >= column_count())
        return;
    TableColumn& target = own().columns[size_t(column)];
    if (target.kind == ColumnKind::Text) {
        // The typed column is built completely before it replaces the target, because SpanFields
        // reads the target's text throughout. The date-time flags are carried over by hand, as the
        // builder receives only the name and the texts.
        TableColumn typed = inference::build_from_texts(target.name, SpanFields(target));
        typed.datetimes_in_full = target.datetimes_in_full;
        typed.datetimes_with_msecs = target.datetimes_with_msecs;
        target = std::move(typed);
        return;
    }
    const ColumnKind kind = inferred_from_values(target);
    if (kind != target.kind)
        target = rebuilt(target, kind, true);
}

void Table::set_datetimes_written_in_full(int column)
{
    if (column >= 0 && column < column_count())
        own().columns[size_t(column)].datetimes_in_full = true;
}

void Table::reserve_rows(qsizetype rows)
{
    // Without data there is nothing to reserve. Otherwise own() runs even though no value changes,
    // so calling this on a shared table already makes the separate copy.
    if (!d_)
        return;
    for (TableColumn& column : own().columns)
        column.reserve(rows);
}

void Table::append_row(const std::vector<Cell>& cells)
{
    Data& data = own();
    // The count includes the row being added, as widened_kind() needs it. In a fresh table a first
    // value 7 makes the column Int; if the first row was missing and 7 comes second, the count is
    // 2 and the column becomes Float.
    const qsizetype rows = data.rows + 1;
    for (size_t c = 0; c < data.columns.size(); ++c) {
        // A short row is filled up with missing cells, and values beyond the last column are
        // ignored.
        const Cell value = c < cells.size() ? normalised(cells[c]) : Cell();
        TableColumn& target = data.columns[c];
        const ColumnKind kind = widened_kind(target, value.kind(), rows);
        if (kind != target.kind)
            target = rebuilt(target, kind, false);
        target.push(value);
    }
    data.rows = rows;
}

// The predicate sees the unchanged table and its original row numbers throughout, since rows are
// dropped only after the last call. If nothing is to go, the table is left untouched.
void Table::remove_rows(const std::function<bool(qsizetype row)>& predicate)
{
    std::vector<qsizetype> kept;
    kept.reserve(size_t(row_count()));
    for (qsizetype row = 0; row < row_count(); ++row)
        if (!predicate(row))
            kept.push_back(row);
    if (qsizetype(kept.size()) != row_count())
        *this = take_rows(kept);
}

Table Table::filter(const std::function<bool(const Table&, qsizetype row)>& keep) const
{
    std::vector<qsizetype> kept;
    for (qsizetype row = 0; row < row_count(); ++row)
        if (keep(*this, row))
            kept.push_back(row);
    return take_rows(kept);
}

// Filtering, removal and sorting all end here. The order of `rows` becomes the order of the
// result, and a row number given twice is taken twice.
Table Table::take_rows(const std::vector<qsizetype>& rows) const
{
    std::vector<qsizetype> valid;
    valid.reserve(rows.size());
    // Stays true only while each row number equals its position. With three rows, 0, 1, 2 passes,
    // but 0, 2, 1 fails at the second entry, where 2 meets position 1.
    bool every_row_in_order = qsizetype(rows.size()) == row_count();
    for (const qsizetype row : rows) {
        if (row >= 0 && row < row_count())
            valid.push_back(row);
        every_row_in_order = every_row_in_order && row == qsizetype(valid.size()) - 1;
    }
    // A filter that keeps everything hands out the same rows, not a second copy of them.
    if (every_row_in_order)
        return *this;
    Table out;
    out.d_->columns.resize(size_t(column_count()));
    // Each call writes only its own column, and the vector has its full size beforehand, so
    // parallel calls need no lock. The lambda refers to local variables, so run() must not return
    // before every column is done. With 20 columns, 10,000 rows reach the limit of 200,000 cells
    // and 9,999 do not.
    const auto take = [&](std::size_t c) { out.d_->columns[c] = d_->columns[c].take(valid); };
    // Large tables take their columns side by side.
    if (valid.size() * size_t(column_count()) >= kParallelCells)
        WorkerPool::instance().run(size_t(column_count()), take);
    else
        for (std::size_t c = 0; c < size_t(column_count()); ++c)
            take(c);
    out.d_->rows = qsizetype(valid.size());
    return out;
}

// The sort is stable, so a table can be ordered by several columns by sorting on the least
// important one first. A table already in order goes on sharing its rows.
void Table::sort_by(int column, bool ascending)
{
    if (column < 0 || column >= column_count())
        return;
    std::vector<qsizetype> order(static_cast<size_t>(row_count()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = qsizetype(i);
    sort_rows(order, d_->columns[size_t(column)], ascending, false);
    *this = take_rows(order);
}

// Sorts a list of row numbers, which may be just part of the table, and leaves the table as it is.
// The numbers index the column directly and must be within its rows.
void Table::sort_rows_by(std::vector<qsizetype>& rows, int column, bool empty_text_as_missing) const
{
    if (column >= 0 && column < column_count())
        sort_rows(rows, d_->columns[size_t(column)], true, empty_text_as_missing);
}

std::vector<std::pair<Cell, double>> Table::group_sum(int key_column, int value_column) const
{
    std::vector<std::pair<Cell, double>> sums;
    if (key_column < 0 || key_column >= column_count() || value_column < 0 || value_column >= column_count())
        return sums;
    // Keys are told apart by kind and written form (1 and 1.0 are different keys).
    std::unordered_map<std::u16string, size_t> index;
    for (qsizetype row = 0; row < row_count(); ++row) {
        const Cell key = cell(row, key_column);
        if (key.is_missing())
            continue;
        // The leading letter stands for the key's kind, so Int 1 and Text "1" form separate groups
        // despite looking the same.
        const QString text = QChar(u'a' + int(key.kind())) + key.to_display_text();
        // The map stores positions in `sums`, not pointers, because the vector moves its elements
        // as it grows. Groups come out in the order their keys first appear, and a group exists
        // with 0.0 even if none of its values counts.
        const auto [it, inserted] = index.try_emplace(text.toStdU16String(), sums.size());
        if (inserted)
            sums.emplace_back(key, 0.0);
        const Cell value = cell(row, value_column);
        // Text values are left out even when they spell a number; true counts as 1.
        if (value.is_number() || value.kind() == CellKind::Bool)
            sums[it->second].second += *value.to_double();
    }
    return sums;
}

// Column order, names and kinds must match as well as the values, so an Int and a Float column
// with the same numbers differ. The flags for how date-times are written are not compared.
bool Table::operator==(const Table& other) const
{
    if (column_count() != other.column_count() || row_count() != other.row_count())
        return false;
    for (int c = 0; c < column_count(); ++c) {
        const TableColumn& a = d_->columns[size_t(c)];
        const TableColumn& b = other.d_->columns[size_t(c)];
        if (a.name != b.name || a.kind != b.kind)
            return false;
        for (qsizetype row = 0; row < row_count(); ++row) {
            // Text is compared in its stored bytes, which avoids building two cells per row.
            // Missing is checked first, so a missing cell and an empty text are different.
            if (a.kind == ColumnKind::Text) {
                if (a.is_missing(row) != b.is_missing(row) || (!a.is_missing(row) && a.text_at(row) != b.text_at(row)))
                    return false;
            } else if (!(a.get(row) == b.get(row))) {
                return false;
            }
        }
    }
    return true;
}

// Counts the column data in full even when copies share it, so adding up the figures of several
// copies overstates what they use together.
std::size_t Table::memory_bytes() const
{
    std::size_t bytes = sizeof(Table) + sizeof(Data);
    if (!d_)
        return bytes;
    bytes += d_->columns.capacity() * sizeof(TableColumn);
    for (const TableColumn& column : d_->columns)
        bytes += column.heap_bytes();
    return bytes;
}

// ---- access for the codec --------------------------------------------------

const std::vector<TableColumn>& TableAccess::columns(const Table& table)
{
    return table.d_->columns;
}

// Takes over finished columns without checking them: the caller must make sure that each holds
// exactly `rows` cells, because every later bounds check relies on that number.
Table TableAccess::make(std::vector<TableColumn> columns, qsizetype rows)
{
    Table table;
    table.d_->columns = std::move(columns);
    table.d_->rows = rows;
    return table;
}

} // namespace kestrova
