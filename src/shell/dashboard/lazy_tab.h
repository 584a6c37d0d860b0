#pragma once

#include "kit/common/page_contract.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace kestrova::dashboard {

// A home tab whose dashboard is built the first time the tab is shown, so the
// home page costs nothing at start-up for tabs the user has not opened. A theme
// given before that is handed on once the dashboard exists.
class LazyTab final : public QWidget, public ThemeAware {
    Q_OBJECT
public:
    using Make = std::function<QWidget*(QWidget* parent)>;
    using ApplyTheme = std::function<void(QWidget* dashboard, const QString& theme)>;

    // `apply_theme` may be empty: the dashboard then keeps its own look.
    LazyTab(Make make, ApplyTheme apply_theme, QWidget* parent = nullptr);

    void update_theme(const QString& theme) override;
    QWidget* dashboard() const { return dashboard_; }
    // Builds the dashboard now if it does not exist yet; null when that failed
    // (build_failed has told why, and the next call tries again).
    QWidget* ensure_built();

signals:
    void build_failed(const QString& error);

protected:
    void showEvent(QShowEvent* event) override;

private:
    Make make_;
    ApplyTheme apply_theme_;
    QPointer<QWidget> dashboard_;
    QString theme_;
};

} // namespace kestrova::dashboard
