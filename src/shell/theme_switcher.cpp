/*
 * Moves the application to another theme and then tells the pages that implement ThemeAware. The
 * start-up path does both in one call; the menu path returns first and reaches the pages through a
 * timer. With scopes present, that path files pages out of view in behind_, and catch_up later
 * hands each of them the theme.
 */
#include "shell/theme_switcher.h"

#include "core/config/app_config.h"
#include "shell/optimized_style_manager.h"
#include "shell/theme_scopes.h"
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
        // The fallback may fail as well, and a theme switch must not end because of chart colours.
        try {
            configure_plotly_theme(u"light"_s);
        } catch (...) {
            // The light template is the last resort; charts keep what they had.
        }
    }
}

ThemeSwitcher::ThemeSwitcher(OptimizedStyleManager* style_manager, AppConfig& config,
                             std::function<PageList()> pages, std::function<void(const QString&)> set_status,
                             QObject* parent, ThemeScopes* scopes)
    : QObject(parent)
    , style_manager_(style_manager)
    , config_(config)
    , pages_(std::move(pages))
    , set_status_(std::move(set_status))
    , scopes_(scopes)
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
    // A request made while another apply runs is dropped, not queued, and leaves the configuration
    // and status untouched.
    if (style_manager_->is_applying()) {
        qCInfo(lcThemeSwitcher).noquote() << u"Theme switch already in progress"_s;
        return;
    }
    set_status_(u"Switching to "_s + theme + u" theme..."_s);
    // Kept in memory; config.json receives it when the window closes.
    config_.theme = theme;
    // Set ahead of the apply, so code that reads the property while styles change already sees the
    // new name.
    qApp->setProperty("current_theme", theme);
    style_manager_->apply_theme(theme, {}, true);
    configure_chart_template(theme);
    QTimer::singleShot(kStatusDelayMs, this, [this, theme] { set_status_(u"Theme changed to "_s + theme); });
    // The timers are tied to this object and do not fire once it is gone. Each carries its own
    // theme: switches at 0 and 50 ms reach the pages at about 200 and 250 ms, so the later one
    // wins.
    QTimer::singleShot(kPagesDelayMs, this, [this, theme] { propagate(theme, scopes_ != nullptr); });
}

void ThemeSwitcher::propagate_to_pages(const QString& theme)
{
    propagate(theme, false);
}

void ThemeSwitcher::propagate(const QString& theme, bool visible_only)
{
    // Each listed page is handed the theme or filed again below, so entries from an earlier switch
    // are obsolete.
    behind_.clear();
    for (const auto& [id, page] : pages_()) {
        if (!page)
            continue;
        // A window not on screen has nothing to save: every page takes it.
        if (visible_only && page->window()->isVisible() && !page->isVisible())
            behind_.insert(page, id);
        else
            hand_to_page(id, page, theme);
    }
    qCInfo(lcThemeSwitcher).noquote() << u"Theme propagation completed for "_s + theme;
}

void ThemeSwitcher::catch_up(QWidget* page)
{
    const auto it = behind_.find(page);
    if (it == behind_.end())
        return;
    // The id is copied first because erasing the entry invalidates the iterator. The page then
    // takes the configured theme of now, not the one it missed: after two switches out of view it
    // is updated once.
    const QString id = it.value();
    behind_.erase(it);
    hand_to_page(id, page, config_.theme);
}

void ThemeSwitcher::hand_to_page(const QString& id, QWidget* page, const QString& theme)
{
    // Pages without the interface are skipped, including the scope refresh at the end.
    auto* themed = dynamic_cast<ThemeAware*>(page);
    if (!themed)
        return;
    // A page that throws is logged and passed over, so the pages after it still get the theme.
    try {
        themed->update_theme(theme);
    } catch (const std::exception& e) {
        qCWarning(lcThemeSwitcher).noquote()
            << u"Failed to apply theme to "_s + id + u" module: "_s + QString::fromUtf8(e.what());
    }
    // A page that set a sheet of its own takes the theme's again before it paints.
    if (scopes_)
        scopes_->bring_up_to_date(page);
}

} // namespace kestrova
