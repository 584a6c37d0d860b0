/*
 * Feeds progress reports to the loading screen and reads back what it shows: labels, bar, step
 * lines, style sheets and signals. Child widgets are looked up by object name, so those names are
 * part of what the tests rely on. The fixture gives each test a new, still hidden screen that
 * already has one complete step, which the expected step lists include. Animations are waited for
 * with generous limits, while the dots and the frame spacing are driven by hand through a stopped
 * timer and a replaced clock. Colours are checked both as exact values and by their computed
 * contrast.
 */
#include "shell/loading_screen.h"

#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace kestrova;
using namespace Qt::Literals::StringLiterals;

namespace {

// The text colour a widget's sheets give it.
QString shown_color(QWidget* widget)
{
    // Style sheet colours reach the palette only when the widget is polished, which for a widget
    // not yet shown has not necessarily happened.
    widget->ensurePolished();
    return widget->palette().color(widget->foregroundRole()).name();
}

class LoadingScreenTest : public ::testing::Test {
protected:
    QString text_of(const char* name) const { return label(name)->text(); }
    QLabel* label(const char* name) const
    {
        auto* found = screen_.findChild<QLabel*>(QString::fromLatin1(name));
        // A renamed label is reported by name here, before a caller uses the pointer.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    int bar_value() const { return screen_.findChild<QProgressBar*>(u"progressBar"_s)->value(); }
    // Joins each step into "status:text", so that one comparison covers the order, the state and
    // the wording of the whole list.
    QStringList step_texts() const
    {
        QStringList texts;
        for (const auto& step : screen_.step_lines())
            texts << step.status + u':' + step.text;
        return texts;
    }

    LoadingScreen screen_;
};

TEST_F(LoadingScreenTest, StartsWithItsOwnTextsAndOneCompleteStep)
{
    EXPECT_EQ(text_of("titleLabel").toStdString(), "Zozazuvu Redovar Uruduzaze");
    EXPECT_EQ(text_of("versionLabel").toStdString(), "Version 1.0.0");
    EXPECT_EQ(text_of("progressPercentage").toStdString(), "0%");
    EXPECT_EQ(text_of("statusLabel").toStdString(), "Initializing application...");
    EXPECT_EQ(text_of("detailLabel").toStdString(), "Please wait while components are loaded...");
    EXPECT_EQ(text_of("stepsTitle").toStdString(), "Loading Details:");
    EXPECT_EQ(step_texts(), QStringList{u"complete:Initializing loading system..."_s});
    EXPECT_EQ(screen_.current_theme().toStdString(), "dark");
    // Construction does not show the screen; show_loading or the first progress report does.
    EXPECT_TRUE(screen_.isHidden());
    EXPECT_EQ(screen_.size(), QSize(800, 650));
    EXPECT_TRUE(screen_.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(screen_.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // The version is given as a bare number and gets its "Version " prefix from the screen, while
    // the title is taken as it stands.
    screen_.set_version(u"2.3.4"_s);
    screen_.set_title(u"Another Title"_s);
    EXPECT_EQ(text_of("versionLabel").toStdString(), "Version 2.3.4");
    EXPECT_EQ(text_of("titleLabel").toStdString(), "Another Title");
}

TEST_F(LoadingScreenTest, PercentIsClampedAndShown)
{
    struct Case {
        int given;
        int shown;
        const char* text;
    };
    // The cases stop at 99 because 100 replaces the percentage with the completion text, which has
    // a test of its own.
    const Case cases[] = {{-5, 0, "0%"}, {0, 0, "0%"}, {47, 47, "47%"}, {99, 99, "99%"}};
    QSignalSpy spy(&screen_, &LoadingScreen::progress_updated);
    for (const Case& c : cases) {
        screen_.update_progress(c.given, u"msg"_s);
        EXPECT_EQ(screen_.current_percent(), c.shown) << c.given;
        EXPECT_EQ(bar_value(), c.shown) << c.given;
        EXPECT_EQ(text_of("progressPercentage").toStdString(), c.text) << c.given;
        // The signal carries the clamped value: for -5 its listeners receive 0.
        EXPECT_EQ(spy.takeLast().at(0).toInt(), c.shown) << c.given;
    }
    EXPECT_TRUE(screen_.isVisible()) << "an update shows a hidden screen";
}

TEST_F(LoadingScreenTest, OverHundredShowsCompletionAndReadyLine)
{
    // 130 is clamped to 100 and then treated as completion, exactly as a plain 100 would be.
    screen_.update_progress(130, u"Done"_s, u"All set"_s, u"Welcome! Application startup complete"_s);
    EXPECT_EQ(bar_value(), 100);
    EXPECT_EQ(screen_.current_percent(), 100);
    QLabel* percent = label("progressPercentage");
    EXPECT_EQ(percent->text().toStdString(), "✓ Complete!");
    EXPECT_TRUE(percent->property("complete").toBool());
    EXPECT_EQ(shown_color(percent), u"#ffffff"_s);
    const QString sheet = screen_.styleSheet();
    EXPECT_TRUE(sheet.contains(u"stop:0.5 #66BB6A"_s)) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(u"border: 2px solid #4CAF50"_s));
    // The step given with the report is completed too, and the ready line is added after it.
    const QStringList expected{u"complete:Initializing loading system..."_s,
                               u"complete:Welcome! Application startup complete"_s,
                               u"complete:Application ready!"_s};
    EXPECT_EQ(step_texts(), expected);
}

TEST_F(LoadingScreenTest, StepLinesFollowThePercentAndEmptyTextsChangeNothing)
{
    screen_.update_progress(42, u"Creating main window..."_s, u"Initializing user interface framework"_s,
                            u"Initializing user interface framework"_s);
    // Empty status and detail texts leave the labels as they were, and only the step line is
    // added. The call after it moves nothing but the percentage.
    screen_.update_progress(50, {}, {}, u"Loading pages"_s);
    screen_.update_progress(55);
    EXPECT_EQ(text_of("statusLabel").toStdString(), "Creating main window...");
    EXPECT_EQ(text_of("detailLabel").toStdString(), "Initializing user interface framework");
    EXPECT_EQ(text_of("progressPercentage").toStdString(), "55%");
    // A new step does not complete the one before it; below 100% both stay in "loading".
    const QStringList expected{u"complete:Initializing loading system..."_s,
                               u"loading:Initializing user interface framework"_s, u"loading:Loading pages"_s};
    EXPECT_EQ(step_texts(), expected);

    // Each line is a label in the list, icon first.
    const QList<QLabel*> labels = screen_.findChildren<QLabel*>();
    const bool shown = std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->text() == u"🔄 Loading pages"_s && shown_color(l) == u"#81c784"_s;
    });
    EXPECT_TRUE(shown);
}

TEST_F(LoadingScreenTest, ThemesRecolourTheWidgets)
{
    struct Case {
        const char* theme;
        const char* title_color;
        const char* gradient_stop;
        const char* chunk_stop;
    };
    // Dark is also the theme the screen starts with, so having it last proves that switching back
    // from another theme works.
    const Case cases[] = {
        {"light", "#333333", "#e6f3ff", "#106ebe"},
        {"colorwave", "#ffffff", "#764ba2", "#ad1457"},
        {"dark", "#ffffff", "#2a5298", "#106ebe"},
    };
    for (const Case& c : cases) {
        screen_.apply_theme(QString::fromLatin1(c.theme));
        EXPECT_EQ(screen_.current_theme().toStdString(), c.theme);
        EXPECT_EQ(shown_color(label("titleLabel")), QString::fromLatin1(c.title_color)) << c.theme;
        const QString sheet = screen_.styleSheet();
        // The window gradient and the bar chunk both have a stop at 0.5, so it is the colour that
        // tells the two apart.
        EXPECT_TRUE(sheet.contains(u"stop:0.5 "_s + QString::fromLatin1(c.gradient_stop))) << c.theme;
        EXPECT_TRUE(sheet.contains(u"stop:0.5 "_s + QString::fromLatin1(c.chunk_stop))) << c.theme;
        const QString dot = label("dot_0")->styleSheet();
        const QColor text(QString::fromLatin1(c.title_color));
        // The dots take their colour from the title: #333333 must appear as "rgba(51, 51, 51,".
        // The match ends at the comma because the alpha depends on the animation phase.
        EXPECT_TRUE(dot.contains(u"rgba(%1, %2, %3,"_s.arg(text.red()).arg(text.green()).arg(text.blue())))
            << c.theme << dot.toStdString();
    }
    const auto light = LoadingScreen::theme_colors(u"light"_s);
    // The count is exact, so adding a colour to the theme means changing it here.
    EXPECT_EQ(light.size(), 11);
    EXPECT_EQ(light.value(u"container_background"_s).toStdString(), "rgba(255, 255, 255, 0.8)");
}

TEST_F(LoadingScreenTest, ShowFadesInAndCloseFadesOutThenHides)
{
    // Moves the percentage away from zero first, or the reset done by show_loading could not be
    // seen.
    screen_.update_progress(60);
    screen_.show_loading();
    EXPECT_EQ(text_of("progressPercentage").toStdString(), "0%");
    EXPECT_EQ(bar_value(), 0);
    EXPECT_TRUE(screen_.isVisible());
    // Lets the fade-in end before closing, so that the fade-out starts from full opacity.
    ASSERT_TRUE(QTest::qWaitFor([this] { return screen_.windowOpacity() == 1.0; }, 10000));

    // The spy has to exist before the close, or it could miss the signal.
    QSignalSpy done(&screen_, &LoadingScreen::loading_complete);
    screen_.close_loading();
    EXPECT_TRUE(done.wait(10000));
    EXPECT_TRUE(screen_.isHidden());
    EXPECT_EQ(screen_.windowOpacity(), 0.0);
}

TEST_F(LoadingScreenTest, SafetyTimerClosesAForgottenScreen)
{
    // Set before the screen is shown, so the short limit applies to this showing. No close_loading
    // follows, which leaves the timer as the only thing that can end it.
    screen_.set_safety_timeout(50);
    QSignalSpy done(&screen_, &LoadingScreen::loading_complete);
    screen_.show_loading();
    EXPECT_TRUE(done.wait(10000));
    EXPECT_EQ(done.count(), 1);
    EXPECT_TRUE(screen_.isHidden());
}

TEST_F(LoadingScreenTest, DotsCycleThroughFourPatterns)
{
    // Cuts the alpha out of the dot's sheet. The fourth comma-separated part of "rgba(51, 51, 51,
    // 0.4);" is " 0.4);", and cutting at the bracket and trimming leaves "0.4". This works as long
    // as no comma comes before the colour.
    auto alpha_of = [this](const char* dot) {
        const QString sheet = label(dot)->styleSheet();
        return sheet.section(u","_s, 3, 3).section(u")"_s, 0, 0).trimmed().toStdString();
    };
    auto* timer = screen_.findChild<QTimer*>(u"dotsTimer"_s);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 400);
    // The dots run from construction on, even while the screen is hidden.
    EXPECT_TRUE(timer->isActive());
    // Ticked by hand, so the phase does not depend on how busy the machine is.
    timer->stop();
    // The fifth row repeats the first to prove that the cycle wraps after four ticks.
    const std::array<std::array<const char*, 3>, 5> phases{{
        {"1", "0.4", "0.4"}, {"0.4", "1", "0.4"}, {"0.4", "0.4", "1"}, {"0.6", "0.6", "0.6"}, {"1", "0.4", "0.4"}}};
    for (size_t phase = 0; phase < phases.size(); ++phase) {
        EXPECT_EQ(alpha_of("dot_0"), phases[phase][0]) << phase;
        EXPECT_EQ(alpha_of("dot_1"), phases[phase][1]) << phase;
        EXPECT_EQ(alpha_of("dot_2"), phases[phase][2]) << phase;
        // QTimer's timeout is a private signal that other code cannot emit directly, so it is
        // invoked by name. Screen and timer live in the same thread, so the dots have changed when
        // the call returns.
        ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
    }
}

TEST_F(LoadingScreenTest, HundredPercentCompletesTheLastStep)
{
    screen_.update_progress(98, {}, {}, u"Application ready for use"_s);
    ASSERT_EQ(screen_.step_lines().last().status, u"loading"_s);
    // As the start does: the 100% report brings a step line of its own.
    screen_.update_progress(100, {}, {}, u"Welcome! Application startup complete"_s);
    const QList<LoadingScreen::StepLine>& steps = screen_.step_lines();
    // The four are the initial step, the 98% step, the welcome step and the ready line.
    ASSERT_EQ(steps.size(), 4);
    EXPECT_EQ(steps[1].text, u"Application ready for use"_s);
    for (const auto& step : steps) {
        EXPECT_EQ(step.status, u"complete"_s) << step.text.toStdString();
        // The label is checked besides the status, since a completed step must also swap the icon
        // it shows.
        EXPECT_TRUE(step.label->text().startsWith(u"✅ "_s)) << step.label->text().toStdString();
    }
    EXPECT_EQ(steps.last().text, u"Application ready!"_s);
}

// WCAG contrast of two opaque colours.
double contrast(const QColor& a, const QColor& b)
{
    auto luminance = [](const QColor& c) {
        // Undoes the sRGB gamma, because luminance is a weighted sum of linear light.
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // Sorting the luminances makes the order of the arguments irrelevant and the ratio at least 1.
    // White against black gives 1.05 / 0.05 = 21.
    const double high = std::max(luminance(a), luminance(b));
    const double low = std::min(luminance(a), luminance(b));
    return (high + 0.05) / (low + 0.05);
}

// Lays a translucent colour over an opaque one and returns an opaque result; the alpha of bottom
// is ignored. White at 0.8 over #f0f8ff gives a red of 255 * 0.8 + 240 * 0.2 = 252.
QColor over(const QColor& top, const QColor& bottom)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

// Reads the "rgba(r, g, b, a)" notation of style sheets, which QColor does not parse. The pattern
// wants one space after each comma; other text goes to QColor as a hex value or a colour name.
QColor css_color(const QString& text)
{
    static const QRegularExpression rgba(u"rgba\\((\\d+), (\\d+), (\\d+), ([0-9.]+)\\)"_s);
    const QRegularExpressionMatch m = rgba.match(text);
    if (!m.hasMatch())
        return QColor(text);
    QColor color(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    color.setAlphaF(m.captured(4).toFloat());
    return color;
}

TEST(LoadingScreenLight, StepLinesAreReadableOnThePaleContainer)
{
    const auto colors = LoadingScreen::theme_colors(u"light"_s);
    const QColor container = css_color(colors.value(u"container_background"_s));
    for (const QString& status : {u"loading"_s, u"complete"_s, u"error"_s, u"pending"_s}) {
        const LoadingScreen::StepStyle style = LoadingScreen::step_style(status, u"light"_s);
        // The steps box lies on every part of the gradient.
        for (const char* stop : {"#f0f8ff", "#e6f3ff"}) {
            // Blends from the bottom up, the container over the gradient first and the step's
            // background over that, so the lower layer is opaque each time, as over() needs.
            const QColor behind = over(css_color(style.background), over(container, QColor(QLatin1String(stop))));
            // 4.5 is the WCAG AA minimum for text of normal size.
            EXPECT_GE(contrast(QColor(style.color), behind), 4.5) << status.toStdString() << " on " << stop;
        }
    }
}

TEST_F(LoadingScreenTest, RethemingRecoloursTheStepsAlreadyShown)
{
    // Leaves one complete and one loading step on the screen, so two different styles have to be
    // recoloured.
    screen_.update_progress(50, {}, {}, u"Loading pages"_s);
    screen_.apply_theme(u"light"_s);
    for (const auto& step : screen_.step_lines()) {
        // QColor::name() returns lower-case hex, so the expected value is brought to the same
        // form.
        const QString expected = LoadingScreen::step_style(step.status, u"light"_s).color.toLower();
        EXPECT_EQ(shown_color(step.label), expected) << step.text.toStdString();
    }
}

// Counts the paints a widget receives.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on, so the widget still paints while it is being
        // counted.
        return false;
    }
};

TEST_F(LoadingScreenTest, ReportsCloserThanAFrameSharePaintsAndHundredPaintsAtOnce)
{
    // This variable is the screen's clock and moves only when the test adds to it, which makes the
    // distance between reports exact.
    qint64 now = 1000;
    screen_.set_clock([&now] { return now; });
    screen_.set_frame_interval(33);
    screen_.show_loading();
    // Qt paints only exposed windows, so counting before this point would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen_));
    auto* bar = screen_.findChild<QProgressBar*>(u"progressBar"_s);
    PaintCounter counter(bar);

    // 40 is more than the frame interval of 33, so the next report may paint straight away. No
    // events are processed before the count is read, so the paint has to happen inside
    // update_progress.
    now += 40;
    screen_.update_progress(20, u"First"_s);
    const int after_first = counter.paints;
    EXPECT_GE(after_first, 1) << "a report a frame after the last paints at once";

    // Only 5 of the 33 have passed, so this report has to wait for the frame timer.
    now += 5;
    screen_.update_progress(30, u"Soon after"_s);
    EXPECT_EQ(counter.paints, after_first) << "held for the next frame";
    EXPECT_EQ(text_of("progressPercentage").toStdString(), "30%") << "the state itself is current";

    // The held state is shown once the frame timer lets it through.
    auto* frame = screen_.findChild<QTimer*>(u"frameTimer"_s);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isActive());
    // The frame timer runs in real time but the replaced clock does not, so it is moved past the
    // interval before the timer fires.
    now += 40;
    QSignalSpy released(frame, &QTimer::timeout);
    ASSERT_TRUE(released.wait(10000));
    // The paint may arrive a little after the timeout, so it is polled for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints > after_first; }, 10000));

    const int before_hundred = counter.paints;
    // The clock has not moved since the held paint, so an ordinary report would be held back here.
    // 100% skips the wait.
    screen_.update_progress(100, u"Done"_s);
    EXPECT_GT(counter.paints, before_hundred) << "100% is on screen before the pause";
}

TEST_F(LoadingScreenTest, CompletionFitsItsLine)
{
    screen_.show();
    screen_.update_progress(100);
    QLabel* percent = label("progressPercentage");
    percent->ensurePolished();
    // A size hint taller than the label would mean that the completion text, with its own styling,
    // is cut off.
    EXPECT_LE(percent->sizeHint().height(), percent->height());
}

} // namespace
