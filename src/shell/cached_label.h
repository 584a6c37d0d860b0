#pragma once

#include <QFont>
#include <QHash>
#include <QLabel>
#include <QMargins>
#include <QPixmap>
#include <QSize>

namespace kestrova {

// A plain-text label of the loading screen. Start-up runs on the GUI thread
// and repaints the screen at every progress report; each repaint would lay
// out the text again, and shaping an emoji decodes a colour glyph every time.
// So sizes and the painted text are remembered for as long as what they
// depend on (text, font, margins, palette, size) stays the same.
class CachedLabel final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CachedLabel)

public:
    explicit CachedLabel(const QString& text, QWidget* parent = nullptr);

    // A word-wrapped line that always takes its parent's full width (a line
    // of a list) measures its text at that width only: a plain label tries
    // several widths for its size hint, each a new layout of the text. With a
    // fixed height as well, its text is not measured at all.
    void set_fills_width(bool fills);

    QSize sizeHint() const override;
    // A fixed height does not depend on the width.
    bool hasHeightForWidth() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Forgets every remembered size when the label's look has changed.
    void check_measures() const;

    // What the remembered sizes were measured from.
    struct Inputs {
        QString text;
        QFont font;
        QMargins margins;
        int margin = 0;
        int indent = 0;
        Qt::Alignment alignment;
        bool word_wrap = false;
        bool operator==(const Inputs&) const = default;
    };
    bool fixed_height() const { return minimumHeight() == maximumHeight(); }

    mutable Inputs measured_for_;
    mutable QSize size_hint_;
    mutable QSize minimum_size_hint_;
    mutable QHash<int, int> heights_;
    bool fills_width_ = false;
    QPixmap painted_;
    QString painted_for_;
};

} // namespace kestrova
