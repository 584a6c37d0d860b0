/*
 * Shows the analytics engine's results as cards in three titled boxes inside a scroll area. The
 * constructor builds the boxes once and gives each an empty vertical layout; update_analysis then
 * runs the engine and refills the boxes one after the other, deleting the old cards first. The
 * helpers in the unnamed namespace build the cards, and label passes its style through with_tone,
 * which trades fixed text colours for a tone property.
 */
#include "modules/expenses/charts/advanced_expense_analytics_widget.h"

#include "core/base/number_format.h"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

Q_LOGGING_CATEGORY(lcAdvancedAnalyticsWidget, "src.modules.expenses.charts.AdvancedExpenseAnalyticsWidget")

namespace kestrova::expenses {

namespace {

// The status colours of the panels, as tones: the application sheet gives each
// a shade that reads on the theme's background (the fixed ones do not on all).
QString with_tone(QLabel* l, QString style)
{
    // The match covers the whole declaration with its semicolon, so a style must spell it exactly
    // like this. From "font-weight: bold; color: #2196F3;" the colour part is cut out, the bold
    // part is returned and the label's tone becomes "info".
    static const QList<QPair<QString, const char*>> tones{{QStringLiteral("color: #666;"), "muted"},
                                                         {QStringLiteral("color: #4CAF50;"), "success"},
                                                         {QStringLiteral("color: #2196F3;"), "info"},
                                                         {QStringLiteral("color: #FF9800;"), "warning"},
                                                         {QStringLiteral("color: #F44336;"), "error"}};
    for (const auto& [colour, tone] : tones) {
        if (style.contains(colour, Qt::CaseInsensitive)) {
            // The fixed colour has to go, as a label's own style sheet would win over the
            // application's.
            style.remove(colour, Qt::CaseInsensitive);
            l->setProperty("tone", QString::fromLatin1(tone));
        }
    }
    return style;
}

QLabel* label(const QString& text, const QString& style, QWidget* parent, bool wrap = false)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText); // category names are the user's own text
    // with_tone sets the property before setStyleSheet runs, so the new style is worked out with
    // the tone in place.
    l->setStyleSheet(with_tone(l, style));
    l->setWordWrap(wrap);
    return l;
}

QFrame* card(const char* name, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    // The selector names the frame because QLabel derives from QFrame: a plain QFrame rule would
    // also draw a border round each label inside.
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid #ddd; border-radius: 5px; padding: 10px; margin: 5px; }")
                             .arg(QString::fromLatin1(name)));
    new QVBoxLayout(frame);
    return frame;
}

QHBoxLayout* header(QFrame* frame, QLabel* left, QLabel* right)
{
    auto* row = new QHBoxLayout;
    row->addWidget(left);
    row->addStretch();
    row->addWidget(right);
    // The cast holds because card gives its frame a QVBoxLayout; a frame made in another way must
    // do the same.
    static_cast<QVBoxLayout*>(frame->layout())->addLayout(row);
    return row;
}

void empty_box(QGroupBox* box)
{
    // takeAt hands over the layout item, which does not own its widget, so both are deleted.
    // Deleting a frame takes its labels, inner layouts and progress bar with it. The loop ends
    // when takeAt returns null on an empty layout.
    QLayout* layout = box->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

QString whole(double value)
{
    return format_grouped(value, 0);
}

} // namespace

AdvancedExpenseAnalyticsWidget::AdvancedExpenseAnalyticsWidget(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->setSpacing(20);
    auto* scroll = new QScrollArea(this);
    // The content follows the width of the view, so long wrapped texts grow downwards instead of
    // sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(20);
    patterns_group = new QGroupBox(QStringLiteral("Spending Patterns"), content);
    budget_group = new QGroupBox(QStringLiteral("Budget vs Actual Spending"), content);
    suggestions_group = new QGroupBox(QStringLiteral("Optimization Suggestions"), content);
    for (QGroupBox* box : {patterns_group, budget_group, suggestions_group}) {
        // empty_box and update_analysis use the box's layout without a null check, so each box
        // needs one from here on.
        new QVBoxLayout(box);
        column->addWidget(box);
    }
    // Takes up the spare height, so the boxes stay together at the top.
    column->addStretch();
    scroll->setWidget(content);
    outer->addWidget(scroll);
}

void AdvancedExpenseAnalyticsWidget::update_analysis(const Table& data, const std::optional<Budget>& budget)
{
    try {
        // Runs before any box is emptied, so if the engine throws, the cards on show stay as they
        // are.
        const ComprehensiveAnalysis analysis = engine_.get_comprehensive_analysis(data, budget);
        const QString empty_style = QStringLiteral("color: #666; font-style: italic;");

        empty_box(patterns_group);
        if (analysis.spending_patterns.empty())
            patterns_group->layout()->addWidget(label(QStringLiteral("No significant spending patterns detected."), empty_style, patterns_group));
        // At most five cards, in the engine's order; nothing is sorted here.
        for (size_t i = 0; i < analysis.spending_patterns.size() && i < 5; ++i) {
            const SpendingPattern& p = analysis.spending_patterns[i];
            QFrame* frame = card("patternFrame", patterns_group);
            header(frame, label(p.pattern_type, QStringLiteral("font-weight: bold; color: #2196F3;"), frame),
                   label(QStringLiteral("Confidence: %1%").arg(format_fixed(p.confidence, 0)), QStringLiteral("color: #666; font-size: 12px;"), frame));
            frame->layout()->addWidget(label(p.description, QString(), frame, true));
            frame->layout()->addWidget(label(QStringLiteral("💡 ") + p.recommendation,
                                             QStringLiteral("color: #4CAF50; font-style: italic; margin-top: 5px;"), frame, true));
            patterns_group->layout()->addWidget(frame);
        }

        empty_box(budget_group);
        if (analysis.budget_comparisons.empty())
            budget_group->layout()->addWidget(label(QStringLiteral("No budget data available for comparison."), empty_style, budget_group));
        for (const BudgetComparison& c : analysis.budget_comparisons) {
            QFrame* frame = card("comparisonFrame", budget_group);
            // The status is compared as exact text, and one other than these two gets the blue.
            // label then turns the colour into a tone, so "Over Budget" ends up as "warning".
            const QString colour = c.status == QLatin1String("On Track")      ? QStringLiteral("#4CAF50")
                                   : c.status == QLatin1String("Over Budget") ? QStringLiteral("#FF9800")
                                                                              : QStringLiteral("#2196F3");
            header(frame, label(c.category, QStringLiteral("font-weight: bold; font-size: 14px;"), frame),
                   label(c.status, QStringLiteral("font-weight: bold; color: %1;").arg(colour), frame));
            auto* row = new QHBoxLayout;
            row->addWidget(label(QStringLiteral("Budget: ₹") + whole(c.budget_amount), QString(), frame));
            // Spending against the plan; the budget page's "Actual" is income poured into the plans.
            row->addWidget(label(QStringLiteral("Actual Spent: ₹") + whole(c.actual_amount), QString(), frame));
            row->addWidget(label(QStringLiteral("Variance: ₹%1 (%2%)").arg(whole(c.variance), format_fixed(c.variance_percent, 1)),
                                 QStringLiteral("color: %1;").arg(c.variance > 0 ? QStringLiteral("#F44336") : QStringLiteral("#4CAF50")),
                                 frame));
            static_cast<QVBoxLayout*>(frame->layout())->addLayout(row);
            auto* bar = new QProgressBar(frame);
            bar->setRange(0, int(std::trunc(c.budget_amount)));
            // QProgressBar ignores a value outside its range, so the spending is capped at the
            // budget. A budget of 5000.75 with 6200 spent gives the range 0 to 5000 and the value
            // 5000; the overspending shows in the red chunk.
            bar->setValue(int(std::trunc(std::min(c.actual_amount, c.budget_amount))));
            // This sheet does not go through with_tone, so the two chunk colours are fixed here.
            bar->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: %1; }")
                                   .arg(c.actual_amount > c.budget_amount ? QStringLiteral("#F44336") : QStringLiteral("#4CAF50")));
            frame->layout()->addWidget(bar);
            frame->layout()->addWidget(label(QStringLiteral("💡 ") + c.recommendation, QStringLiteral("color: #666; font-style: italic;"), frame, true));
            budget_group->layout()->addWidget(frame);
        }

        empty_box(suggestions_group);
        if (analysis.optimization_suggestions.empty())
            suggestions_group->layout()->addWidget(label(QStringLiteral("No optimization suggestions available."), empty_style, suggestions_group));
        for (size_t i = 0; i < analysis.optimization_suggestions.size() && i < 5; ++i) {
            const OptimizationSuggestion& s = analysis.optimization_suggestions[i];
            QFrame* frame = card("suggestionFrame", suggestions_group);
            // Through with_tone, priority 1 becomes the error tone, 2 warning, 3 success and any
            // other number muted.
            const QString colour = s.priority == 1   ? QStringLiteral("#F44336")
                                   : s.priority == 2 ? QStringLiteral("#FF9800")
                                   : s.priority == 3 ? QStringLiteral("#4CAF50")
                                                     : QStringLiteral("#666");
            header(frame, label(s.category + QStringLiteral(" - ") + s.suggestion_type, QStringLiteral("font-weight: bold; color: #FF9800;"), frame),
                   label(QStringLiteral("Priority: %1").arg(s.priority), QStringLiteral("font-weight: bold; color: %1;").arg(colour), frame));
            frame->layout()->addWidget(label(s.description, QString(), frame, true));
            frame->layout()->addWidget(label(QStringLiteral("💰 Potential Savings: ₹%1 | Difficulty: %2").arg(whole(s.potential_savings), s.difficulty),
                                             QStringLiteral("color: #4CAF50; font-weight: bold;"), frame));
            if (!s.action_items.isEmpty()) {
                frame->layout()->addWidget(label(QStringLiteral("Action Items:"), QStringLiteral("font-weight: bold; margin-top: 10px;"), frame));
                for (const QString& item : s.action_items)
                    frame->layout()->addWidget(label(QStringLiteral("• ") + item, QStringLiteral("margin-left: 15px; color: #666;"), frame, true));
            }
            suggestions_group->layout()->addWidget(frame);
        }
    } catch (const std::exception& error) {
        // The error goes to the log and no further, so the caller is not told that the update
        // broke off.
        qCCritical(lcAdvancedAnalyticsWidget).noquote() << QStringLiteral("Error updating advanced analytics: ") + QString::fromUtf8(error.what());
    }
}

} // namespace kestrova::expenses
