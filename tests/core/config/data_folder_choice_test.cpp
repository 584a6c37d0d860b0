/*
 * Checks how DataFolderChoice picks a data folder from an ordered list of candidates, and how it
 * counts the lines of an attendance file. The fixture builds folders in a temporary directory and
 * choose() runs the choice on them; results are compared as text, since the candidate's own
 * spelling comes back and not a resolved path. The first candidate with more than ten lines wins,
 * failing that the first that exists, failing that the configured folder. The two tests that loop
 * over folder layouts start each case in a fresh directory.
 */
#include "core/config/data_folder_choice.h"
#include "support/log_capture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace kestrova;
using kestrova::testing::LogCapture;
using namespace Qt::Literals::StringLiterals;

namespace {

// The working folder is {tmp}/work, so "../data" is {tmp}/data.
class DataFolderChoiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        ASSERT_TRUE(QDir(tmp_.path()).mkpath(u"work"_s));
        work_ = tmp_.filePath(u"work"_s);
    }

    // QDir::filePath returns an absolute argument unchanged, so the same helpers can write to a
    // configured folder outside the temporary tree.
    QString at(const QString& folder) const { return QDir(work_).filePath(folder); }

    void write_attendance(const QString& folder, const QByteArray& content) const
    {
        const QString dir = QDir(at(folder)).filePath(u"attendance"_s);
        ASSERT_TRUE(QDir().mkpath(dir));
        QFile file(QDir(dir).filePath(u"attendance_records.csv"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // The header counts as a line: 11 gives the header and ten records, the smallest file that
    // passes the more-than-ten rule.
    void write_lines(const QString& folder, int lines) const
    {
        QByteArray content("id,date,day\n");
        for (int i = 1; i < lines; ++i)
            content += QByteArray::number(i) + ",2024-07-01,Monday\n";
        write_attendance(folder, content);
    }

    QString choose(const QString& configured = u"data"_s) const { return DataFolderChoice(work_).choose(configured); }

    QTemporaryDir tmp_;
    QString work_;
};

// Outside Windows a backslash is an ordinary character in a file name, so EXE\data and EXE/data
// are two different folders.
struct ChoiceCase {
    const char* name;
    std::vector<std::pair<QString, int>> attendance_lines; // folder, lines
    QStringList plain_folders;                              // exist without attendance file
    QString expected;
};

TEST_F(DataFolderChoiceTest, PrefersFirstFolderWithMoreThanTenAttendanceLines)
{
    const ChoiceCase cases[] = {
        {"eleven lines under ../data beat ten under data", {{u"data"_s, 10}, {u"../data"_s, 11}}, {}, u"../data"_s},
        {"ten lines under both: first existing wins", {{u"data"_s, 10}, {u"../data"_s, 10}}, {}, u"data"_s},
        {"EXE/data comes before data when it exists", {{u"data"_s, 10}, {u"../data"_s, 10}}, {u"EXE/data"_s},
         u"EXE/data"_s},
        {"a substantial file in a later folder beats an earlier empty folder", {{u"EXE\\data"_s, 12}}, {u"data"_s},
         u"EXE\\data"_s},
        {"EXE/data with data wins over data", {{u"EXE/data"_s, 11}, {u"data"_s, 50}}, {}, u"EXE/data"_s},
        {"no folder at all gives the configured one", {}, {}, u"data"_s},
    };
    for (const ChoiceCase& c : cases) {
        QTemporaryDir tmp;
        // After the swap the local object holds the old directory and removes it at the end of the
        // pass. SetUp must run again because work_ still points into that old directory.
        tmp_.swap(tmp);
        SetUp();
        for (const auto& [folder, lines] : c.attendance_lines)
            write_lines(folder, lines);
        for (const QString& folder : c.plain_folders)
            ASSERT_TRUE(QDir().mkpath(at(folder)));
        EXPECT_EQ(choose().toStdString(), c.expected.toStdString()) << c.name;
    }
}

// The configured folder stands last in the order. With 200 lines it beats data, which exists
// earlier but has 5; once ../data reaches 11 lines that one wins, because order decides between
// substantial files, not size.
TEST_F(DataFolderChoiceTest, AbsoluteConfiguredFolderOnlyWinsWithoutEarlierSubstantialData)
{
    QTemporaryDir elsewhere;
    const QString configured = elsewhere.path();
    write_lines(configured, 200);
    write_lines(u"data"_s, 5);
    EXPECT_EQ(choose(configured).toStdString(), configured.toStdString());

    write_lines(u"../data"_s, 11);
    EXPECT_EQ(choose(configured).toStdString(), "../data");
}

TEST_F(DataFolderChoiceTest, UnreadableAttendanceFilesAreSkipped)
{
    // A folder where the file should be, and bytes that are not text.
    ASSERT_TRUE(QDir().mkpath(at(u"data/attendance/attendance_records.csv"_s)));
    // Counted as bytes this file has 21 lines and would pass the limit, but 0xff can't occur in
    // UTF-8, so the folder has to be passed over.
    write_attendance(u"../data"_s, QByteArray(20, '\n') + "\xff\xfe\xfa\n");
    write_lines(u"EXE\\data"_s, 11);
    EXPECT_EQ(choose().toStdString(), "EXE\\data");
}

TEST_F(DataFolderChoiceTest, LogsWhyAFolderWasChosen)
{
    struct LogCase {
        std::optional<int> lines_under_data;
        QString configured;
        QString expected_message;
    };
    // The message counts records without the header, so 11 lines are logged as 10.
    const LogCase cases[] = {
        {11, u"data"_s, u"Found data directory with 10 attendance records: data"_s},
        {3, u"data"_s, u"Using first available data directory (no substantial data found): data"_s},
        {std::nullopt, u"elsewhere"_s, u"No data directories found, using config default: elsewhere"_s},
    };
    for (const LogCase& c : cases) {
        QTemporaryDir tmp;
        tmp_.swap(tmp);
        SetUp();
        if (c.lines_under_data)
            write_lines(u"data"_s, *c.lines_under_data);
        LogCapture capture;
        const QString chosen = choose(c.configured);
        EXPECT_TRUE(LogCapture::lines().contains(c.expected_message))
            << c.expected_message.toStdString() << " not in: " << LogCapture::lines().join(u" | "_s).toStdString();
        // The expected folder is whatever follows the last colon and space of the message.
        EXPECT_EQ(chosen.toStdString(), c.expected_message.section(u": "_s, -1).toStdString());
    }
}

// A line ends at \n, \r or \r\n, and a last line without an ending counts too, so "a\nb" gives 2.
// An empty file gives 0, while a missing one gives no value at all.
TEST(DataFolderChoiceLines, CountsLinesLikeATextReader)
{
    const std::pair<QByteArray, qsizetype> cases[] = {
        {"", 0},           {"a", 1},       {"a\n", 1},   {"a\nb", 2},
        {"a\r\nb\r\n", 2}, {"a\rb\r", 2},  {"\n\n", 2},  {"a\n\nb\n", 3},
    };
    QTemporaryDir tmp;
    const QString path = tmp.filePath(u"lines.csv"_s);
    for (const auto& [content, expected] : cases) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        EXPECT_EQ(DataFolderChoice::count_lines(path), std::optional<qsizetype>(expected)) << content.toStdString();
    }
    EXPECT_EQ(DataFolderChoice::count_lines(tmp.filePath(u"missing.csv"_s)), std::nullopt);
}

TEST(DataFolderChoiceLines, CandidateOrderEndsWithConfiguredFolder)
{
    const QStringList expected{u"EXE/data"_s, u"data"_s, u"../data"_s, u"EXE\\data"_s, u"/srv/finance"_s};
    EXPECT_EQ(DataFolderChoice::candidates(u"/srv/finance"_s), expected);
}

} // namespace
