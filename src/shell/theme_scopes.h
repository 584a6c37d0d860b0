#pragma once

#include <QHash>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QSet>
#include <QString>

class QWidget;

namespace kestrova {

// Carries the theme's sheet on a few roots instead of the application object:
// the main window's menu bar, status bar and sidebar, each page, and each
// window of its own. Qt restyles every widget under a sheet that changes, and
// a new application sheet reaches every widget of every page, seen or not; a
// root out of view takes the new sheet when it is next shown, so a switch
// costs what is on screen. The palette stays on the application object.
class ThemeScopes final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThemeScopes)

public:
    explicit ThemeScopes(QObject* parent = nullptr);
    ~ThemeScopes() override;

    // A root carries the sheet with whatever sheet it holds of its own after
    // it. It is styled now, or when next shown if it is out of view.
    void add_root(QWidget* root);
    // A window whose parts are roots: it carries no sheet itself, and windows
    // opened over it become roots of their own.
    void add_frame(QWidget* window);

    // The new sheet and palette: roots on screen are restyled at once.
    void apply(const QString& sheet, const QPalette& palette);
    // Restyles `root` if it still carries an earlier sheet (before it is shown).
    void bring_up_to_date(QWidget* root);

    QString sheet() const { return sheet_; }
    bool is_root(const QWidget* widget) const;
    // Whether the root carries the current sheet.
    bool is_current(const QWidget* root) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restyle(QWidget* root);
    bool under_root(const QWidget* widget) const;
    void adopt_window(QWidget* window);
    void own_sheet_set(QWidget* root);

    QString sheet_;
    // Root → the theme sheet it carries at the start of its own sheet.
    QHash<const QWidget*, QString> carried_;
    QSet<const QWidget*> frames_;
};

} // namespace kestrova
