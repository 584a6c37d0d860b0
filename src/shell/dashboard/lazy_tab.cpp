/*
 * Puts off building a dashboard until its tab is shown. The show event builds it through make_,
 * then hands over a theme remembered from earlier. A throw is reported by signal and stores
 * nothing, so the next show tries again.
 */
#include "shell/dashboard/lazy_tab.h"

#include <QVBoxLayout>

#include <exception>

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
    // dashboard_ is a QPointer: a dashboard deleted elsewhere reads as null here and is built
    // anew.
    if (dashboard_ || !make_)
        return dashboard_;
    try {
        dashboard_ = make_(this);
    } catch (const std::exception& error) {
        // Building happens inside a show event: nothing may escape to the event loop.
        emit build_failed(QString::fromUtf8(error.what()));
        return nullptr;
    }
    if (!dashboard_)
        return nullptr;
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
