#pragma once

#include <QStackedWidget>
#include <QTabWidget>

namespace kestrova {

// The widget a tab widget keeps its pages in. A page built as its child is
// added without a reparent; a reparent restyles the page's whole tree again
// under the application's style sheet, the larger part of a page's start-up.
inline QWidget* tab_page_parent(QTabWidget* tabs)
{
    if (auto* stack = tabs->findChild<QStackedWidget*>(QStringLiteral("qt_tabwidget_stackedwidget"),
                                                      Qt::FindDirectChildrenOnly))
        return stack;
    return tabs;
}

} // namespace kestrova
