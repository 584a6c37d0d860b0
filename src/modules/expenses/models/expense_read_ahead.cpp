#include "modules/expenses/models/expense_read_ahead.h"

#include "core/store/data_manager.h"
#include "modules/expenses/models/expense_data_model.h"
#include "modules/expenses/models/expense_model_log.h"

#include <QObject>

#include <exception>
#include <future>
#include <memory>

namespace kestrova::expenses {

namespace {

// Holds the read, a child of the holder.
class ReadAhead final : public QObject {
public:
    ReadAhead(std::shared_ptr<ExpenseDataModel> model, std::shared_future<void> done, QObject* holder)
        : QObject(holder), model_(std::move(model)), done_(std::move(done))
    {
    }
    // The worker uses the store: it ends before the holder (and the store after it) goes.
    ~ReadAhead() override { done_.wait(); }

    // Once the store changes the file the read is out of date: the views read anew.
    void release()
    {
        done_.wait();
        model_.reset();
    }

private:
    std::shared_ptr<ExpenseDataModel> model_;
    std::shared_future<void> done_;
};

} // namespace

std::shared_future<void> read_expenses_ahead(DataManager* store, QObject* holder)
{
    if (!store || !holder)
        return {};
    // Made here: its default categories are written on this thread, as every model's are.
    auto model = std::make_shared<ExpenseDataModel>(store);
    // The task holds no reference: the read goes with the holder's, whatever keeps the task.
    std::shared_future<void> done = std::async(std::launch::async, [reader = model.get()] {
                                        try {
                                            reader->processed_snapshot();
                                        } catch (const std::exception& error) {
                                            qCWarning(lcExpenseModel).noquote()
                                                << QStringLiteral("Reading expenses ahead failed: ")
                                                       + QString::fromUtf8(error.what());
                                        }
                                    }).share();
    auto* ahead = new ReadAhead(model, done, holder);
    QObject::connect(store, &DataManager::data_changed, ahead, [ahead](const QString& module, const QString&) {
        if (module == ExpenseDataModel::module_name)
            ahead->release();
    });
    return done;
}

} // namespace kestrova::expenses
