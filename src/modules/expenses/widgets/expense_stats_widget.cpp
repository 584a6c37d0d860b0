/*
 * Shows the totals and the category breakdown of a set of transactions. Two entry points feed it:
 * update_stats takes ready-made figures and rewrites the whole panel, while set_filtered_data
 * counts credits, debits and categories from raw rows and touches no other figure. Both replace
 * the breakdown by calling clear_breakdown and then passing sorted entries to show_entries;
 * entries_ holds the frames now listed. Colours hang on object names and on the properties "kind"
 * and "tone", so a property changed after construction is followed by repolish. The panel loads
 * nothing itself: its button emits refresh_requested and gives brief feedback.
 */
#include "modules/expenses/widgets/expense_stats_widget.h"

#include "kit/themes/theme_utils.h"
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
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

using namespace Qt::StringLiterals;

namespace kestrova::expenses {

namespace {

Q_LOGGING_CATEGORY(lcExpenseStats, "src.modules.expenses.widgets.ExpenseStatsWidget")

// The panel's sheets here carry only sizes and shapes; every colour, border
// and background comes from the theme's sheet by object name and "kind", so
// that the panel reads in each theme and follows a switch.
const QString kRefreshStyle = u"QPushButton { font-weight: bold; padding: 6px 12px; border-radius: 4px; }"_s;
const QString kFigureValue = u"font-size: 10pt; font-weight: bold; border-radius: 4px; padding: 6px;"_s;

// The net balance's tone: gain, loss or even; the theme gives each its shade.
QString net_tone(double net)
{
    // Exactly zero is "muted", and so is NaN, because both comparisons fail for it.
    return net > 0 ? u"success"_s : net < 0 ? u"error"_s : u"muted"_s;
}

// Names the widget's kind for the theme's sheet.
template <typename W>
W* kind_of(W* widget, const char* name, const QString& kind = {})
{
    // The object name is what the theme's sheet selects by, so renaming one here drops its theme
    // rules without any error. The widget comes back with its own type, which lets callers wrap a
    // new expression and store the result directly.
    widget->setObjectName(QString::fromLatin1(name));
    // Without a kind the property stays unset, so rules that select on "kind" do not match such a
    // widget.
    if (!kind.isEmpty())
        widget->setProperty("kind", kind);
    return widget;
}

// A changed property takes effect only once the style looks at the widget again.
QScrollArea* scroll_of(QWidget* content, QWidget* parent)
{
    // setWidget takes ownership of the content and reparents it, so it makes no difference that
    // the left column arrives with the panel as parent and the breakdown list with none. As the
    // area is resizable and has no horizontal bar, the content follows the area's width and
    // scrolls only downwards.
    auto* area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    return area;
}

} // namespace

// Builds header, filter line and the two columns once; later updates change texts, properties and
// breakdown frames but not this skeleton. The value labels are stored as members while the
// sections are built, since every update writes to them.
ExpenseStatsWidget::ExpenseStatsWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"expenseStatsPanel"_s);
    // A QWidget subclass does not paint a background from a style sheet by itself; this attribute
    // makes it do so.
    setAttribute(Qt::WA_StyledBackground, true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);

    auto* header = new QHBoxLayout;
    title_ = new QLabel(u"📊 Transaction Summary"_s, this);
    kind_of(title_, "expenseStatsTitle");
    title_->setStyleSheet(u"font-size: 12pt; font-weight: bold; padding: 5px; border-radius: 4px;"_s);
    refresh_button_ = kind_of(new QPushButton(u"🔄 Refresh"_s, this), "expenseStatsRefresh", u"ready"_s);
    refresh_button_->setStyleSheet(kRefreshStyle);
    connect(refresh_button_, &QPushButton::clicked, this, &ExpenseStatsWidget::on_refresh_clicked);
    header->addWidget(title_, 1);
    header->addWidget(refresh_button_);
    layout->addLayout(header);

    filter_frame_ = new QFrame(this);
    kind_of(filter_frame_, "expenseStatsFilter");
    filter_frame_->setStyleSheet(u"QFrame#expenseStatsFilter { border-radius: 4px; padding: 4px; }"_s);
    auto* filter_layout = new QVBoxLayout(filter_frame_);
    filter_label_ = new QLabel(filter_frame_);
    filter_label_->setWordWrap(true);
    // The description is shown letter for letter, so characters such as < in a filter text are not
    // taken for markup.
    filter_label_->setTextFormat(Qt::PlainText);
    kind_of(filter_label_, "expenseStatsFilterText");
    filter_label_->setStyleSheet(u"font-size: 9pt;"_s);
    filter_layout->addWidget(filter_label_);
    // The frame stays hidden until update_stats receives a summary marked as filtered.
    filter_frame_->hide();
    layout->addWidget(filter_frame_);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(12);
    auto* left = kind_of(new QWidget(this), "expenseStatsColumn");
    left->setMinimumWidth(0);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    QFrame* credits = section(u"💰 Credits Summary (Income)"_s, u"credits"_s);
    credit_amount_ = value_row(credits, u"Total Amount:"_s, u"credit"_s, kFigureValue);
    credit_count_ = value_row(credits, u"Transaction Count:"_s, u"credit"_s, kFigureValue);
    QFrame* debits = section(u"💸 Debits Summary (Expenses)"_s, u"debits"_s);
    debit_amount_ = value_row(debits, u"Total Amount:"_s, u"debit"_s, kFigureValue);
    debit_count_ = value_row(debits, u"Transaction Count:"_s, u"debit"_s, kFigureValue);
    QFrame* overview = section(u"📈 Transaction Overview"_s, u"overview"_s);
    net_balance_ = value_row(overview, u"Net Balance:"_s, u"net"_s, u"font-size: 12pt; font-weight: bold;"_s);
    average_ = value_row(overview, u"Average Transaction:"_s, u"average"_s, u"font-weight: bold;"_s);
    total_ = value_row(overview, u"Total Transactions:"_s, u"total"_s, u"font-weight: bold;"_s);
    for (QFrame* frame : {credits, debits, overview})
        left_layout->addWidget(frame);
    left_layout->addStretch();
    columns->addWidget(scroll_of(left, this), 1);

    QFrame* breakdown = section(u"📊 Category-wise Breakdown"_s, u"breakdown"_s);
    breakdown_list_ = kind_of(new QWidget, "expenseStatsListBody");
    breakdown_layout_ = new QVBoxLayout(breakdown_list_);
    breakdown_layout_->setSpacing(2);
    placeholder_ = new QLabel(u"No filtered data available"_s, breakdown_list_);
    placeholder_->setAlignment(Qt::AlignCenter);
    kind_of(placeholder_, "expenseStatsPlaceholder");
    placeholder_->setStyleSheet(u"font-style: italic; padding: 20px;"_s);
    breakdown_layout_->addWidget(placeholder_);
    // The stretch must remain the last item of this layout: show_entries inserts just before it,
    // which keeps the entries packed at the top.
    breakdown_layout_->addStretch();
    QScrollArea* list_area = scroll_of(breakdown_list_, breakdown);
    kind_of(list_area, "expenseStatsList");
    list_area->setStyleSheet(u"QScrollArea { border-radius: 4px; }"_s);
    breakdown->layout()->addWidget(list_area);
    columns->addWidget(breakdown, 1);
    layout->addLayout(columns, 1);
    // Must come last, because it writes to all seven value labels and sets the tone of the
    // balance.
    set_zero_figures();
}

// Creates a titled frame with a vertical layout but does not place it; the constructor does that.
// value_row and the breakdown list rely on this layout through frame->layout(), so a section
// without one would crash them.
QFrame* ExpenseStatsWidget::section(const QString& title, const QString& kind)
{
    auto* frame = kind_of(new QFrame(this), "expenseStatsSection", kind);
    frame->setStyleSheet(u"QFrame#expenseStatsSection { border-radius: 6px; }"_s);
    auto* layout = new QVBoxLayout(frame);
    auto* label = kind_of(new QLabel(title, frame), "expenseStatsSectionTitle", kind);
    label->setStyleSheet(u"font-size: 11pt; font-weight: bold;"_s);
    label->setWordWrap(true);
    layout->addWidget(label);
    return frame;
}

// Adds one caption and value pair to a section and returns the value label, which the caller keeps
// for later updates. The label starts empty and gets its first text from set_zero_figures. The
// frame must come from section, whose layout receives the row.
QLabel* ExpenseStatsWidget::value_row(QFrame* frame, const QString& caption, const QString& kind,
                                      const QString& value_style)
{
    auto* row = kind_of(new QFrame(frame), "expenseStatsRow");
    row->setStyleSheet(u"QFrame#expenseStatsRow { border-radius: 4px; }"_s);
    // Caption over value: the panel's column is narrow.
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(6, 4, 6, 4);
    auto* name = kind_of(new QLabel(caption, row), "expenseStatsCaption");
    name->setStyleSheet(u"font-weight: bold;"_s);
    auto* value = kind_of(new QLabel(row), "expenseStatsValue", kind);
    value->setAlignment(Qt::AlignCenter);
    value->setMinimumWidth(0);
    // With the Ignored policy the width of the text does not count in the layout, so a long amount
    // cannot push the narrow column wider.
    value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    value->setStyleSheet(value_style);
    layout->addWidget(name);
    layout->addWidget(value);
    frame->layout()->addWidget(row);
    return value;
}

// The state for "nothing to count": amounts go through the money format, counts are a bare 0, and
// the balance returns to the "muted" tone so that no gain or loss colour is left from earlier
// figures.
void ExpenseStatsWidget::set_zero_figures()
{
    for (QLabel* amount : {credit_amount_, debit_amount_, net_balance_, average_})
        amount->setText(format_money_plain(0));
    for (QLabel* count : {credit_count_, debit_count_, total_})
        count->setText(u"0"_s);
    set_net_tone(0);
}

// Stores the tone as a property for the theme's sheet to select on. net_balance_tone reads the
// same property back, so both must use the same property name.
void ExpenseStatsWidget::set_net_tone(double net)
{
    net_balance_->setProperty("tone", net_tone(net));
    repolish(net_balance_);
}

// Deleting a frame deletes its labels and takes it out of the layout; the list is emptied right
// after, so that entries_ keeps no dangling pointers. The placeholder returns with the text it
// last had, so a caller that wants another text sets it afterwards.
void ExpenseStatsWidget::clear_breakdown()
{
    qDeleteAll(entries_);
    entries_.clear();
    placeholder_->show();
}

// Appends frames in the order given and does not remove old ones, so clear_breakdown has to run
// first. Callers pass at least one entry; an empty list would hide the placeholder and leave the
// area blank.
void ExpenseStatsWidget::show_entries(const QList<Entry>& entries)
{
    placeholder_->hide();
    for (const Entry& entry : entries) {
        auto* frame = kind_of(new QFrame(breakdown_list_), "expenseBreakdownEntry");
        frame->setStyleSheet(u"QFrame#expenseBreakdownEntry { border-radius: 4px; }"_s);
        // The same figures as the labels, kept as one string for breakdown_entries. A share of
        // 66.67 gives "66.7%" in the second field and 66 in the last, as the bar value is cut off
        // and not rounded. Entries from update_stats have an empty fourth field, since they carry
        // no count.
        frame->setProperty("entry", QStringList{entry.name, format_fixed(entry.percent, 1) + u'%', format_money_plain(entry.amount),
                                                entry.count_line, QString::number(int(entry.percent))}
                                        .join(u'|'));
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(6, 4, 6, 4);
        layout->setSpacing(2);
        auto* top = new QHBoxLayout;
        auto* name = kind_of(new QLabel(entry.name, frame), "expenseBreakdownName");
        name->setTextFormat(Qt::PlainText);
        name->setStyleSheet(u"font-size: 9pt; font-weight: bold;"_s);
        auto* percent = kind_of(new QLabel(format_fixed(entry.percent, 1) + u'%', frame), "expenseBreakdownPercent");
        percent->setStyleSheet(u"font-size: 8pt; font-weight: bold;"_s);
        top->addWidget(name, 1);
        top->addWidget(percent);
        auto* bottom = new QHBoxLayout;
        auto* amount = kind_of(new QLabel(format_money_plain(entry.amount), frame), "expenseBreakdownAmount");
        amount->setStyleSheet(u"font-size: 9pt; font-weight: bold;"_s);
        auto* count = kind_of(new QLabel(entry.count_line, frame), "expenseBreakdownCount");
        count->setStyleSheet(u"font-size: 8pt;"_s);
        bottom->addWidget(amount, 1);
        bottom->addWidget(count);
        auto* bar = kind_of(new QProgressBar(frame), "expenseBreakdownBar");
        bar->setRange(0, 100);
        bar->setValue(int(entry.percent));
        bar->setTextVisible(false);
        bar->setFixedHeight(4);
        bar->setStyleSheet(u"QProgressBar { border: none; border-radius: 2px; } QProgressBar::chunk { border-radius: 2px; }"_s);
        layout->addLayout(top);
        layout->addLayout(bottom);
        layout->addWidget(bar);
        // The index before the stretch: with placeholder and stretch alone the count is 2 and the
        // first entry goes in at 1, the next at 2, and so on, which keeps the order of the list.
        breakdown_layout_->insertWidget(breakdown_layout_->count() - 1, frame);
        entries_.append(frame);
    }
}

// Title and filter line are set before the figures are tested, so a filter that finds nothing
// still shows what was filtered.
void ExpenseStatsWidget::update_stats(const StatsSummary& summary)
{
    is_filtered_ = summary.filtered;
    title_->setText(is_filtered_ ? u"📊 Filtered Transaction Summary"_s : u"📊 All Transaction Summary"_s);
    filter_label_->setText(u"🔍 Active Filters: "_s + summary.filter_summary);
    filter_frame_->setVisible(is_filtered_);
    const ExpenseSummary& s = summary.figures;
    // Transactions alone are not enough: if neither income nor expense is positive, every figure
    // reads zero, the total count included, and the breakdown is emptied.
    if (s.total_transactions <= 0 || (s.total_income <= 0 && s.total_expense <= 0)) {
        set_zero_figures();
        clear_breakdown();
        return;
    }
    credit_amount_->setText(format_money_plain(s.total_income));
    credit_count_->setText(QString::number(s.income_count));
    debit_amount_->setText(format_money_plain(s.total_expense));
    debit_count_->setText(QString::number(s.expense_count));
    const double net = s.total_income - s.total_expense;
    net_balance_->setText(format_money_plain(net));
    set_net_tone(net);
    average_->setText(format_money_plain(s.average_amount));
    total_->setText(QString::number(s.total_transactions));

    clear_breakdown();
    // At least one positive amount is required. This also guarantees that the sum of absolute
    // values below is above zero, so the division for the shares is defined.
    const bool any_positive = std::any_of(s.category_breakdown.cbegin(), s.category_breakdown.cend(),
                                          [](double amount) { return amount > 0; });
    if (s.category_breakdown.isEmpty() || !any_positive) {
        placeholder_->setText(u"No expense data available"_s);
        return;
    }
    double total = 0;
    QList<Entry> entries;
    // Categories that sum to zero are left out. Shares are measured on absolute values so that
    // they add up to 100 even with negative sums: 300 and -100 give a total of 400 and shares of
    // 75 and 25, while the amounts shown keep their sign.
    for (auto it = s.category_breakdown.cbegin(); it != s.category_breakdown.cend(); ++it) {
        if (it.value() != 0) {
            entries.append({it.key(), it.value(), 0, {}});
            total += std::fabs(it.value());
        }
    }
    // Largest absolute amount first; the stable sort leaves equal ones in the order of
    // category_breakdown.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return std::fabs(a.amount) > std::fabs(b.amount); });
    for (Entry& entry : entries)
        entry.percent = std::fabs(entry.amount) / total * 100;
    show_entries(entries);
}

// Works from rows instead of a finished summary. Title, filter line, net balance, average and
// total count keep what update_stats last wrote, as does is_filtered.
void ExpenseStatsWidget::set_filtered_data(const Table& rows)
{
    try {
        if (!rows.has_rows() || !ExpenseDataModel::has_valid_transaction_data(rows)) {
            for (QLabel* amount : {credit_amount_, debit_amount_})
                amount->setText(format_money_plain(0));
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
            // A row without a usable amount adds 0 to the sums but is still counted as a
            // transaction.
            const double amount = std::isnan(index.amounts[size_t(row)]) ? 0.0 : index.amounts[size_t(row)];
            // The index stores types and categories as small codes per row; the names are looked
            // up in type_names and category_names.
            const QString& type = index.type_names[index.types[size_t(row)]];
            if (type == u"Income" || type == u"Credit") {
                credits += amount;
                ++credit_count;
            } else if (type == u"Expense" || type == u"Debit") {
                debits += amount;
                ++debit_count;
            }
            // Runs for rows of every type, not just the four names tested above, so shares relate
            // to all amounts in the view. A category met for the first time starts at a sum and
            // count of zero.
            auto& [sum, count] = by_category[index.categories[size_t(row)]];
            sum += amount;
            ++count;
            total += amount;
        }
        credit_amount_->setText(format_money_plain(credits));
        credit_count_->setText(QString::number(credit_count));
        debit_amount_->setText(format_money_plain(debits));
        debit_count_->setText(QString::number(debit_count));
        clear_breakdown();
        // Shares of a zero or negative total would be undefined or have reversed signs, so the
        // placeholder that clear_breakdown has just shown stays.
        if (total <= 0)
            return;
        QList<Entry> entries;
        for (auto it = by_category.cbegin(); it != by_category.cend(); ++it) {
            // The share uses the rounded sum against the unrounded total. Sums of 150 and 50 give
            // 75 and 25 percent.
            const double sum = round_half_even(it.value().first, 2);
            entries.append({index.category_names[it.key()], sum, sum / total * 100,
                            QString::number(it.value().second) + u" transactions"_s});
        }
        // Sorts by signed amount, unlike update_stats, so negative sums end up last. Equal sums
        // stay in the order of their category codes, because by_category is walked by ascending
        // key.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.amount > b.amount; });
        show_entries(entries);
    } catch (const std::exception& error) {
        // A failure does not leave the panel: it is logged and the breakdown emptied, while the
        // credit and debit texts stay as they were at that moment.
        qCWarning(lcExpenseStats).noquote() << u"Error updating filtered statistics: "_s + QString::fromUtf8(error.what());
        clear_breakdown();
    }
}

void ExpenseStatsWidget::on_refresh_clicked()
{
    // Directly connected slots finish before the button changes, so its confirmation appears after
    // their work.
    emit refresh_requested();
    refresh_button_->setText(u"✓ Refreshed"_s);
    refresh_button_->setProperty("kind", u"done"_s);
    repolish(refresh_button_);
    // The button is the timer's context object: if it is destroyed within the second, the callback
    // is dropped and never touches a dead pointer.
    QTimer::singleShot(1000, refresh_button_, [button = refresh_button_] {
        button->setText(u"🔄 Refresh"_s);
        button->setProperty("kind", u"ready"_s);
        repolish(button);
    });
}

QString ExpenseStatsWidget::title_text() const { return title_->text(); }
QString ExpenseStatsWidget::credit_amount_text() const { return credit_amount_->text(); }
QString ExpenseStatsWidget::credit_count_text() const { return credit_count_->text(); }
QString ExpenseStatsWidget::debit_amount_text() const { return debit_amount_->text(); }
QString ExpenseStatsWidget::debit_count_text() const { return debit_count_->text(); }
QString ExpenseStatsWidget::net_balance_text() const { return net_balance_->text(); }
QString ExpenseStatsWidget::net_balance_tone() const { return net_balance_->property("tone").toString(); }
QString ExpenseStatsWidget::filter_status_text() const { return filter_label_->text(); }
// isHidden reports only the frame's own hide state. isVisible would also be false whenever the
// panel or its tab is not on screen. placeholder_visible follows the same rule.
bool ExpenseStatsWidget::filter_status_visible() const { return !filter_frame_->isHidden(); }
QString ExpenseStatsWidget::placeholder_text() const { return placeholder_->text(); }
bool ExpenseStatsWidget::placeholder_visible() const { return !placeholder_->isHidden(); }

// Returns the strings stored by show_entries in display order; the list is empty while the
// placeholder stands in for entries.
QStringList ExpenseStatsWidget::breakdown_entries() const
{
    QStringList texts;
    for (const QWidget* entry : entries_)
        texts.append(entry->property("entry").toString());
    return texts;
}

} // namespace kestrova::expenses
