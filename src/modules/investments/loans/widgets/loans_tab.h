#pragma once

// The loans tab with its schedule, chart, payment and history dialogs. Uses the loan models.

#include <QWidget>

class QPushButton;
class QTableWidget;

namespace kestrova::investments {

class PortfolioBook;
struct LoanDetails;

// The "Loan Details" tab: the page's loans with their current balance.
class LoansTab final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoansTab)
public:
    explicit LoansTab(PortfolioBook& page, QWidget* parent = nullptr);

    void add_loan();
    void edit_selected_loan();
    void delete_selected_loan();
    void on_loan_selected();
    void open_loan_payment_history(int row, int column);
    void refresh_loan_table();

    QTableWidget* loan_table = nullptr;
    QPushButton *add_btn = nullptr, *edit_btn = nullptr, *delete_btn = nullptr;

signals:
    // The loans changed; the page's net worth follows.
    void loans_changed();

private:
    LoanDetails* selected_loan();

    PortfolioBook& page_;
};

} // namespace kestrova::investments
