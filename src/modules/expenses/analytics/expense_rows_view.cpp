#include "modules/expenses/analytics/expense_rows_view.h"

#include "modules/expenses/models/expense_data_processor.h"
#include "modules/expenses/models/expense_record.h"

#include <array>

namespace kestrova::expenses::analytics {

QDate date_of_cell(const Cell& cell)
{
    if (cell.kind() == CellKind::DateTime)
        return cell.datetime_value().date();
    if (cell.kind() == CellKind::Text) {
        const QString text = cell.text_value().trimmed();
        if (const auto date = parse_expense_date(text.left(10)))
            return *date;
        const QDateTime stamp = QDateTime::fromString(text, Qt::ISODate);
        return stamp.isValid() ? stamp.date() : QDate();
    }
    return {};
}

double amount_of_cell(const Cell& cell)
{
    if (cell.kind() == CellKind::DateTime || cell.kind() == CellKind::Bool)
        return kNaN;
    const auto value = cell.to_double();
    return value && std::isfinite(*value) ? *value : kNaN;
}


AnalyticsRows read_analytics_rows(const Table& source)
{
    const Table table = expense_rows(source);
    AnalyticsRows out;
    out.rows = table.row_count();
    const int date = table.column_index(QStringLiteral("date"));
    const int category = table.column_index(QStringLiteral("category"));
    const int mode = table.column_index(QStringLiteral("transaction_mode"));
    const int amount = table.column_index(QStringLiteral("amount"));
    out.has_date_column = date >= 0;
    out.has_category_column = category >= 0;
    out.has_mode_column = mode >= 0;
    const auto n = size_t(out.rows);
    out.dates.resize(n);
    out.categories.resize(n);
    out.has_category.assign(n, false);
    out.modes.resize(n);
    out.has_mode.assign(n, false);
    out.amounts.assign(n, kNaN);
    for (qsizetype row = 0; row < out.rows; ++row) {
        const auto i = size_t(row);
        if (date >= 0)
            out.dates[i] = date_of_cell(table.cell(row, date));
        if (category >= 0) {
            const Cell cell = table.cell(row, category);
            out.has_category[i] = !cell.is_missing();
            out.categories[i] = cell.to_display_text();
        }
        if (mode >= 0) {
            const Cell cell = table.cell(row, mode);
            out.has_mode[i] = !cell.is_missing();
            out.modes[i] = cell.to_display_text();
        }
        if (amount >= 0)
            out.amounts[i] = amount_of_cell(table.cell(row, amount));
    }
    return out;
}

double mean_of(const std::vector<double>& values)
{
    if (values.empty())
        return kNaN;
    double sum = 0;
    for (double v : values)
        sum += v;
    return sum / double(values.size());
}

double stddev_of(const std::vector<double>& values, int ddof)
{
    if (qsizetype(values.size()) <= ddof)
        return kNaN;
    const double mean = mean_of(values);
    double squares = 0;
    for (double v : values)
        squares += (v - mean) * (v - mean);
    return std::sqrt(squares / double(qsizetype(values.size()) - ddof));
}

QString month_name(int month)
{
    static const std::array<const char*, 12> names = {"January", "February", "March", "April", "May", "June",
                                                      "July", "August", "September", "October", "November", "December"};
    return month >= 1 && month <= 12 ? QString::fromLatin1(names[size_t(month - 1)]) : QString();
}

QString weekday_name(int day)
{
    static const std::array<const char*, 7> names = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                                     "Friday", "Saturday", "Sunday"};
    return day >= 1 && day <= 7 ? QString::fromLatin1(names[size_t(day - 1)]) : QString();
}

} // namespace kestrova::expenses::analytics
