#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The HTML document that the amortisation schedule is printed or saved as
// PDF from. Every text from the loan or the table is escaped.
namespace kestrova::investments {

struct AmortizationDocument {
    QString loan_name;
    std::vector<std::pair<QString, QString>> summary; // label (with its colon), value
    QStringList headers;
    std::vector<QStringList> rows; // the table's first rows, cells as shown, in its present order
    int total_rows = 0;            // rows of the whole table
    int limit = 300;               // rows at most
    QString medium;                // "PDF" or "Print", as the cut note names it
};

// The note closing a cut table: "Note: PDF limited to first 300 payments. ..."
QString amortization_cut_note(const QString& medium, int limit);

// The document, or nothing when `progress` (told 10, 30, 30 + 60 × row /
// limit every 20 rows, then 90) answers false.
std::optional<QString> amortization_html(const AmortizationDocument& document,
                                         const std::function<bool(int)>& progress = {});

} // namespace kestrova::investments
