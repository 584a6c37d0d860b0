#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace kestrova {

using StatusSink = std::function<void(const QString&)>;

// The modal error box every store error reaches the user through: OK and
// Help, the message as plain text; Help opens the troubleshooting box after
// the error box closes. The status sink gets "❌ Error: {message}".
void show_error_box(QWidget* parent, const QString& message, const StatusSink& set_status,
                    const QString& title = QStringLiteral("Error"), const QString& details = {});

void show_troubleshooting_help(QWidget* parent);

// While the start builds the window, error boxes are kept rather than shown
// (a box over the loading screen, or several stacked, helps no one); once the
// window is on screen the kept messages are shown together in one box.
void hold_error_boxes();
// Keeps `message` while boxes are held (a repeat of a kept message is dropped);
// false when boxes are not held and the caller should show it itself.
bool keep_error_message(const QString& message, const StatusSink& set_status = {});
// Stops holding and shows what was kept, as one box over `parent`.
void release_error_boxes(QWidget* parent);
// Stops holding and forgets what was kept (they are in the log already).
void drop_held_error_boxes();
// The messages kept so far.
QStringList held_error_messages();
QString troubleshooting_help_html();

} // namespace kestrova
