/*
 * Runs a message box modally from the stack and returns the button that closed it; the yes/no
 * question is a thin call on top.
 */
#include "kit/common/plain_message_box.h"

namespace kestrova {

QMessageBox::StandardButton show_plain_message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                               const QString& text, QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton default_button)
{
    QMessageBox box(icon, title, text, buttons, parent);
    // Set before the box is shown: Qt's default format guesses from the content whether a text is
    // rich.
    box.setTextFormat(Qt::PlainText);
    // NoButton leaves the choice of the default button to Qt.
    if (default_button != QMessageBox::NoButton)
        box.setDefaultButton(default_button);
    return QMessageBox::StandardButton(box.exec());
}

bool ask_plain_question(QWidget* parent, const QString& title, const QString& text,
                        QMessageBox::StandardButton default_button)
{
    // Any answer but Yes, closing with Escape included, gives false.
    return show_plain_message(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                              default_button)
           == QMessageBox::Yes;
}

} // namespace kestrova
