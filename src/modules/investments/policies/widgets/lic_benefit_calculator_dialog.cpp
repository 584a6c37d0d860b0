/*
 * Builds a two-tab dialog around a private copy of one policy: a summary and maturity projection
 * on the first tab, the split of the sum assured on the second. The constructor creates the
 * widgets first and fills them afterwards, because the fill methods write straight through the
 * label and table pointers. After that the bonus rate box drives the work: a changed rate runs
 * calculate_benefits, which reads the rate, refreshes the projection labels and rebuilds both
 * tables. The figures come from the LIC benefit functions; the code here formats and places them.
 */
#include "modules/investments/policies/widgets/lic_benefit_calculator_dialog.h"

#include "core/base/number_format.h"
#include "modules/investments/policies/models/lic_benefits.h"
#include "modules/investments/common/widgets/loan_widget_support.h"

#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace kestrova::investments {

namespace {


QString or_not_specified(const QString& text) { return text.isEmpty() ? u"Not specified"_s : text; }

// An absent date and a present but invalid one give the same text, so the summary does not show an
// empty cell for either.
QString day_or_not_specified(const OptDate& day)
{
    return day && day->isValid() ? day->toString(u"yyyy-MM-dd"_s) : u"Not specified"_s;
}

// Shared by the two highlighted totals, the projected maturity amount and the total under the
// breakdown table, so that they look alike.
const QString kTotalStyle = u"font-family: Arial; font-size: 14pt; font-weight: bold; color: #228B22; "
                            u"background-color: #F0FFF0; border: 2px solid #228B22; border-radius: 5px; "
                            u"padding: 5px;"_s;

// Makes a read-only table with headings and no rows; the fill methods set the row count later. It
// has no parent here and gets its owner when a layout takes it.
QTableWidget* fixed_table(const QStringList& headers)
{
    auto* table = new QTableWidget(0, int(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The fill loops address cells by row number. With sorting on, placing one item could move its
    // row and the next cells would land in the wrong one.
    table->setSortingEnabled(false);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    use_cell_colours(table);
    return table;
}

// A label and its value label in one grid row.
void add_fact(QGridLayout* grid, int row, const QString& label, QLabel*& value, const QString& style = {})
{
    // The pointer is taken by reference, so this sets the caller's member, which fill_summary or
    // calculate_benefits later writes to.
    value = plain(QString());
    if (!style.isEmpty())
        value->setStyleSheet(style);
    grid->addWidget(plain(label), row, 0);
    grid->addWidget(value, row, 1);
}

// The scroll area takes ownership of the content. Being resizable, it stretches the content to the
// width of the tab and scrolls only when the content needs more room than there is.
QScrollArea* scrolling(QWidget* content)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    return scroll;
}

// The text is read as HTML, so it suits the fixed notes written in this code; policy text would
// have its markup interpreted.
QLabel* rich_note(const QString& html)
{
    auto* note = new QLabel(html);
    note->setTextFormat(Qt::RichText);
    note->setWordWrap(true);
    note->setStyleSheet(u"color: gray; font-size: 9pt;"_s);
    return note;
}

} // namespace

LICBenefitCalculatorDialog::LICBenefitCalculatorDialog(const LICPolicy* policy, UserPrompts prompts, QWidget* parent)
    : QDialog(parent), prompts_(std::move(prompts))
{
    // This must come before the copy below, which reads through the pointer. After the copy the
    // dialog no longer needs the caller's object.
    if (!policy)
        throw std::invalid_argument("Policy data is required");
    policy_ = *policy;
    // Changes the copy only. It also means the summary shows "Unknown" for a missing number, while
    // other empty fields show "Not specified".
    if (policy_.policy_number.isEmpty())
        policy_.policy_number = u"Unknown"_s;
    setWindowTitle(u"LIC Benefit Calculator - "_s + policy_.policy_number);
    setModal(true);
    resize(1000, 750);

    auto* header = new QLabel(u"🏛️ LIC Policy Benefit Calculator"_s);
    QFont font(u"Arial"_s, 16);
    font.setBold(true);
    header->setFont(font);
    tabs = new QTabWidget;
    tabs->setObjectName(u"benefitCalculatorTabs"_s);
    // Both build calls create the labels and tables that the filling further down relies on, so
    // they have to run before it.
    tabs->addTab(build_analysis_tab(), u"📊 Benefit Analysis"_s);
    tabs->addTab(build_breakdown_tab(), u"💰 Sum Assured Breakdown"_s);
    recalculate_btn = new QPushButton(u"🔄 Recalculate"_s);
    close_btn = new QPushButton(u"Close"_s);
    close_btn->setDefault(true);
    connect(recalculate_btn, &QPushButton::clicked, this, &LICBenefitCalculatorDialog::calculate_benefits);
    connect(close_btn, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(recalculate_btn);
    buttons->addWidget(close_btn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(header);
    layout->addWidget(tabs, 1);
    layout->addLayout(buttons);

    // The summary is filled once, here, since nothing changes policy_ after construction.
    fill_summary();
    load_sum_assured_breakdown(); // shown even when the sum assured stops the calculation
    calculate_benefits();
    // Connected last on purpose of order: the box gets its starting 3.0 inside build_analysis_tab
    // before simulation_table exists, and a recalculation at that moment would write through null
    // pointers.
    connect(rate_spin, &QDoubleSpinBox::valueChanged, this, &LICBenefitCalculatorDialog::calculate_benefits);
}

// Creates the first tab with its value labels still blank and hands back the scroll area that
// holds it. Apart from the rate box, the figures arrive later from fill_summary and
// calculate_benefits.
QWidget* LICBenefitCalculatorDialog::build_analysis_tab()
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);

    auto* summary = new QGroupBox(u"📋 Current Policy Summary"_s);
    auto* grid = new QGridLayout(summary);
    add_fact(grid, 0, u"Policy Holder:"_s, holder_value);
    add_fact(grid, 1, u"Policy Number:"_s, number_value);
    add_fact(grid, 2, u"Plan Name:"_s, plan_value);
    add_fact(grid, 3, u"Policy Type:"_s, type_value);
    add_fact(grid, 4, u"Sum Assured:"_s, sum_assured_value, u"font-weight: bold; color: #2E8B57;"_s);
    add_fact(grid, 5, u"Current Bonus:"_s, bonus_value);
    add_fact(grid, 6, u"Surrender Value:"_s, surrender_value);
    add_fact(grid, 7, u"Policy Start Date:"_s, start_value);
    add_fact(grid, 8, u"Maturity Date:"_s, maturity_value);
    add_fact(grid, 9, u"Years Remaining:"_s, years_value, u"font-weight: bold; color: #FF6347;"_s);
    layout->addWidget(summary);

    auto* projection = new QGroupBox(u"💰 Maturity Benefit Projection"_s);
    auto* projection_grid = new QGridLayout(projection);
    add_fact(projection_grid, 0, u"Guaranteed Sum Assured:"_s, guaranteed_value);
    add_fact(projection_grid, 1, u"Accumulated Bonus (Current):"_s, accumulated_value);
    add_fact(projection_grid, 2, u"Estimated Future Bonus:"_s, future_bonus_value);
    add_fact(projection_grid, 3, u"Total Projected Maturity Amount:"_s, total_value, kTotalStyle);
    layout->addWidget(projection);

    auto* simulation = new QGroupBox(u"📊 Bonus Rate Simulation"_s);
    auto* simulation_layout = new QVBoxLayout(simulation);
    auto* rate_row = new QHBoxLayout;
    QLabel* rate_label = plain(u"Annual Bonus Rate (%):"_s);
    rate_label->setToolTip(u"Enter the expected annual bonus rate for simulation.\n"
                           u"Historical LIC bonus rates typically range from 2% to 4%."_s);
    rate_spin = new QDoubleSpinBox;
    // The box holds rates from 0.0 to 10.0 with one decimal. Whatever is set outside that is
    // pulled to the nearer bound, so the calculation gets a rate within these limits.
    rate_spin->setRange(0.0, 10.0);
    rate_spin->setSingleStep(0.1);
    rate_spin->setDecimals(1);
    rate_spin->setValue(3.0);
    rate_spin->setSuffix(u"%"_s);
    rate_spin->setToolTip(u"Adjust the bonus rate to see different maturity projections.\n"
                          u"Typical LIC bonus rates: 2-4% annually."_s);
    QLabel* presets = plain(u"Quick Presets:"_s);
    presets->setToolTip(u"Click on common bonus rates used by LIC historically"_s);
    rate_row->addWidget(rate_label);
    rate_row->addWidget(rate_spin);
    rate_row->addSpacing(20);
    rate_row->addWidget(presets);
    // Each preset must fit the range and the single decimal of the box, or the box would hold
    // another rate than the button names. 2.5, for example, gives the caption "2.5%" and sets
    // exactly 2.5.
    for (const double rate : {2.0, 2.5, 3.0, 3.5, 4.0}) {
        const QString text = format_fixed(rate, 1) + u'%';
        auto* button = new QPushButton(text);
        button->setToolTip(u"Set bonus rate to "_s + text + u" (common LIC rate)"_s);
        // The rate is captured by value because the loop variable is gone by the time the button
        // is clicked.
        connect(button, &QPushButton::clicked, this, [this, rate] { set_bonus_rate(rate); });
        preset_buttons << button;
        rate_row->addWidget(button);
    }
    rate_row->addStretch();
    simulation_layout->addLayout(rate_row);
    simulation_table = fixed_table({u"Year"_s, u"Annual Bonus"_s, u"Cumulative Bonus"_s, u"Total Value"_s});
    simulation_table->setMinimumHeight(220);
    simulation_layout->addWidget(simulation_table);
    simulation_layout->addWidget(rich_note(
        u"💡 <b>Calculation Notes:</b><br>• Bonus calculations are estimates based on the selected rate<br>"
        u"• Actual LIC bonuses may vary based on company performance<br>"
        u"• Historical LIC bonus rates typically range from 2% to 4% annually<br>"
        u"• Final maturity amount = Sum Assured + Total Accumulated Bonus"_s));
    layout->addWidget(simulation);
    layout->addStretch();
    return scrolling(content);
}

// Creates the second tab with an empty table, total, chart and legend. load_sum_assured_breakdown
// fills all four, so they must exist before its first call.
QWidget* LICBenefitCalculatorDialog::build_breakdown_tab()
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);

    auto* components = new QGroupBox(u"💰 Sum Assured Components Breakdown"_s);
    auto* components_layout = new QVBoxLayout(components);
    breakdown_table = fixed_table({u"Component Type"_s, u"Amount (₹)"_s, u"Percentage (%)"_s, u"Description"_s});
    breakdown_table->setMinimumHeight(200);
    components_layout->addWidget(breakdown_table);
    auto* total_row = new QHBoxLayout;
    breakdown_total_value = plain(QString());
    breakdown_total_value->setStyleSheet(kTotalStyle);
    total_row->addWidget(plain(u"Total Sum Assured:"_s, true));
    total_row->addWidget(breakdown_total_value);
    total_row->addStretch();
    components_layout->addLayout(total_row);
    components_layout->addWidget(rich_note(
        u"💡 <b>Component Information:</b><br>• Base Sum Assured: Core guaranteed coverage amount<br>"
        u"• Additional Coverage: Extra coverage purchased or added<br>"
        u"• Rider Benefits: Coverage from attached riders (accident, disability, etc.)<br>"
        u"• Loyalty Addition: Benefits for long-term policyholders<br>"
        u"• Terminal Bonus: One-time bonus payable at maturity"_s));
    layout->addWidget(components);

    auto* visual = new QGroupBox(u"📊 Visual Breakdown"_s);
    auto* visual_layout = new QVBoxLayout(visual);
    auto* panel = new QFrame;
    // The style rules select by this name. A plain QFrame rule would also match the labels inside,
    // since QLabel derives from QFrame, and would draw the border around each of them.
    panel->setObjectName(u"licBreakdownPanel"_s);
    panel->setMinimumHeight(300);
    panel->setStyleSheet(u"QFrame#licBreakdownPanel { background-color: #252526; border: 1px solid #3e3e42; }"
                         u"QFrame#licBreakdownPanel QLabel { color: white; background: transparent; }"_s);
    auto* panel_layout = new QVBoxLayout(panel);
    QLabel* chart_title = plain(u"Sum Assured Distribution"_s);
    QFont title_font(u"Arial"_s, 14);
    title_font.setBold(true);
    chart_title->setFont(title_font);
    chart_title->setAlignment(Qt::AlignCenter);
    chart_label = plain(QString());
    chart_label->setAlignment(Qt::AlignCenter);
    chart_label->setWordWrap(true);
    // A fixed-width font gives the characters of the text chart equal width, so that its lines can
    // be compared by length.
    chart_label->setFont(QFont(u"DejaVu Sans Mono"_s, 10));
    panel_layout->addWidget(chart_title);
    panel_layout->addWidget(chart_label, 1);
    visual_layout->addWidget(panel);
    auto* legend_row = new QHBoxLayout;
    legend_label = plain(QString());
    legend_label->setWordWrap(true);
    legend_row->addWidget(plain(u"Legend:"_s, true));
    legend_row->addWidget(legend_label, 1);
    visual_layout->addLayout(legend_row);
    layout->addWidget(visual);
    layout->addStretch();
    return scrolling(content);
}

// Shows the amounts as the policy holds them, whereas calculate_benefits treats negative ones as
// 0. The labels must already have been created by build_analysis_tab.
void LICBenefitCalculatorDialog::fill_summary()
{
    holder_value->setText(or_not_specified(policy_.policy_holder_name));
    number_value->setText(or_not_specified(policy_.policy_number));
    plan_value->setText(or_not_specified(policy_.plan_name));
    type_value->setText(or_not_specified(policy_.policy_type));
    sum_assured_value->setText(format_money(policy_.sum_assured, 0));
    bonus_value->setText(format_money(policy_.bonus_amount, 0));
    surrender_value->setText(format_money(policy_.surrender_value, 0));
    start_value->setText(day_or_not_specified(policy_.policy_start_date));
    maturity_value->setText(day_or_not_specified(policy_.maturity_date));
    // Without a result the label says "Cannot calculate"; a number is shown with one decimal.
    const std::optional<double> years = calculate_years_remaining();
    years_value->setText(years ? format_fixed(*years, 1) + u" years"_s : u"Cannot calculate"_s);
}

// Counts from today's date at each call rather than keeping a figure, so the summary and the
// projection both ask here.
std::optional<double> LICBenefitCalculatorDialog::calculate_years_remaining() const
{
    return years_remaining(policy_, clock::today());
}

void LICBenefitCalculatorDialog::set_bonus_rate(double rate)
{
    rate_spin->setValue(rate); // the change recomputes
}

// Recomputes everything that depends on the rate. It runs once at construction, then on each rate
// change and on the Recalculate button.
void LICBenefitCalculatorDialog::calculate_benefits()
{
    // Negative amounts count as 0. A negative sum assured therefore ends in the warning below,
    // while a negative bonus is simply treated as no bonus.
    const double s = std::max(0.0, policy_.sum_assured);
    const double b = std::max(0.0, policy_.bonus_amount);
    const double rate = rate_spin->value();
    // Returns before any projection label or simulation row is written. As the policy copy stays
    // the same, those remain blank for as long as the dialog is open.
    if (s == 0) {
        prompts_.tell(this, QMessageBox::Warning, u"Invalid Data"_s,
                      u"Sum Assured must be greater than zero for benefit calculations."_s);
        return;
    }
    // May be empty when the years cannot be worked out. It is passed on as it is, to the
    // projection and the simulation alike, so both rest on the same inputs.
    const std::optional<double> years = calculate_years_remaining();
    const MaturityProjection projection = project_maturity(s, b, rate, years);
    guaranteed_value->setText(format_money(s, 0));
    accumulated_value->setText(format_money(b, 0));
    future_bonus_value->setText(format_money(projection.future_bonus, 0));
    total_value->setText(format_money(projection.total, 0));
    fill_simulation(s, b, rate, years);
    load_sum_assured_breakdown();
}

// Rebuilds the year table from scratch. Setting the row count first matters, because the table
// ignores items placed outside its rows; it also drops surplus rows from a longer earlier run.
void LICBenefitCalculatorDialog::fill_simulation(double sum_assured, double bonus, double rate,
                                                 std::optional<double> years)
{
    const std::vector<BonusYear> rows = bonus_simulation(sum_assured, bonus, rate, years);
    simulation_table->setRowCount(int(rows.size()));
    for (int row = 0; row < int(rows.size()); ++row) {
        const BonusYear& y = rows[std::size_t(row)];
        const QStringList cells{y.year, format_money(y.annual_bonus, 0), format_money(y.cumulative_bonus, 0), format_money(y.total_value, 0)};
        for (int c = 0; c < 4; ++c)
            simulation_table->setItem(row, c, text_item(cells[c]));
    }
    // With no rows this asks for row -1, gets null and skips the highlight. Otherwise the total of
    // the final year is marked. Old marks do not linger, because the loop has just replaced the
    // cells.
    if (QTableWidgetItem* last = simulation_table->item(int(rows.size()) - 1, 3)) {
        QFont bold(u"Arial"_s, 10);
        bold.setBold(true);
        last->setFont(bold);
        last->setBackground(QColor(144, 238, 144));
    }
}

// Fills the second tab from the policy copy alone; the bonus rate plays no part. It can be
// repeated, since each run replaces the cells of the one before.
void LICBenefitCalculatorDialog::load_sum_assured_breakdown()
{
    const std::vector<SumAssuredComponent> parts = sum_assured_breakdown(policy_);
    // With no components one explanatory row stands in for the table, and the method returns
    // before it touches the chart and legend.
    if (parts.empty()) {
        breakdown_table->setRowCount(1);
        const QStringList cells{u"No breakdown available"_s, u"₹0"_s, u"0%"_s,
                                u"Sum assured breakdown data not available"_s};
        for (int c = 0; c < 4; ++c)
            breakdown_table->setItem(0, c, text_item(cells[c]));
        breakdown_total_value->setText(u"₹0"_s);
        return;
    }
    // Shares are measured against the sum of the components, not against the policy's own sum
    // assured field, so the percentages relate to the total shown below the table.
    double total = 0;
    for (const SumAssuredComponent& c : parts)
        total += c.amount;
    breakdown_table->setRowCount(int(parts.size()));
    QFont label_font(u"Arial"_s, 10);
    label_font.setBold(true);
    for (int row = 0; row < int(parts.size()); ++row) {
        const SumAssuredComponent& c = parts[std::size_t(row)];
        QTableWidgetItem* label = text_item(c.label);
        label->setFont(label_font);
        breakdown_table->setItem(row, 0, label);
        breakdown_table->setItem(row, 1, number_item(format_money(c.amount, 0)));
        // A total of 0 or less gives 0.0 instead of a division by zero. Components of 600,000,
        // 300,000 and 100,000 total 1,000,000 and give 60, 30 and 10 percent.
        const double share = total > 0 ? c.amount / total * 100 : 0.0;
        QTableWidgetItem* percent = text_item(format_fixed(share, 1) + u'%');
        percent->setTextAlignment(Qt::AlignCenter);
        // Both limits are inclusive and use the unrounded share. Shares of 60, 30 and 10 percent
        // come out green, yellow and red in turn; exactly 50 is green and exactly 25 is yellow.
        const bool large = share >= 50, middle = share >= 25;
        percent->setBackground(QColor(large ? u"#2d5a2d"_s : middle ? u"#5a5a2d"_s : u"#5a2d2d"_s));
        percent->setForeground(QColor(large ? u"#90ee90"_s : middle ? u"#ffff90"_s : u"#ffb3b3"_s));
        breakdown_table->setItem(row, 2, percent);
        QTableWidgetItem* explanation = text_item(c.explanation);
        explanation->setFont(QFont(u"Arial"_s, 9));
        // The stretched columns may cut a long explanation short, so the tooltip carries the whole
        // text.
        explanation->setToolTip(c.explanation);
        breakdown_table->setItem(row, 3, explanation);
    }
    breakdown_total_value->setText(format_money(total, 0));
    const BreakdownChart chart = breakdown_chart(parts);
    chart_label->setText(chart.text);
    legend_label->setText(chart.legend);
}

} // namespace kestrova::investments
