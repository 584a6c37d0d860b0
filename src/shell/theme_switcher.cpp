#include "shell/theme_switcher.h"

#include "core/config/app_config.h"
#include "shell/optimized_style_manager.h"
#include "kit/common/page_contract.h"
#include "kit/themes/chart_templates.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QTimer>
#include <QWidget>

#include <exception>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcThemeSwitcher, "src.ui.theme_switcher.ThemeSwitcher")

namespace kestrova {

void configure_chart_template(const QString& theme)
{
    try {
        configure_plotly_theme(theme);
    } catch (const std::exception& e) {
        qCWarning(lcThemeSwitcher).noquote() << u"Failed to configure Plotly theme: "_s + QString::fromUtf8(e.what());
        try {
            configure_plotly_theme(u"light"_s);
        } catch (...) {
            // The light template is the last resort; charts keep what they had.
        }
    }
}

ThemeSwitcher::ThemeSwitcher(OptimizedStyleManager* style_manager, AppConfig& config,
                             std::function<PageList()> pages, std::function<void(const QString&)> set_status,
                             QObject* parent)
    : QObject(parent)
    , style_manager_(style_manager)
    , config_(config)
    , pages_(std::move(pages))
    , set_status_(std::move(set_status))
{
}

void ThemeSwitcher::apply_to_application(const QString& theme)
{
    style_manager_->apply_theme(theme, {}, true);
    qApp->setProperty("current_theme", theme);
    configure_chart_template(theme);
}

void ThemeSwitcher::apply_now(const QString& theme)
{
    apply_to_application(theme);
    propagate_to_pages(theme);
}

void ThemeSwitcher::change_theme(const QString& theme)
{
    if (style_manager_->is_applying()) {
        qCInfo(lcThemeSwitcher).noquote() << u"Theme switch already in progress"_s;
        return;
    }
    set_status_(u"Switching to "_s + theme + u" theme..."_s);
    // Kept in memory; config.json receives it when the window closes.
    config_.theme = theme;
    qApp->setProperty("current_theme", theme);
    style_manager_->apply_theme(theme, {}, true);
    configure_chart_template(theme);
    QTimer::singleShot(kStatusDelayMs, this, [this, theme] { set_status_(u"Theme changed to "_s + theme); });
    QTimer::singleShot(kPagesDelayMs, this, [this, theme] { propagate_to_pages(theme); });
}

void ThemeSwitcher::propagate_to_pages(const QString& theme)
{
    for (const auto& [id, page] : pages_()) {
        auto* themed = dynamic_cast<ThemeAware*>(page);
        if (!themed)
            continue;
        try {
            themed->update_theme(theme);
        } catch (const std::exception& e) {
            qCWarning(lcThemeSwitcher).noquote()
                << u"Failed to apply theme to "_s + id + u" module: "_s + QString::fromUtf8(e.what());
        }
    }
    qCInfo(lcThemeSwitcher).noquote() << u"Theme propagation completed for "_s + theme;
}

} // namespace kestrova
