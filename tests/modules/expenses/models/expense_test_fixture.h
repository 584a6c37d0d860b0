/*
 * Gives the expense tests a throwaway data folder, a store, a lazily built model and a clock they
 * can move. A test usually writes bytes with put, calls model(), and compares the result through
 * column_texts or contents. Store and model read the same now_ through lambdas, so changing it
 * moves both at once.
 */
#pragma once

#include "core/store/data_manager.h"
#include "modules/expenses/models/expense_data_model.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// Failures print texts, not bytes.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace kestrova::expenses::testing {

// A store and a model over a fresh data folder, both on one clock that
// starts at Friday 2025-03-14 09:15:02.
class ExpenseFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        store_ = std::make_unique<DataManager>(tmp_.filePath(QStringLiteral("data")));
        store_->set_clock([this] { return now_; });
        // The spy is attached before a test can act, so errors from the first operation on are
        // recorded.
        errors_ = std::make_unique<QSignalSpy>(store_.get(), &DataManager::error_occurred);
    }

    // Built on first use, so a test can put its file in place before the model exists. After
    // model_.reset() the next call makes a new model with an empty cache.
    ExpenseDataModel& model()
    {
        if (!model_)
            model_ = std::make_unique<ExpenseDataModel>(store_.get(), [this] { return now_; });
        return *model_;
    }

    QString path(const QString& file = QStringLiteral("expenses.csv")) const
    {
        return store_->get_file_path(QStringLiteral("expenses"), file);
    }

    void put(const QByteArray& bytes, const QString& file = QStringLiteral("expenses.csv")) const
    {
        // The file is closed when out goes out of scope, which flushes the bytes before the test
        // reads them.
        QFile out(path(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }

    // A file that cannot be opened gives a marker text, so a file that was never created differs
    // from an empty one.
    QByteArray contents(const QString& file = QStringLiteral("expenses.csv")) const
    {
        QFile in(path(file));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }

    QStringList error_texts() const
    {
        QStringList texts;
        for (const QList<QVariant>& args : *errors_)
            texts.append(args.at(0).toString());
        return texts;
    }

    // The id, transaction mode and notes keep their default values.
    static ExpenseRecord record(const QString& category, double amount, const QDate& date = QDate(2025, 3, 10),
                                const QString& type = QStringLiteral("Expense"))
    {
        ExpenseRecord r;
        r.date = date;
        r.type = type;
        r.category = category;
        r.sub_category = QStringLiteral("Groceries");
        r.amount = amount;
        return r;
    }

    static QStringList column_texts(const Table& table, const QString& column)
    {
        QStringList texts;
        for (qsizetype row = 0; row < table.row_count(); ++row)
            texts.append(table.cell(row, column).to_display_text());
        return texts;
    }

    // Members are destroyed in reverse order, so the model and the spy go before the store they
    // point to, and the folder goes last.
    QTemporaryDir tmp_;
    QDateTime now_{QDate(2025, 3, 14), QTime(9, 15, 2)};
    std::unique_ptr<DataManager> store_;
    std::unique_ptr<QSignalSpy> errors_;
    std::unique_ptr<ExpenseDataModel> model_;
};

} // namespace kestrova::expenses::testing
