#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace kestrova::expenses {

// The modal boxes of the expense widgets go through one hook, so tests can
// read what the user would be told without a box blocking them.
using MessageHook = std::function<void(QMessageBox::Icon icon, const QString& title, const QString& text)>;
void set_message_hook(MessageHook hook); // an empty hook shows real boxes
void show_message(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);

// A yes/no question; tests answer it through the hook's answer.
using QuestionHook = std::function<bool(const QString& title, const QString& text)>;
void set_question_hook(QuestionHook hook);
bool ask_question(QWidget* parent, const QString& title, const QString& text,
                  QMessageBox::StandardButton default_button = QMessageBox::No);

} // namespace kestrova::expenses
