#pragma once

#include "modules/expenses/models/expense_summary.h"
#include "core/table/table.h"

#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kestrova::expenses {

// A summary as the statistics panel reads it: the figures, and for a filtered view its description.
struct StatsSummary {
    ExpenseSummary figures;
    bool filtered = false;
    QString filter_summary = QStringLiteral("Filters applied");
};

// The right-hand panel of the transaction tab: credits, debits, balance and a
// breakdown by category, for all rows or for the current filter's rows.
class ExpenseStatsWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExpenseStatsWidget)

public:
    explicit ExpenseStatsWidget(QWidget* parent = nullptr);

    void update_stats(const StatsSummary& summary);
    void set_filtered_data(const Table& rows);
    bool is_filtered() const { return is_filtered_; }

    // The texts shown, for the page and for checks.
    QString title_text() const;
    QString credit_amount_text() const;
    QString credit_count_text() const;
    QString debit_amount_text() const;
    QString debit_count_text() const;
    QString net_balance_text() const;
    // "success", "error" or "muted": the theme colours the balance by it.
    QString net_balance_tone() const;
    QString filter_status_text() const;
    bool filter_status_visible() const;
    QString placeholder_text() const;
    bool placeholder_visible() const;
    // Each entry as "name|percent|amount|count line|bar value".
    QStringList breakdown_entries() const;

signals:
    void refresh_requested();

private:
    struct Entry {
        QString name;
        double amount = 0;
        double percent = 0;
        QString count_line;
    };
    QFrame* section(const QString& title, const QString& kind);
    QLabel* value_row(QFrame* frame, const QString& caption, const QString& kind, const QString& value_style);
    void set_net_tone(double net);
    void set_zero_figures();
    void clear_breakdown();
    void show_entries(const QList<Entry>& entries);
    void on_refresh_clicked();

    bool is_filtered_ = false;
    QLabel* title_ = nullptr;
    QPushButton* refresh_button_ = nullptr;
    QFrame* filter_frame_ = nullptr;
    QLabel* filter_label_ = nullptr;
    QLabel* credit_amount_ = nullptr;
    QLabel* credit_count_ = nullptr;
    QLabel* debit_amount_ = nullptr;
    QLabel* debit_count_ = nullptr;
    QLabel* net_balance_ = nullptr;
    QLabel* average_ = nullptr;
    QLabel* total_ = nullptr;
    QWidget* breakdown_list_ = nullptr;
    QVBoxLayout* breakdown_layout_ = nullptr;
    QLabel* placeholder_ = nullptr;
    QList<QWidget*> entries_;
};

} // namespace kestrova::expenses
