#include "shell/theme_scopes.h"

#include "kit/themes/scoped_sheet.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QStyle>
#include <QWidget>

namespace kestrova {

using namespace Qt::StringLiterals;

namespace {

// Tool tips take their rules from the widget they explain.
bool is_tool_tip(const QWidget* widget)
{
    return qstrcmp(widget->metaObject()->className(), "QTipLabel") == 0;
}

} // namespace

ThemeScopes::ThemeScopes(QObject* parent)
    : QObject(parent)
{
    // Windows opened later (dialogs, message boxes) are found when shown,
    // and widgets out of view are restyled when shown.
    qApp->installEventFilter(this);
}

ThemeScopes::~ThemeScopes() = default;

void ThemeScopes::add_theme(const QString& theme, const QString& sheet)
{
    const auto known = sheets_.constFind(theme);
    if (known != sheets_.constEnd() && known->first == sheet)
        return;
    sheets_.insert(theme, {sheet, scoped_sheet(sheet, theme_scope(theme))});
    rebuild_sheet();
}

void ThemeScopes::rebuild_sheet()
{
    QString scoped;
    for (auto it = sheets_.cbegin(); it != sheets_.cend(); ++it)
        scoped += it->second;
    scoped_ = scoped;
    const QList<const QWidget*> roots = own_.keys();
    for (const QWidget* root : roots)
        set_root_sheet(const_cast<QWidget*>(root));
}

// The root's sheet is the themes', then what the root set of its own, which
// holds for whichever theme is in force.
void ThemeScopes::set_root_sheet(QWidget* root)
{
    const QString own = own_.value(root);
    if (own.isEmpty()) {
        set_sheet(root, scoped_);
        return;
    }
    // A sheet the root scoped by theme itself is taken as it is.
    const QString scoped_own = own.contains(u"["_s + QLatin1StringView(kThemeScopeProperty))
        ? own
        : scoped_sheet(own, u"["_s + QLatin1StringView(kThemeScopeProperty) + u"]"_s);
    set_sheet(root, scoped_ + u'\n' + scoped_own);
}

void ThemeScopes::set_sheet(QWidget* widget, const QString& sheet)
{
    given_.insert(widget, sheet);
    if (sheet == widget->styleSheet())
        return;
    setting_sheet_ = true;
    widget->setStyleSheet(sheet);
    setting_sheet_ = false;
}

void ThemeScopes::add_root(QWidget* root)
{
    if (!root || own_.contains(root))
        return;
    own_.insert(root, root->styleSheet());
    connect(root, &QObject::destroyed, this, [this, root] {
        own_.remove(root);
        given_.remove(root);
    });
    // What the root holds already wears the theme when the sheet comes.
    if (!theme_.isEmpty()) {
        root->setProperty(kThemeScopeProperty, theme_);
        const QList<QWidget*> widgets = root->findChildren<QWidget*>();
        for (QWidget* widget : widgets)
            widget->setProperty(kThemeScopeProperty, theme_);
    }
    if (!scoped_.isEmpty())
        set_root_sheet(root);
}

void ThemeScopes::add_frame(QWidget* window)
{
    if (!window || frames_.contains(window))
        return;
    frames_.insert(window, true);
    connect(window, &QObject::destroyed, this, [this, window] {
        frames_.remove(window);
        given_.remove(window);
    });
}

bool ThemeScopes::is_root(const QWidget* widget) const
{
    return own_.contains(widget);
}

bool ThemeScopes::is_current(const QWidget* widget) const
{
    return styled_in_.value(widget) == switch_;
}

void ThemeScopes::apply(const QString& theme, const QString& sheet, const QPalette& palette)
{
    add_theme(theme, sheet);
    theme_ = theme;
    // Everything wears an earlier theme now; what is on screen is restyled below.
    styled_in_.clear();
    ++switch_;
    if (!(QApplication::palette() == palette))
        qApp->setPalette(palette);
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->isVisible())
            adopt_window(window);
    }
    // Each widget takes the new theme's property when it is restyled, on
    // screen now, out of view when next shown.
    const QList<const QWidget*> roots = own_.keys();
    for (const QWidget* root : roots) {
        if (root->isVisible())
            refresh(const_cast<QWidget*>(root));
    }
}

void ThemeScopes::bring_up_to_date(QWidget* root)
{
    if (own_.contains(root) && root->isVisible())
        refresh(root);
}

// Parents before children, as a change of the sheet would: a widget's
// palette and font start from its parent's.
void ThemeScopes::refresh(QWidget* top)
{
    QList<QWidget*> todo{top};
    while (!todo.isEmpty()) {
        QWidget* widget = todo.takeLast();
        if (styled_in_.value(widget) != switch_)
            restyle_one(widget);
        const QObjectList& children = widget->children();
        for (qsizetype i = children.size() - 1; i >= 0; --i) {
            QObject* child = children[i];
            if (child->isWidgetType() && static_cast<QWidget*>(child)->isVisible())
                todo.append(static_cast<QWidget*>(child));
        }
    }
}

// What Qt does for each widget under a sheet that changed, for one widget.
void ThemeScopes::restyle_one(QWidget* widget)
{
    styled_in_.insert(widget, switch_);
    widget->setProperty(kThemeScopeProperty, theme_);
    ++restyled_;
    widget->style()->polish(widget);
    QEvent change(QEvent::StyleChange);
    QCoreApplication::sendEvent(widget, &change);
}

QWidget* ThemeScopes::root_of(QWidget* widget) const
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (own_.contains(w))
            return w;
    }
    return nullptr;
}

// Shown after the last switch: the highest part of it still in an earlier
// theme is restyled, with what of it is on screen. Qt sends a widget's show
// event after its children's, once it has shown them all: the part is
// restyled at its own, never while Qt still walks the children it shows.
void ThemeScopes::shown(QWidget* widget)
{
    if (styled_in_.value(widget) == switch_)
        return;
    QWidget* root = root_of(widget);
    if (!root)
        return;
    QWidget* top = widget;
    while (top != root) {
        QWidget* parent = top->parentWidget();
        if (!parent || styled_in_.value(parent) == switch_ || !parent->isVisible())
            break;
        top = parent;
    }
    if (top == widget)
        refresh(top);
}

// Polished by Qt with the theme in force: current, unless its parent still
// wears an earlier theme, whose palette and font it started from.
void ThemeScopes::stamp_if_parent_current(QWidget* widget)
{
    if (widget->property(kThemeScopeProperty).toString() != theme_ && root_of(widget))
        return;
    const QWidget* parent = widget->parentWidget();
    if (own_.contains(widget) || !parent || styled_in_.value(parent) == switch_)
        styled_in_.insert(widget, switch_);
}

void ThemeScopes::adopt_window(QWidget* window)
{
    if (frames_.contains(window) || own_.contains(window) || window->windowType() == Qt::Desktop
        || is_tool_tip(window))
        return;
    if (root_of(window))
        return;
    add_root(window);
}

// A root that sets a sheet of its own replaces the themes': it takes them
// again before it is next painted.
void ThemeScopes::own_sheet_set(QWidget* root)
{
    const QString current = root->styleSheet();
    if (current == given_.value(root))
        return;
    own_.insert(root, current);
    given_.insert(root, current);
    QMetaObject::invokeMethod(this, [this, guard = QPointer<QWidget>(root)] {
        if (guard && own_.contains(guard))
            set_root_sheet(guard);
    }, Qt::QueuedConnection);
}

bool ThemeScopes::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (!watched->isWidgetType()
        || (type != QEvent::StyleChange && type != QEvent::Polish && type != QEvent::Show
            && type != QEvent::ParentChange))
        return QObject::eventFilter(watched, event);
    auto* widget = static_cast<QWidget*>(watched);
    if (type == QEvent::StyleChange) {
        if (!setting_sheet_ && own_.contains(widget))
            own_sheet_set(widget);
        stamp_if_parent_current(widget);
    } else if (type == QEvent::Polish) {
        // Before Qt polishes it: a widget in a root wears the theme in force.
        if (!theme_.isEmpty() && root_of(widget))
            widget->setProperty(kThemeScopeProperty, theme_);
        stamp_if_parent_current(widget);
    } else if (type == QEvent::ParentChange) {
        // Polished elsewhere and moved into a root (which hides it): restyled
        // with the theme when it is shown there.
        if (widget->property(kThemeScopeProperty).toString() != theme_ && root_of(widget))
            styled_in_.remove(widget);
    } else {
        // Shown, not polished: a widget built without a parent is polished as a
        // window before it goes into a layout.
        if (widget->isWindow())
            adopt_window(widget);
        shown(widget);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kestrova
