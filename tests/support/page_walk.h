#pragma once

// Walks every page of the main window and every tab on it (tabs inside tabs
// too), so that pages and tabs made when first shown are all built. Shared by
// the theme benchmark and the readability check.

#include "core/store/data_manager.h"
#include "shell/application_startup.h"
#include "shell/main_window.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStackedWidget>
#include <QString>
#include <QTabWidget>

#include <functional>
#include <memory>

namespace kestrova::testing_support {

// Called with the page id and a path such as "Analytics/Charts" each time a
// page or a tab comes into view.
using PageVisit = std::function<void(const QString& page_id, const QString& tab_path)>;

inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

namespace detail {

inline QString tab_path_of(QTabWidget* tabs, int index, QWidget* page)
{
    QStringList parts{tabs->tabText(index)};
    for (QWidget* w = tabs->parentWidget(); w && w != page; w = w->parentWidget()) {
        auto* outer = qobject_cast<QTabWidget*>(w);
        if (outer && outer->currentIndex() >= 0)
            parts.prepend(outer->tabText(outer->currentIndex()));
    }
    return parts.join(u'/');
}

// Opens each tab of `tabs` in turn and, inside each, every tab widget found
// there; tab widgets that a first showing builds are found on the next look.
inline void walk_tabs(QTabWidget* tabs, QWidget* page, const QString& page_id, const PageVisit& visit,
                      QSet<QTabWidget*>& seen)
{
    seen.insert(tabs);
    QPointer<QTabWidget> guard(tabs);
    const int start = tabs->currentIndex();
    for (int i = 0; guard && i < tabs->count(); ++i) {
        if (!tabs->isTabEnabled(i) || !tabs->isTabVisible(i))
            continue;
        tabs->setCurrentIndex(i);
        settle();
        if (!guard)
            return;
        if (visit)
            visit(page_id, tab_path_of(tabs, i, page));
        QWidget* shown = tabs->widget(i);
        if (!shown)
            continue;
        for (QTabWidget* inner : shown->findChildren<QTabWidget*>()) {
            if (!seen.contains(inner) && inner->isVisible())
                walk_tabs(inner, page, page_id, visit, seen);
        }
    }
    if (guard && start >= 0)
        tabs->setCurrentIndex(start);
}

} // namespace detail

// Shows each page in turn and opens each of its tabs; ends on the first page.
inline void walk_every_page(MainWindow& window, const PageVisit& visit = {})
{
    const auto pages = window.module_widgets();
    for (const auto& [id, page] : pages) {
        if (!page)
            continue;
        window.switch_module(id);
        settle();
        if (visit)
            visit(id, QString());
        QSet<QTabWidget*> seen;
        for (QTabWidget* tabs : page->findChildren<QTabWidget*>()) {
            if (!seen.contains(tabs) && tabs->isVisible())
                detail::walk_tabs(tabs, page, id, visit, seen);
        }
    }
    if (!pages.isEmpty())
        window.switch_module(pages.first().first);
    settle();
}

// The main window of a walk: built over a data folder in a temporary working
// folder (with its own settings store), without cloud sync, shown at the
// default 1400 x 900. `write_records` fills the data folder first.
class WindowUnderWalk {
public:
    WindowUnderWalk(const std::function<void(const QString& data_folder)>& write_records, const QString& theme)
        : previous_dir_(QDir::currentPath())
    {
        QDir::setCurrent(tmp_.path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, tmp_.filePath(QStringLiteral("settings")));
        write_records(tmp_.filePath(QStringLiteral("data")));
        configure_application(*qApp);
        store_ = std::make_unique<DataManager>(tmp_.filePath(QStringLiteral("data")));
        config_.theme = theme;
        ShellFactories factories;
        factories.sync_engine = [](DataManager*) { return std::shared_ptr<FirebaseSyncEngine>(); };
        window_ = std::make_unique<MainWindow>(store_.get(), config_, std::move(factories));
        window_->resize(1400, 900);
        window_->show();
        exposed_ = QTest::qWaitForWindowExposed(window_.get());
    }
    ~WindowUnderWalk()
    {
        window_.reset();
        store_.reset();
        qApp->setStyleSheet({});
        qApp->setPalette(QPalette());
        QDir::setCurrent(previous_dir_);
    }
    WindowUnderWalk(const WindowUnderWalk&) = delete;
    WindowUnderWalk& operator=(const WindowUnderWalk&) = delete;

    bool ready() const { return tmp_.isValid() && exposed_; }
    MainWindow* window() const { return window_.get(); }
    DataManager* store() const { return store_.get(); }

private:
    QTemporaryDir tmp_;
    QString previous_dir_;
    std::unique_ptr<DataManager> store_;
    AppConfig config_;
    std::unique_ptr<MainWindow> window_;
    bool exposed_ = false;
};

// The colour most pixels of the area have: what a text or a panel stands on.
inline QColor dominant_colour(const QImage& image, const QRect& area, int step = 1)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); y += step)
        for (int x = area.left(); x <= area.right(); x += step)
            ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return QColor::fromRgb(best);
}

} // namespace kestrova::testing_support
