#pragma once

#include "core/table/table.h"
#include "kit/common/page_contract.h"

#include <QWidget>

#include <functional>

namespace kestrova {
class DataManager;
}

class QTimer;

namespace kestrova::expenses {

// A home sub-tab that reads the expenses itself: when first shown, and again
// after each change to the expense files (at once when visible, else on the
// next show), so a tab the user never opens costs nothing.
class HomeExpenseTab final : public QWidget, public ThemeAware {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeExpenseTab)
public:
    using Fill = std::function<void(const Table& expenses)>;
    using Theme = std::function<void(const QString& theme)>;

    // `content` is laid out inside; `theme` may be empty (the content keeps its look).
    HomeExpenseTab(DataManager* store, QWidget* content, Fill fill, Theme theme, QWidget* parent = nullptr);

    void update_theme(const QString& theme) override;
    void reload();
    QWidget* content() const { return content_; }
    bool stale() const { return stale_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    DataManager* store_;
    QWidget* content_;
    Fill fill_;
    Theme theme_;
    bool stale_ = true;
    QTimer* pending_ = nullptr; // one reload for the several signals of one change
};

} // namespace kestrova::expenses
