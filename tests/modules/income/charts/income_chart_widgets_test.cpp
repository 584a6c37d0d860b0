/*
 * Exercises the interactive income charts in two settings. The first group forces the mode without
 * a web view and checks the figures the widgets build, when they keep an old one, and what export
 * writes. The second group shows a real pie chart in a web view, waits for the page to report
 * through its console that it has drawn, and then inspects the page by script. Both share the july
 * table and the helper that waits for an export to finish. A separate test covers how the chart
 * theme is resolved.
 */
#include "modules/income/charts/income_chart_widgets.h"

#include "income_chart_test_support.h"
#include "support/eventually.h"
#include "kit/charts/web_chart_surface.h"
#include "kit/charts/web_charts_loader.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QPalette>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QWindow>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace kestrova;
using namespace kestrova::income::charts;
using kestrova::charts::ChartMode;
using kestrova::income::testing::Day;
using kestrova::income::testing::income_table;
using kestrova::income::testing::zomato_day;
using kestrova::testing::eventually;

namespace {

// Before the application object: software rendering, and no sandbox when running as root.
const bool kWebEngineEnvironment = [] {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The value itself carries nothing; initialising the constant is what runs the lambda during
    // static initialisation, ahead of main.
    return true;
}();

// Passed to the time series as its clock, so that the 30-day window does not move with the real
// date.
const QDate kToday(2025, 7, 20);

// Three days within one month, with source totals of 800 for id_sales, 300 for swiggy and 150 for
// zomato (100 + 50). The three distinct totals give sorting one possible order, and the single
// month gives the monthly pie one slice.
Table july()
{
    return income_table({Day{QDate(2025, 7, 5), {{u"swiggy"_s, 300}, {u"zomato"_s, 100}}},
                         Day{QDate(2025, 7, 12), {{u"zomato"_s, 50}}},
                         Day{QDate(2025, 7, 19), {{u"id_sales"_s, 800}}}});
}

// Answers with a marker instead of dereferencing an empty optional, so a missing figure fails the
// comparison with a readable text.
std::string figure_title(const std::optional<Figure>& figure)
{
    return figure ? (*figure)["layout"]["title"]["text"].get<std::string>() : std::string("<none>");
}

// Starts an export and returns its error text, which is empty on success. If no signal arrives
// within 60 seconds the check fails and a non-empty marker comes back, so a caller expecting
// success fails as well.
QString export_and_wait(InteractiveChartWidget& chart, const QString& path)
{
    // The spy is connected before the export starts, so a signal emitted from inside export_chart
    // is counted too.
    QSignalSpy done(&chart, &InteractiveChartWidget::export_finished);
    chart.export_chart(path);
    EXPECT_TRUE(eventually([&] { return done.count() > 0; }, 60000));
    return done.isEmpty() ? u"<no answer>"_s : done.first().at(1).toString();
}

// Without a web view: the chart shows its notice and still keeps its figures.
class IncomeChartFallback : public ::testing::Test {
protected:
    void SetUp() override { charts::force_chart_mode(ChartMode::QtCharts); }
    // Back to Auto, so that the forced mode does not carry over to later tests, such as those that
    // need the web view.
    void TearDown() override { charts::force_chart_mode(ChartMode::Auto); }
    QTemporaryDir dir_;
};

} // namespace

TEST_F(IncomeChartFallback, NoticeInPlaceOfTheViewAndOnlyThePieDrawsNothing)
{
    InteractiveBarChartWidget bar(nullptr, u"light"_s);
    InteractivePieChartWidget pie(nullptr, u"light"_s);
    EXPECT_EQ(bar.notice_text(), u"Interactive charts require QWebEngineWidgets."_s);
    bar.update_chart(july());
    pie.update_chart(july());
    EXPECT_EQ(figure_title(bar.current_fig()), "Income by Source");
    // The pie has no figure in this mode but still holds the table it was given, one row for each
    // of july's three days.
    EXPECT_FALSE(pie.current_fig());
    EXPECT_EQ(pie.current_data().row_count(), 3);
}

TEST_F(IncomeChartFallback, ControlsRedrawFromTheKeptTable)
{
    // The property is set only while the widget is constructed. The dark background checked
    // further down therefore shows that the theme is settled at construction and survives the
    // property being cleared.
    qApp->setProperty("current_theme", u"dark"_s);
    InteractiveBarChartWidget bar(nullptr, u"dark"_s);
    qApp->setProperty("current_theme", QVariant());
    bar.update_chart(july());
    // Highest total first without touching the sort box: 800, 300, 150.
    EXPECT_EQ((*bar.current_fig())["data"][0]["x"], Figure({"ID Sales", "Swiggy", "Zomato"}));
    // Changing a control is enough to redraw; update_chart is not called again, so the new figure
    // can come only from the table kept earlier.
    bar.sort_box()->setCurrentText(u"Lowest First"_s);
    EXPECT_EQ((*bar.current_fig())["data"][0]["x"], Figure({"Zomato", "Swiggy", "ID Sales"}));
    bar.type_box()->setCurrentText(u"Daily"_s);
    EXPECT_EQ(figure_title(bar.current_fig()), "Daily Income");
    EXPECT_EQ((*bar.current_fig())["layout"]["plot_bgcolor"], "#252526");

    InteractiveScatterPlotWidget scatter(nullptr, u"dark"_s);
    scatter.update_chart(july());
    scatter.x_box()->setCurrentText(u"Progress"_s);
    scatter.y_box()->setCurrentText(u"Earned"_s);
    EXPECT_EQ(figure_title(scatter.current_fig()), "Income Correlation: Progress vs Earned");
}

TEST_F(IncomeChartFallback, NothingToDrawKeepsThePreviousFigure)
{
    InteractivePieChartWidget pie(nullptr, u"light"_s);
    InteractiveBarChartWidget bar(nullptr, u"light"_s);
    bar.update_chart(july());
    // A copy of the figure, since the comparison below has to hold against the state before the
    // second update.
    const Figure before = *bar.current_fig();
    bar.update_chart(income_table({Day{QDate(2025, 7, 1), {}}})); // every source at 0
    EXPECT_EQ(*bar.current_fig(), before);
    // The table is replaced although the figure is not: the kept data now has one row while the
    // figure still shows july.
    EXPECT_EQ(bar.current_data().row_count(), 1);

    // Rows only outside the last 30 days: the time series draws nothing while the bars draw.
    InteractiveTimeSeriesWidget series(nullptr, u"light"_s, [] { return kToday; });
    // With today at 20 July, 31 days back is 19 June, just outside the window. The bars know no
    // such window and add up 100 + 40 = 140 for zomato.
    const Table old = income_table({zomato_day(kToday.addDays(-31), 100), zomato_day(kToday.addDays(-60), 40)});
    series.update_chart(old);
    bar.update_chart(old);
    EXPECT_FALSE(series.current_fig());
    EXPECT_EQ((*bar.current_fig())["data"][0]["y"], Figure({140.0}));
    // July's rows lie 1, 8 and 15 days before the fixed today, so the same widget now has
    // something to draw.
    series.update_chart(july());
    EXPECT_EQ(figure_title(series.current_fig()), "Income Trends (Daily)");
    series.aggregation_box()->setCurrentText(u"Weekly"_s);
    EXPECT_EQ(figure_title(series.current_fig()), "Income Trends (Weekly)");

    // Reset drops the figure and the table together, unlike an update with nothing to draw, which
    // leaves the old figure in place.
    series.reset_chart();
    EXPECT_FALSE(series.current_fig());
    EXPECT_FALSE(series.current_data().has_rows());
}

// One export by file name: whether a file must appear, and the leading bytes that prove its
// format. The bytes stay empty for refused names, where the test returns before reading anything.
struct ExportCase {
    const char* name;
    const char* file;
    bool written;
    QByteArray starts_with;
};

// Takes the fixture for its forced chart mode and temporary folder, and adds only the parameter.
class IncomeChartExport : public IncomeChartFallback, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(IncomeChartExport, WritesTheFormatTheNameAsksForOrNothing)
{
    const ExportCase& c = GetParam();
    InteractiveBarChartWidget bar(nullptr, u"light"_s);
    bar.update_chart(july());
    const QString path = dir_.filePath(QString::fromLatin1(c.file));
    const QString error = export_and_wait(bar, path);
    EXPECT_EQ(error.isEmpty(), c.written) << error.toStdString();
    EXPECT_EQ(QFile::exists(path), c.written);
    // Checked for refused names as well as written ones: neither may leave a temporary file beside
    // the target.
    EXPECT_FALSE(QFile::exists(path + u".tmp"_s));
    if (!c.written)
        return;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith(c.starts_with)) << bytes.left(20).toStdString();
    if (path.endsWith(u".png"_s)) {
        const QImage image = QImage::fromData(bytes, "PNG");
        EXPECT_EQ(image.size(), QSize(1000, 500)); // the figure's height of 500
    }
    if (path.endsWith(u".html"_s)) {
        // The page stands alone: the chart script is inside it, nothing is fetched.
        EXPECT_FALSE(bytes.contains("<script src="));
        // A size above one million bytes is the sign that the chart script was embedded and not
        // just referred to.
        EXPECT_GT(bytes.size(), 1'000'000);
        EXPECT_TRUE(bytes.contains("Income by Source"));
    }
}

// The upper-case ending expects PNG bytes, so the case of the ending must not matter. In "\x89PNG"
// the hex escape ends at the P, which is not a hex digit, leaving the byte 0x89 followed by PNG.
INSTANTIATE_TEST_SUITE_P(Names, IncomeChartExport,
                         ::testing::Values(ExportCase{"Html", "chart.html", true, "<!DOCTYPE html>"},
                                           ExportCase{"Png", "chart.PNG", true, "\x89PNG"},
                                           ExportCase{"Pdf", "chart.pdf", true, "%PDF-"},
                                           ExportCase{"Jpeg", "chart.jpg", false, {}},
                                           ExportCase{"NoEnding", "chart", false, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IncomeChartFallback, ExportBeforeAnyFigureWritesNothingAndSaysSo)
{
    InteractiveTimeSeriesWidget series(nullptr, u"light"_s, [] { return kToday; });
    const QString path = dir_.filePath(u"early.html"_s);
    // A non-empty error is expected here, and the helper still insists that the signal arrives: an
    // export that cannot start must answer and not stay silent.
    EXPECT_FALSE(export_and_wait(series, path).isEmpty());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(series.default_export_name().startsWith(u"income_timeseries_"_s));
    EXPECT_TRUE(series.default_export_name().endsWith(u".html"_s));
}

TEST(IncomeChartTheme, TheApplicationThemeFirstThenThePalette)
{
    // Theme property and palette belong to the whole application, so both are saved here and put
    // back before the test ends.
    const QVariant saved = qApp->property("current_theme");
    const QPalette palette = QApplication::palette();
    qApp->setProperty("current_theme", u"colorwave"_s);
    // Built with the same name the application carries: it keeps that theme.
    EXPECT_EQ(resolve_chart_theme(u"colorwave"_s), u"colorwave"_s);
    // The application's theme wins over the name passed in.
    EXPECT_EQ(resolve_chart_theme(u"light"_s), u"colorwave"_s);
    // Setting an invalid QVariant removes a dynamic property, which leaves the palette to decide.
    qApp->setProperty("current_theme", QVariant());
    QPalette dark = palette;
    // The window colour #202020 has a lightness of 32, below the limit of 128 that separates dark
    // from light.
    dark.setColor(QPalette::Window, QColor(u"#202020"_s));
    QApplication::setPalette(dark);
    EXPECT_EQ(resolve_chart_theme(u"light"_s), u"dark"_s);
    QApplication::setPalette(palette);
    // The desktop's own palette is not known in advance, so the expected answer is computed from
    // it. The name passed in again has no say.
    EXPECT_EQ(resolve_chart_theme(u"dark"_s), palette.color(QPalette::Window).lightness() < 128 ? u"dark"_s : u"light"_s);
    qApp->setProperty("current_theme", saved);
}

// ---- in the web view (a virtual display) ----

class IncomeWebChart : public ::testing::Test {
protected:
    // Leaves the pie shown and its first page drawn. The order matters: the console is connected
    // before the widget is shown so that the ready message is collected, and the window must be
    // exposed before drawing is awaited.
    void SetUp() override
    {
        if (!charts::web_charts_available())
            GTEST_SKIP() << "no web view on this platform";
        qApp->setProperty("current_theme", u"dark"_s);
        pie_ = std::make_unique<InteractivePieChartWidget>(nullptr, u"dark"_s);
        pie_->resize(900, 600);
        QObject::connect(pie_.get(), &InteractiveChartWidget::console_message, pie_.get(),
                         [this](const QString& m) { console_ << m; });
        pie_->show();
        ASSERT_TRUE(eventually([&] { return pie_->windowHandle() && pie_->windowHandle()->isExposed(); }));
        ASSERT_TRUE(drawn()) << console_.join(u'\n').toStdString(); // the waiting chart
    }

    void TearDown() override { qApp->setProperty("current_theme", QVariant()); }

    // Waits for the page to report ready or an error, and is true only for ready. An error ends
    // the wait at once instead of using up the 60 seconds. The collected messages are cleared
    // afterwards, so the next call waits for a new drawing; call it once after each change that
    // redraws.
    bool drawn()
    {
        const bool ok = eventually([&] { return console_.contains(u"kestrova-chart-ready"_s)
                                                || !console_.filter(u"kestrova-chart-error"_s).isEmpty(); },
                                   60000)
                        && console_.contains(u"kestrova-chart-ready"_s);
        console_.clear();
        return ok;
    }

    // Makes the asynchronous script call look synchronous: the callback stores the result and sets
    // a flag, and eventually waits for that flag.
    QVariant script(const QString& js)
    {
        QVariant result;
        bool done = false;
        pie_->web_surface()->run_script(js, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        EXPECT_TRUE(eventually([&] { return done; }));
        return result;
    }

    std::unique_ptr<InteractivePieChartWidget> pie_;
    QStringList console_;
    QTemporaryDir dir_;
};

TEST_F(IncomeWebChart, SourcePieOnTheThemePageAndTheMonthlyPieOnThePlainPage)
{
    // The waiting text may sit in the page body or in a chart annotation, so either place is
    // accepted.
    EXPECT_TRUE(script(u"document.body.textContent.indexOf('Waiting for data...') >= 0 ||"
                       u" document.querySelector('.annotation-text').textContent.indexOf('Waiting') >= 0"_s)
                    .toBool());
    pie_->update_chart(july());
    ASSERT_TRUE(drawn());
    EXPECT_EQ(script(u"document.querySelectorAll('.slice').length"_s).toInt(), 3);
    // The computed style of #1e1e1e, the background of the dark theme page.
    EXPECT_EQ(script(u"getComputedStyle(document.body).backgroundColor"_s).toString(), u"rgb(30, 30, 30)"_s);

    pie_->view_box()->setCurrentText(u"Monthly"_s);
    ASSERT_TRUE(drawn());
    // The theme page is recognised by its style rule for html and body; the monthly pie's page
    // must not contain one.
    EXPECT_FALSE(script(u"Array.prototype.some.call(document.querySelectorAll('style'),"
                        u" function (s) { return s.textContent.indexOf('html, body') >= 0; })"_s)
                     .toBool());
    EXPECT_NE(script(u"getComputedStyle(document.body).backgroundColor"_s).toString(), u"rgb(30, 30, 30)"_s);
    // July's three days share one month, hence one slice.
    EXPECT_EQ(script(u"document.querySelectorAll('.slice').length"_s).toInt(), 1);
}

TEST_F(IncomeWebChart, StillImagesComeFromThePlottingLibrary)
{
    pie_->update_chart(july());
    ASSERT_TRUE(drawn());
    const QString png = dir_.filePath(u"pie.png"_s);
    // An assertion and not a mere expectation, because reading the image makes sense only after a
    // successful export.
    ASSERT_EQ(export_and_wait(*pie_, png), QString());
    const QImage image(png);
    ASSERT_EQ(image.size(), QSize(1000, 500));
    // A pixel in the corner lies outside the pie, so it shows the background colour alone.
    EXPECT_EQ(image.pixelColor(2, 2), QColor(u"#1e1e1e"_s)); // the dark paper
    const QString pdf = dir_.filePath(u"pie.pdf"_s);
    ASSERT_EQ(export_and_wait(*pie_, pdf), QString());
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("%PDF-"));
}
