#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

namespace kestrova {

// What a page may offer the window beyond being a widget built from the
// store and the configuration: the window calls update_theme with the theme
// name ("dark", "light" or "colorwave") at start-up and on every theme change.
class ThemeAware {
public:
    virtual ~ThemeAware() = default;
    virtual void update_theme(const QString& theme) = 0;
};

// The object name of the window's message line, so that pages can reach it
// without knowing the window's class.
inline constexpr auto kStatusLabelName = "status_label";

// Shows a message in the status line of the page's top-level window; does
// nothing when that window has none.
inline void show_window_status(QWidget* page, const QString& text)
{
    if (!page)
        return;
    if (auto* label = page->window()->findChild<QLabel*>(QLatin1StringView(kStatusLabelName)))
        label->setText(text);
}

} // namespace kestrova
