#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTimer>

#include <functional>

namespace kestrova::test {

// Answers the modal dialogs that code under test opens, one after another,
// and records what each showed. Message boxes get the next queued answer
// (OK once the queue is empty); other dialogs go to on_dialog, or are accepted.
class ModalAnswerer {
public:
    struct Seen {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        Qt::TextFormat format = Qt::AutoText;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton default_button = QMessageBox::NoButton;
        QString detailed_text;
    };

    explicit ModalAnswerer(QList<QMessageBox::StandardButton> answers = {})
        : answers_(std::move(answers))
    {
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { poll(); });
        timer_.start(10);
    }

    std::function<void(QDialog*)> on_dialog;
    // Runs with each message box before it is answered, while it is still up.
    std::function<void(QMessageBox*)> before_answer;
    QList<Seen> seen;

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            Seen s;
            s.title = box->windowTitle();
            s.text = box->text();
            s.icon = box->icon();
            s.format = box->textFormat();
            s.buttons = box->standardButtons();
            if (auto* def = box->defaultButton())
                s.default_button = box->standardButton(def);
            s.detailed_text = box->detailedText();
            seen.append(s);
            if (before_answer)
                before_answer(box);
            const auto answer = answers_.isEmpty() ? QMessageBox::Ok : answers_.takeFirst();
            if (QAbstractButton* button = box->button(answer))
                button->click();
            else
                box->reject();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            if (on_dialog)
                on_dialog(dialog);
            else
                dialog->accept();
        }
    }

    QList<QMessageBox::StandardButton> answers_;
    QTimer timer_;
};

} // namespace kestrova::test
