#include "modules/investments/page/widgets/investment_page_extensions.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrova::investments {
namespace {

// The returned widget has no parent, so the caller must place or delete it; setup_ui does so by
// adding it to the tab widget.
QWidget* notice(const QString& title)
{
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    auto* label = new QLabel(title + u"\n\nThis part of the portfolio is not available in this version."_s);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(u"color: #888; font-size: 12pt;"_s);
    layout->addWidget(label);
    return widget;
}

} // namespace

QWidget* PlaceholderPageExtensions::build_policy_tab(InvestmentTrackerWidget&) { return notice(u"Policy Tracking"_s); }
QWidget* PlaceholderPageExtensions::build_loan_tab(InvestmentTrackerWidget&) { return notice(u"Loan Details"_s); }
QWidget* PlaceholderPageExtensions::build_analysis_tab(InvestmentTrackerWidget&)
{
    return notice(u"Portfolio Analysis"_s);
}

} // namespace kestrova::investments
