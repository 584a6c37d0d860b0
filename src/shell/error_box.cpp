#include "shell/error_box.h"

#include <QLoggingCategory>
#include <QMessageBox>

#include <exception>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcErrorBox, "src.ui.error_box")

namespace kestrova {
namespace {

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

} // namespace

void show_error_box(QWidget* parent, const QString& message, const StatusSink& set_status, const QString& title,
                    const QString& details)
{
    qCCritical(lcErrorBox).noquote() << u"User error displayed: "_s + message;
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
