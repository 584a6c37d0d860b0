#pragma once

#include <QMap>
#include <QString>

class QApplication;

namespace kestrova {

// Holds the style sheet text of each theme (dark, light, colorwave), read from
// the themes library's resources.
class StyleManager {
public:
    explicit StyleManager(QApplication* app = nullptr);

    const QMap<QString, QString>& themes() const { return themes_; }
    QApplication* app() const { return app_; }

    QString get_dark_theme() const;
    QString get_light_theme() const;
    QString get_colorwave_theme() const;

private:
    QApplication* app_;
    QMap<QString, QString> themes_;
};

} // namespace kestrova
