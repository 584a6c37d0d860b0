#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QThread>

namespace kestrova {

class DataManager;

// One hit of the global search.
struct SearchResult {
    QString module;
    QString type;
    QString title;
    QString details;
    QString date; // empty when the record has none
    QString id;
};

// The six searched modules, in search order, by their filter entry.
const QStringList& searchable_modules();

// Searches the modules' files through the store on its own thread and emits
// search_completed once. It never touches a widget.
class SearchWorker final : public QThread {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchWorker)

public:
    SearchWorker(DataManager* data_manager, const QString& search_term, const QStringList& search_modules,
                 QObject* parent = nullptr);

    // The search itself, on the calling thread (run() calls it).
    QList<SearchResult> search() const;

signals:
    void search_completed(const QList<kestrova::SearchResult>& results);

protected:
    void run() override;

private:
    DataManager* data_manager_;
    QString term_;
    QStringList modules_;
};

} // namespace kestrova

Q_DECLARE_METATYPE(kestrova::SearchResult)
