#pragma once

// The common widgets of the kit: summary cards, static chart helpers, table exports, first-paint loading, the
// page contract. Uses the core, the kit's themes and Qt; no module.

#include <QFrame>
#include <QString>
#include <QVariant>

class QLabel;

namespace kestrova {

// The themed figure card of the dashboards: an icon, a title, one large value and a subtitle.
class SummaryCardWidget final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SummaryCardWidget)

public:
    SummaryCardWidget(const QString& title, const QVariant& value = QStringLiteral("0"), const QString& subtitle = {},
                      const QString& icon = QStringLiteral("📊"), QWidget* parent = nullptr,
                      const QString& theme = QStringLiteral("light"));

    void apply_theme(const QString& theme);
    void update_values(const QVariant& value, const QString& subtitle = {});
    void set_trend_color(const QString& trend);

    QString title() const { return title_; }
    QString icon() const { return icon_; }
    QString theme() const { return theme_; }
    QLabel* icon_label() const { return icon_label_; }
    QLabel* title_label() const { return title_label_; }
    QLabel* value_label() const { return value_label_; }
    QLabel* subtitle_label() const { return subtitle_label_; }

private:
    void apply_theme_styling(bool with_text_colours);

    QString title_;
    QString icon_;
    QString theme_;
    QLabel* icon_label_ = nullptr;
    QLabel* title_label_ = nullptr;
    QLabel* value_label_ = nullptr;
    QLabel* subtitle_label_ = nullptr;
};

} // namespace kestrova
