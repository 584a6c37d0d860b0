#include "modules/expenses/widgets/expense_stats_widget.h"

#include "core/base/number_format.h"
#include "modules/expenses/models/expense_data_model.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMap>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

using namespace Qt::StringLiterals;

namespace kestrova::expenses {

namespace {

Q_LOGGING_CATEGORY(lcExpenseStats, "src.modules.expenses.widgets.ExpenseStatsWidget")

const QString kRefreshStyle = u"QPushButton { background-color: #3498db; color: white; font-weight: bold; border: none;"
                              " padding: 6px 12px; border-radius: 4px; }"
                              " QPushButton:hover { background-color: #2980b9; }"_s;
const QString kCreditValue = u"font-size: 10pt; font-weight: bold; color: #90ee90; background-color: #2d5a2d;"
                             " border: 1px solid #4caf50; border-radius: 4px; padding: 6px;"_s;
const QString kDebitValue = u"font-size: 10pt; font-weight: bold; color: #b71c1c; border: 1px solid #f44336;"
                            " border-radius: 4px; padding: 6px;"_s;

QString money(double amount)
{
    return u"₹"_s + format_fixed(amount, 2);
}

QString net_style(double net)
{
    const QString colour = net > 0 ? u"#28a745"_s : net < 0 ? u"#dc3545"_s : u"#6c757d"_s;
    return u"font-size: 12pt; font-weight: bold; color: "_s + colour + u";"_s;
}

QScrollArea* scroll_of(QWidget* content, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    return area;
}

} // namespace

ExpenseStatsWidget::ExpenseStatsWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"expenseStatsPanel"_s);
    // The panel's colours are those of a light card; it keeps that card in every theme so they stay readable.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(u"QWidget#expenseStatsPanel, QWidget#expenseStatsPanel QScrollArea, QWidget#expenseStatsPanel QScrollArea > QWidget > QWidget"
                  " { background-color: #fafafa; } QWidget#expenseStatsPanel QLabel { background: transparent; }"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);

    auto* header = new QHBoxLayout;
    title_ = new QLabel(u"📊 Transaction Summary"_s, this);
    title_->setStyleSheet(u"font-size: 12pt; font-weight: bold; color: #2c3e50; background-color: #ecf0f1;"
                          " padding: 5px; border-radius: 4px;"_s);
    refresh_button_ = new QPushButton(u"🔄 Refresh"_s, this);
    refresh_button_->setStyleSheet(kRefreshStyle);
    connect(refresh_button_, &QPushButton::clicked, this, &ExpenseStatsWidget::on_refresh_clicked);
    header->addWidget(title_, 1);
    header->addWidget(refresh_button_);
    layout->addLayout(header);

    filter_frame_ = new QFrame(this);
    filter_frame_->setStyleSheet(u"QFrame { background-color: #e8f5e8; border: 1px solid #4caf50; border-radius: 4px;"
                                 " padding: 4px; }"_s);
    auto* filter_layout = new QVBoxLayout(filter_frame_);
    filter_label_ = new QLabel(filter_frame_);
    filter_label_->setWordWrap(true);
    filter_label_->setTextFormat(Qt::PlainText);
    filter_label_->setStyleSheet(u"color: #2e7d32; font-size: 9pt; border: none;"_s);
    filter_layout->addWidget(filter_label_);
    filter_frame_->hide();
    layout->addWidget(filter_frame_);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(12);
    auto* left = new QWidget(this);
    left->setMinimumWidth(0);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    QFrame* credits = section(u"💰 Credits Summary (Income)"_s, u"border: 1px solid #4caf50; border-radius: 6px;"_s,
                              u"color: #2e7d32;"_s);
    credit_amount_ = value_row(credits, u"Total Amount:"_s, kCreditValue);
    credit_count_ = value_row(credits, u"Transaction Count:"_s, kCreditValue);
    QFrame* debits = section(u"💸 Debits Summary (Expenses)"_s, u"border: 1px solid #f44336; border-radius: 6px;"_s,
                             u"color: #c62828;"_s);
    debit_amount_ = value_row(debits, u"Total Amount:"_s, kDebitValue);
    debit_count_ = value_row(debits, u"Transaction Count:"_s, kDebitValue);
    QFrame* overview = section(u"📈 Transaction Overview"_s, u"border: 1px solid #dee2e6; border-radius: 6px;"_s,
                               u"color: #495057;"_s);
    net_balance_ = value_row(overview, u"Net Balance:"_s, net_style(0));
    average_ = value_row(overview, u"Average Transaction:"_s, u"font-weight: bold; color: #17a2b8;"_s);
    total_ = value_row(overview, u"Total Transactions:"_s, u"font-weight: bold; color: #6f42c1;"_s);
    for (QFrame* frame : {credits, debits, overview})
        left_layout->addWidget(frame);
    left_layout->addStretch();
    columns->addWidget(scroll_of(left, this), 1);

    QFrame* breakdown = section(u"📊 Category-wise Breakdown"_s,
                                u"background-color: #e8f4fd; border: 1px solid #2196f3; border-radius: 6px;"_s,
                                u"color: #1565c0;"_s);
    breakdown_list_ = new QWidget;
    breakdown_layout_ = new QVBoxLayout(breakdown_list_);
    breakdown_layout_->setSpacing(2);
    placeholder_ = new QLabel(u"No filtered data available"_s, breakdown_list_);
    placeholder_->setAlignment(Qt::AlignCenter);
    placeholder_->setStyleSheet(u"color: #666; font-style: italic; padding: 20px; border: none;"_s);
    breakdown_layout_->addWidget(placeholder_);
    breakdown_layout_->addStretch();
    QScrollArea* list_area = scroll_of(breakdown_list_, breakdown);
    list_area->setStyleSheet(u"QScrollArea { border: 1px solid #bbdefb; border-radius: 4px; }"_s);
    breakdown->layout()->addWidget(list_area);
    columns->addWidget(breakdown, 1);
    layout->addLayout(columns, 1);
    set_zero_figures();
}

QFrame* ExpenseStatsWidget::section(const QString& title, const QString& frame_style, const QString& title_style)
{
    auto* frame = new QFrame(this);
    frame->setObjectName(u"expenseStatsSection"_s);
    frame->setStyleSheet(u"QFrame#expenseStatsSection { background-color: #ffffff; "_s + frame_style + u" }"_s);
    auto* layout = new QVBoxLayout(frame);
    auto* label = new QLabel(title, frame);
    label->setStyleSheet(u"font-size: 11pt; font-weight: bold; border: none; "_s + title_style);
    label->setWordWrap(true);
    layout->addWidget(label);
    return frame;
}

QLabel* ExpenseStatsWidget::value_row(QFrame* frame, const QString& caption, const QString& value_style)
{
    auto* row = new QFrame(frame);
    row->setObjectName(u"expenseStatsRow"_s);
    row->setStyleSheet(u"QFrame#expenseStatsRow { background-color: #ffffff; border: 1px solid #e9ecef;"
                       " border-radius: 4px; }"_s);
    // Caption over value: the panel's column is narrow.
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(6, 4, 6, 4);
    auto* name = new QLabel(caption, row);
    name->setStyleSheet(u"font-weight: bold; color: #6c757d;"_s);
    auto* value = new QLabel(row);
    value->setAlignment(Qt::AlignCenter);
    value->setMinimumWidth(0);
    value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    value->setStyleSheet(value_style);
    name->setStyleSheet(u"font-weight: bold; color: #6c757d; border: none;"_s);
    layout->addWidget(name);
    layout->addWidget(value);
    frame->layout()->addWidget(row);
    return value;
}

void ExpenseStatsWidget::set_zero_figures()
{
    for (QLabel* amount : {credit_amount_, debit_amount_, net_balance_, average_})
        amount->setText(money(0));
    for (QLabel* count : {credit_count_, debit_count_, total_})
        count->setText(u"0"_s);
    net_balance_->setStyleSheet(net_style(0));
}

void ExpenseStatsWidget::clear_breakdown()
{
    qDeleteAll(entries_);
    entries_.clear();
    placeholder_->show();
}

void ExpenseStatsWidget::show_entries(const QList<Entry>& entries)
{
    placeholder_->hide();
    for (const Entry& entry : entries) {
        auto* frame = new QFrame(breakdown_list_);
        frame->setObjectName(u"expenseBreakdownEntry"_s);
        frame->setStyleSheet(u"QFrame#expenseBreakdownEntry { background-color: #ffffff; border: 1px solid #dee2e6;"
                             " border-radius: 4px; }"_s);
        frame->setProperty("entry", QStringList{entry.name, format_fixed(entry.percent, 1) + u'%', money(entry.amount),
                                                entry.count_line, QString::number(int(entry.percent))}
                                        .join(u'|'));
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(6, 4, 6, 4);
        layout->setSpacing(2);
        auto* top = new QHBoxLayout;
        auto* name = new QLabel(entry.name, frame);
        name->setTextFormat(Qt::PlainText);
        name->setStyleSheet(u"font-size: 9pt; font-weight: bold; color: #495057; border: none;"_s);
        auto* percent = new QLabel(format_fixed(entry.percent, 1) + u'%', frame);
        percent->setStyleSheet(u"font-size: 8pt; font-weight: bold; color: #6c757d; border: none;"_s);
        top->addWidget(name, 1);
        top->addWidget(percent);
        auto* bottom = new QHBoxLayout;
        auto* amount = new QLabel(money(entry.amount), frame);
        amount->setStyleSheet(u"font-size: 9pt; font-weight: bold; color: #28a745; border: none;"_s);
        auto* count = new QLabel(entry.count_line, frame);
        count->setStyleSheet(u"font-size: 8pt; color: #6c757d; border: none;"_s);
        bottom->addWidget(amount, 1);
        bottom->addWidget(count);
        auto* bar = new QProgressBar(frame);
        bar->setRange(0, 100);
        bar->setValue(int(entry.percent));
        bar->setTextVisible(false);
        bar->setFixedHeight(4);
        bar->setStyleSheet(u"QProgressBar { background-color: #e9ecef; border: none; border-radius: 2px; }"
                           " QProgressBar::chunk { background-color: #007bff; border-radius: 2px; }"_s);
        layout->addLayout(top);
        layout->addLayout(bottom);
        layout->addWidget(bar);
        breakdown_layout_->insertWidget(breakdown_layout_->count() - 1, frame);
        entries_.append(frame);
    }
}

void ExpenseStatsWidget::update_stats(const StatsSummary& summary)
{
    is_filtered_ = summary.filtered;
    title_->setText(is_filtered_ ? u"📊 Filtered Transaction Summary"_s : u"📊 All Transaction Summary"_s);
    filter_label_->setText(u"🔍 Active Filters: "_s + summary.filter_summary);
    filter_frame_->setVisible(is_filtered_);
    const ExpenseSummary& s = summary.figures;
    if (s.total_transactions <= 0 || (s.total_income <= 0 && s.total_expense <= 0)) {
        set_zero_figures();
        clear_breakdown();
        return;
    }
    credit_amount_->setText(money(s.total_income));
    credit_count_->setText(QString::number(s.income_count));
    debit_amount_->setText(money(s.total_expense));
    debit_count_->setText(QString::number(s.expense_count));
    const double net = s.total_income - s.total_expense;
    net_balance_->setText(money(net));
    net_balance_->setStyleSheet(net_style(net));
    average_->setText(money(s.average_amount));
    total_->setText(QString::number(s.total_transactions));

    clear_breakdown();
    const bool any_positive = std::any_of(s.category_breakdown.cbegin(), s.category_breakdown.cend(),
                                          [](double amount) { return amount > 0; });
    if (s.category_breakdown.isEmpty() || !any_positive) {
        placeholder_->setText(u"No expense data available"_s);
        return;
    }
    double total = 0;
    QList<Entry> entries;
    for (auto it = s.category_breakdown.cbegin(); it != s.category_breakdown.cend(); ++it) {
        if (it.value() != 0) {
            entries.append({it.key(), it.value(), 0, {}});
            total += std::fabs(it.value());
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return std::fabs(a.amount) > std::fabs(b.amount); });
    for (Entry& entry : entries)
        entry.percent = std::fabs(entry.amount) / total * 100;
    show_entries(entries);
}

void ExpenseStatsWidget::set_filtered_data(const Table& rows)
{
    try {
        if (!rows.has_rows() || !ExpenseDataModel::has_valid_transaction_data(rows)) {
            for (QLabel* amount : {credit_amount_, debit_amount_})
                amount->setText(money(0));
            credit_count_->setText(u"0"_s);
            debit_count_->setText(u"0"_s);
            clear_breakdown();
            return;
        }
        const ExpenseIndex index = build_expense_index(rows);
        double credits = 0, debits = 0, total = 0;
        int credit_count = 0, debit_count = 0;
        QMap<int, std::pair<double, int>> by_category;
        for (qsizetype row = 0; row < index.rows; ++row) {
            const double amount = std::isnan(index.amounts[size_t(row)]) ? 0.0 : index.amounts[size_t(row)];
            const QString& type = index.type_names[index.types[size_t(row)]];
            if (type == u"Income" || type == u"Credit") {
                credits += amount;
                ++credit_count;
            } else if (type == u"Expense" || type == u"Debit") {
                debits += amount;
                ++debit_count;
            }
            auto& [sum, count] = by_category[index.categories[size_t(row)]];
            sum += amount;
            ++count;
            total += amount;
        }
        credit_amount_->setText(money(credits));
        credit_count_->setText(QString::number(credit_count));
        debit_amount_->setText(money(debits));
        debit_count_->setText(QString::number(debit_count));
        clear_breakdown();
        if (total <= 0)
            return;
        QList<Entry> entries;
        for (auto it = by_category.cbegin(); it != by_category.cend(); ++it) {
            const double sum = round_half_even(it.value().first, 2);
            entries.append({index.category_names[it.key()], sum, sum / total * 100,
                            QString::number(it.value().second) + u" transactions"_s});
        }
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.amount > b.amount; });
        show_entries(entries);
    } catch (const std::exception& error) {
        qCWarning(lcExpenseStats).noquote() << u"Error updating filtered statistics: "_s + QString::fromUtf8(error.what());
        clear_breakdown();
    }
}

void ExpenseStatsWidget::on_refresh_clicked()
{
    emit refresh_requested();
    const QString style = refresh_button_->styleSheet();
    refresh_button_->setText(u"✓ Refreshed"_s);
    refresh_button_->setStyleSheet(u"QPushButton { background-color: #27ae60; color: white; font-weight: bold;"
                                   " border: none; padding: 6px 12px; border-radius: 4px; }"_s);
    QTimer::singleShot(1000, refresh_button_, [button = refresh_button_, style] {
        button->setText(u"🔄 Refresh"_s);
        button->setStyleSheet(style);
    });
}

QString ExpenseStatsWidget::title_text() const { return title_->text(); }
QString ExpenseStatsWidget::credit_amount_text() const { return credit_amount_->text(); }
QString ExpenseStatsWidget::credit_count_text() const { return credit_count_->text(); }
QString ExpenseStatsWidget::debit_amount_text() const { return debit_amount_->text(); }
QString ExpenseStatsWidget::debit_count_text() const { return debit_count_->text(); }
QString ExpenseStatsWidget::net_balance_text() const { return net_balance_->text(); }
QString ExpenseStatsWidget::net_balance_style() const { return net_balance_->styleSheet(); }
QString ExpenseStatsWidget::filter_status_text() const { return filter_label_->text(); }
bool ExpenseStatsWidget::filter_status_visible() const { return !filter_frame_->isHidden(); }
QString ExpenseStatsWidget::placeholder_text() const { return placeholder_->text(); }
bool ExpenseStatsWidget::placeholder_visible() const { return !placeholder_->isHidden(); }

QStringList ExpenseStatsWidget::breakdown_entries() const
{
    QStringList texts;
    for (const QWidget* entry : entries_)
        texts.append(entry->property("entry").toString());
    return texts;
}

} // namespace kestrova::expenses
