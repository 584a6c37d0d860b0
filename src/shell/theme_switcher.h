#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

class QWidget;

namespace kestrova {

class OptimizedStyleManager;
class ThemeScopes;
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
                  std::function<void(const QString&)> set_status, QObject* parent = nullptr,
                  ThemeScopes* scopes = nullptr);

    // Start-up and settings: forced apply, then the pages at once.
    void apply_now(const QString& theme);
    // View menu: status and pages follow after the two delays.
    void change_theme(const QString& theme);
    // Every page; with scopes, a View-menu switch hands it only to the pages
    // on screen, and each other page gets it from catch_up when next shown.
    void propagate_to_pages(const QString& theme);
    void catch_up(QWidget* page);

private:
    void apply_to_application(const QString& theme);
    void hand_to_page(const QString& id, QWidget* page, const QString& theme);
    void propagate(const QString& theme, bool visible_only);

    OptimizedStyleManager* style_manager_;
    AppConfig& config_;
    std::function<PageList()> pages_;
    std::function<void(const QString&)> set_status_;
    ThemeScopes* scopes_;
    // Pages out of view at the last switch, with their ids.
    QHash<QWidget*, QString> behind_;
};

} // namespace kestrova
