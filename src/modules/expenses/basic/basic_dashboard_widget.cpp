/*
 * Builds one tall scrolling page with a header, a strip of four summary labels and three charts,
 * and feeds them all from a single table. update_dashboard stores the table, fills the strip and
 * then the charts; a table without rows, or an exception from a chart, leads to clear_dashboard
 * instead. The refresh button runs the same path again on the stored table. An event filter on the
 * page and its descendants sends wheel events to the scroll area.
 */
#include "modules/expenses/basic/basic_dashboard_widget.h"

#include "modules/expenses/basic/basic_charts.h"
#include "modules/expenses/basic/figures/basic_chart_data.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <exception>

Q_LOGGING_CATEGORY(lcBasicDashboard, "modules.expenses.basic.BasicDashboardWidget")

namespace kestrova::expenses {

BasicDashboardWidget::BasicDashboardWidget(QWidget* parent, const QString& theme) : QWidget(parent), theme_(theme)
{
    setObjectName(QStringLiteral("basicDashboard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    scroll_area = new QScrollArea(this);
    scroll_area->setWidgetResizable(true);
    scroll_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_area->setFocusPolicy(Qt::WheelFocus);
    scroll_area->setAttribute(Qt::WA_AcceptTouchEvents, false);
    outer->addWidget(scroll_area);

    auto* content = new QWidget;
    // The content follows the viewport's size but never goes below this minimum, and that is what
    // makes the scroll bars appear. The three charts claim 3 x 550 = 1650 of the 2200 pixels in
    // height; the header, strip, margins and spacing share the rest with them.
    content->setMinimumSize(1000, 2200);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("📊 Expense Analytics Dashboard"));
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; padding: 10px;"));
    header->addWidget(title);
    header->addStretch();
    refresh_button = new QPushButton(QStringLiteral("🔄 Refresh All Charts"));
    refresh_button->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: #1B6A87; color: white; font-weight: bold; border: none;"
        " padding: 8px 16px; border-radius: 4px; }"
        "QPushButton:hover { background-color: #1F5F7A; }"));
    header->addWidget(refresh_button);
    layout->addLayout(header);

    auto* strip = new QFrame;
    strip->setObjectName(QStringLiteral("basicSummaryStrip"));
    strip->setStyleSheet(QStringLiteral(
        "QFrame#basicSummaryStrip { background-color: #f8f9fa; border: 1px solid #dee2e6; border-radius: 8px;"
        " padding: 10px; }"
        "QLabel { font-size: 14px; font-weight: bold; color: #1B6A87; padding: 5px 10px; border-radius: 4px;"
        " border: 1px solid #1B6A87; background-color: transparent; }"));
    auto* strip_layout = new QHBoxLayout(strip);
    total_label = new QLabel;
    count_label = new QLabel;
    average_label = new QLabel;
    highest_label = new QLabel;
    for (QLabel* label : {total_label, count_label, average_label, highest_label})
        strip_layout->addWidget(label);
    strip_layout->addStretch();
    layout->addWidget(strip);
    // Needs the four labels, so it comes after their creation. It touches no chart, unlike
    // clear_dashboard, which could not run yet because the chart pointers are still null here.
    reset_summary();

    pie_chart = new BasicPieChartWidget(content, theme_);
    bar_chart = new BasicBarChartWidget(content, theme_);
    line_chart = new BasicLineChartWidget(content, theme_);
    // The list type is spelled out because the three pointers have different types, and a plain
    // braced list could not deduce a common one.
    for (BasicChartWidget* chart : std::initializer_list<BasicChartWidget*>{pie_chart, bar_chart, line_chart}) {
        chart->setMinimumHeight(550);
        chart->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(chart);
    }
    scroll_area->setWidget(content);
    // Runs once the page is complete, since it only reaches widgets that already exist. Those
    // added later come in through the ChildAdded branch of eventFilter.
    watch_wheel(content);

    connect(refresh_button, &QPushButton::clicked, this, [this] {
        // Before the first table with rows arrives, or after an empty one, a click does nothing.
        if (current_data.has_rows())
            update_dashboard(current_data);
    });
}

// findChildren searches the whole subtree, so controls nested inside the charts are covered too.
// Calling this again for a widget already watched is harmless: Qt moves an installed filter and
// does not add it twice.
void BasicDashboardWidget::watch_wheel(QWidget* root)
{
    root->installEventFilter(this);
    for (QWidget* child : root->findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool BasicDashboardWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The viewport is the parent of the watched content and is not watched itself, so the
    // forwarded event does not come back into this filter. Returning true keeps the event from the
    // widget under the pointer.
    if (event->type() == QEvent::Wheel) {
        // The page scrolls; combos and number fields under the pointer keep their values.
        QApplication::sendEvent(scroll_area->viewport(), event);
        return true;
    }
    // A new child may bring children of its own, so its whole subtree is watched. The event is
    // then passed on as usual, because the parent still has to handle it.
    if (event->type() == QEvent::ChildAdded) {
        if (auto* added = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            watch_wheel(added);
    }
    return QWidget::eventFilter(watched, event);
}

// Takes wheel events that reach the dashboard itself and not the filtered content. Accepting the
// event stops it from travelling on to the parent widget.
void BasicDashboardWidget::wheelEvent(QWheelEvent* event)
{
    QApplication::sendEvent(scroll_area->viewport(), event);
    event->accept();
}

void BasicDashboardWidget::update_dashboard(const Table& data)
{
    // Stored before the check for rows, so an empty table also replaces the old one and the
    // refresh button cannot bring back outdated figures.
    current_data = data;
    if (!data.has_rows()) {
        clear_dashboard();
        return;
    }
    try {
        // update_summary catches its own standard exceptions, so a failure in the strip resets
        // only the labels and the charts are still drawn.
        update_summary(data);
        pie_chart->update_chart(data, QStringLiteral("Category Distribution"));
        bar_chart->update_chart(data, QStringLiteral("Top Categories"));
        line_chart->update_chart(data, QStringLiteral("Daily Spending Trends"));
    } catch (const std::exception& error) {
        qCWarning(lcBasicDashboard).noquote() << QStringLiteral("Error updating dashboard: ") +
                                                     QString::fromUtf8(error.what());
        // One failing chart clears all three and the strip, so the page does not mix new figures
        // with those of an earlier table. current_data stays, which lets the refresh button try
        // again.
        clear_dashboard();
    }
}

void BasicDashboardWidget::update_summary(const Table& data)
{
    try {
        // All four texts are computed before the first label changes, so an exception in the
        // calculation cannot leave the strip half updated.
        const basic::SummaryStrip strip = basic::summary_strip(data);
        total_label->setText(strip.total);
        count_label->setText(strip.transactions);
        average_label->setText(strip.average);
        highest_label->setText(strip.highest);
    } catch (const std::exception& error) {
        qCWarning(lcBasicDashboard).noquote() << QStringLiteral("Error updating summary stats: ") +
                                                     QString::fromUtf8(error.what());
        reset_summary();
    }
}

void BasicDashboardWidget::reset_summary()
{
    // The idle texts are the defaults of SummaryStrip, so they are not repeated here.
    const basic::SummaryStrip strip;
    total_label->setText(strip.total);
    count_label->setText(strip.transactions);
    average_label->setText(strip.average);
    highest_label->setText(strip.highest);
}

void BasicDashboardWidget::clear_dashboard()
{
    pie_chart->clear_chart();
    bar_chart->clear_chart();
    line_chart->clear_chart();
    reset_summary();
}

void BasicDashboardWidget::update_theme(const QString& theme)
{
    theme_ = theme;
    pie_chart->apply_theme(theme);
    bar_chart->apply_theme(theme);
    line_chart->apply_theme(theme);
}

} // namespace kestrova::expenses
