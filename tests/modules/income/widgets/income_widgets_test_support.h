#pragma once

#include "modules/income/models/income_data_model.h"
#include "modules/income/widgets/income_ui_support.h"

#include "core/store/data_manager.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Failures print texts as texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace kestrova::income::testing {

// A store in a fresh folder, a model on a clock the test sets, and message
// boxes and number prompts answered by the test instead of a user.
class IncomeWidgetFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        store_ = std::make_unique<DataManager>(tmp_.filePath(QStringLiteral("data")));
        store_->set_clock([this] { return now_; });
        model_ = std::make_unique<IncomeDataModel>(store_.get(), [this] { return now_; });
        set_message_hook([this](QWidget*, const MessageRequest& request) {
            boxes_.append(request);
            return answer_;
        });
        set_amount_hook([this](QWidget*, const AmountRequest& request) {
            prompts_.append(request);
            return next_amount_;
        });
    }

    void TearDown() override
    {
        set_message_hook({});
        set_amount_hook({});
    }

    void add(const QDate& day, double zomato, double goal = 1000.0)
    {
        IncomeRecord r;
        r.date = day;
        r.goal_inc = goal;
        r.set_amount(QStringLiteral("zomato"), zomato);
        r.normalise(now_);
        ASSERT_TRUE(model_->add_income_record(r));
    }

    // Blocks the store's temporary file of `file` so that its next write fails.
    void block_writes(const QString& module, const QString& file) const
    {
        QString tmp = store_->get_file_path(module, file);
        tmp.replace(QStringLiteral(".csv"), QStringLiteral(".tmp"));
        ASSERT_TRUE(QDir().mkpath(tmp + QStringLiteral("/x")));
    }

    // Friday 12 June 2026, 10:30.
    QDateTime now_{QDate(2026, 6, 12), QTime(10, 30)};
    QTemporaryDir tmp_;
    std::unique_ptr<DataManager> store_;
    std::unique_ptr<IncomeDataModel> model_;
    QList<MessageRequest> boxes_;
    QList<AmountRequest> prompts_;
    QMessageBox::StandardButton answer_ = QMessageBox::Ok;
    std::optional<double> next_amount_;
};

} // namespace kestrova::income::testing
