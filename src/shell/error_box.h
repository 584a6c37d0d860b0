#pragma once

#include <QString>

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
QString troubleshooting_help_html();

} // namespace kestrova
