#pragma once

#include <QString>

class QWidget;

namespace kestrova {

// Shown when the sidebar asks for a page that failed to build.
void show_attendance_disabled_dialog(QWidget* parent);
void show_investment_error_dialog(QWidget* parent);

QString attendance_disabled_html();
QString investment_error_html();

} // namespace kestrova
