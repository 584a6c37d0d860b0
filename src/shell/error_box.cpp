/*
 * Shows errors in a modal box, or collects them while boxes are held and later shows them as one.
 * show_error_box first offers the message to keep_error_message; only when that declines does a
 * box open. The holding flag, the messages and the latest status sink are shared by the whole
 * process behind one mutex, which is not held while a box is open.
 */
#include "shell/error_box.h"

#include <QLoggingCategory>
#include <QMessageBox>

#include <exception>
#include <mutex>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcErrorBox, "src.ui.error_box")

namespace kestrova {
namespace {

// Returns true when the user chose Help. The status sink is called before exec, because exec
// blocks until the box is closed and the status would otherwise lag behind it.
bool run_error_box(QWidget* parent, const QString& title, const QString& message, const QString& details,
                   const StatusSink& set_status)
{
    QMessageBox box(QMessageBox::Critical, title, message, QMessageBox::Ok | QMessageBox::Help, parent);
    // Store errors carry file names and outside text: shown as typed.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    if (!details.isEmpty())
        box.setDetailedText(details);
    if (set_status)
        set_status(u"❌ Error: "_s + message);
    return box.exec() == QMessageBox::Help;
}

struct HeldBoxes {
    std::mutex mutex;
    bool holding = false;
    QStringList messages;
    StatusSink set_status;
};

// A function-local static is built on first use, and C++ makes that construction thread-safe.
HeldBoxes& held_boxes()
{
    static HeldBoxes held;
    return held;
}

} // namespace

void hold_error_boxes()
{
    HeldBoxes& held = held_boxes();
    const std::lock_guard lock(held.mutex);
    held.holding = true;
}

// The flag is tested and the message stored under one lock, so a release on another thread cannot
// slip between them: the message is either in the list that release takes, or false is returned
// and the caller shows it.
bool keep_error_message(const QString& message, const StatusSink& set_status)
{
    HeldBoxes& held = held_boxes();
    const std::lock_guard lock(held.mutex);
    if (!held.holding)
        return false;
    if (!held.messages.contains(message))
        held.messages.append(message);
    // The latest non-empty sink wins; a call without one leaves the earlier sink in place.
    if (set_status)
        held.set_status = set_status;
    return true;
}

QStringList held_error_messages()
{
    HeldBoxes& held = held_boxes();
    const std::lock_guard lock(held.mutex);
    return held.messages;
}

void drop_held_error_boxes()
{
    HeldBoxes& held = held_boxes();
    const std::lock_guard lock(held.mutex);
    held.holding = false;
    held.messages.clear();
    // Clearing the sink also frees whatever it had captured.
    held.set_status = {};
}

void release_error_boxes(QWidget* parent)
{
    // The state is moved into locals so that the lock is gone before the box opens. show_error_box
    // locks the same non-recursive mutex again, and with holding still true it would put the text
    // straight back into the list.
    QStringList messages;
    StatusSink set_status;
    {
        HeldBoxes& held = held_boxes();
        const std::lock_guard lock(held.mutex);
        held.holding = false;
        messages.swap(held.messages);
        set_status.swap(held.set_status);
    }
    if (messages.isEmpty())
        return;
    // One message is shown as it is; two, A and B, become the heading followed by A, a blank line
    // and B.
    const QString text = messages.size() == 1
                             ? messages.front()
                             : u"These problems came up while the application started:\n\n"_s
                                   + messages.join(u"\n\n"_s);
    show_error_box(parent, text, set_status);
}

void show_error_box(QWidget* parent, const QString& message, const StatusSink& set_status, const QString& title,
                    const QString& details)
{
    if (keep_error_message(message, set_status)) {
        qCCritical(lcErrorBox).noquote() << u"User error kept until the window is shown: "_s + message;
        return;
    }
    qCCritical(lcErrorBox).noquote() << u"User error displayed: "_s + message;
    // Covers the status sink as well as the box, so a sink that throws still leads to the plainer
    // box below, which has no parent, Help button or details. If that fails too, the message is at
    // least logged.
    try {
        if (run_error_box(parent, title, message, details, set_status))
            show_troubleshooting_help(parent);
    } catch (const std::exception& e) {
        qCCritical(lcErrorBox).noquote() << u"Error showing error dialog: "_s + QString::fromUtf8(e.what());
        try {
            QMessageBox fallback(QMessageBox::Critical, title, message, QMessageBox::Ok);
            fallback.setTextFormat(Qt::PlainText);
            fallback.exec();
        } catch (const std::exception& again) {
            qCCritical(lcErrorBox).noquote() << u"Critical error: "_s + message + u" ("_s
                    + QString::fromUtf8(again.what()) + u')';
        }
    }
}

QString troubleshooting_help_html()
{
    return u"<h3>Troubleshooting Guide</h3>"
           "<p><b>Common Issues:</b></p>"
           "<ul>"
           "<li><b>Data not saving:</b> Check file permissions in the data directory</li>"
           "<li><b>Module not loading:</b> Check the logs for detailed error information</li>"
           "<li><b>Performance issues:</b> Try restarting the application</li>"
           "<li><b>Display problems:</b> Check your screen resolution and scaling</li>"
           "</ul>"
           "<p><b>Log Files:</b> Detailed logs are saved to: <code>logs/app_debug.log</code></p>"
           "<p><b>Data Location:</b> Your data is stored in: <code>data/</code> directory</p>"
           "<p><b>Backup:</b> Automatic backups are created in: <code>data/.backups/</code></p>"_s;
}

void show_troubleshooting_help(QWidget* parent)
{
    QMessageBox box(QMessageBox::Information, u"Help & Troubleshooting"_s, troubleshooting_help_html(),
                    QMessageBox::Ok, parent);
    box.setTextFormat(Qt::RichText);
    box.exec();
}

} // namespace kestrova
