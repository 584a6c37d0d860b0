/*
 * Keeps a home sub-tab's content in step with the expense files and puts off the reading until the
 * tab is visible. A change sets the stale flag and starts the timer; the timer's slot or the next
 * show event then calls reload, which reads the table and hands it to the fill callback.
 */
#include "modules/expenses/basic/home_expense_tab.h"

#include "core/store/data_manager.h"
#include "modules/expenses/models/expense_data_model.h"

#include <QLoggingCategory>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

Q_LOGGING_CATEGORY(lcHomeExpenseTab, "modules.expenses.basic.HomeExpenseTab")

namespace kestrova::expenses {

HomeExpenseTab::HomeExpenseTab(DataManager* store, QWidget* content, Fill fill, Theme theme, QWidget* parent)
    : QWidget(parent), store_(store), content_(content), fill_(std::move(fill)), theme_(std::move(theme))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
    pending_ = new QTimer(this);
    pending_->setSingleShot(true);
    pending_->setInterval(0);
    connect(pending_, &QTimer::timeout, this, [this] {
        // A tab hidden by now keeps its flag, and showEvent does the reading later.
        if (stale_ && isVisible())
            reload();
    });
    if (store_)
        connect(store_, &DataManager::data_changed, this, [this](const QString& module, const QString&) {
            if (module != ExpenseDataModel::module_name)
                return;
            stale_ = true;
            pending_->start();
        });
}

void HomeExpenseTab::update_theme(const QString& theme)
{
    if (theme_)
        theme_(theme);
}

void HomeExpenseTab::reload()
{
    // Cleared before the read, so a change signalled while the tab is being filled marks it stale
    // again.
    stale_ = false;
    Table rows;
    try {
        // A new model each time: its cache never hides a change made elsewhere.
        ExpenseDataModel model(store_);
        rows = model.get_all_expenses();
    } catch (const std::exception& error) {
        qCWarning(lcHomeExpenseTab).noquote() << QStringLiteral("Error reading expenses: ") +
                                                     QString::fromUtf8(error.what());
    }
    // After a failed read the callback still runs, with an empty table.
    fill_(rows);
}

void HomeExpenseTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (stale_)
        reload();
}

} // namespace kestrova::expenses
