/*
 * Converts expense records to and from looser forms: table rows, variant maps, ordered key-value
 * rows and date text. A table row becomes a map, the map becomes a record, and the construction
 * rules then fill in missing dates. Reading is lenient and puts defaults in place of values it
 * cannot use; validate is a separate step that the reading functions do not call. Functions that
 * need the current time take a Clock, so a caller can supply its own.
 */
#include "modules/expenses/models/expense_record.h"

#include "core/store/value_cleaning.h"

#include <QRegularExpression>

#include <cmath>

namespace kestrova::expenses {

namespace {

// Shared by parsing and writing, so written stamps can be read back. It stops at seconds:
// milliseconds are lost on the way.
const QString kStampFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Text that does not parse becomes the current time here. Empty text and other unusable values
// come back invalid, and apply_construction_rules fills those in.
QDateTime stamp_from_variant(const QVariant& value, const Clock& clock)
{
    if (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid())
        return value.toDateTime();
    if (value.typeId() == QMetaType::QString) {
        if (const auto parsed = parse_expense_stamp(value.toString()))
            return *parsed;
        if (!value.toString().isEmpty())
            return clock_now(clock); // a text that does not fit
    }
    return {};
}

// The stored type is tested first because QVariant would convert text by its own rules, while here
// parse_expense_date decides. An invalid result makes the construction rules use the current date.
QDate date_from_variant(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date();
    if (value.typeId() == QMetaType::QString)
        return parse_expense_date(value.toString()).value_or(QDate());
    return {};
}

// Text is kept as it stands, even if value_cleaning counts it as missing; only missing values of
// other types turn into empty text.
QString text_of(const QVariant& value)
{
    return value_cleaning::is_missing(value) && value.typeId() != QMetaType::QString ? QString()
                                                                                      : value.toString();
}

QVariant cell_variant(const Cell& cell)
{
    switch (cell.kind()) {
    case CellKind::Missing: return {};
    case CellKind::Int: return QVariant(qlonglong(cell.int_value()));
    // NaN becomes an empty variant, the same as a missing cell, so it does not travel on as a
    // number.
    case CellKind::Float: return std::isnan(cell.float_value()) ? QVariant() : QVariant(cell.float_value());
    case CellKind::Bool: return QVariant(cell.bool_value());
    case CellKind::Text: return QVariant(cell.text_value());
    case CellKind::DateTime: return QVariant(cell.datetime_value());
    }
    return {};
}

} // namespace

// Built on the first call and kept for the life of the program, so callers may hold the reference.
const QStringList& transaction_types()
{
    static const QStringList types = {QStringLiteral("Expense"), QStringLiteral("Income"), QStringLiteral("Transfer")};
    return types;
}

const QStringList& transaction_modes()
{
    static const QStringList modes = {
        QStringLiteral("Cash"),        QStringLiteral("Credit Card"), QStringLiteral("Debit Card"),
        QStringLiteral("UPI"),         QStringLiteral("Net Banking"), QStringLiteral("Wallet"),
        QStringLiteral("Cheque"),      QStringLiteral("Bank Transfer"), QStringLiteral("Other")};
    return modes;
}

// The names and their order match the keys written by to_dict, and from_row reads only these. A
// column added in one place is needed in the others.
const QStringList& expense_columns()
{
    static const QStringList columns = {
        QStringLiteral("id"),     QStringLiteral("date"),       QStringLiteral("type"),
        QStringLiteral("category"), QStringLiteral("sub_category"), QStringLiteral("transaction_mode"),
        QStringLiteral("amount"), QStringLiteral("notes"),      QStringLiteral("created_at"),
        QStringLiteral("updated_at")};
    return columns;
}

// An empty Clock means the system's local time.
QDateTime clock_now(const Clock& clock)
{
    return clock ? clock() : QDateTime::currentDateTime();
}

std::optional<QDate> parse_expense_date(const QString& text)
{
    // Month and day may have one digit, so "2024-5-3" is 3 May 2024. "2024-02-30" fits the pattern
    // but fails the validity check below.
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    const auto match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    return date.isValid() ? std::optional(date) : std::nullopt;
}

std::optional<QDateTime> parse_expense_stamp(const QString& text)
{
    const QDateTime stamp = QDateTime::fromString(text.trimmed(), kStampFormat);
    return stamp.isValid() ? std::optional(stamp) : std::nullopt;
}

// A valid date or creation time is kept, but updated_at is overwritten on each call, so a stored
// value does not survive from_dict. One reading of the clock serves all three, so a new record's
// two stamps are equal.
void ExpenseRecord::apply_construction_rules(const Clock& clock)
{
    const QDateTime now = clock_now(clock);
    if (!date.isValid())
        date = now.date();
    if (!created_at.isValid())
        created_at = now;
    updated_at = now;
}

// Collects all problems rather than stopping at the first; an empty list means the record passed.
// It checks that texts are present, not that they belong to the known lists, and does not look at
// the type.
QStringList ExpenseRecord::validate() const
{
    QStringList problems;
    if (category.isEmpty())
        problems.append(QStringLiteral("Category is required"));
    if (sub_category.isEmpty())
        problems.append(QStringLiteral("Sub-category is required"));
    // NaN compares false with everything: it must not slip through as "above 0".
    if (!(amount > 0) || !std::isfinite(amount))
        problems.append(QStringLiteral("Amount must be greater than 0"));
    if (transaction_mode.isEmpty())
        problems.append(QStringLiteral("Transaction mode is required"));
    return problems;
}

// A record without an id still has the key, with an empty variant as its value.
RowData ExpenseRecord::to_dict() const
{
    return {
        {QStringLiteral("id"), id ? QVariant(qlonglong(*id)) : QVariant()},
        {QStringLiteral("date"), date.toString(QStringLiteral("yyyy-MM-dd"))},
        {QStringLiteral("type"), type},
        {QStringLiteral("category"), category},
        {QStringLiteral("sub_category"), sub_category},
        {QStringLiteral("transaction_mode"), transaction_mode},
        {QStringLiteral("amount"), amount},
        {QStringLiteral("notes"), notes},
        {QStringLiteral("created_at"), created_at.toString(kStampFormat)},
        {QStringLiteral("updated_at"), updated_at.toString(kStampFormat)},
    };
}

ExpenseRecord ExpenseRecord::from_dict(const QVariantMap& values, const Clock& clock)
{
    ExpenseRecord record;
    const QVariant id = values.value(QStringLiteral("id"));
    // The conversion drops any fraction, so an id read as 12.0 is stored as 12.
    if (const auto number = value_cleaning::read_number(id); number && !value_cleaning::is_missing(id))
        record.id = qint64(*number);
    record.date = date_from_variant(values.value(QStringLiteral("date")));
    // An absent key keeps the record's own default, while a key with an empty value replaces it
    // with empty text. transaction_mode follows the same rule.
    if (values.contains(QStringLiteral("type")))
        record.type = text_of(values.value(QStringLiteral("type")));
    record.category = text_of(values.value(QStringLiteral("category")));
    record.sub_category = text_of(values.value(QStringLiteral("sub_category")));
    if (values.contains(QStringLiteral("transaction_mode")))
        record.transaction_mode = text_of(values.value(QStringLiteral("transaction_mode")));
    // An amount that cannot be read becomes 0, which validate then reports.
    record.amount = value_cleaning::read_number(values.value(QStringLiteral("amount"))).value_or(0.0);
    record.notes = text_of(values.value(QStringLiteral("notes")));
    record.created_at = stamp_from_variant(values.value(QStringLiteral("created_at")), clock);
    // Must come after the dates are read, since it fills only those still invalid.
    record.apply_construction_rules(clock);
    return record;
}

ExpenseRecord ExpenseRecord::from_row(const Table& table, qsizetype row, const Clock& clock)
{
    QVariantMap values;
    for (const QString& column : expense_columns()) {
        // Absent columns are left out of the map rather than added empty, because from_dict treats
        // the two differently for type and transaction_mode.
        if (table.has_column(column))
            values.insert(column, cell_variant(table.cell(row, column)));
    }
    return from_dict(values, clock);
}

// The map sorts by key, so column order is lost, and of duplicate keys the last one wins.
QVariantMap row_to_map(const RowData& row)
{
    QVariantMap map;
    for (const auto& [key, value] : row)
        map.insert(key, value);
    return map;
}

} // namespace kestrova::expenses
