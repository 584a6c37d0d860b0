#include "shell/optimized_style_manager.h"

#include "kit/themes/theme_resources.h"
#include "kit/themes/theme_palettes.h"
#include "shell/theme_scopes.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QStyle>
#include <QWidget>

#include <exception>

namespace kestrova {

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcStylesheetCache, "src.ui.optimized_style_manager.SimpleStylesheetCache")
Q_LOGGING_CATEGORY(lcStyleManager, "src.ui.optimized_style_manager.OptimizedStyleManager")

namespace {

QString error_text(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}

// Clears the re-entry guard however apply_theme ends.
class ApplyingGuard {
public:
    explicit ApplyingGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~ApplyingGuard() { flag_ = false; }
    Q_DISABLE_COPY_MOVE(ApplyingGuard)

private:
    bool& flag_;
};

} // namespace

std::optional<QString> SimpleStylesheetCache::get_stylesheet(const QString& theme) const
{
    const auto it = cache_.constFind(theme);
    return it == cache_.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

std::optional<QPalette> SimpleStylesheetCache::get_palette(const QString& theme) const
{
    const auto it = palette_cache_.constFind(theme);
    return it == palette_cache_.constEnd() ? std::nullopt : std::optional<QPalette>(*it);
}

void SimpleStylesheetCache::set_stylesheet(const QString& theme, const QString& sheet)
{
    cache_.insert(theme, sheet);
    qCDebug(lcStylesheetCache).noquote() << u"Cached stylesheet for theme: "_s + theme;
}

void SimpleStylesheetCache::set_palette(const QString& theme, const QPalette& palette)
{
    palette_cache_.insert(theme, palette);
    qCDebug(lcStylesheetCache).noquote() << u"Cached palette for theme: "_s + theme;
}

void SimpleStylesheetCache::clear()
{
    cache_.clear();
    palette_cache_.clear();
    qCDebug(lcStylesheetCache).noquote() << u"Stylesheet cache cleared"_s;
}

OptimizedStyleManager::OptimizedStyleManager(QApplication* app, QObject* parent)
    : QObject(parent)
    , app_(app)
{
    preload_themes();
}

void OptimizedStyleManager::preload_themes()
{
    try {
        for (const QString& theme : {u"dark"_s, u"light"_s, u"colorwave"_s}) {
            if (cache_.get_stylesheet(theme))
                continue;
            cache_.set_stylesheet(theme, sheet_source(theme));
            cache_.set_palette(theme, generate_palette(theme));
        }
        qCInfo(lcStyleManager).noquote() << u"Themes preloaded into cache"_s;
    } catch (...) {
        qCCritical(lcStyleManager).noquote()
            << u"Error preloading themes: "_s + error_text(std::current_exception());
    }
}

// The one sheet asked for, straight from the resources StyleManager holds:
// building a StyleManager would read all three.
QString OptimizedStyleManager::sheet_source(const QString& theme) const
{
    init_theme_resources();
    return read_theme_sheet(theme == u"light" || theme == u"colorwave" ? theme : u"dark"_s);
}

QString OptimizedStyleManager::get_stylesheet(const QString& theme)
{
    if (const auto cached = cache_.get_stylesheet(theme))
        return *cached;
    QString sheet;
    if (theme == u"dark" || theme == u"light" || theme == u"colorwave") {
        sheet = sheet_source(theme);
    } else {
        qCWarning(lcStyleManager).noquote() << u"Unknown theme "_s + theme + u", falling back to dark"_s;
        sheet = sheet_source(u"dark"_s);
    }
    cache_.set_stylesheet(theme, sheet);
    return sheet;
}

QPalette OptimizedStyleManager::generate_palette(const QString& theme) const
{
    return theme_palette(theme);
}

void OptimizedStyleManager::apply_theme(const QString& theme, const std::function<void()>& callback,
                                        bool force_refresh)
{
    if (is_applying_) {
        qCWarning(lcStyleManager).noquote() << u"Theme application already in progress"_s;
        return;
    }
    if (theme == current_theme_ && !force_refresh) {
        qCDebug(lcStyleManager).noquote() << u"Theme "_s + theme + u" already applied"_s;
        if (callback)
            callback();
        return;
    }
    const ApplyingGuard guard(is_applying_);
    try {
        if (force_refresh) {
            qCInfo(lcStyleManager).noquote() << u"Force refresh requested - clearing stylesheet cache"_s;
            cache_.clear();
        }
        const QString sheet = get_stylesheet(theme);
        QPalette palette;
        if (const auto cached = cache_.get_palette(theme)) {
            palette = *cached;
        } else {
            palette = generate_palette(theme);
            cache_.set_palette(theme, palette);
        }
        apply_theme_optimized(theme, sheet, palette);
        current_theme_ = theme;
        qCInfo(lcStyleManager).noquote() << u"Theme applied: "_s + theme;
        if (callback)
            callback();
    } catch (...) {
        qCCritical(lcStyleManager).noquote()
            << u"Error applying theme "_s + theme + u": "_s + error_text(std::current_exception());
    }
}

void OptimizedStyleManager::apply_theme_optimized(const QString& theme, const QString& sheet,
                                                  const QPalette& palette)
{
    if (!app_)
        return;
    try {
        if (scopes_) {
            if (!app_->styleSheet().isEmpty())
                app_->setStyleSheet(QString());
            scopes_->apply(theme, sheet, palette);
            QCoreApplication::processEvents();
            return;
        }
        // Setting an identical sheet or palette again would repolish every
        // widget for nothing.
        if (app_->styleSheet() != sheet) {
            // Replacing one application sheet by another makes Qt restyle each
            // widget once for every ancestor it has; going through the plain
            // style restyles each polished widget once, and twice is far less.
            if (!app_->styleSheet().isEmpty())
                app_->setStyleSheet(QString());
            // The palette goes in while no sheet is set: a widget the sheet
            // restyles keeps the palette it had when the sheet came, so with
            // the old palette still in place parts that the new sheet leaves
            // alone (a calendar's header, colours taken from the palette)
            // would keep the previous theme's colours.
            if (!(QApplication::palette() == palette))
                app_->setPalette(palette);
            app_->setStyleSheet(sheet);
        } else if (!(QApplication::palette() == palette)) {
            app_->setPalette(palette);
        }
        repolish_visible_windows();
        QCoreApplication::processEvents();
    } catch (...) {
        qCCritical(lcStyleManager).noquote()
            << u"Error in optimized theme application: "_s + error_text(std::current_exception());
    }
}

void OptimizedStyleManager::repolish_visible_windows()
{
    try {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows) {
            if (!window->isVisible())
                continue;
            window->style()->unpolish(window);
            window->style()->polish(window);
        }
    } catch (...) {
        qCCritical(lcStyleManager).noquote()
            << u"Error refreshing critical widgets: "_s + error_text(std::current_exception());
    }
}

// The scopes learn every theme's sheet at once: a root's sheet then never
// changes at a switch.
void OptimizedStyleManager::set_scopes(ThemeScopes* scopes)
{
    scopes_ = scopes;
    if (!scopes_)
        return;
    for (const QString& theme : {u"dark"_s, u"light"_s, u"colorwave"_s})
        scopes_->add_theme(theme, get_stylesheet(theme));
}

void OptimizedStyleManager::cleanup()
{
    cache_.clear();
}

} // namespace kestrova
