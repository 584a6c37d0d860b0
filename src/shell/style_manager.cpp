/*
 * Reads the three theme sheets once, at construction, and serves them from a map afterwards. The
 * resources are initialised before the first read, and a name not in the map gives an empty
 * string.
 */
#include "shell/style_manager.h"

#include "kit/themes/theme_resources.h"

namespace kestrova {

using namespace Qt::StringLiterals;

StyleManager::StyleManager(QApplication* app)
    : app_(app)
{
    init_theme_resources();
    for (const QString& name : {u"dark"_s, u"light"_s, u"colorwave"_s})
        themes_.insert(name, read_theme_sheet(name));
}

QString StyleManager::get_dark_theme() const
{
    return themes_.value(u"dark"_s);
}

QString StyleManager::get_light_theme() const
{
    return themes_.value(u"light"_s);
}

QString StyleManager::get_colorwave_theme() const
{
    return themes_.value(u"colorwave"_s);
}

} // namespace kestrova
