/*
 * Turns a theme's colour set into a Plotly layout template and keeps the templates by name in one
 * registry for the process. Configuring a theme builds its template, stores it and makes it the
 * default under one lock; the getters take the same lock and return the template or name by value.
 * Recolouring a finished figure is a separate path with fixed dark colours that does not use the
 * registry.
 */
#include "kit/themes/chart_templates.h"

#include <QHash>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

namespace kestrova {

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcChartTemplates, "src.ui.themes.chart_templates")

namespace {

// The inputs of build_layout for one theme. The colours pass through unparsed in CSS notation, so
// rgba() texts serve as well as hex ones.
struct TemplateColours {
    QString plot_bg;
    QString paper_bg;
    QString text;
    QString grid;
    QString legend_bg;
    QString hover_bg;
    QStringList colorway;
};

// Must stay above kLight and kDark: globals in one file are initialised in order, and both copy
// this list.
const QStringList kStandardColorway{u"#0e639c"_s, u"#1177bb"_s, u"#4caf50"_s, u"#ff9800"_s,
                                    u"#f44336"_s, u"#9c27b0"_s, u"#607d8b"_s, u"#795548"_s};

const TemplateColours kLight{u"#ffffff"_s, u"#ffffff"_s, u"#000000"_s, u"#e0e0e0"_s,
                             u"rgba(255, 255, 255, 0.8)"_s, u"#ffffff"_s, kStandardColorway};
const TemplateColours kDark{u"#252526"_s, u"#1e1e1e"_s, u"#ffffff"_s, u"#3e3e42"_s,
                            u"rgba(30, 30, 30, 0.8)"_s, u"#252526"_s, kStandardColorway};
// Only the first two series colours differ from the standard list.
const TemplateColours kColorwave{u"#1a1a2e"_s, u"#0a0a1a"_s, u"#ffffff"_s, u"#4a3c5a"_s,
                                 u"rgba(26, 26, 46, 0.8)"_s, u"#1a1a2e"_s,
                                 {u"#c2185b"_s, u"#00bcd4"_s, u"#4caf50"_s, u"#ff9800"_s,
                                  u"#f44336"_s, u"#9c27b0"_s, u"#607d8b"_s, u"#795548"_s}};

QJsonObject font(const QString& colour)
{
    return {{u"color"_s, colour}};
}

// Grid, axis line and zero line share one colour, while ticks and texts use the text colour.
QJsonObject axis(const TemplateColours& c)
{
    return {
        {u"gridcolor"_s, c.grid},
        {u"linecolor"_s, c.grid},
        {u"zerolinecolor"_s, c.grid},
        {u"tickcolor"_s, c.text},
        {u"tickfont"_s, font(c.text)},
        {u"title"_s, QJsonObject{{u"font"_s, font(c.text)}}},
    };
}

// The result holds the layout keys directly, not wrapped in a "layout" object.
QJsonObject build_layout(const TemplateColours& c)
{
    return {
        {u"plot_bgcolor"_s, c.plot_bg},
        {u"paper_bgcolor"_s, c.paper_bg},
        {u"font"_s, QJsonObject{{u"color"_s, c.text}, {u"family"_s, u"Arial, sans-serif"_s}, {u"size"_s, 12}}},
        {u"title"_s, QJsonObject{{u"font"_s, QJsonObject{{u"color"_s, c.text}, {u"size"_s, 16}}},
                                 {u"x"_s, 0.5},
                                 {u"xanchor"_s, u"center"_s}}},
        {u"xaxis"_s, axis(c)},
        {u"yaxis"_s, axis(c)},
        {u"legend"_s, QJsonObject{{u"bgcolor"_s, c.legend_bg},
                                  {u"bordercolor"_s, c.grid},
                                  {u"borderwidth"_s, 1},
                                  {u"font"_s, font(c.text)}}},
        {u"hoverlabel"_s, QJsonObject{{u"bgcolor"_s, c.hover_bg},
                                      {u"bordercolor"_s, c.grid},
                                      {u"font"_s, font(c.text)}}},
        {u"colorway"_s, QJsonArray::fromStringList(c.colorway)},
    };
}

// The process-wide registry; the light template is the default from the start,
// so figures built before any theme is configured take it.
struct Registry {
    // Guards both members below; take it before reading or changing either.
    QMutex mutex;
    QHash<QString, QJsonObject> templates{{u"light_theme"_s, build_layout(kLight)}};
    QString default_name = u"light_theme"_s;
};

// Built on the first call, which C++ makes safe between threads. The constructor reads kLight, so
// that call must not come from another file's static initialiser, which may run before kLight is
// set.
Registry& registry()
{
    static Registry instance;
    return instance;
}

// Storing the template and naming it happen under one lock, so a reader cannot meet a default name
// that has no template. Configuring the same theme again just replaces its entry.
void register_default(const QString& name, const TemplateColours& colours)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.templates.insert(name, build_layout(colours));
    r.default_name = name;
}

// Sets key: {font: {color}} on an object whose key may be a plain title text.
QJsonObject with_title_colour(const QJsonValue& title, const QString& colour)
{
    // With white, the title "Sales" becomes {text: "Sales", font: {color: "#ffffff"}}. An object
    // keeps its other keys, and an absent title ends up with the font alone.
    QJsonObject object = title.isObject() ? title.toObject() : QJsonObject{};
    if (title.isString())
        object.insert(u"text"_s, title.toString());
    QJsonObject title_font = object.value(u"font"_s).toObject();
    title_font.insert(u"color"_s, colour);
    object.insert(u"font"_s, title_font);
    return object;
}

// Changes only the colour, so a font's family and size survive. It works on a copy, so the caller
// has to store the result.
QJsonObject with_font_colour(QJsonObject object, const QString& colour)
{
    QJsonObject f = object.value(u"font"_s).toObject();
    f.insert(u"color"_s, colour);
    object.insert(u"font"_s, f);
    return object;
}

QJsonObject dark_axis(QJsonObject axis)
{
    axis.insert(u"gridcolor"_s, u"#3e3e42"_s);
    axis.insert(u"linecolor"_s, u"#3e3e42"_s);
    axis.insert(u"tickcolor"_s, u"#ffffff"_s);
    QJsonObject tickfont = axis.value(u"tickfont"_s).toObject();
    tickfont.insert(u"color"_s, u"#ffffff"_s);
    axis.insert(u"tickfont"_s, tickfont);
    axis.insert(u"title"_s, with_title_colour(axis.value(u"title"_s), u"#ffffff"_s));
    return axis;
}

} // namespace

// Any name other than these two, an unknown one included, makes light the default again.
void configure_plotly_theme(const QString& theme)
{
    if (theme == u"dark")
        configure_plotly_dark_theme();
    else if (theme == u"colorwave")
        configure_plotly_colorwave_theme();
    else
        configure_plotly_light_theme();
}

void configure_plotly_light_theme()
{
    register_default(u"light_theme"_s, kLight);
    qCInfo(lcChartTemplates).noquote() << u"Plotly light theme configured successfully"_s;
}

void configure_plotly_dark_theme()
{
    register_default(u"dark_theme"_s, kDark);
    qCInfo(lcChartTemplates).noquote() << u"Plotly dark theme configured successfully"_s;
}

void configure_plotly_colorwave_theme()
{
    register_default(u"colorwave_theme"_s, kColorwave);
    qCInfo(lcChartTemplates).noquote() << u"Plotly colorwave theme configured successfully"_s;
}

QJsonObject default_plotly_template()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.templates.value(r.default_name);
}

// This is the registered name, such as "dark_theme", not the theme name "dark".
QString default_plotly_template_name()
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.default_name;
}

// An unknown name gives an empty object. "dark_theme" is found only once the dark theme has been
// configured, "light_theme" from the start.
QJsonObject plotly_template(const QString& name)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.templates.value(name);
}

// Existing colours in the layout are overwritten, while other settings such as axis ranges and the
// figure's data stay. A figure without a layout gets one.
QJsonObject apply_dark_theme_to_figure(QJsonObject figure)
{
    QJsonObject layout = figure.value(u"layout"_s).toObject();
    layout.insert(u"plot_bgcolor"_s, u"#252526"_s);
    layout.insert(u"paper_bgcolor"_s, u"#1e1e1e"_s);
    layout = with_font_colour(layout, u"#ffffff"_s);
    layout.insert(u"title"_s, with_title_colour(layout.value(u"title"_s), u"#ffffff"_s));
    layout.insert(u"xaxis"_s, dark_axis(layout.value(u"xaxis"_s).toObject()));
    layout.insert(u"yaxis"_s, dark_axis(layout.value(u"yaxis"_s).toObject()));
    QJsonObject legend = layout.value(u"legend"_s).toObject();
    legend.insert(u"bgcolor"_s, u"rgba(30, 30, 30, 0.8)"_s);
    legend.insert(u"bordercolor"_s, u"#3e3e42"_s);
    layout.insert(u"legend"_s, with_font_colour(legend, u"#ffffff"_s));
    // `layout` is a copy, so none of the changes above reach the figure before this insert.
    figure.insert(u"layout"_s, layout);
    return figure;
}

} // namespace kestrova
