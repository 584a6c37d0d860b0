/*
 * Puts off building a dashboard until its tab is first shown: showEvent calls ensure_built, which
 * makes the widget and then applies any theme that arrived before it existed.
 */
#include "ui/dashboard/lazy_tab.h"

#include <QVBoxLayout>

namespace kestrova::dashboard {

LazyTab::LazyTab(Make make, ApplyTheme apply_theme, QWidget* parent)
    : QWidget(parent)
    , make_(std::move(make))
    , apply_theme_(std::move(apply_theme))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

QWidget* LazyTab::ensure_built()
{
    // Once built, the same widget is returned; with an empty maker nothing is built.
    if (dashboard_ || !make_)
        return dashboard_;
    dashboard_ = make_(this);
    layout()->addWidget(dashboard_);
    if (apply_theme_ && !theme_.isEmpty())
        apply_theme_(dashboard_, theme_);
    return dashboard_;
}

void LazyTab::update_theme(const QString& theme)
{
    theme_ = theme;
    if (dashboard_ && apply_theme_)
        apply_theme_(dashboard_, theme);
}

void LazyTab::showEvent(QShowEvent* event)
{
    ensure_built();
    QWidget::showEvent(event);
}

} // namespace kestrova::dashboard
