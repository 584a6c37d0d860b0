#include "shell/theme_scopes.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace kestrova {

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
    // Windows opened later (dialogs, message boxes) are found when shown.
    qApp->installEventFilter(this);
}

ThemeScopes::~ThemeScopes() = default;

void ThemeScopes::add_root(QWidget* root)
{
    if (!root || carried_.contains(root))
        return;
    carried_.insert(root, QString());
    connect(root, &QObject::destroyed, this, [this, root] { carried_.remove(root); });
    if (!sheet_.isEmpty())
        restyle(root);
}

void ThemeScopes::add_frame(QWidget* window)
{
    if (!window || frames_.contains(window))
        return;
    frames_.insert(window);
    connect(window, &QObject::destroyed, this, [this, window] { frames_.remove(window); });
}

bool ThemeScopes::is_root(const QWidget* widget) const
{
    return carried_.contains(widget);
}

bool ThemeScopes::is_current(const QWidget* root) const
{
    const auto it = carried_.constFind(root);
    return it != carried_.constEnd() && (sheet_.isEmpty() ? it->isEmpty() : *it == sheet_ + u'\n');
}

void ThemeScopes::apply(const QString& sheet, const QPalette& palette)
{
    sheet_ = sheet;
    if (!(QApplication::palette() == palette))
        qApp->setPalette(palette);
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->isVisible())
            adopt_window(window);
    }
    const QList<const QWidget*> roots = carried_.keys();
    for (const QWidget* root : roots) {
        if (root->isVisible())
            restyle(const_cast<QWidget*>(root));
    }
}

void ThemeScopes::bring_up_to_date(QWidget* root)
{
    if (carried_.contains(root) && !is_current(root))
        restyle(root);
}

// The root's sheet is the theme's, then what the root set of its own.
void ThemeScopes::restyle(QWidget* root)
{
    const QString carried = carried_.value(root);
    const QString current = root->styleSheet();
    const QString own = !carried.isEmpty() && current.startsWith(carried) ? current.mid(carried.size()) : current;
    const QString prefix = sheet_.isEmpty() ? QString() : sheet_ + u'\n';
    carried_.insert(root, prefix);
    const QString next = prefix + own;
    if (next != current)
        root->setStyleSheet(next);
}

bool ThemeScopes::under_root(const QWidget* widget) const
{
    for (const QWidget* p = widget->parentWidget(); p; p = p->parentWidget()) {
        if (carried_.contains(p))
            return true;
    }
    return false;
}

void ThemeScopes::adopt_window(QWidget* window)
{
    if (frames_.contains(window) || carried_.contains(window) || window->windowType() == Qt::Desktop
        || is_tool_tip(window))
        return;
    if (under_root(window)) {
        // Opened over a page out of view since the last switch: the page catches up first.
        for (QWidget* p = window->parentWidget(); p; p = p->parentWidget()) {
            if (carried_.contains(p)) {
                bring_up_to_date(p);
                break;
            }
        }
        return;
    }
    add_root(window);
}

// A root that sets a sheet of its own replaces the theme's: it takes the
// theme again before it is next seen.
void ThemeScopes::own_sheet_set(QWidget* root)
{
    const auto it = carried_.find(root);
    if (it == carried_.end() || it->isEmpty() || root->styleSheet().startsWith(*it))
        return;
    it->clear();
    if (root->isVisible())
        QMetaObject::invokeMethod(this, [this, guard = QPointer<QWidget>(root)] {
            if (guard)
                bring_up_to_date(guard);
        }, Qt::QueuedConnection);
}

bool ThemeScopes::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::StyleChange && watched->isWidgetType()) {
        own_sheet_set(static_cast<QWidget*>(watched));
        return QObject::eventFilter(watched, event);
    }
    // Shown, not polished: a widget built without a parent is polished as a
    // window before it goes into a layout.
    if (type == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (carried_.contains(widget))
            bring_up_to_date(widget);
        else if (widget->isWindow())
            adopt_window(widget);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kestrova
