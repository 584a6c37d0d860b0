#pragma once

#include "modules/investments/loans/models/amortization_document.h"
#include "modules/investments/common/models/portfolio_records.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPrinter;
class QTableWidget;

namespace kestrova::investments {

struct UserPrompts;

// The loan's full month-by-month schedule with its totals and check, searchable.
// Filled once: it shows what the terms imply, not what was paid.
class LoanAmortizationView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoanAmortizationView)
public:
    LoanAmortizationView(const LoanDetails& loan, const UserPrompts& prompts, QWidget* parent = nullptr);

    void load_amortization_data();
    void filter_amortization_table(const QString& text);
    // Asks for the path when none is given; `step` (rows written so far) returns
    // false to cancel, else a progress dialog counts the rows of a long table.
    void export_amortization_csv(QString path = {}, const std::function<bool(int)>& step = {});
    // The first 300 rows as a PDF file; `step` (a percentage) as above, else a progress dialog.
    void export_amortization_pdf(QString path = {}, const std::function<bool(int)>& step = {});
    // The first 200 rows on `printer`, or on the one the system print dialog picks.
    void print_amortization_schedule(QPrinter* printer = nullptr, const std::function<bool(int)>& step = {});

    QTableWidget* schedule_table = nullptr;
    QLineEdit* search_edit = nullptr;
    QLabel *principal_total = nullptr, *interest_total = nullptr, *payments_total = nullptr,
           *validation_label = nullptr;

private:
    // The save dialog's answer, proposing the loan's name + `suffix`; empty when cancelled.
    QString choose_export_path(const QString& suffix, const QString& filter);
    // The rows, totals and check; `go_on` moves the progress and answers false to stop.
    void fill_schedule(const std::function<bool(int)>& go_on);
    AmortizationDocument document(bool for_pdf) const;
    // Puts the document on `printer`: false when cancelled; throws on failure.
    bool render(bool for_pdf, QPrinter& printer, const std::function<bool(int)>& step, const QString& progress_text);

    LoanDetails loan_;
    const UserPrompts& prompts_;
};

} // namespace kestrova::investments
