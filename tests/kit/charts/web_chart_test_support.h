#pragma once

#include "support/eventually.h"
#include "kit/charts/web_chart_surface.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <unistd.h>

// Set before the application object of a test that makes web chart views:
// software rendering, and no sandbox when running as root.
inline const bool kWebChartTestEnvironment = [] {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}();

// The value of `js` run in the chart's page.
inline QVariant run_page_script(kestrova::charts::WebChartSurface* surface, const QString& js)
{
    QVariant result;
    bool done = false;
    surface->run_script(js, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    EXPECT_TRUE(kestrova::testing::eventually([&] { return done; }));
    return result;
}
