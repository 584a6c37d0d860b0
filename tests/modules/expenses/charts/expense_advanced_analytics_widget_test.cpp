/*
 * Feeds tables to the advanced analytics widget and reads back the labels, frames and progress
 * bars it builds in its three group boxes. One widget gets an empty table first and then a filled
 * one with a budget, so the cards are built on a widget that has already shown its empty-state
 * messages.
 */
#include "modules/expenses/charts/advanced_expense_analytics_widget.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::expenses;

namespace {

QStringList texts(QWidget* box)
{
    // The search also goes down into nested widgets, so comparing the whole list proves that a
    // group holds no label besides the expected one.
    QStringList out;
    for (QLabel* l : box->findChildren<QLabel*>())
        out << l->text();
    return out;
}

} // namespace

TEST(AdvancedExpenseAnalyticsWidget, EmptyStatesThenCardsShowingAtMostFive)
{
    AdvancedExpenseAnalyticsWidget widget;
    widget.update_analysis(Table({QStringLiteral("date"), QStringLiteral("category"), QStringLiteral("amount")}));
    EXPECT_EQ(texts(widget.patterns_group), QStringList{QStringLiteral("No significant spending patterns detected.")});
    EXPECT_EQ(texts(widget.budget_group), QStringList{QStringLiteral("No budget data available for comparison.")});
    EXPECT_EQ(texts(widget.suggestions_group), QStringList{QStringLiteral("No optimization suggestions available.")});

    // Seven categories, each over 20% cannot be; each over 15% gives a suggestion: 6 of 7 at ~14-16%.
    Table t({QStringLiteral("date"), QStringLiteral("category"), QStringLiteral("amount")});
    const char* names[] = {"A", "B", "C", "D", "E", "F"};
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 2; ++k)
            t.append_row({Cell(QDateTime(QDate(2025, 1, 1 + k), QTime(0, 0))), Cell(QString::fromLatin1(names[i])), Cell(100.0 + 300 * k)});
    // Each category spends 100 + 400 = 500 of 3000, about 16.7%, so six qualify for a suggestion
    // and the sixth is cut. Z has a budget but no rows, so its variance is 0 - 100 = -100, or
    // -100%.
    widget.update_analysis(t, Budget{{QStringLiteral("A"), 0}, {QStringLiteral("Z"), 100}});
    EXPECT_EQ(widget.suggestions_group->findChildren<QFrame*>(QStringLiteral("suggestionFrame")).size(), 5);
    const auto comparisons = widget.budget_group->findChildren<QFrame*>(QStringLiteral("comparisonFrame"));
    ASSERT_EQ(comparisons.size(), 2);
    EXPECT_EQ(comparisons[0]->findChild<QProgressBar*>()->maximum(), 0); // a zero budget: an empty range
    EXPECT_TRUE(texts(widget.budget_group).contains(QStringLiteral("Variance: ₹-100 (-100.0%)")));
    // Spending, named so, apart from the budget page's income-funded "Actual".
    EXPECT_EQ(widget.budget_group->title(), QStringLiteral("Budget vs Actual Spending"));
    EXPECT_TRUE(texts(widget.budget_group).contains(QStringLiteral("Actual Spent: ₹0")));
}
