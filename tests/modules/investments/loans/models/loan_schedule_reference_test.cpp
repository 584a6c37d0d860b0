/*
 * Checks generate_amortization_schedule against an independent calculation, demanding equality to
 * the last bit. random_loans builds a repeatable set of loans, the test writes them to a temporary
 * text file, one per line, and a Python script prints its own rows for them. A single cursor then
 * walks that output in step with the C++ schedules, so a missing or extra row on either side is
 * caught at the loan where it occurs.
 */
#include "modules/investments/loans/models/loan_calculations.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <charconv>
#include <random>

using namespace kestrova::investments;

namespace {

// Every cell of 1,000 random schedules against the same steps run in
// Python's decimal module (tests/.../loan_schedule_reference.py).
QString reference_script()
{
    // The script's path comes from a macro set at compile time and is handed to python3 as its
    // first argument.
    return QString::fromUtf8(KESTROVA_LOAN_REFERENCE_SCRIPT);
}

std::string shortest(double value)
{
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // so Python gets 0.01 and not its long binary expansion. It may choose an exponent, as in
    // 1e+05 for 100000. The buffer is larger than any double needs in this form.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

double paise(std::mt19937_64& rng, qint64 low, qint64 high)
{
    // Draws whole paise, both bounds included, and then divides, so each value is the double
    // nearest to a two-decimal amount: 1 to 100000 gives 0.01 to 1000.00.
    return double(std::uniform_int_distribution<qint64>(low, high)(rng)) / 100.0;
}

std::vector<LoanDetails> random_loans(int count)
{
    // The fixed seed repeats the same loans on every run with one standard library. Adding or
    // moving a draw below changes the loans that follow.
    std::mt19937_64 rng(20240131);
    std::vector<LoanDetails> loans;
    // The two loans where plain rationals and doubles each go wrong, then the extremes.
    const auto add = [&](double principal, double rate, qint64 months, double emi, QDate start) {
        LoanDetails l;
        l.outstanding_amount = principal;
        l.interest_rate = rate;
        l.net_tenure = months;
        l.emi_amount = emi;
        l.emi_start_date = Stamp::from(start);
        loans.push_back(l);
    };
    add(3206172, 12.5, 180, 0, QDate(2025, 1, 1));
    add(100020, 8.5, 240, 0, QDate(2025, 1, 1));
    add(99999999.99, 100, 999, 0, QDate(2024, 1, 31));
    add(0.01, 0, 999, 0, QDate(2024, 2, 29));
    // The first month's interest is 1,000, so this stored instalment of 500 never reaches the
    // principal.
    add(100000, 12, 12, 500, QDate(2024, 8, 30));
    // The five loans above count towards the total, so 1000 means 995 random ones.
    while (int(loans.size()) < count) {
        // One shape in ten gets a principal of at most 1,000, one a zero rate, one a tenure of up
        // to 999 months, and three a stored instalment.
        const int shape = std::uniform_int_distribution<int>(0, 9)(rng);
        const double principal = shape == 0 ? paise(rng, 1, 100000) : paise(rng, 100, 9'999'999'999);
        const double rate = shape == 1 ? 0.0 : paise(rng, 1, 3600);
        const qint64 months = shape == 2 ? std::uniform_int_distribution<qint64>(1, 999)(rng)
                                         : std::uniform_int_distribution<qint64>(1, 360)(rng);
        // Zero means that no instalment is stored and the schedule has to compute it.
        double emi = 0.0;
        if (shape >= 7) {
            // Stored instalments above and below the computed one.
            const double computed = calculate_emi(principal, rate, months);
            const double factor = std::uniform_real_distribution<double>(0.3, 2.5)(rng);
            // The floor of one paisa keeps a tiny instalment from rounding to 0, which would read
            // as none stored: 0.01 * 0.3 rounds to 0.00.
            emi = std::max(0.01, std::round(computed * factor * 100) / 100);
        }
        const QDate start = QDate(2020, 1, 1).addDays(std::uniform_int_distribution<int>(0, 2500)(rng));
        add(principal, rate, months, emi, start);
    }
    return loans;
}

TEST(LoanScheduleReference, EveryCellEqualsTheDecimalReference)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";

    const std::vector<LoanDetails> loans = random_loans(1000);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile input(dir.filePath(QStringLiteral("loans.txt")));
    ASSERT_TRUE(input.open(QIODevice::WriteOnly));
    for (const LoanDetails& l : loans) {
        const std::string line = shortest(l.outstanding_amount) + ' ' + shortest(l.interest_rate) + ' '
            + std::to_string(l.net_tenure) + ' ' + shortest(l.emi_amount) + ' '
            + l.emi_start_date->date().toString(Qt::ISODate).toStdString() + '\n';
        input.write(line.data(), qint64(line.size()));
    }
    // Closing flushes the buffered lines to disk before the script opens the file.
    input.close();

    QProcess process;
    process.start(python, {reference_script(), input.fileName()});
    ASSERT_TRUE(process.waitForFinished(300000)) << process.errorString().toStdString();
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // A newline at the end of the output leaves an empty last element, which the check for extra
    // rows below accepts as an end.
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');

    // Runs on across all loans and is never reset, so each loan must consume exactly its own
    // lines.
    std::size_t at = 0;
    std::size_t cells = 0;
    for (std::size_t n = 0; n < loans.size(); ++n) {
        ASSERT_LT(at, std::size_t(lines.size()));
        ASSERT_EQ(lines[qsizetype(at)], QByteArray("loan ") + QByteArray::number(qulonglong(n)));
        ++at;
        const AmortizationSchedule schedule = generate_amortization_schedule(loans[n], QDate(2025, 6, 1));
        for (const AmortizationRow& row : schedule) {
            ASSERT_LT(at, std::size_t(lines.size()));
            const QList<QByteArray> f = lines[qsizetype(at++)].split(' ');
            ASSERT_EQ(f.size(), 6);
            SCOPED_TRACE(testing::Message() << "loan " << n << " (" << shortest(loans[n].outstanding_amount) << " at "
                                            << shortest(loans[n].interest_rate) << " % over " << loans[n].net_tenure
                                            << ", EMI " << shortest(loans[n].emi_amount) << ") row "
                                            << row.payment_number);
            ASSERT_EQ(row.payment_number, f[0].toInt());
            ASSERT_EQ(row.payment_date, QDate::fromString(QString::fromLatin1(f[1]), Qt::ISODate));
            // Exact comparison works because both sides should be the double nearest to the same
            // decimal amount; a tolerance would hide a paisa rounded the wrong way.
            ASSERT_EQ(row.principal_amount, f[2].toDouble());
            ASSERT_EQ(row.interest_amount, f[3].toDouble());
            ASSERT_EQ(row.total_payment, f[4].toDouble());
            ASSERT_EQ(row.remaining_balance, f[5].toDouble());
            cells += 4;
        }
        // The reference made no more rows than the schedule.
        ASSERT_TRUE(at >= std::size_t(lines.size()) || lines[qsizetype(at)].startsWith("loan ")
                    || lines[qsizetype(at)].isEmpty())
            << "loan " << n << " has more reference rows";
    }
    // Guards against passing on nothing: if both sides made no rows, no cell would have been
    // compared.
    EXPECT_GT(cells, 0u);
}

} // namespace
