/*
 * Drives a LoadingScreen through its public calls and reads the outcome back from child widgets
 * found by object name, from its step lines and from its signals. The plain state checks follow
 * directly on the calls. Those on fading, the safety timeout and the dots wait in real time while
 * Qt's event loop runs, so they depend on the screen's own timing.
 */
#include "ui/loading_screen.h"

#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace kestrova;
using namespace Qt::Literals::StringLiterals;

namespace {

class LoadingScreenTest : public ::testing::Test {
protected:
    QString text_of(const char* name) const { return label(name)->text(); }
    // Searches the screen anew at each call; a miss is reported with the name asked for.
    QLabel* label(const char* name) const
    {
        auto* found = screen_.findChild<QLabel*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    int bar_value() const { return screen_.findChild<QProgressBar*>(u"progressBar"_s)->value(); }
    // Flattens each step to "status:text", so that one comparison covers the statuses, the texts
    // and their order.
    QStringList step_texts() const
    {
        QStringList texts;
        for (const auto& step : screen_.step_lines())
            texts << step.status + u':' + step.text;
        return texts;
    }

    // GoogleTest builds a new fixture for each test, so no percentage, theme or step line carries
    // over from another one.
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
    // The screen brings this step with it, which is why the expected lists in later tests begin
    // with it too.
    EXPECT_EQ(step_texts(), QStringList{u"complete:Initializing loading system..."_s});
    EXPECT_EQ(screen_.current_theme().toStdString(), "dark");
    EXPECT_TRUE(screen_.isHidden());
    EXPECT_EQ(screen_.size(), QSize(800, 650));
    EXPECT_TRUE(screen_.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(screen_.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // The version is given bare and the label adds the word "Version", while the title is shown
    // just as given.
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
    // The table stops at 99 because a value over the range replaces the number with a completion
    // text, which the next test checks.
    const Case cases[] = {{-5, 0, "0%"}, {0, 0, "0%"}, {47, 47, "47%"}, {99, 99, "99%"}};
    QSignalSpy spy(&screen_, &LoadingScreen::progress_updated);
    for (const Case& c : cases) {
        screen_.update_progress(c.given, u"msg"_s);
        EXPECT_EQ(screen_.current_percent(), c.shown) << c.given;
        EXPECT_EQ(bar_value(), c.shown) << c.given;
        EXPECT_EQ(text_of("progressPercentage").toStdString(), c.text) << c.given;
        // Takes the newest emission and reads its first argument, so the signal must carry the
        // clamped value: -5 arrives as 0. Each update has to emit, even the second one, which
        // leaves the percentage at 0.
        EXPECT_EQ(spy.takeLast().at(0).toInt(), c.shown) << c.given;
    }
    EXPECT_TRUE(screen_.isVisible()) << "an update shows a hidden screen";
}

TEST_F(LoadingScreenTest, OverHundredShowsCompletionAndReadyLine)
{
    // 130 is clamped to 100. The last argument becomes a step line, and the screen adds
    // "Application ready!" after it by itself.
    screen_.update_progress(130, u"Done"_s, u"All set"_s, u"Welcome! Application startup complete"_s);
    EXPECT_EQ(bar_value(), 100);
    EXPECT_EQ(screen_.current_percent(), 100);
    QLabel* percent = label("progressPercentage");
    EXPECT_EQ(percent->text().toStdString(), "✓ Complete!");
    EXPECT_TRUE(percent->styleSheet().contains(u"#66BB6A"_s)) << percent->styleSheet().toStdString();
    EXPECT_TRUE(percent->styleSheet().contains(u"border: 2px solid #4CAF50"_s));
    const QStringList expected{u"complete:Initializing loading system..."_s,
                               u"complete:Welcome! Application startup complete"_s,
                               u"complete:Application ready!"_s};
    EXPECT_EQ(step_texts(), expected);
}

TEST_F(LoadingScreenTest, StepLinesFollowThePercentAndEmptyTextsChangeNothing)
{
    // The first call sets the status, the detail and a step. The second has empty status and
    // detail texts, so it only adds a step, and the third only moves the percentage to 55. The
    // labels therefore still show the texts given at 42.
    screen_.update_progress(42, u"Creating main window..."_s, u"Initializing user interface framework"_s,
                            u"Initializing user interface framework"_s);
    screen_.update_progress(50, {}, {}, u"Loading pages"_s);
    screen_.update_progress(55);
    EXPECT_EQ(text_of("statusLabel").toStdString(), "Creating main window...");
    EXPECT_EQ(text_of("detailLabel").toStdString(), "Initializing user interface framework");
    EXPECT_EQ(text_of("progressPercentage").toStdString(), "55%");
    // A new step does not complete the one before it: below 100 both added lines stay "loading".
    const QStringList expected{u"complete:Initializing loading system..."_s,
                               u"loading:Initializing user interface framework"_s, u"loading:Loading pages"_s};
    EXPECT_EQ(step_texts(), expected);

    // Each line is a label in the list, icon first.
    const QList<QLabel*> labels = screen_.findChildren<QLabel*>();
    // The search covers every label of the screen, so icon, text and colour must all match on the
    // same one.
    const bool shown = std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->text() == u"🔄 Loading pages"_s && l->styleSheet().contains(u"#81C784"_s);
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
    // A new screen is already dark, so dark comes last, where applying it has to replace the
    // colorwave colours.
    const Case cases[] = {
        {"light", "#333333", "#e6f3ff", "#106ebe"},
        {"colorwave", "#ffffff", "#764ba2", "#ad1457"},
        {"dark", "#ffffff", "#2a5298", "#106ebe"},
    };
    for (const Case& c : cases) {
        screen_.apply_theme(QString::fromLatin1(c.theme));
        EXPECT_EQ(screen_.current_theme().toStdString(), c.theme);
        const QString title = label("titleLabel")->styleSheet();
        EXPECT_TRUE(title.contains(u"color: "_s + QString::fromLatin1(c.title_color))) << c.theme << title.toStdString();
        const QString container = screen_.findChild<QWidget*>(u"mainContainer"_s)->styleSheet();
        EXPECT_TRUE(container.contains(QString::fromLatin1(c.gradient_stop))) << c.theme << container.toStdString();
        const QString bar = screen_.findChild<QWidget*>(u"progressBar"_s)->styleSheet();
        EXPECT_TRUE(bar.contains(QString::fromLatin1(c.chunk_stop))) << c.theme;
        const QString dot = label("dot_0")->styleSheet();
        const QColor text(QString::fromLatin1(c.title_color));
        // The dots take the title's colour in rgba form: "#333333" becomes "rgba(51, 51, 51,". The
        // match ends before the alpha value, which differs from dot to dot.
        EXPECT_TRUE(dot.contains(u"rgba(%1, %2, %3,"_s.arg(text.red()).arg(text.green()).arg(text.blue())))
            << c.theme << dot.toStdString();
    }
    const auto light = LoadingScreen::theme_colors(u"light"_s);
    EXPECT_EQ(light.size(), 11);
    EXPECT_EQ(light.value(u"container_background"_s).toStdString(), "rgba(255, 255, 255, 0.8)");
}

TEST_F(LoadingScreenTest, ShowFadesInAndCloseFadesOutThenHides)
{
    // Moves the percentage away from 0 first, so that the 0% below shows that show_loading()
    // resets it.
    screen_.update_progress(60);
    screen_.show_loading();
    EXPECT_EQ(text_of("progressPercentage").toStdString(), "0%");
    EXPECT_EQ(bar_value(), 0);
    EXPECT_TRUE(screen_.isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(screen_.windowOpacity(), 1.0, 3000);

    QSignalSpy done(&screen_, &LoadingScreen::loading_complete);
    screen_.close_loading();
    // wait() counts only emissions made after it starts, so the signal must come later from the
    // event loop and not from inside close_loading().
    EXPECT_TRUE(done.wait(3000));
    EXPECT_TRUE(screen_.isHidden());
    EXPECT_EQ(screen_.windowOpacity(), 0.0);
}

TEST_F(LoadingScreenTest, SafetyTimerClosesAForgottenScreen)
{
    screen_.set_safety_timeout(50);
    QSignalSpy done(&screen_, &LoadingScreen::loading_complete);
    screen_.show_loading();
    // Nothing here calls close_loading(), so the 50 ms timeout alone must end the screen. The
    // longer bound leaves room for whatever the closing itself takes.
    EXPECT_TRUE(done.wait(5000));
    EXPECT_EQ(done.count(), 1);
    EXPECT_TRUE(screen_.isHidden());
}

TEST_F(LoadingScreenTest, DotsCycleThroughFourPatterns)
{
    // Reads the alpha out of the style sheet by cutting at commas: in "rgba(255, 255, 255, 0.4)"
    // field 3 starts with " 0.4)", and cutting at the bracket and trimming leaves "0.4". This
    // needs the rgba colour to hold the sheet's first commas.
    auto alpha_of = [this](const char* dot) {
        const QString sheet = label(dot)->styleSheet();
        return sheet.section(u","_s, 3, 3).section(u")"_s, 0, 0).trimmed().toStdString();
    };
    EXPECT_EQ(alpha_of("dot_0"), "1");
    EXPECT_EQ(alpha_of("dot_1"), "0.4");
    // The wait must take in a pattern change and end before dot_1 dims again. The screen is not
    // shown in this test, so the dots have to advance while it is hidden.
    QTest::qWait(450);
    EXPECT_EQ(alpha_of("dot_0"), "0.4");
    EXPECT_EQ(alpha_of("dot_1"), "1");
}

} // namespace
