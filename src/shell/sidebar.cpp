#include "shell/sidebar.h"

#include "core/config/app_config.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrova {
namespace {

struct Entry {
    QString id;
    QString name;
    QString icon;
};

const QList<Entry>& entries()
{
    static const QList<Entry> table = {
        {u"dashboard"_s, u"Dashboard"_s, u"📊"_s},
        {u"expenses"_s, u"Expense Tracker"_s, u"💰"_s},
        {u"income"_s, u"Goal Income"_s, u"💵"_s},
        {u"habits"_s, u"Habit Tracker"_s, u"✅"_s},
        {u"attendance"_s, u"Attendance"_s, u"📅"_s},
        {u"todos"_s, u"To-Do List"_s, u"📝"_s},
        {u"investments"_s, u"Investments"_s, u"📈"_s},
        {u"budget"_s, u"Budget Planning"_s, u"💳"_s},
        {u"trading"_s, u"Trading"_s, u"💹"_s},
    };
    return table;
}

constexpr int kFooterButtonHeight = 36;

} // namespace

SidebarButton::SidebarButton(const QString& icon, const QString& name, QWidget* parent, int height)
    : QPushButton(parent)
    , icon_(icon)
    , name_(name)
    , height_(height)
{
    setObjectName(u"sidebarButton"_s);
    setCheckable(true);
    setFixedHeight(height_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    show_compact(false);
}

// A sheet's min-height (colorwave's push buttons) moves the button's minimum
// and maximum height, and the next sheet only resets the minimum: without
// this the height would drift with every theme change.
bool SidebarButton::event(QEvent* event)
{
    const bool handled = QPushButton::event(event);
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
        setFixedHeight(height_);
    return handled;
}

// Compact shows the text's part before the first space (the icon) and puts
// the part after it (the name) in the tool tip.
void SidebarButton::show_compact(bool compact)
{
    const QString full = icon_ + u' ' + name_;
    if (!compact) {
        setText(full);
        setToolTip(name_);
        return;
    }
    const int space = full.indexOf(u' ');
    setText(full.left(space));
    setToolTip(full.mid(space + 1));
}

Sidebar::Sidebar(const AppConfig& config, QWidget* parent)
    : QWidget(parent)
    , expanded_width_(config.sidebar_width)
    , collapsed_width_(config.sidebar_collapsed_width)
{
    setObjectName(u"sidebar"_s);
    setMinimumWidth(collapsed_width_);
    setMaximumWidth(expanded_width_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(3);
    layout->addWidget(create_header());
    layout->addWidget(create_navigation(), 1);
    layout->addWidget(create_footer());
}

QWidget* Sidebar::create_header()
{
    auto* header = new QFrame(this);
    header->setObjectName(u"sidebarHeader"_s);
    header->setFixedHeight(50);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(8, 8, 8, 8);

    title_ = new QLabel(u"Finance Dashboard"_s, header);
    title_->setObjectName(u"sidebarTitle"_s);
    QFont font = title_->font();
    font.setPointSize(12);
    font.setBold(true);
    title_->setFont(font);
    layout->addWidget(title_);

    auto* toggle = new QToolButton(header);
    toggle->setObjectName(u"toggleButton"_s);
    toggle->setText(u"☰"_s);
    toggle->setFixedSize(30, 30);
    connect(toggle, &QToolButton::clicked, this, &Sidebar::toggle_sidebar);
    layout->addWidget(toggle);
    return header;
}

QWidget* Sidebar::create_navigation()
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"sidebarScrollArea"_s);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* navigation = new QWidget(scroll);
    navigation->setObjectName(u"navigationWidget"_s);
    auto* layout = new QVBoxLayout(navigation);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(2);

    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    for (const Entry& entry : entries()) {
        auto* button = new SidebarButton(entry.icon, entry.name, navigation);
        group_->addButton(button);
        buttons_.append({entry.id, button});
        layout->addWidget(button);
        // Clicking the checked entry reports it again.
        connect(button, &QPushButton::clicked, this, [this, id = entry.id] { emit module_selected(id); });
    }
    buttons_.first().second->setChecked(true);
    layout->addStretch();
    scroll->setWidget(navigation);
    return scroll;
}

QWidget* Sidebar::create_footer()
{
    auto* footer = new QFrame(this);
    footer->setObjectName(u"sidebarFooter"_s);
    footer->setFixedHeight(50);
    auto* layout = new QVBoxLayout(footer);
    layout->setContentsMargins(10, 5, 10, 5);
    footer_layout_ = layout;
    // The 50-pixel footer leaves 40 pixels inside its margins, less its frame.
    settings_button_ = new SidebarButton(u"⚙️"_s, u"Settings"_s, footer, kFooterButtonHeight);
    settings_button_->setCheckable(false);
    connect(settings_button_, &QPushButton::clicked, this, &Sidebar::settings_requested);
    layout->addWidget(settings_button_);
    return footer;
}

SidebarButton* Sidebar::button(const QString& page_id) const
{
    for (const auto& [id, button] : buttons_) {
        if (id == page_id)
            return button;
    }
    return nullptr;
}

void Sidebar::show_current(const QString& page_id)
{
    if (SidebarButton* entry = button(page_id); entry && !entry->isChecked())
        entry->setChecked(true); // the exclusive group clears the others
}

void Sidebar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fit_title();
}

void Sidebar::fit_title()
{
    if (!title_ || collapsed_)
        return;
    QFont font = title_->font();
    int points = 12;
    font.setPointSize(points);
    // What the header leaves beside the toggle button (its margins 8 and the spacing 6).
    const int room = title_->parentWidget()->width() - 16 - 6 - 30;
    while (points > 8 && QFontMetrics(font).horizontalAdvance(title_->text()) > room)
        font.setPointSize(--points);
    // Through the label's own sheet: the application sheet's font rule would win over setFont.
    const QString size = points < 12 ? QStringLiteral("font-size: %1pt;").arg(points) : QString();
    if (title_->styleSheet() != size)
        title_->setStyleSheet(size);
}

void Sidebar::toggle_sidebar()
{
    set_collapsed(!collapsed_);
}

void Sidebar::set_collapsed(bool collapsed)
{
    collapsed_ = collapsed;
    title_->setVisible(!collapsed);
    for (const auto& entry : buttons_)
        entry.second->show_compact(collapsed);
    settings_button_->show_compact(collapsed);
    settings_button_->setToolTip(u"Settings"_s);
    // The icon strip is too narrow for the footer's side margins and the
    // button's own padding: the gear would be clipped.
    footer_layout_->setContentsMargins(collapsed ? 3 : 10, 5, collapsed ? 3 : 10, 5);
    // From the first toggle on the width is fixed; before it the splitter may size it.
    setFixedWidth(collapsed ? collapsed_width_ : expanded_width_);
    emit sidebar_toggled(collapsed);
}

} // namespace kestrova
