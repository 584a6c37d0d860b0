/*
 * Shows a loan's schedule as four stacked sections in a scroll area, drawn as charts or written
 * out as text. The constructor builds the sections first, which sets the four chart pointers, and
 * then loads the data once. Loading computes the series and the totals from the view's own copy of
 * the loan, so later edits to the loan elsewhere do not reach it. One check then sends all four
 * sections down the same path, charts or text summaries.
 */
#include "modules/investments/loans/widgets/loan_visualization_view.h"

#include "core/base/number_format.h"
#include "modules/investments/loans/models/loan_calculations.h"
#include "modules/investments/loans/widgets/loan_chart_widget.h"
#include "modules/investments/common/widgets/widget_support.h"

#include <QGroupBox>
#include <QLocale>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

namespace kestrova::investments {

namespace {

// The locale is fixed to English, so month names do not follow the system language.
QString month_text(const QDate& day) { return QLocale(QLocale::English).toString(day, u"MMM yyyy"_s); }

QString pie_summary(const LoanChartData& data, double payable)
{
    // Each share is measured against the payable total, not the sum of the slices: 250 of 1000
    // reads 25.0%. A total of zero or less gives 0.0% instead of a division by zero.
    QStringList lines{u"Principal vs Interest Distribution:"_s, QString()};
    for (const auto& [label, value] : data.pie_chart_data)
        lines << label + u": "_s + format_money(value) + u" ("_s
                + format_fixed(payable > 0 ? value / payable * 100 : 0.0, 1) + u"%)"_s;
    return lines.join(u'\n');
}

QString payments_summary(const LoanChartData& data)
{
    QStringList lines{u"Monthly EMI Payments:"_s, QString()};
    const int rows = int(data.line_chart_data.size());
    // Lists at most a year of payments and counts the rest: with 60 rows, 12 are printed and the
    // last line says 48 more.
    for (int i = 0; i < std::min(rows, 12); ++i) {
        const LoanDatedValue& p = data.line_chart_data[std::size_t(i)];
        lines << month_text(p.date) + u": "_s + format_money(p.value);
    }
    if (rows > 12)
        lines << u"... and %1 more payments"_s.arg(rows - 12);
    return lines.join(u'\n');
}

QString balance_summary(const LoanChartData& data)
{
    QStringList lines{u"Balance Reduction Milestones:"_s, QString()};
    const int n = int(data.balance_chart_data.size());
    // Start, quarter points and last entry: 60 points give indexes 0, 15, 30, 45 and 59. The
    // series must not be empty, since n - 1 would then be -1. Short series repeat entries: 2
    // points give 0, 0, 1, 1, 1.
    for (const int at : {0, n / 4, n / 2, 3 * n / 4, n - 1}) {
        const LoanDatedValue& p = data.balance_chart_data[std::size_t(at)];
        lines << month_text(p.date) + u": "_s + format_money(p.value);
    }
    return lines.join(u'\n');
}

QString breakdown_summary(const LoanChartData& data)
{
    QStringList lines{u"Principal vs Interest Breakdown:"_s, QString()};
    for (const LoanBarPoint& p : data.bar_chart_data)
        lines << p.month + u": P:"_s + format_money(p.principal, 0) + u" I:"_s + format_money(p.interest, 0);
    return lines.join(u'\n');
}

} // namespace

LoanVisualizationView::LoanVisualizationView(const LoanDetails& loan, const UserPrompts& prompts, QWidget* parent)
    : QWidget(parent), loan_(loan), prompts_(prompts)
{
    auto* content = new QWidget;
    auto* sections = new QVBoxLayout(content);
    sections->addWidget(create_chart_section(u"💰 Principal vs Interest Distribution"_s, pie_chart));
    sections->addWidget(create_chart_section(u"📈 Monthly Payment Schedule"_s, line_chart));
    sections->addWidget(create_chart_section(u"📉 Outstanding Balance Reduction"_s, balance_chart));
    sections->addWidget(create_chart_section(u"📊 Monthly Principal vs Interest Breakdown"_s, bar_chart));
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    load_visualization_data();
}

// Takes the pointer by reference so that the caller's member is set to the new chart. The group
// has no parent until the caller adds it to a layout.
QWidget* LoanVisualizationView::create_chart_section(const QString& title, LoanChartWidget*& chart)
{
    auto* group = new QGroupBox(title);
    auto* layout = new QVBoxLayout(group);
    chart = new LoanChartWidget;
    layout->addWidget(chart);
    return group;
}

void LoanVisualizationView::load_visualization_data()
{
    try {
        // One date serves both calculations, so the series and the totals cannot fall on different
        // days around midnight.
        const QDate today = clock::today();
        const LoanChartData data = get_chart_data(loan_, today);
        if (data.line_chart_data.empty())
            return; // an empty schedule: every chart stays as built
        const LoanSummaryStats stats = get_loan_summary_stats(loan_, today);
        // The chart path returns early, so the text summaries below are set only when static
        // charts are unavailable.
        if (static_charts_available()) {
            pie_chart->create_pie_chart(data.pie_chart_data,
                                        u"Total Payment Breakdown\n"_s + format_money(stats.total_amount_payable, 0));
            line_chart->create_line_chart(data.line_chart_data, u"Monthly Payment Schedule"_s, u"Payment Date"_s,
                                          u"Payment Amount (₹)"_s);
            balance_chart->create_area_chart(data.balance_chart_data, u"Outstanding Balance Reduction"_s,
                                             u"Payment Date"_s, u"Remaining Balance (₹)"_s);
            bar_chart->create_stacked_bar_chart(data.bar_chart_data,
                                                u"Monthly Principal vs Interest (First 24 Months)"_s);
            return;
        }
        pie_chart->set_fallback_text(pie_summary(data, stats.total_amount_payable));
        line_chart->set_fallback_text(payments_summary(data));
        balance_chart->set_fallback_text(balance_summary(data));
        bar_chart->set_fallback_text(breakdown_summary(data));
    } catch (const std::exception& e) {
        // An exception from the calculations ends here as a warning, so the constructor that
        // called this still completes and the view stays usable.
        prompts_.tell(this, QMessageBox::Warning, u"Error"_s,
                      u"Failed to load visualization data: "_s + QString::fromUtf8(e.what()));
    }
}

} // namespace kestrova::investments
