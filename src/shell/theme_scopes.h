#pragma once

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPalette>
#include <QString>

class QWidget;

namespace kestrova {

// Themes the window's parts instead of the application object: the main
// window's menu bar, status bar and sidebar, each page, and each window of its
// own are roots, and each carries the themes' sheet. Qt restyles every widget
// under a sheet that changes, seen or not, so no sheet changes at a switch:
// the sheet holds every theme at once, each rule scoped by the theme property
// that every widget in a root carries, and a switch restyles the widgets on
// screen one by one, each taking the new theme's property. A widget out of
// view (a hidden page, a tab not chosen) is restyled when it is next shown.
// The palette stays on the application object.
class ThemeScopes final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThemeScopes)

public:
    explicit ThemeScopes(QObject* parent = nullptr);
    ~ThemeScopes() override;

    // A theme's sheet, known before its first switch so that switching to it
    // changes no root's sheet.
    void add_theme(const QString& theme, const QString& sheet);

    // A root carries the themes' sheet with whatever sheet it holds of its
    // own after it.
    void add_root(QWidget* root);
    // A window whose parts are roots: it carries no sheet itself, and windows
    // opened over it become roots of their own.
    void add_frame(QWidget* window);

    // The theme in force and its palette: what is on screen is restyled at once.
    void apply(const QString& theme, const QString& sheet, const QPalette& palette);
    // Restyles what of `root` is on screen and still wears an earlier theme.
    void bring_up_to_date(QWidget* root);

    QString theme() const { return theme_; }
    bool is_root(const QWidget* widget) const;
    // Whether the widget wears the theme in force.
    bool is_current(const QWidget* widget) const;
    // Widgets restyled one by one since the scopes were made (switches and
    // first showings after them), for tests that check nothing out of view is.
    int restyled_count() const { return restyled_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild_sheet();
    void set_root_sheet(QWidget* root);
    void set_sheet(QWidget* widget, const QString& sheet);
    void refresh(QWidget* top);
    void restyle_one(QWidget* widget);
    void shown(QWidget* widget);
    void stamp_if_parent_current(QWidget* widget);
    QWidget* root_of(QWidget* widget) const;
    void adopt_window(QWidget* window);
    void own_sheet_set(QWidget* root);

    QString theme_;
    // Theme → its sheet and that sheet scoped by the theme property.
    QMap<QString, QPair<QString, QString>> sheets_;
    // Every theme's sheet, each scoped by the theme property.
    QString scoped_;
    // Root → the sheet of its own that follows the themes' on it.
    QHash<const QWidget*, QString> own_;
    // Root or frame → the sheet it was given, to tell one it sets itself.
    QHash<const QWidget*, QString> given_;
    QHash<const QWidget*, bool> frames_;
    // Widget → the switch it was last styled in; a widget styled in an earlier
    // one is restyled before it is seen.
    QHash<const QObject*, quint32> styled_in_;
    quint32 switch_ = 1;
    int restyled_ = 0;
    bool setting_sheet_ = false;
};

} // namespace kestrova
