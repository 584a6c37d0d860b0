/*
 * Exports small chart figures by each route, as a standalone HTML page, as PNG and PDF images
 * drawn by Qt Charts, and through the asynchronous exporter, then reads the files back from a
 * temporary folder. The fixture gives each test a folder of its own. Write failures are provoked
 * through a fault hook shared by the whole process, so the fixture clears it after each test and
 * no later one inherits it.
 */
#include "kit/charts/figure_export.h"

#include "core/base/atomic_file.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

using namespace kestrova::charts;

namespace {

// Read as markup, this would end the surrounding script element, add an image and run a script; as
// plain text it is only a long label.
const std::string kHostile = "</script><img src=x onerror=\"console.log('SENTINEL')\"><script>console.log('SENTINEL')</script>";

// The label serves as first category and as title, so one string reaches two places in the output.
// The height of 400 is what the image tests find again in their sizes.
Figure bar_figure(const std::string& label = "Rent")
{
    return {{"data", Figure::array({{{"type", "bar"}, {"x", {label, "Food"}}, {"y", {700, 300}}}})},
            {"layout", {{"title", {{"text", label}}}, {"height", 400}}}};
}

QByteArray read(const QString& path)
{
    // A file that cannot be opened gives a marker text, so it is not mistaken for an empty one.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class FigureExport : public ::testing::Test {
protected:
    void TearDown() override { kestrova::atomic_file::set_write_fault({}); }
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir_;
};

} // namespace

struct FormatCase {
    const char* name;
    // Empty for a name whose ending selects no format.
    std::optional<ExportFormat> format;
};

class ExportFormatFor : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ExportFormatFor, TheEndingDecidesInAnyCase)
{
    EXPECT_EQ(export_format_for(QString::fromLatin1(GetParam().name)), GetParam().format);
}

INSTANTIATE_TEST_SUITE_P(Names, ExportFormatFor,
                         ::testing::Values(FormatCase{"a.html", ExportFormat::Html}, FormatCase{"A.PNG", ExportFormat::Png},
                                           FormatCase{"report.Pdf", ExportFormat::Pdf}, FormatCase{"a.jpg", std::nullopt},
                                           FormatCase{"a.html.txt", std::nullopt}, FormatCase{"pdf", std::nullopt},
                                           FormatCase{"a.htm", std::nullopt}));

TEST_F(FigureExport, StandalonePageHoldsTheScriptAndNoTextCanCloseIt)
{
    const InlineScript script = inline_plotly_script();
    ASSERT_TRUE(script.error.isEmpty()) << script.error.toStdString();
    // The page is given the local script, yet the file must hold the script inline and no src
    // reference to plotly.min.js, so that it can be opened without a script file beside it.
    FigurePage page{local_plotly_script(), QStringLiteral("<style>body { margin: 0; }</style>\n"), {}};
    ASSERT_EQ(write_standalone_html(path("chart.html"), bar_figure(kHostile), page), QString());
    const QByteArray html = read(path("chart.html"));
    EXPECT_FALSE(html.contains("src=\"plotly.min.js\""));
    // The first 200 characters are enough to recognise the inlined element.
    EXPECT_TRUE(html.contains(script.element.left(200).toUtf8()));
    EXPECT_TRUE(html.contains("<style>body { margin: 0; }</style>\n</head>"));
    // Three script elements (plotly, the figure data, the drawing) and no more: the text stays data.
    EXPECT_EQ(html.count("</script>"), 3);
    EXPECT_EQ(html.count("<img"), 0);
    EXPECT_TRUE(html.contains("\\u003c/script\\u003e\\u003cimg src=x"));
}

TEST_F(FigureExport, QtChartsImagesWithoutAWebViewAtTheFiguresHeight)
{
    // The size comes from the figure: its height of 400 is kept and paired with a width of 1000.
    const QImage image = render_with_qt_charts(bar_figure(), QStringLiteral("dark"), export_image_size(bar_figure()));
    ASSERT_EQ(image.size(), QSize(1000, 400));
    EXPECT_EQ(image.pixelColor(1, 1), QColor(QStringLiteral("#1e1e1e")));
    ASSERT_EQ(write_figure_image(path("chart.png"), image, ExportFormat::Png), QString());
    EXPECT_EQ(QImage(path("chart.png")).size(), QSize(1000, 400));
    ASSERT_EQ(write_figure_image(path("chart.pdf"), image, ExportFormat::Pdf), QString());
    const QByteArray pdf = read(path("chart.pdf"));
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    // Trimmed first, since a line break may follow the end marker.
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
    // A heatmap has no Qt Charts drawing: no image rather than a blank one.
    const Figure heatmap = {{"data", Figure::array({{{"type", "heatmap"}, {"z", {{1, 2}}}}})}};
    EXPECT_TRUE(render_with_qt_charts(heatmap, QStringLiteral("light"), {800, 500}).isNull());
}

TEST_F(FigureExport, AFailedWriteIsReportedAndLeavesTheEarlierFile)
{
    {
        // The inner scope closes the file, so "earlier" is on disk before the export tries to
        // replace it.
        QFile old(path("chart.html"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier");
    }
    kestrova::atomic_file::set_write_fault([](const QString&) { return ENOSPC; });
    EXPECT_FALSE(write_standalone_html(path("chart.html"), bar_figure(), {}).isEmpty());
    EXPECT_EQ(read(path("chart.html")), QByteArray("earlier"));
    EXPECT_FALSE(QFile::exists(path("chart.html.tmp")));
    // Cleared before the next two calls, so that they fail because of their paths and not because
    // of the simulated full disk.
    kestrova::atomic_file::set_write_fault({});
    EXPECT_FALSE(write_export_file(dir_.path(), "x").isEmpty()); // a folder is not a file
    EXPECT_FALSE(write_export_file(path("missing/chart.png"), "x").isEmpty());
}

TEST_F(FigureExport, ExporterWithoutASurfaceReportsOnceAfterStartReturns)
{
    FigureExporter exporter;
    QStringList errors;
    QObject::connect(&exporter, &FigureExporter::finished, [&](const QString&, const QString& e) { errors << e; });
    // The .jpeg export fails, but finished must arrive from the event loop: the list is still
    // empty when start returns and holds a single error after the wait.
    exporter.start(bar_figure(), path("chart.jpeg"), {}, nullptr, QStringLiteral("light"));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 10000));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_FALSE(errors[0].isEmpty());
    EXPECT_FALSE(QFile::exists(path("chart.jpeg")));
    errors.clear();
    // The same exporter is used again after its failure. An empty string means success, so the
    // wait looks for a list entry and not for text.
    exporter.start(bar_figure(), path("chart.png"), {}, nullptr, QStringLiteral("light"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 10000));
    EXPECT_EQ(errors, QStringList{QString()});
    EXPECT_EQ(QImage(path("chart.png")).size(), QSize(1000, 400));
}
