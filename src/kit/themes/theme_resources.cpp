/*
 * Loads a theme's style sheet from the compiled-in resources, registering them once before the
 * first read.
 */
#include "kit/themes/theme_resources.h"

#include <QFile>
#include <QLoggingCategory>
#include <QStringList>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void register_theme_resources()
{
    Q_INIT_RESOURCE(themes);
}

namespace kestrova {

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcThemeResources, "src.ui.themes.theme_resources")

void init_theme_resources()
{
    // With call_once several threads may call this: one registers, the others wait until it is
    // done.
    static std::once_flag once;
    std::call_once(once, register_theme_resources);
}

QString read_theme_sheet(const QString& theme)
{
    // Just these exact names reach the resource path; any other gives an empty text without a log
    // entry.
    static const QStringList known{QStringLiteral("dark"), QStringLiteral("light"), QStringLiteral("colorwave")};
    if (!known.contains(theme))
        return {};
    init_theme_resources();
    QFile file(u":/kestrova/themes/"_s + theme + u".qss"_s);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCCritical(lcThemeResources).noquote() << u"❌ Cannot read style sheet "_s + file.fileName();
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace kestrova
