/*
 * Tells which theme is in force, gives calendar colours for it, and makes widgets take up a
 * changed property. The theme comes from a property of the application object or else from the
 * window colour, and the lookups of a single colour fall back on it when no theme is named. No
 * state is kept here: it lives in Qt's application and widgets.
 */
#include "kit/themes/theme_utils.h"

#include "kit/themes/design_tokens.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QStyle>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace kestrova {

using namespace Qt::StringLiterals;

QString get_current_theme()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return u"dark"_s;
    const QString recorded = app->property("current_theme").toString();
    if (!recorded.isEmpty())
        return recorded;
    // Only a GUI application has a palette to judge by.
    if (!qobject_cast<QGuiApplication*>(app))
        return u"dark"_s;
    // Lightness runs from 0 to 255: #1e1e1e gives 30, so "dark". The colorwave window #0a0a1a
    // gives 18 and reads as "dark" too, so "colorwave" comes back only when it is recorded.
    const int lightness = QGuiApplication::palette().color(QPalette::Window).lightness();
    return lightness < 128 ? u"dark"_s : u"light"_s;
}

QMap<QString, QString> get_calendar_colors(const QString& theme)
{
    if (theme == u"light") {
        return {{u"success"_s, u"#0d7c0d"_s}, {u"warning"_s, u"#cc7a00"_s},
                {u"error"_s, u"#c62d31"_s}, {u"neutral"_s, u"#666666"_s},
                {u"success_text"_s, u"#ffffff"_s}, {u"warning_text"_s, u"#ffffff"_s},
                {u"error_text"_s, u"#ffffff"_s}, {u"neutral_text"_s, u"#ffffff"_s}};
    }
    if (theme == u"colorwave") {
        // Read from the tokens, so an edit there shows in the calendar; neutral is a literal.
        const ColorTokens& c = COLORWAVE_TOKENS.colors;
        return {{u"success"_s, c.success}, {u"warning"_s, c.warning},
                {u"error"_s, c.error}, {u"neutral"_s, u"#666666"_s},
                {u"success_text"_s, c.text_primary}, {u"warning_text"_s, c.text_primary},
                {u"error_text"_s, c.text_primary}, {u"neutral_text"_s, c.text_primary}};
    }
    return {{u"success"_s, u"#00ff00"_s}, {u"warning"_s, u"#ffaa00"_s},
            {u"error"_s, u"#ff4444"_s}, {u"neutral"_s, u"#888888"_s},
            {u"success_text"_s, u"#000000"_s}, {u"warning_text"_s, u"#000000"_s},
            {u"error_text"_s, u"#000000"_s}, {u"neutral_text"_s, u"#000000"_s}};
}

QColor get_calendar_color_for_state(const QString& state, const QString& theme)
{
    const QMap<QString, QString> colours = get_calendar_colors(theme.isEmpty() ? get_current_theme() : theme);
    // The *_text keys are in the same map, so "error_text" works as a state too.
    return QColor(colours.value(state, colours.value(u"neutral"_s)));
}

QColor get_calendar_color_with_alpha(const QString& state, int alpha, const QString& theme)
{
    QColor colour = get_calendar_color_for_state(state, theme);
    // QColor takes an alpha of 0 to 255, so 300 becomes 255 and -5 becomes 0.
    colour.setAlpha(std::clamp(alpha, 0, 255));
    return colour;
}

void set_tone(QWidget* widget, const QString& tone, const QString& own_sheet)
{
    if (!widget)
        return;
    // The property has to be in place before the repolish that reads it. setStyleSheet replaces
    // the widget's earlier sheet, so an empty own_sheet removes it.
    widget->setProperty("tone", tone);
    widget->setStyleSheet(own_sheet);
    repolish(widget);
}

// Needs a non-null widget, which set_tone checks before it calls. Unpolish comes first so that the
// style lets go of the old look before it applies the new one.
void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace kestrova
