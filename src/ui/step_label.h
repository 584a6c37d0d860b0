#pragma once

#include <QHash>
#include <QLabel>
#include <QPixmap>
#include <QSize>

namespace kestrova {

// A word-wrapped line of the loading screen's step log. Every new line and
// every style change re-lays out the whole list and measures each line again,
// and shaping the emoji icon decodes a colour glyph every time; so the sizes
// are remembered for as long as what they depend on (text, font, margins)
// stays the same. Painting is remembered the same way: a step line never
// changes once added, but the list repaints it on every progress report.
class StepLabel final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StepLabel)

public:
    explicit StepLabel(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Forgets every remembered size when the label's look has changed.
    void check_measures() const;

    mutable QString measured_for_;
    mutable QSize size_hint_;
    mutable QSize minimum_size_hint_;
    mutable QHash<int, int> heights_;
    QPixmap painted_;
    QString painted_for_;
};

} // namespace kestrova
