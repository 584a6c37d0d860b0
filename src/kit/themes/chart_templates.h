#pragma once

#include <QJsonObject>
#include <QString>

namespace kestrova {

// Interactive chart templates: figure layouts by theme, registered
// process-wide under light_theme, dark_theme and colorwave_theme.
void configure_plotly_theme(const QString& theme = QStringLiteral("light"));
void configure_plotly_light_theme();
void configure_plotly_dark_theme();
void configure_plotly_colorwave_theme();

// The layout of the default template (what figures built now take).
QJsonObject default_plotly_template();
QString default_plotly_template_name();
QJsonObject plotly_template(const QString& name); // empty when not registered

// Sets the dark chart colours on a figure ({"data": [...], "layout": {...}}); other settings stay.
QJsonObject apply_dark_theme_to_figure(QJsonObject figure);

} // namespace kestrova
