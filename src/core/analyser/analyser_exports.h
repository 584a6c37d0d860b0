#pragma once

// The analyser bridge: the bank-statement analyser's exports and its category files kept in step with the
// expense categories. Uses the store, table and base libraries.

#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kestrova {
class DataManager;
}

namespace kestrova::analyser {

// What one import of an analyser export did.
struct ExportImportResult {
    int added = 0;
    QStringList problems; // one line per row left out, and why
    QString error;        // the export could not be imported at all
};

// The bank-statement analyser's exports ({analyser}/data/exports/*_main_app_format.csv)
// and their import into expenses.csv. An export once imported is remembered
// by name, size and digest and neither offered nor imported again; the rows of
// one import are written in one store write.
class AnalyserExports {
public:
    using Clock = std::function<QDateTime()>;

    AnalyserExports(DataManager* data_manager, const QString& analyser_folder, Clock clock = {});

    QString exports_folder() const;
    QString ledger_file() const; // {data_dir}/config/analyser_imports.json

    // Exports modified less than 24 h ago and not yet imported, newest first.
    QList<QFileInfo> check_for_new_exports() const;
    ExportImportResult import_file(const QString& path);

private:
    QString fingerprint(const QString& path) const;
    bool already_imported(const QString& path) const;
    QString remember(const QString& path) const;
    QDateTime now() const;

    DataManager* data_manager_;
    QString analyser_folder_;
    Clock clock_;
};

} // namespace kestrova::analyser
