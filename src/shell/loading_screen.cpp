/*
 * Shows the start-up splash window and keeps it painting while the GUI thread is busy with
 * loading. The expected order is show_loading, a series of update_progress calls, then
 * close_loading, which fades the window out and emits loading_complete. Each report changes the
 * widgets and then processes events itself; reports that come too close together are held back and
 * share one repaint. Separate timers animate the dots, release a held repaint and close the screen
 * if loading takes too long. Colours come from one style sheet per theme, with step lines and the
 * finished percentage selected by dynamic properties.
 */
#include "shell/loading_screen.h"

#include "kit/themes/theme_utils.h"
#include "shell/cached_label.h"

#include <QApplication>
#include <QColor>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <array>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace kestrova {

Q_LOGGING_CATEGORY(lcLoadingScreen, "src.ui.loading_screen.LoadingScreen")

namespace {

constexpr int kDotsIntervalMs = 400;
constexpr int kSafetyTimeoutMs = 60000;
constexpr int kFadeInMs = 800;
constexpr int kFadeOutMs = 300;
constexpr int kScrollDelayMs = 50;
constexpr int kFrameIntervalMs = 33;

// One row per animation phase, one opacity per dot. The bright dot moves from left to right, then
// all three rest at 0.6; at 400 ms a phase the cycle takes 1.6 s. The columns must match the
// number of dots made in create_footer, as style_dots indexes them by dot.
constexpr std::array<std::array<double, 3>, 4> kDotPatterns{{
    {1.0, 0.4, 0.4},
    {0.4, 1.0, 0.4},
    {0.4, 0.4, 1.0},
    {0.6, 0.6, 0.6},
}};

using Colors = QHash<QString, QString>;

Colors dark_colors()
{
    return {
        {u"background_gradient"_s,
         u"qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #1e3c72, stop:0.5 #2a5298, stop:1 #1e3c72)"_s},
        {u"border_color"_s, u"rgba(255, 255, 255, 0.1)"_s},
        {u"text_color"_s, u"#ffffff"_s},
        {u"secondary_text_color"_s, u"#e8e8e8"_s},
        {u"tertiary_text_color"_s, u"#f0f0f0"_s},
        {u"footer_text_color"_s, u"#c0c0c0"_s},
        {u"progress_border"_s, u"rgba(255, 255, 255, 0.3)"_s},
        {u"progress_background"_s, u"rgba(255, 255, 255, 0.1)"_s},
        {u"progress_chunk"_s,
         u"qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #0078d4, stop:0.5 #106ebe, stop:1 #005a9e)"_s},
        {u"container_background"_s, u"rgba(0, 0, 0, 0.3)"_s},
        {u"container_border"_s, u"rgba(255, 255, 255, 0.2)"_s},
    };
}

Colors light_colors()
{
    return {
        {u"background_gradient"_s,
         u"qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #f0f8ff, stop:0.5 #e6f3ff, stop:1 #f0f8ff)"_s},
        {u"border_color"_s, u"rgba(0, 0, 0, 0.1)"_s},
        {u"text_color"_s, u"#333333"_s},
        {u"secondary_text_color"_s, u"#555555"_s},
        {u"tertiary_text_color"_s, u"#444444"_s},
        {u"footer_text_color"_s, u"#666666"_s},
        {u"progress_border"_s, u"rgba(0, 0, 0, 0.3)"_s},
        {u"progress_background"_s, u"rgba(0, 0, 0, 0.1)"_s},
        {u"progress_chunk"_s,
         u"qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #0078d4, stop:0.5 #106ebe, stop:1 #005a9e)"_s},
        {u"container_background"_s, u"rgba(255, 255, 255, 0.8)"_s},
        {u"container_border"_s, u"rgba(0, 0, 0, 0.2)"_s},
    };
}

Colors colorwave_colors()
{
    return {
        {u"background_gradient"_s,
         u"qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #667eea, stop:0.5 #764ba2, stop:1 #667eea)"_s},
        {u"border_color"_s, u"rgba(255, 255, 255, 0.2)"_s},
        {u"text_color"_s, u"#ffffff"_s},
        {u"secondary_text_color"_s, u"#f0f0f0"_s},
        {u"tertiary_text_color"_s, u"#e8e8e8"_s},
        {u"footer_text_color"_s, u"#d0d0d0"_s},
        {u"progress_border"_s, u"rgba(255, 255, 255, 0.4)"_s},
        {u"progress_background"_s, u"rgba(255, 255, 255, 0.2)"_s},
        {u"progress_chunk"_s,
         u"qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #e91e63, stop:0.5 #ad1457, stop:1 #880e4f)"_s},
        {u"container_background"_s, u"rgba(0, 0, 0, 0.4)"_s},
        {u"container_border"_s, u"rgba(255, 255, 255, 0.3)"_s},
    };
}

QFont segoe(int points, int weight = QFont::Normal)
{
    QFont font(u"Segoe UI"_s, points);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// The vertical padding is what the fixed 45-pixel line leaves to a 20-point text.
const QString kCompletionStyle =
    u"QLabel#progressPercentage[complete=\"true\"] { color: white; font-weight: bold; "
    "background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #4CAF50, stop:0.5 #66BB6A, stop:1 #4CAF50); "
    "border: 2px solid #4CAF50; border-radius: 10px; padding: 3px 20px; }\n"_s;

// Any other status, including "pending", is treated as pending by style_step.
bool step_status_known(const QString& status)
{
    return status == u"loading"_s || status == u"complete"_s || status == u"error"_s;
}

} // namespace

LoadingScreen::LoadingScreen(QWidget* parent)
    : QWidget(parent)
    , frame_interval_ms_(kFrameIntervalMs)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen);
    setAttribute(Qt::WA_TranslucentBackground);
    // The size has to be fixed before center_on_screen, which computes the position from it.
    // Likewise setup_ui must come before apply_theme, which colours the dots created there.
    setFixedSize(800, 650);
    setup_ui();
    apply_theme(u"dark"_s);
    center_on_screen();

    dots_timer_ = new QTimer(this);
    dots_timer_->setObjectName(u"dotsTimer"_s);
    connect(dots_timer_, &QTimer::timeout, this, &LoadingScreen::advance_dots);
    dots_timer_->start(kDotsIntervalMs);

    safety_timer_ = new QTimer(this);
    safety_timer_->setSingleShot(true);
    safety_timer_->setInterval(kSafetyTimeoutMs);
    connect(safety_timer_, &QTimer::timeout, this, &LoadingScreen::on_safety_timeout);

    frame_timer_ = new QTimer(this);
    frame_timer_->setObjectName(u"frameTimer"_s);
    frame_timer_->setSingleShot(true);
    connect(frame_timer_, &QTimer::timeout, this, &LoadingScreen::release_frame);
    // The clock starts at its first reading, so that reading is about 0. It sits behind a shared
    // pointer so that the lambda can start it and copies of the function go on sharing one time
    // base.
    now_ms_ = [clock = std::make_shared<QElapsedTimer>()] {
        if (!clock->isValid())
            clock->start();
        return clock->elapsed();
    };
}

LoadingScreen::~LoadingScreen() = default;

// An unknown theme name gets the dark colours.
QHash<QString, QString> LoadingScreen::theme_colors(const QString& theme)
{
    if (theme == u"light"_s)
        return light_colors();
    if (theme == u"colorwave"_s)
        return colorwave_colors();
    return dark_colors();
}

// The light theme's pale container needs darker step colours: the usual
// pastel greens are unreadable on it.
LoadingScreen::StepStyle LoadingScreen::step_style(const QString& status, const QString& theme)
{
    const bool light = theme == u"light"_s;
    if (status == u"loading"_s)
        return {u"🔄"_s, light ? u"#2E7D32"_s : u"#81C784"_s, u"rgba(129, 199, 132, 0.1)"_s};
    if (status == u"complete"_s)
        return {u"✅"_s, light ? u"#1B5E20"_s : u"#4CAF50"_s, u"rgba(76, 175, 80, 0.1)"_s};
    if (status == u"error"_s)
        return {u"❌"_s, light ? u"#B71C1C"_s : u"#f44336"_s, u"rgba(244, 67, 54, 0.1)"_s};
    // Reached for "pending" and for any status not handled above.
    return {u"⏳"_s, light ? u"#444444"_s : u"#f0f0f0"_s,
            light ? u"rgba(0, 0, 0, 0.05)"_s : u"rgba(255, 255, 255, 0.05)"_s};
}

// The object name is what the selectors in screen_sheet match, so renaming a label here without
// changing the sheet loses its style. The label is made without a parent; the layout it is added
// to gives it one.
QLabel* LoadingScreen::make_label(const QString& text, const QString& object_name, int points, int height,
                                  int weight, bool wrap)
{
    auto* label = new CachedLabel(text);
    label->setObjectName(object_name);
    label->setFont(segoe(points, weight));
    label->setFixedHeight(height);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(wrap);
    // The wrapped lines span the screen at a fixed height.
    label->set_fills_width(wrap);
    return label;
}

void LoadingScreen::setup_ui()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    container_ = new QFrame(this);
    container_->setObjectName(u"mainContainer"_s);
    outer->addWidget(container_);

    auto* layout = new QVBoxLayout(container_);
    layout->setContentsMargins(40, 35, 40, 25);
    layout->setSpacing(25);
    create_header(layout);
    create_progress(layout);
    create_status(layout);
    create_footer(layout);
    // Runs before a theme is applied, which is fine: a step line takes only its icon from
    // step_style, and the icons do not depend on the theme.
    add_step(u"Initializing loading system..."_s, u"complete"_s);
}

void LoadingScreen::create_header(QVBoxLayout* layout)
{
    auto* header = new QVBoxLayout;
    header->setSpacing(20);
    icon_label_ = make_label(u"💰"_s, u"iconLabel"_s, 32, 45);
    // Replaces the text font set by make_label with the emoji font.
    icon_label_->setFont(QFont(u"Segoe UI Emoji"_s, 32));
    title_label_ = make_label(u"Zozazuvu Redovar Uruduzaze"_s, u"titleLabel"_s, 22, 35, QFont::Bold, true);
    version_label_ = make_label(u"Version 1.0.0"_s, u"versionLabel"_s, 12, 25);
    header->addWidget(icon_label_);
    header->addWidget(title_label_);
    header->addWidget(version_label_);
    layout->addLayout(header);
}

void LoadingScreen::create_progress(QVBoxLayout* layout)
{
    auto* group = new QVBoxLayout;
    group->setSpacing(18);
    percentage_label_ = make_label(u"0%"_s, u"progressPercentage"_s, 20, 45, QFont::Bold);
    progress_bar_ = new QProgressBar;
    progress_bar_->setObjectName(u"progressBar"_s);
    progress_bar_->setRange(0, 100);
    progress_bar_->setValue(0);
    progress_bar_->setTextVisible(false);
    progress_bar_->setFixedHeight(16);
    group->addWidget(percentage_label_);
    group->addWidget(progress_bar_);
    layout->addLayout(group);
}

void LoadingScreen::create_status(QVBoxLayout* layout)
{
    auto* group = new QVBoxLayout;
    group->setSpacing(15);
    status_label_ = make_label(u"Initializing application..."_s, u"statusLabel"_s, 14, 35, QFont::Medium, true);
    detail_label_ = make_label(u"Please wait while components are loaded..."_s, u"detailLabel"_s, 12, 30,
                               QFont::Normal, true);

    steps_container_ = new QFrame;
    steps_container_->setObjectName(u"stepsContainer"_s);
    // The height is fixed, so a growing list of steps scrolls inside its frame instead of pushing
    // the rest of the screen apart.
    steps_container_->setFixedHeight(160);
    auto* steps_box = new QVBoxLayout(steps_container_);
    steps_box->setContentsMargins(15, 10, 15, 10);
    steps_box->setSpacing(8);
    steps_title_ = make_label(u"Loading Details:"_s, u"stepsTitle"_s, 12, 25, QFont::Bold);

    scroll_area_ = new QScrollArea;
    scroll_area_->setObjectName(u"scrollArea"_s);
    // The list follows the width of the viewport, so with the horizontal bar off long step lines
    // wrap rather than being cut off.
    scroll_area_->setWidgetResizable(true);
    scroll_area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    list->setObjectName(u"stepsList"_s);
    steps_layout_ = new QVBoxLayout(list);
    steps_layout_->setContentsMargins(5, 5, 5, 5);
    steps_layout_->setSpacing(3);
    // This stretch must stay the last item: it holds the lines at the top, and add_step inserts
    // just before it.
    steps_layout_->addStretch();
    scroll_area_->setWidget(list);

    steps_box->addWidget(steps_title_);
    steps_box->addWidget(scroll_area_);
    group->addWidget(status_label_);
    group->addWidget(detail_label_);
    group->addWidget(steps_container_);
    layout->addLayout(group);
}

void LoadingScreen::create_footer(QVBoxLayout* layout)
{
    auto* group = new QVBoxLayout;
    group->setSpacing(8);
    auto* dots_row = new QHBoxLayout;
    dots_row->addStretch();
    for (int i = 0; i < 3; ++i) {
        QLabel* dot = make_label(u"●"_s, u"dot_%1"_s.arg(i), 14, 20);
        // The order of this list is the order of the columns in kDotPatterns.
        dots_.append(dot);
        dots_row->addWidget(dot);
    }
    dots_row->addStretch();
    footer_label_ = make_label(u"Preparing your personal finance workspace"_s, u"footerText"_s, 10, 20);
    group->addLayout(dots_row);
    group->addWidget(footer_label_);
    layout->addLayout(group);
}

void LoadingScreen::center_on_screen()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The available area leaves out task bars and docks. For an area of 1920 by 1040 at the
        // origin the centres are (959, 519) and (399, 324), so the window moves to (560, 195).
        // Without a primary screen it stays where it is.
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
}

void LoadingScreen::set_version(const QString& version)
{
    version_label_->setText(u"Version "_s + version);
}

void LoadingScreen::set_title(const QString& title)
{
    title_label_->setText(title);
}

void LoadingScreen::set_safety_timeout(int milliseconds)
{
    // On a timer that is already running, Qt starts the count afresh with the new interval.
    safety_timer_->setInterval(milliseconds);
}

void LoadingScreen::set_frame_interval(int milliseconds)
{
    // Used from the next report on; 0 makes every report paint at once.
    frame_interval_ms_ = milliseconds;
}

void LoadingScreen::set_clock(std::function<qint64()> now_ms)
{
    // Frame times are compared with earlier readings, so the clock should be replaced before
    // show_loading, which takes a fresh reading, and not between reports. It must not be empty,
    // since it is called without a check.
    now_ms_ = std::move(now_ms);
}

// One sheet for the whole screen, built once per theme: a sheet per label
// (and per step line) would be parsed and matched again for every widget.
QString LoadingScreen::screen_sheet(const QString& theme)
{
    const Colors c = theme_colors(theme);
    QString sheet =
        u"QFrame#mainContainer { background: %1; border-radius: 16px; border: 2px solid %2; }\n"_s.arg(
            c[u"background_gradient"_s], c[u"border_color"_s])
        + u"QLabel#iconLabel, QLabel#titleLabel, QLabel#stepsTitle { color: %1; background: transparent; }\n"_s.arg(
            c[u"text_color"_s])
        + u"QLabel#versionLabel { color: %1; background: transparent; }\n"_s.arg(c[u"secondary_text_color"_s])
        + u"QLabel#footerText { color: %1; background: transparent; }\n"_s.arg(c[u"footer_text_color"_s])
        + u"QLabel#statusLabel { color: %1; background: %2; padding: 4px 8px; border-radius: 4px; }\n"_s.arg(
            c[u"text_color"_s], c[u"container_background"_s])
        + u"QLabel#detailLabel { color: %1; background: %2; padding: 3px 6px; border-radius: 3px; }\n"_s.arg(
            c[u"tertiary_text_color"_s], c[u"container_background"_s])
        + u"QLabel#progressPercentage { color: %1; background: %2; padding: 6px 12px; border-radius: 6px;"
          " font-weight: bold; }\n"_s.arg(c[u"text_color"_s], c[u"container_background"_s])
        + kCompletionStyle
        + u"QProgressBar#progressBar { border: 2px solid %1; border-radius: 6px; background: %2; }\n"
          "QProgressBar#progressBar::chunk { background: %3; border-radius: 4px; margin: 1px; }\n"_s.arg(
              c[u"progress_border"_s], c[u"progress_background"_s], c[u"progress_chunk"_s])
        + u"QFrame#stepsContainer { background: %1; border-radius: 8px; border: 1px solid %2; margin: 4px 0; }\n"
          "QFrame#stepsContainer QScrollArea, QWidget#stepsList { background: transparent; border: none; }\n"
          "QFrame#stepsContainer QScrollBar:vertical { width: 12px; background: %1; border-radius: 6px; }\n"
          "QFrame#stepsContainer QScrollBar::handle:vertical { background: %3; min-height: 20px;"
          " border-radius: 6px; }\n"
          "QFrame#stepsContainer QScrollBar::handle:vertical:hover { background: %4; }\n"
          // Without these the bar keeps bare arrow boxes and a dark page area.
          "QFrame#stepsContainer QScrollBar::add-line:vertical, QFrame#stepsContainer QScrollBar::sub-line:vertical"
          " { height: 0; border: none; background: none; }\n"
          "QFrame#stepsContainer QScrollBar::add-page:vertical, QFrame#stepsContainer QScrollBar::sub-page:vertical"
          " { background: none; }\n"
          // The holder of the bar would take the application's window colour.
          "QFrame#stepsContainer QWidget#qt_scrollarea_vcontainer { background: transparent; }\n"_s.arg(
              c[u"container_background"_s], c[u"container_border"_s], c[u"progress_border"_s], c[u"text_color"_s]);
    // One rule per status, matched through the stepStatus property. A line therefore changes
    // colour when its property changes, and a new theme recolours the existing lines through the
    // sheet alone.
    for (const QString& status : {u"loading"_s, u"complete"_s, u"error"_s, u"pending"_s}) {
        const StepStyle style = step_style(status, theme);
        sheet += u"QLabel[stepStatus=\"%1\"] { color: %2; background: %3; font-weight: bold; padding: 4px 8px;"
                 " border-radius: 4px; margin: 1px 0; }\n"_s.arg(status, style.color, style.background);
    }
    return sheet;
}

void LoadingScreen::apply_theme(const QString& theme)
{
    // Start-up applies the configured theme to the screen already on show;
    // the same sheet again would only parse it and restyle every widget anew.
    const QString sheet = screen_sheet(theme);
    // The name is compared as well as the sheet, because different names can give the same sheet:
    // an unknown theme after "dark" has identical colours, yet its name is still stored.
    if (theme == current_theme_ && styleSheet() == sheet)
        return;
    current_theme_ = theme;
    setStyleSheet(sheet);
    // The dots carry their own sheets, which the screen's sheet does not replace, so they are
    // coloured separately. This reads current_theme_ and must follow its assignment.
    style_dots();
}

void LoadingScreen::style_dots()
{
    const QString text_color = theme_colors(current_theme_)[u"text_color"_s];
    static const QRegularExpression hex(u"^#[0-9a-fA-F]{6}$"_s);
    // Only the #rrggbb form is split into channels; any other notation falls back to white. With
    // the light theme, #333333 gives 51, 51, 51, and in phase 1 the middle dot gets opacity 1 and
    // its neighbours 0.4.
    const QColor base = hex.match(text_color).hasMatch() ? QColor(text_color) : QColor(Qt::white);
    const auto& pattern = kDotPatterns[size_t(dots_phase_)];
    for (int i = 0; i < dots_.size(); ++i) {
        dots_[i]->setStyleSheet(u"QLabel { color: rgba(%1, %2, %3, %4); background: transparent; padding: 0 4px; }"_s
                                    .arg(base.red())
                                    .arg(base.green())
                                    .arg(base.blue())
                                    .arg(pattern[size_t(i)]));
    }
}

void LoadingScreen::advance_dots()
{
    // Wraps from phase 3 back to 0, which keeps the index inside kDotPatterns.
    dots_phase_ = (dots_phase_ + 1) % int(kDotPatterns.size());
    style_dots();
}

void LoadingScreen::add_step(const QString& text, const QString& status)
{
    auto* line = new CachedLabel(QString());
    line->setWordWrap(true);
    line->set_fills_width(true);
    line->setFont(segoe(10));
    line->setMinimumHeight(20);
    // Before the closing stretch, so the list grows downwards.
    steps_layout_->insertWidget(steps_layout_->count() - 1, line);
    steps_.append({text, status, line});
    style_step(steps_.last());
    // The scroll range grows only after the layout has taken in the new line, so reading the
    // maximum right away would stop short of it. With this object as context, the call is dropped
    // if the screen is destroyed first.
    QTimer::singleShot(kScrollDelayMs, this, [this] {
        QScrollBar* bar = scroll_area_->verticalScrollBar();
        bar->setValue(bar->maximum());
    });
}

void LoadingScreen::style_step(const StepLine& step) const
{
    const QString status = step_status_known(step.status) ? step.status : u"pending"_s;
    step.label->setText(step_style(status, current_theme_).icon + u' ' + step.text);
    // Qt does not match property selectors again when a property changes, so a line already styled
    // needs a repolish. A new line has no stepStatus yet and counts as changed, but it is not
    // polished before it is shown and will pick up the right rule then.
    const bool changed = step.label->property("stepStatus").toString() != status;
    step.label->setProperty("stepStatus", status);
    if (changed && step.label->testAttribute(Qt::WA_WState_Polished))
        repolish(step.label);
}

// At 100% the latest step under way is done. (Earlier lines keep their
// mark: they are out of view, and each would be laid out again.)
void LoadingScreen::complete_last_step()
{
    // Searches from the newest line backwards and stops at the first one still loading; if there
    // is none, nothing changes.
    for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
        if (step->status != u"loading"_s)
            continue;
        step->status = u"complete"_s;
        style_step(*step);
        return;
    }
}

void LoadingScreen::show_loading()
{
    current_percent_ = 0;
    progress_bar_->setValue(0);
    percentage_label_->setText(u"0%"_s);
    // A screen shown again after a completed run would otherwise keep the green completion style
    // on its 0%. The check avoids a needless repolish on the first run.
    if (percentage_label_->property("complete").toBool()) {
        percentage_label_->setProperty("complete", false);
        repolish(percentage_label_);
    }
    // Set before show, so the window does not flash at full opacity ahead of the fade.
    setWindowOpacity(0.0);
    show();
    raise();
    activateWindow();
    // A held report may have left updates switched off, and then repaint would draw nothing. The
    // time is recorded after this paint, so a report that follows closely is measured against it.
    frame_timer_->stop();
    setUpdatesEnabled(true);
    repaint();
    last_frame_ms_ = now_ms_();

    // Deleting the previous animation stops it, so two of them never drive the opacity at the same
    // time.
    delete fade_;
    fade_ = new QPropertyAnimation(this, "windowOpacity", this);
    fade_->setDuration(kFadeInMs);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    fade_->setEasingCurve(QEasingCurve::OutCubic);
    fade_->start();

    // The limit counts from here and is not renewed by progress reports.
    safety_timer_->start();
    // Gets the window on screen before the caller goes on to work that may block the event loop.
    QCoreApplication::processEvents();
}

// Empty texts leave their labels unchanged, and an empty step_detail adds no line. Values outside
// 0 to 100 are clamped for display, so -5 shows 0% and 140 shows 100%, while the tests for
// completion use the value as given.
void LoadingScreen::update_progress(int percent, const QString& message, const QString& detail,
                                    const QString& step_detail)
{
    const int shown = qBound(0, percent, 100);
    // Decided before anything changes: a change marks its widget for painting.
    const qint64 now = now_ms_();
    // With the 33 ms interval and the last frame at 1000, a report at 1010 is held and one at 1040
    // is painted. 100% and above is due regardless of time, and so is a report while
    // last_frame_ms_ is negative.
    const bool due = percent >= 100 || last_frame_ms_ < 0 || now - last_frame_ms_ >= frame_interval_ms_;
    if (!due)
        setUpdatesEnabled(false);
    if (isHidden())
        show();
    raise();
    // Asking the window system again for a window it already made active
    // costs a round of requests at every report.
    if (!isActiveWindow())
        activateWindow();

    current_percent_ = shown;
    progress_bar_->setValue(shown);
    percentage_label_->setText(u"%1%"_s.arg(shown));

    if (!message.isEmpty())
        status_label_->setText(message);
    if (!detail.isEmpty())
        detail_label_->setText(detail);
    if (!step_detail.isEmpty())
        add_step(step_detail, percent < 100 ? u"loading"_s : u"complete"_s);

    // Listeners get the clamped value, and the message even when it is empty.
    emit progress_updated(shown, message);
    // 100% is painted at once: the start-up then pauses without events.
    if (percent >= 100)
        show_completion();
    // Comes after all changes, so the whole report appears in one frame; at 100% the label goes
    // straight to its completion text.
    present(due, now);
}

// Every report processes queued events, so the screen stays live while the
// GUI thread is busy; a paint of the whole translucent window costs several
// milliseconds, so reports that follow each other closely share one frame.
void LoadingScreen::present(bool due, qint64 now)
{
    if (due) {
        // The waiting release is no longer needed, as switching updates on makes Qt repaint the
        // window with everything held so far. In the held case the timer runs for the rest of the
        // interval: 23 ms for a report 10 ms after the last frame. A timer already running is left
        // alone, so a stream of reports cannot keep postponing the frame.
        frame_timer_->stop();
        last_frame_ms_ = now;
        setUpdatesEnabled(true);
    } else {
        // Whatever processes events next shows the held state once it is due.
        if (!frame_timer_->isActive())
            frame_timer_->start(int(qMax<qint64>(0, frame_interval_ms_ - (now - last_frame_ms_))));
    }
    // Other queued work, the safety timeout included, can run inside this call, so a caller of
    // update_progress must expect state to change across it.
    QCoreApplication::processEvents();
}

void LoadingScreen::release_frame()
{
    // Counts as a painted frame, so the next report is measured from here.
    last_frame_ms_ = now_ms_();
    setUpdatesEnabled(true);
}

void LoadingScreen::show_completion()
{
    // Replaces the percentage, and the property switches the label to the rule in kCompletionStyle
    // once it is repolished.
    percentage_label_->setText(u"✓ Complete!"_s);
    percentage_label_->setProperty("complete", true);
    repolish(percentage_label_);
    complete_last_step();
    add_step(u"Application ready!"_s, u"complete"_s);
}

void LoadingScreen::close_loading()
{
    dots_timer_->stop();
    safety_timer_->stop();
    // With the frame timer stopped nothing else would switch updates back on, and changes still
    // held would never be painted.
    frame_timer_->stop();
    setUpdatesEnabled(true);

    // The animation is also the context of the timer below that hides the window. Deleting it
    // drops a pending hide, so showing the screen again during a fade-out does not make it vanish
    // later, and a second close within the 300 ms starts over and still emits loading_complete
    // once.
    delete fade_;
    fade_ = new QPropertyAnimation(this, "windowOpacity", this);
    fade_->setDuration(kFadeOutMs);
    fade_->setStartValue(1.0);
    fade_->setEndValue(0.0);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    fade_->start();
    // The fade ends at its 0.3 s, not at the first animation frame after it
    // (up to a frame later), and the main window follows at once.
    QTimer::singleShot(kFadeOutMs, Qt::PreciseTimer, fade_, [this] {
        // The animation may not have reached its last step, so it is stopped before it can write
        // the opacity again. The window is hidden before the signal goes out, so listeners find it
        // gone.
        fade_->stop();
        setWindowOpacity(0.0);
        hide();
        emit loading_complete();
    });
}

// Takes the normal closing path, so whatever waits for loading_complete still goes on. Being a
// timer, it fires only when events are processed, which each progress report does.
void LoadingScreen::on_safety_timeout()
{
    qCWarning(lcLoadingScreen).noquote() << u"Loading screen force closed due to timeout"_s;
    close_loading();
}

} // namespace kestrova
