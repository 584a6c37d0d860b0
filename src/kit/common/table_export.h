#pragma once

#include "core/table/table.h"

#include <QString>

#include <vector>

// One export of tables for the whole application: CSV through the core codec,
// XLSX through libxlsxwriter. Text cells are always written as text, and a
// text that a spreadsheet would take for a formula gets a leading quote.
namespace kestrova::table_export {

struct ExportResult {
    bool ok = false;
    QString error; // the reason, when not ok
};

// "=1+1" becomes "'=1+1"; texts starting with =, +, -, @, a tab or a carriage return are quoted.
QString formula_safe_text(const QString& text);

ExportResult export_csv(const Table& table, const QString& path);
ExportResult export_xlsx(const Table& table, const QString& path, const QString& sheet_name = QStringLiteral("Sheet1"));
// One workbook of several sheets, in the given order.
struct Sheet {
    QString name;
    Table table;
};
ExportResult export_xlsx_sheets(const std::vector<Sheet>& sheets, const QString& path);
// By the path's ending: ".xlsx" (any case) as a spreadsheet, anything else as CSV.
ExportResult export_table(const Table& table, const QString& path);

} // namespace kestrova::table_export
