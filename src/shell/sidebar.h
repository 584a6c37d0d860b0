#pragma once

#include <QPushButton>
#include <QString>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QLayout;

namespace kestrova {

struct AppConfig;

// One navigation entry: "{icon} {name}" with the name as tool tip.
class SidebarButton final : public QPushButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarButton)

public:
    static constexpr int kEntryHeight = 45;

    SidebarButton(const QString& icon, const QString& name, QWidget* parent = nullptr, int height = kEntryHeight);

    QString icon() const { return icon_; }
    QString name() const { return name_; }
    void show_compact(bool compact);

protected:
    bool event(QEvent* event) override;

private:
    QString icon_;
    QString name_;
    int height_;
};

// The collapsible navigation column. It knows the page ids, not the pages.
class Sidebar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Sidebar)

public:
    explicit Sidebar(const AppConfig& config, QWidget* parent = nullptr);

    void toggle_sidebar();
    bool is_collapsed() const { return collapsed_; }
    int expanded_width() const { return expanded_width_; }
    int collapsed_width() const { return collapsed_width_; }
    SidebarButton* button(const QString& page_id) const;
    SidebarButton* settings_button() const { return settings_button_; }
    // Lights the page's entry alone, also when the page was opened from
    // elsewhere (search, a dashboard link, a menu).
    void show_current(const QString& page_id);

signals:
    void module_selected(const QString& page_id);
    void sidebar_toggled(bool collapsed);
    // The footer's settings button; the window owns what opening it takes.
    void settings_requested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* create_header();
    QWidget* create_navigation();
    QWidget* create_footer();
    void set_collapsed(bool collapsed);
    // The title keeps to one line in the width the window leaves the sidebar: it
    // steps down from its 12 points rather than being cut.
    void fit_title();

    int expanded_width_;
    int collapsed_width_;
    bool collapsed_ = false;
    QLabel* title_ = nullptr;
    QLayout* footer_layout_ = nullptr;
    QButtonGroup* group_ = nullptr;
    QList<QPair<QString, SidebarButton*>> buttons_;
    SidebarButton* settings_button_ = nullptr;
};

} // namespace kestrova
