#pragma once

#include <QHash>
#include <QObject>
#include <QPalette>
#include <QString>

#include <functional>
#include <optional>

class QApplication;

namespace kestrova {
class ThemeScopes;
}

namespace kestrova {

// Sheets and palettes by theme name.
class SimpleStylesheetCache {
public:
    std::optional<QString> get_stylesheet(const QString& theme) const;
    std::optional<QPalette> get_palette(const QString& theme) const;
    void set_stylesheet(const QString& theme, const QString& sheet);
    void set_palette(const QString& theme, const QPalette& palette);
    void clear();

private:
    QHash<QString, QString> cache_;
    QHash<QString, QPalette> palette_cache_;
};

// Applies a theme's style sheet and palette to the application object.
class OptimizedStyleManager final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OptimizedStyleManager)

public:
    explicit OptimizedStyleManager(QApplication* app = nullptr, QObject* parent = nullptr);

    QString get_stylesheet(const QString& theme = QStringLiteral("dark"));
    void apply_theme(const QString& theme = QStringLiteral("dark"), const std::function<void()>& callback = {},
                     bool force_refresh = false);
    bool is_applying() const { return is_applying_; }
    QString current_theme() const { return current_theme_; }
    void cleanup();
    // From then on the sheet goes to the scopes' roots instead of the
    // application object, which keeps no sheet; the palette stays on it.
    void set_scopes(ThemeScopes* scopes);

private:
    void preload_themes();
    QString sheet_source(const QString& theme) const;
    QPalette generate_palette(const QString& theme) const;
    void apply_theme_optimized(const QString& theme, const QString& sheet, const QPalette& palette);
    void repolish_visible_windows();

    QApplication* app_;
    ThemeScopes* scopes_ = nullptr;
    SimpleStylesheetCache cache_;
    QString current_theme_ = QStringLiteral("dark");
    bool is_applying_ = false;
};

} // namespace kestrova
