#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

class QWidget;

namespace kestrova {

class OptimizedStyleManager;
struct AppConfig;

using PageList = QList<QPair<QString, QWidget*>>;

// Sets the chart template for a theme, falling back to the light one.
void configure_chart_template(const QString& theme);

// Applies themes to the application and hands them to the pages.
class ThemeSwitcher final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThemeSwitcher)

public:
    static constexpr int kStatusDelayMs = 100;
    static constexpr int kPagesDelayMs = 200;

    ThemeSwitcher(OptimizedStyleManager* style_manager, AppConfig& config, std::function<PageList()> pages,
                  std::function<void(const QString&)> set_status, QObject* parent = nullptr);

    // Start-up and settings: forced apply, then the pages at once.
    void apply_now(const QString& theme);
    // View menu: status and pages follow after the two delays.
    void change_theme(const QString& theme);
    void propagate_to_pages(const QString& theme);

private:
    void apply_to_application(const QString& theme);

    OptimizedStyleManager* style_manager_;
    AppConfig& config_;
    std::function<PageList()> pages_;
    std::function<void(const QString&)> set_status_;
};

} // namespace kestrova
