/*
 * Finds recent analyser exports, asks the user about them and imports one into the page's expense
 * store. suggest_import drives the flow: it calls check_for_new_exports, puts the question and, on
 * a yes, passes the newest file to auto_import_file, which reports the outcome on the page. The
 * folders are fixed when a helper is built, so a default folder has to be set before that. These
 * three methods catch and log standard exceptions, so a caller sees an empty list or false.
 */
#include "modules/expenses/widgets/workflow_helper.h"

#include "core/store/data_manager.h"
#include "modules/expenses/widgets/expense_tracker_widget.h"
#include "modules/expenses/widgets/message_boxes.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>

#include <exception>

using namespace Qt::StringLiterals;

namespace kestrova::expenses {

namespace {

Q_LOGGING_CATEGORY(lcWorkflowHelper, "kestrova.expenses.workflow")

QString& default_folder()
{
    // Built on first use, so the setter can run before any helper exists. The reference lets it
    // write the same string that the constructor reads.
    static QString folder;
    return folder;
}

} // namespace

WorkflowHelper::WorkflowHelper(QWidget* parent, const QString& application_folder,
                               analyser::AnalyserExports::Clock clock)
    : parent_(parent), clock_(std::move(clock))
{
    // The argument wins, then the default folder, then the executable's folder. From /opt/app the
    // exports folder becomes /opt/app/bank_statement_analyzer/data/exports. The paths are only
    // joined here; nothing checks that they exist.
    application_folder_ = !application_folder.isEmpty() ? application_folder
        : !default_folder().isEmpty()                   ? default_folder()
                                                        : QCoreApplication::applicationDirPath();
    analyser_folder_ = QDir(application_folder_).filePath(u"bank_statement_analyzer"_s);
    exports_folder_ = QDir(analyser_folder_).filePath(u"data/exports"_s);
}

void WorkflowHelper::set_default_application_folder(const QString& folder)
{
    default_folder() = folder;
}

QList<QFileInfo> WorkflowHelper::check_for_new_exports(ExpenseTrackerWidget* page) const
{
    try {
        return analyser::AnalyserExports(page->data_manager(), analyser_folder_, clock_).check_for_new_exports();
    } catch (const std::exception& e) {
        qCWarning(lcWorkflowHelper).noquote() << u"Error checking for exports: "_s + QString::fromUtf8(e.what());
        // An error gives the same result as a folder with nothing new, so suggest_import then asks
        // no question.
        return {};
    }
}

bool WorkflowHelper::suggest_import(ExpenseTrackerWidget* page)
{
    try {
        const QList<QFileInfo> exports = check_for_new_exports(page);
        if (exports.isEmpty())
            return false;
        const QString text = exports.size() == 1
            ? QString(u"A new export from the Bank Statement Analyzer was found:\n\n"_s + exports.first().fileName()
                + u"\n\nWould you like to import these transactions?"_s)
            : QString(QString::number(exports.size())
                + u" new exports from the Bank Statement Analyzer were found.\n\nWould you like to import the most recent one?"_s);
        if (!ask_question(parent_, u"Import Bank Analyzer Data"_s, text, QMessageBox::Yes))
            return false;
        // The list is newest first.
        return auto_import_file(exports.first().filePath(), page);
    } catch (const std::exception& e) {
        qCWarning(lcWorkflowHelper).noquote() << u"Error suggesting import: "_s + QString::fromUtf8(e.what());
        return false;
    }
}

bool WorkflowHelper::auto_import_file(const QString& file, ExpenseTrackerWidget* page)
{
    try {
        DataManager* store = page->data_manager();
        // The problems of left-out rows are sent on before the error is tested, so they are told
        // even when the import as a whole fails.
        const analyser::ExportImportResult result = analyser::AnalyserExports(store, analyser_folder_, clock_).import_file(file);
        // Each row left out is told as the model tells a refused entry.
        for (const QString& problem : result.problems)
            emit store->error_occurred(u"Validation errors: "_s + problem);
        if (!result.error.isEmpty()) {
            qCWarning(lcWorkflowHelper).noquote() << u"Error auto-importing file: "_s + result.error;
            // The store's own box names a refused write; the page says that nothing came in.
            page->show_status_message(u"❌ Nothing imported from Bank Analyzer: "_s + result.error);
            return false;
        }
        // No error but no new row either: the page's data is unchanged, so it is neither refreshed
        // nor given a message.
        if (result.added == 0)
            return false;
        page->refresh_data();
        const QString count = QString::number(result.added);
        page->show_status_message(u"📥 Auto-imported "_s + count + u" transactions from Bank Analyzer"_s);
        show_message(parent_, QMessageBox::Information, u"Import Successful"_s,
                     u"Successfully imported "_s + count + u" transactions from the Bank Statement Analyzer."_s);
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcWorkflowHelper).noquote() << u"Error auto-importing file: "_s + QString::fromUtf8(e.what());
        return false;
    }
}

std::unique_ptr<WorkflowHelper> create_workflow_helper(QWidget* parent)
{
    return std::make_unique<WorkflowHelper>(parent);
}

} // namespace kestrova::expenses
