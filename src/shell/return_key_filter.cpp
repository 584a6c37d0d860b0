/*
 * Turns a Return or Enter press in a widget into a call of a stored action, through an event
 * filter that becomes the widget's child and is deleted with it.
 */
#include "shell/return_key_filter.h"

#include <QKeyEvent>
#include <QWidget>

namespace kestrova {

ReturnKeyFilter::ReturnKeyFilter(QWidget* widget, std::function<void()> action)
    : QObject(widget)
    , action_(std::move(action))
{
    widget->installEventFilter(this);
}

void ReturnKeyFilter::install(QWidget* widget, std::function<void()> action)
{
    new ReturnKeyFilter(widget, std::move(action));
}

bool ReturnKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The action must not be empty, as calling an empty std::function throws.
            action_();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kestrova
