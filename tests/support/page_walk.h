#pragma once

// Walks every page of the main window and every tab on it (tabs inside tabs
// too), so that pages and tabs made when first shown are all built. Shared by
// the theme benchmark and the readability check.

#include "shell/main_window.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStackedWidget>
#include <QString>
#include <QTabWidget>

#include <functional>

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

} // namespace kestrova::testing_support
