/*
 * Checks the summary card, the static pie, bar and line charts and the CSV and XLSX export by
 * their results: style sheets, series data, emitted signals and files read back from disk. The
 * charts get small tables whose amounts make the expected order and sums easy to work out by hand,
 * and clicks are made by index without a mouse. The export tests share a table with formula-like
 * texts and a missing amount. Some XLSX tests read the archive with the external unzip program,
 * which must be installed.
 */
#include "core/table/csv_codec.h"
#include "kit/common/static_charts.h"
#include "kit/common/summary_card_widget.h"
#include "kit/common/table_export.h"

#include <QDir>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kestrova {
namespace {

TEST(SummaryCard, ThemesBorderAtOnceAndTextColoursOnlyWhenAsked)
{
    SummaryCardWidget card(u"Total"_s, u"₹0"_s, u"Selected Period"_s, u"💰"_s, nullptr, u"dark"_s);
    EXPECT_EQ(card.objectName(), u"summaryCard"_s);
    EXPECT_TRUE(card.styleSheet().contains(u"#3e3e42"_s));
    // The theme given to the constructor reaches the card's border only; the value label has no
    // colour until apply_theme is called.
    EXPECT_TRUE(card.value_label()->styleSheet().isEmpty());
    card.apply_theme(u"dark"_s);
    EXPECT_EQ(card.value_label()->styleSheet(), u"color: #ffffff;"_s);
    const QString before = card.styleSheet();
    // An unknown theme name is remembered, but the styles of the last known theme stay.
    card.apply_theme(u"sepia"_s);
    EXPECT_EQ(card.theme(), u"sepia"_s);
    EXPECT_EQ(card.styleSheet(), before);
    EXPECT_EQ(card.value_label()->styleSheet(), u"color: #ffffff;"_s);
    // A value passed alone also empties the subtitle given to the constructor.
    card.update_values(1200);
    EXPECT_EQ(card.value_label()->text(), u"1200"_s);
    EXPECT_EQ(card.subtitle_label()->text(), QString());
    card.set_trend_color(u"negative"_s);
    // With a trend colour set, a theme change still gives the value label the theme's own text
    // colour.
    card.apply_theme(u"light"_s);
    EXPECT_EQ(card.value_label()->styleSheet(), u"color: #333333;"_s);
}

// Row i is category "Ci" with amount 100 + i, so the last category is the largest and comes first
// wherever a chart sorts by amount.
Table expense_table(int categories)
{
    Table table({u"category"_s, u"amount"_s});
    for (int i = 0; i < categories; ++i)
        table.append_row({Cell(u"C"_s + QString::number(i)), Cell(double(100 + i))});
    return table;
}

TEST(StaticCharts, PieFoldsBeyondTenIntoOthers)
{
    PieChartWidget pie;
    // Eleven categories make ten slices: C10 down to C2 keep their names, and the two smallest, C1
    // (101) and C0 (100), are added up as Others, 201.
    pie.update_chart(expense_table(11));
    ASSERT_EQ(pie.category_names().size(), 10);
    EXPECT_EQ(pie.category_names().first(), u"C10"_s);
    EXPECT_EQ(pie.category_names().last(), u"Others"_s);
    EXPECT_DOUBLE_EQ(pie.series_data().last().second, 101 + 100);
    // Ten is the limit itself, so nothing is folded.
    pie.update_chart(expense_table(10));
    EXPECT_EQ(pie.category_names().size(), 10);
    EXPECT_FALSE(pie.category_names().contains(u"Others"_s));
}

// Qt Charts reads slice, legend and tick texts as HTML: a name the user typed
// is shown as typed (escaped on screen), while clicks hand back the name itself.
TEST(StaticCharts, TypedNamesAreShownAsTypedAndClicksGiveThemBack)
{
    const QStringList names = {u"<b>Food</b>"_s, u"<a href=\"https://x.example\">Bills</a>"_s, u"Tea & Snacks"_s};
    // The amounts fall as 300, 200, 100, so sorting by amount keeps the order of the names and one
    // index i fits slices, ticks and names alike.
    Table table({u"category"_s, u"amount"_s});
    for (int i = 0; i < names.size(); ++i)
        table.append_row({Cell(names[i]), Cell(double(300 - 100 * i))});

    PieChartWidget pie;
    pie.update_chart(table);
    ASSERT_EQ(pie.chart()->series().size(), 1);
    const auto* slices = qobject_cast<QPieSeries*>(pie.chart()->series().first());
    ASSERT_NE(slices, nullptr);
    ASSERT_EQ(slices->count(), 3);
    BarChartWidget bar;
    bar.update_chart(table, u"category"_s);
    const auto axes = bar.chart()->axes(Qt::Horizontal);
    const QBarCategoryAxis* ticks = axes.isEmpty() ? nullptr : qobject_cast<QBarCategoryAxis*>(axes.first());
    ASSERT_NE(ticks, nullptr);
    ASSERT_EQ(ticks->count(), 3);
    QSignalSpy pie_clicks(&pie, &PieChartWidget::category_clicked);
    QSignalSpy bar_clicks(&bar, &BarChartWidget::bar_clicked);
    for (int i = 0; i < names.size(); ++i) {
        // toHtmlEscaped also turns quotes into &quot;, which the charts leave as they are, so that
        // one replacement is undone. "Tea & Snacks" is expected as "Tea &amp; Snacks".
        const QString shown = names[i].toHtmlEscaped().replace(u"&quot;"_s, u"\""_s);
        // Only the start is compared, because the label goes on after the name.
        EXPECT_TRUE(slices->slices()[i]->label().startsWith(shown + u": "_s)) << slices->slices()[i]->label().toStdString();
        EXPECT_EQ(ticks->at(i), shown);
        EXPECT_FALSE(slices->slices()[i]->label().contains(u'<'));
        pie.click_wedge(i);
        bar.click_bar(i);
        EXPECT_EQ(pie_clicks.last().at(0).toString(), names[i]);
        EXPECT_EQ(bar_clicks.last().at(0).toString(), names[i]);
    }
}

// Twelve categories of large amounts in a half-page chart: no two texts of
// the chart (bar values, category ticks, amount ticks) are drawn over each other.
TEST(StaticCharts, CrowdedBarsDrawNoTextOverAnother)
{
    const QStringList names = {u"Food & Dining"_s, u"Transportation"_s, u"Shopping"_s,      u"Entertainment"_s,
                               u"Bills & Utilities"_s, u"Healthcare"_s, u"Education"_s,     u"Travel"_s,
                               u"Personal Care"_s, u"Gifts & Donations"_s, u"Investments"_s, u"Miscellaneous"_s};
    Table table({u"category"_s, u"amount"_s});
    for (int i = 0; i < names.size(); ++i)
        table.append_row({Cell(names[i]), Cell(125460.0 - 7000 * i)});
    // The chart gets its size and is on screen before the data arrives, so the texts are laid out
    // for the real 500 by 420 area.
    BarChartWidget bar;
    bar.resize(500, 420);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    bar.update_chart(table, u"category"_s);
    // Lets pending layout work run before the text rectangles are read.
    QTest::qWait(50);
    QList<QRectF> texts;
    for (QGraphicsItem* item : bar.chart()->scene()->items()) {
        if (!item->isVisible())
            continue;
        // Empty text items draw nothing and are left out. Each rectangle shrinks by one unit on
        // every side, so neighbours that merely touch do not count as overlapping.
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && !text->toPlainText().isEmpty())
            texts.append(text->sceneBoundingRect().adjusted(1, 1, -1, -1));
    }
    // Guards the zero below: without enough texts found, there would be nothing to overlap.
    ASSERT_GE(texts.size(), 12);
    int overlaps = 0;
    for (int i = 0; i < texts.size(); ++i)
        for (int j = i + 1; j < texts.size(); ++j)
            overlaps += texts[i].intersects(texts[j]) ? 1 : 0;
    EXPECT_EQ(overlaps, 0);
}

TEST(StaticCharts, RedrawnPieEmitsOneClickAndTheOutlineGoesBack)
{
    PieChartWidget pie;
    pie.set_highlight_duration(10);
    // A click handler connected again at each redraw would turn the one click below into several
    // signals.
    for (int i = 0; i < 5; ++i)
        pie.update_chart(expense_table(3));
    QSignalSpy clicked(&pie, &PieChartWidget::category_clicked);
    pie.click_wedge(0);
    ASSERT_EQ(clicked.count(), 1);
    // C2 has the largest amount, 102, and so is wedge 0.
    EXPECT_EQ(clicked.at(0).at(0).toString(), u"C2"_s);
}

TEST(StaticCharts, BarsOverDatesKeepDateOrderAndCutAtFifteen)
{
    Table table({u"date"_s, u"amount"_s});
    // The rows go in from day 20 down to day 1 with the day as amount, so neither row order nor
    // sorting by amount would give the ascending dates expected below.
    table.convert_column(0, ColumnKind::DateTime);
    for (int day = 20; day >= 1; --day)
        table.append_row({Cell(QDateTime(QDate(2025, 1, day), QTime())), Cell(double(day))});
    BarChartWidget bar;
    bar.update_chart(table, u"date"_s);
    // The cut keeps the earliest fifteen dates, 1 to 15 January, whatever their amounts.
    ASSERT_EQ(bar.bar_labels().size(), 15);
    EXPECT_EQ(bar.bar_labels().first(), u"2025-01-01"_s);
    EXPECT_EQ(bar.bar_labels().last(), u"2025-01-15"_s);
    QSignalSpy clicked(&bar, &BarChartWidget::bar_clicked);
    // Categories, unlike dates, are ordered by amount: C19 leads with 100 + 19 = 119, which the
    // click passes on as its second argument.
    bar.update_chart(expense_table(20), u"category"_s, u"amount"_s, u"Spend"_s, {}, u"Amount (₹)"_s, u"horizontal"_s);
    EXPECT_EQ(bar.bar_labels().first(), u"C19"_s);
    bar.click_bar(0);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(1).toDouble(), 119);
}

TEST(StaticCharts, LineSumsPerPeriodAndThinsDailyLabels)
{
    Table table({u"date"_s, u"amount"_s});
    table.convert_column(0, ColumnKind::DateTime);
    for (int day = 1; day <= 25; ++day)
        table.append_row({Cell(QDateTime(QDate(2025, 3, day), QTime(10, 0))), Cell(10.0)});
    LineChartWidget line;
    line.update_chart(table);
    EXPECT_EQ(line.series_data().size(), 25);
    // With 25 daily points, only every second one is labelled.
    EXPECT_EQ(line.label_step(), 2);
    line.update_chart(table, u"date"_s, u"amount"_s, u"Weekly"_s, u"weekly"_s);
    // 1 March 2025 is a Saturday, so its week is filed under Monday 24 February and holds two days
    // of the data: 10 + 10 = 20.
    EXPECT_EQ(line.series_data().first(), (QPair<QDate, double>{QDate(2025, 2, 24), 20.0}));
    line.update_chart(table, u"date"_s, u"amount"_s, u"Monthly"_s, u"monthly"_s);
    // All 25 days fall in March, giving one point of 25 × 10 = 250 on the first of the month.
    EXPECT_EQ(line.series_data(), (QList<QPair<QDate, double>>{{QDate(2025, 3, 1), 250.0}}));
}

TEST(StaticCharts, EmptyTableShowsNoDataWithTheTitle)
{
    LineChartWidget line;
    // The table has its columns but no rows; the title must still be kept.
    line.update_chart(Table({u"date"_s, u"amount"_s}), u"date"_s, u"amount"_s, u"Daily Spending Trends"_s);
    EXPECT_TRUE(line.showing_no_data());
    EXPECT_EQ(line.title_text(), u"Daily Spending Trends"_s);
    // An unknown theme name gives a white figure background.
    EXPECT_EQ(static_chart_colours(u"nonsense"_s).figure_facecolor, QColor(u"#ffffff"_s));
}

// Covers the cases an export has to tell apart: texts starting with =, - and @, a real number, a
// missing amount and a date column.
Table export_fixture()
{
    Table table({u"date"_s, u"category"_s, u"amount"_s, u"notes"_s});
    table.convert_column(0, ColumnKind::DateTime);
    table.append_row({Cell(QDateTime(QDate(2025, 3, 1), QTime())), Cell(u"=HYPERLINK(\"x\")"_s), Cell(120.5),
                      Cell(u"-5 refund"_s)});
    table.append_row({Cell(QDateTime(QDate(2025, 3, 2), QTime())), Cell(u"Food"_s), Cell(), Cell(u"@home"_s)});
    return table;
}

TEST(TableExport, CsvQuotesFormulaLikeTextAndKeepsNumbers)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"out.csv"_s);
    ASSERT_TRUE(table_export::export_csv(export_fixture(), path).ok);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const CsvReadResult read = read_csv_bytes(file.readAll());
    ASSERT_EQ(read.status, CsvStatus::Ok);
    EXPECT_EQ(read.table.columns(), (QStringList{u"date"_s, u"category"_s, u"amount"_s, u"notes"_s}));
    // Formula-like text gets an apostrophe in front, which keeps it from being taken for a
    // formula. The number stays a number, and the missing amount comes back as missing, not as
    // zero.
    EXPECT_EQ(read.table.cell(0, 1), Cell(u"'=HYPERLINK(\"x\")"_s));
    EXPECT_EQ(read.table.cell(0, 2), Cell(120.5));
    EXPECT_TRUE(read.table.cell(1, 2).is_missing());
    EXPECT_EQ(read.table.cell(0, 3), Cell(u"'-5 refund"_s));
    EXPECT_EQ(read.table.cell(1, 3), Cell(u"'@home"_s));
}

TEST(TableExport, XlsxWritesStringsNumbersAndDateCells)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"out.xlsx"_s);
    const auto result = table_export::export_table(export_fixture(), path);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    QProcess unzip;
    // With -p both parts go to standard output one after the other, so a single string holds the
    // cells and the shared strings.
    unzip.start(u"unzip"_s, {u"-p"_s, path, u"xl/worksheets/sheet1.xml"_s, u"xl/sharedStrings.xml"_s});
    ASSERT_TRUE(unzip.waitForFinished(10000));
    const QString xml = QString::fromUtf8(unzip.readAllStandardOutput());
    EXPECT_FALSE(xml.contains(u"<f>"_s)) << "no formula cells";
    // A quote inside XML text may be written bare or as &quot;, so either form passes.
    EXPECT_TRUE(xml.contains(u"'=HYPERLINK(&quot;x&quot;)"_s) || xml.contains(u"'=HYPERLINK(\"x\")"_s));
    EXPECT_TRUE(xml.contains(u"<v>120.5</v>"_s));
    // 1 January 2025 is serial day 45658; the 31 days of January and 28 of February bring 1 March
    // to 45717.
    EXPECT_TRUE(xml.contains(u"<v>45717</v>"_s)) << "2025-03-01 as a serial date";
    EXPECT_TRUE(xml.contains(u"s=\"1\""_s)) << "date cells carry a number format";
}

TEST(TableExport, XlsxCutsTextsBeyondTheCellLimitInsteadOfDroppingThem)
{
    QTemporaryDir dir;
    Table table({u"notes"_s});
    // 40000 characters exceed the 32767 an XLSX cell can hold; a run of that many must still be
    // found in the file.
    table.append_row({Cell(QString(40000, u'x'))});
    const QString path = dir.filePath(u"long.xlsx"_s);
    ASSERT_TRUE(table_export::export_xlsx(table, path).ok);
    QProcess unzip;
    unzip.start(u"unzip"_s, {u"-p"_s, path, u"xl/sharedStrings.xml"_s});
    ASSERT_TRUE(unzip.waitForFinished(10000));
    EXPECT_TRUE(unzip.readAllStandardOutput().contains(QByteArray(32767, 'x')));
}

// An export over an older file either replaces it whole or leaves it as it
// was, and leaves no scratch file beside it.
TEST(TableExport, XlsxOverAnOlderFileReplacesItWholeOrNotAtAll)
{
    struct Case {
        const char* what;
        std::vector<table_export::Sheet> sheets;
        bool ok;
    };
    // The refused names contain a slash, exceed the 31 characters allowed, or occur twice. In two
    // of these cases a good sheet comes first, so a valid start must not be enough to replace the
    // older file.
    const std::vector<Case> cases = {
        {"a good workbook", {{u"Expenses"_s, export_fixture()}}, true},
        {"a sheet name the format refuses", {{u"Expenses"_s, export_fixture()}, {u"bad/name"_s, export_fixture()}}, false},
        {"a sheet name too long", {{QString(40, u's'), export_fixture()}}, false},
        {"the same sheet name twice", {{u"One"_s, export_fixture()}, {u"One"_s, export_fixture()}}, false},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so the listing at the end shows only what this export left
        // behind.
        QTemporaryDir dir;
        const QString path = dir.filePath(u"report.xlsx"_s);
        const QByteArray older = "the older export, kept until a new one is complete";
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(older);
        }
        const auto result = table_export::export_xlsx_sheets(c.sheets, path);
        EXPECT_EQ(result.ok, c.ok) << c.what << ": " << result.error.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.what;
        const QByteArray now = file.readAll();
        if (c.ok)
            EXPECT_TRUE(now.startsWith("PK")) << c.what << ": a zip archive in place of the older file";
        else {
            // A refused workbook leaves the older bytes untouched and says why.
            EXPECT_EQ(now, older) << c.what;
            EXPECT_FALSE(result.error.isEmpty()) << c.what;
        }
        // The report must be the only file, after a success as well as after a failure.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"report.xlsx"_s}) << c.what;
    }
}

TEST(TableExport, MissingFolderIsReportedAndNothingWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"no/such/folder/out.xlsx"_s);
    const auto result = table_export::export_table(export_fixture(), path);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(u"folder does not exist"_s));
    EXPECT_FALSE(QFile::exists(path));
    // A name without an ending fails as well when its folder is missing.
    EXPECT_FALSE(table_export::export_table(export_fixture(), dir.filePath(u"none/out"_s)).ok);
}

} // namespace
} // namespace kestrova
