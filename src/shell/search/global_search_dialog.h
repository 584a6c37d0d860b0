#pragma once

// The global search over the data store. Uses the core and Qt Widgets.

#include "shell/search/search_worker.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace kestrova {

class DataManager;

// Looks for a term in six modules' records at once; the reading runs on a
// worker thread and the hits come back through a queued signal.
class GlobalSearchDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GlobalSearchDialog)

public:
    explicit GlobalSearchDialog(DataManager* data_manager, QWidget* parent = nullptr);
    ~GlobalSearchDialog() override;

    void perform_search();
    void open_module();
    bool is_searching() const { return worker_ != nullptr; }

protected:
    void done(int result) override;

private:
    void build_ui();
    void show_results(const QList<kestrova::SearchResult>& results);
    void stop_worker();

    DataManager* data_manager_;
    QPointer<SearchWorker> worker_;
    QLineEdit* search_edit_ = nullptr;
    QComboBox* module_combo_ = nullptr;
    QPushButton* search_button_ = nullptr;
    QLabel* result_label_ = nullptr;
    QTableWidget* table_ = nullptr;
    QPushButton* open_button_ = nullptr;
};

} // namespace kestrova
