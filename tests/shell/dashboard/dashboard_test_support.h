/*
 * Gives the dashboard tests a temporary data folder, a DataManager over it and a clock read from
 * now_, so that a test writes real files and the code under test reads them back through the
 * store. The writing helpers reach through store_, so they work only after SetUp. Changing now_
 * moves the time for the store and for clocks already handed out, since the lambdas read the
 * member at each call.
 */
#pragma once

#include "core/config/app_config.h"
#include "core/store/data_manager.h"
#include "modules/income/models/income_data_model.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// gtest finds this through QString's own namespace, so it has to stay global.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace kestrova::dashboard::testing {

// A store over a fresh folder on a clock the test sets: Saturday 14 March 2026, 09:15.
class DashboardFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        store_ = std::make_unique<DataManager>(tmp_.filePath(QStringLiteral("data")));
        store_->set_clock([this] { return now_; });
    }

    std::function<QDateTime()> clock()
    {
        return [this] { return now_; };
    }

    void put(const QString& module, const QString& file, const QByteArray& bytes) const
    {
        QFile out(store_->get_file_path(module, file));
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }

    // expenses.csv from "date,type,category,amount" lines.
    void put_expenses(const QStringList& lines) const
    {
        QByteArray csv = "id,date,type,category,sub_category,transaction_mode,amount,notes,created_at,updated_at\n";
        int id = 1;
        for (const QString& line : lines) {
            const QStringList f = line.split(u',');
            // The id takes %1, then one call fills %2 to %5. The split allows no comma inside a
            // field.
            csv += QStringLiteral("%1,%2,%3,%4,Groceries,Cash,%5,,2026-01-01 10:00:00,2026-01-01 10:00:00\n")
                       .arg(id++)
                       .arg(f[0], f[1], f[2], f[3])
                       .toUtf8();
        }
        put(QStringLiteral("expenses"), QStringLiteral("expenses.csv"), csv);
    }

    void add_income(const QDate& day, double zomato, double goal = 1000.0)
    {
        income::IncomeDataModel model(store_.get(), clock());
        income::IncomeRecord r;
        r.date = day;
        r.goal_inc = goal;
        r.set_amount(QStringLiteral("zomato"), zomato);
        r.normalise(now_);
        ASSERT_TRUE(model.add_income_record(r));
    }

    QDateTime now_{QDate(2026, 3, 14), QTime(9, 15, 2)};
    // Declared before store_, so the folder is removed after the store is gone.
    QTemporaryDir tmp_;
    std::unique_ptr<DataManager> store_;
    AppConfig config_;
};

} // namespace kestrova::dashboard::testing
