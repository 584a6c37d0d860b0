/*
 * Shows messages and yes/no questions in modal boxes, unless a hook is set, which then receives
 * the texts and, for a question, gives the answer. The two hooks are separate and stay until
 * replaced.
 */
#include "modules/expenses/widgets/message_boxes.h"

namespace kestrova::expenses {

namespace {
MessageHook& message_hook()
{
    // Built on first use, so it exists however early a hook is set.
    static MessageHook hook;
    return hook;
}
QuestionHook& question_hook()
{
    static QuestionHook hook;
    return hook;
}
} // namespace

void set_message_hook(MessageHook hook)
{
    message_hook() = std::move(hook);
}

void show_message(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    if (message_hook()) {
        message_hook()(icon, title, text);
        return;
    }
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText); // names and notes are the user's text, never markup
    box.exec();
}

void set_question_hook(QuestionHook hook)
{
    question_hook() = std::move(hook);
}

bool ask_question(QWidget* parent, const QString& title, const QString& text, QMessageBox::StandardButton default_button)
{
    if (question_hook())
        return question_hook()(title, text);
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(default_button);
    // Anything but Yes, such as closing the box, counts as no.
    return box.exec() == QMessageBox::Yes;
}

} // namespace kestrova::expenses
