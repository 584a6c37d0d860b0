/*
 * Gives the income tests a real store on disk, a model over it, and helpers to fill and inspect
 * both. A test saves through the model with add(), or sets a file's exact bytes with put().
 * Assigning now_ moves the time for model and store at once, since both read it through a callback
 * at the moment they need it.
 */
#pragma once

#include "modules/income/models/income_data_model.h"

#include "core/store/data_manager.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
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

// A store over a fresh folder and a model whose clock the test moves;
// the store shares the clock so its stamps agree.
class IncomeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        store_ = std::make_unique<DataManager>(tmp_.filePath(QStringLiteral("data")));
        store_->set_clock([this] { return now_; });
        errors_ = std::make_unique<QSignalSpy>(store_.get(), &DataManager::error_occurred);
        model_ = make_model();
    }

    std::unique_ptr<IncomeDataModel> make_model()
    {
        return std::make_unique<IncomeDataModel>(store_.get(), [this] { return now_; });
    }

    // Writes past the store and replaces the whole file. A failed ASSERT leaves only this helper;
    // the test body goes on with the failure recorded.
    void put(const QString& file, const QByteArray& bytes) const
    {
        QFile out(store_->get_file_path(QStringLiteral("income"), file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    QByteArray contents(const QString& file) const
    {
        QFile in(store_->get_file_path(QStringLiteral("income"), file));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }

    Table read(const QString& file) const { return store_->read_csv(QStringLiteral("income"), file); }

    IncomeRecord record(const QDate& day, std::initializer_list<std::pair<const char*, double>> amounts,
                        double goal = 1000.0, const QString& notes = {})
    {
        IncomeRecord r;
        r.date = day;
        r.goal_inc = goal;
        r.notes = notes;
        for (const auto& [key, value] : amounts)
            r.set_amount(QString::fromLatin1(key), value);
        // Runs last, once date, goal and amounts are set.
        r.normalise(now_);
        return r;
    }

    void add(const QDate& day, double zomato, double goal = 1000.0)
    {
        ASSERT_TRUE(model_->add_income_record(record(day, {{"zomato", zomato}}, goal)));
    }

    // Saturday 14 March 2026, 09:15:02.
    QDateTime now_{QDate(2026, 3, 14), QTime(9, 15, 2)};
    // The order matters: members are destroyed from the last up, so the model goes before the
    // store it points to, and the store before its folder.
    QTemporaryDir tmp_;
    std::unique_ptr<DataManager> store_;
    std::unique_ptr<QSignalSpy> errors_;
    std::unique_ptr<IncomeDataModel> model_;
};

} // namespace kestrova::income::testing
