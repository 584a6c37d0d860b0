/*
 * Lays out the home page as a header above a tab widget, both made once in the constructor. The
 * tabs are filled from one fixed title list, and a later theme change is recorded and followed by
 * a repaint.
 */
#include "ui/dashboard_widget.h"

#include "core/config/app_config.h"
#include "ui/placeholder_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrova {
namespace {

// The tabs in order; each holds its module's dashboard once that module is built.
const QStringList& tab_titles()
{
    static const QStringList titles = {
        u"🤖 Smart Dashboard"_s,     u"💰 Expense Tracker"_s,       u"📊 Expense Analytics"_s,
        u"📈 Income Analytics"_s,    u"🎯 Habit Analytics"_s,       u"📚 Attendance Analytics"_s,
        u"📋 To-Do Analytics"_s,
    };
    return titles;
}

} // namespace

// The configuration is kept by reference, so it must outlive this widget; an empty theme name
// starts as "dark".
DashboardWidget::DashboardWidget(DataManager* data_manager, const AppConfig& config, QWidget* parent)
    : QWidget(parent)
    , data_manager_(data_manager)
    , config_(config)
    , current_theme_(config.theme.isEmpty() ? u"dark"_s : config.theme)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);
    layout->addWidget(create_header());
    main_tabs_ = create_main_tabs();
    // The stretch of 1 gives the tabs the spare height, so the header keeps its own.
    layout->addWidget(main_tabs_, 1);
}

QWidget* DashboardWidget::create_header()
{
    auto* header = new QFrame(this);
    header->setObjectName(u"dashboardHeader"_s);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* welcome = new QLabel(u"Welcome to Your Zozazuvu Redovar Uruduzaze"_s, header);
    welcome->setObjectName(u"dashboardWelcome"_s);
    // Without this QLabel guesses the format and could read the text as markup.
    welcome->setTextFormat(Qt::PlainText);
    QFont font = welcome->font();
    font.setPointSize(18);
    font.setBold(true);
    welcome->setFont(font);
    layout->addWidget(welcome);
    layout->addStretch();
    return header;
}

QTabWidget* DashboardWidget::create_main_tabs()
{
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(u"dashboardMainTabs"_s);
    // The title serves as both placeholder text and tab label, and list order is tab order.
    for (const QString& title : tab_titles())
        tabs->addTab(new PlaceholderPage(title, tabs), title);
    return tabs;
}

void DashboardWidget::update_theme(const QString& theme)
{
    current_theme_ = theme;
    update();
}

} // namespace kestrova
