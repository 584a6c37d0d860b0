#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QFrame;
class QLabel;
class QProgressBar;
class QPropertyAnimation;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace kestrova {

// The frameless splash shown between the sign-in and the main window: name,
// version, a percentage with a bar, the current message and detail, a log of
// start-up steps and three pulsing dots, in the colours of the theme.
class LoadingScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoadingScreen)

public:
    struct StepLine {
        QString text;
        QString status; // "loading", "complete", "error" or "pending"
        QLabel* label = nullptr;
    };

    explicit LoadingScreen(QWidget* parent = nullptr);
    ~LoadingScreen() override;

    void set_version(const QString& version);
    void set_title(const QString& title);
    void show_loading();
    void update_progress(int percent, const QString& message = {}, const QString& detail = {},
                         const QString& step_detail = {});
    void apply_theme(const QString& theme);
    // The style sheet the screen carries in this theme.
    static QString screen_sheet(const QString& theme);
    void close_loading();

    int current_percent() const { return current_percent_; }
    QString current_theme() const { return current_theme_; }
    const QList<StepLine>& step_lines() const { return steps_; }

    // How long after show_loading the screen closes itself (60 s normally).
    void set_safety_timeout(int milliseconds);
    // Start-up reports faster than the eye follows; between reports closer
    // than this the screen is painted once, with the latest state (33 ms).
    void set_frame_interval(int milliseconds);
    // Milliseconds on a monotonic clock; tests set their own.
    void set_clock(std::function<qint64()> now_ms);

    // The eleven colour keys of a theme; unknown names give the dark set.
    static QHash<QString, QString> theme_colors(const QString& theme);

    struct StepStyle {
        QString icon;
        QString color;
        QString background;
    };
    // How a step line of this status reads in this theme.
    static StepStyle step_style(const QString& status, const QString& theme);

signals:
    void progress_updated(int percent, const QString& message);
    void loading_complete();

private:
    void setup_ui();
    void create_header(QVBoxLayout* layout);
    void create_progress(QVBoxLayout* layout);
    void create_status(QVBoxLayout* layout);
    void create_footer(QVBoxLayout* layout);
    QLabel* make_label(const QString& text, const QString& object_name, int points, int height,
                       int weight = 400, bool wrap = false);
    void add_step(const QString& text, const QString& status);
    void style_step(const StepLine& step) const;
    void complete_last_step();
    void show_completion();
    void present(bool due, qint64 now);
    void release_frame();
    void advance_dots();
    void style_dots();
    void on_safety_timeout();
    void center_on_screen();

    QFrame* container_ = nullptr;
    QLabel* icon_label_ = nullptr;
    QLabel* title_label_ = nullptr;
    QLabel* version_label_ = nullptr;
    QLabel* percentage_label_ = nullptr;
    QProgressBar* progress_bar_ = nullptr;
    QLabel* status_label_ = nullptr;
    QLabel* detail_label_ = nullptr;
    QFrame* steps_container_ = nullptr;
    QLabel* steps_title_ = nullptr;
    QScrollArea* scroll_area_ = nullptr;
    QVBoxLayout* steps_layout_ = nullptr;
    QList<QLabel*> dots_;
    QLabel* footer_label_ = nullptr;
    QTimer* dots_timer_ = nullptr;
    QTimer* safety_timer_ = nullptr;
    QPropertyAnimation* fade_ = nullptr;
    QTimer* frame_timer_ = nullptr;
    std::function<qint64()> now_ms_;
    qint64 last_frame_ms_ = -1;
    int frame_interval_ms_;

    int current_percent_ = 0;
    QString current_theme_ = QStringLiteral("dark");
    QList<StepLine> steps_;
    int dots_phase_ = 0;
};

} // namespace kestrova
