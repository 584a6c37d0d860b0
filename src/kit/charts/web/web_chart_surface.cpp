#include "kit/charts/web_chart_surface.h"

#include <QQuickWindow>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace {

using kestrova::charts::WebChartSurface;

bool is_local(const QUrl& url)
{
    const QString scheme = url.scheme();
    return scheme == QLatin1String("file") || scheme == QLatin1String("data") || scheme == QLatin1String("blob")
           || scheme == QLatin1String("qrc") || scheme == QLatin1String("about");
}

// Refuses every request that would leave the machine.
class LocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (!is_local(info.requestUrl()))
            info.block(true);
    }
};

QWebEngineProfile* chart_profile()
{
    // One private, off-the-record profile for every chart view of the process.
    static QWebEngineProfile* profile = [] {
        auto* p = new QWebEngineProfile();
        p->setUrlRequestInterceptor(new LocalOnlyInterceptor(p));
        p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        return p;
    }();
    return profile;
}

class ChartPage : public QWebEnginePage {
public:
    ChartPage(WebChartSurface* owner, QObject* parent) : QWebEnginePage(chart_profile(), parent), owner_(owner)
    {
        settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
        settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    }

    void expect_load() { expecting_ = true; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) override
    {
        // Only the page the chart itself set; no link, form or script may navigate away.
        const bool ok = main_frame ? (expecting_ && is_local(url)) : is_local(url);
        if (main_frame)
            expecting_ = false;
        if (!ok && owner_->on_blocked)
            owner_->on_blocked(url);
        return ok;
    }

    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) override
    {
        if (owner_->on_console)
            owner_->on_console(message);
    }

private:
    WebChartSurface* owner_;
    bool expecting_ = false;
};

class WebSurface : public WebChartSurface {
public:
    explicit WebSurface(QWidget* parent) : view_(new QWebEngineView(parent))
    {
        page_ = new ChartPage(this, view_);
        view_->setPage(page_);
        view_->setContextMenuPolicy(Qt::NoContextMenu);
        QObject::connect(page_, &QWebEnginePage::loadFinished, view_, [this](bool ok) {
            if (on_loaded)
                on_loaded(ok);
        });
        // The view owns the surface's lifetime: deleting the widget deletes this object.
        QObject::connect(view_, &QObject::destroyed, [this] {
            view_ = nullptr;
            delete this;
        });
    }

    QWidget* widget() override { return view_; }

    void set_page(const QString& html, const QUrl& base) override
    {
        page_->expect_load();
        page_->setHtml(html, base);
    }

    void set_background(const QColor& colour) override { page_->setBackgroundColor(colour); }

    void run_script(const QString& script, std::function<void(const QVariant&)> done) override
    {
        page_->runJavaScript(script, [done = std::move(done)](const QVariant& value) {
            if (done)
                done(value);
        });
    }

private:
    QWebEngineView* view_;
    ChartPage* page_;
};

} // namespace

extern "C" Q_DECL_EXPORT WebChartSurface* kestrova_create_web_chart_surface(QWidget* parent)
{
    // The engine composites its frames in software and the view paints them
    // like any widget, so the window it sits in needs no OpenGL surface: Qt
    // never remakes (unmaps and maps again) a shown window for a chart, and
    // the main window starts without setting up OpenGL. Set before the
    // engine starts (the first view).
    static const bool composited_in_software = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return true;
    }();
    Q_UNUSED(composited_in_software);
    return new WebSurface(parent);
}
