#pragma once

#include "core/analyser/analyser_exports.h"

#include <QFileInfo>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

namespace kestrova::expenses {

class ExpenseTrackerWidget;

// Offers the bank-statement analyser's recent exports to the user and imports
// the chosen one into the expense file. Made for one check and dropped.
class WorkflowHelper {
public:
    // `application_folder` holds the analyser's folder; empty means the
    // folder of the running executable (or the one set for tests below).
    explicit WorkflowHelper(QWidget* parent = nullptr, const QString& application_folder = {},
                            analyser::AnalyserExports::Clock clock = {});

    QString application_folder() const { return application_folder_; }
    QString analyser_folder() const { return analyser_folder_; }
    QString exports_folder() const { return exports_folder_; }

    // Exports modified less than 24 h ago and not imported before, newest first.
    QList<QFileInfo> check_for_new_exports(ExpenseTrackerWidget* page) const;
    // True when the user accepted and at least one row was added.
    bool suggest_import(ExpenseTrackerWidget* page);
    // True when at least one row of `file` was added.
    bool auto_import_file(const QString& file, ExpenseTrackerWidget* page);

    // Where helpers made without a folder look (empty restores the executable's folder).
    static void set_default_application_folder(const QString& folder);

private:
    QPointer<QWidget> parent_;
    QString application_folder_;
    QString analyser_folder_;
    QString exports_folder_;
    analyser::AnalyserExports::Clock clock_;
};

std::unique_ptr<WorkflowHelper> create_workflow_helper(QWidget* parent = nullptr);

} // namespace kestrova::expenses
