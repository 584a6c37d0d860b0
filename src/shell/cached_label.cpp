/*
 * Measures and draws a text label while doing the costly text layout as rarely as possible. The
 * size methods first call check_measures, which drops stored results once their inputs change, and
 * then fill in what is absent. Painting keeps its own pixmap and key, so a size change or a new
 * palette redraws the text without discarding measured heights.
 */
#include "shell/cached_label.h"

#include <QLayout>
#include <QMargins>
#include <QPainter>
#include <QPaintEvent>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>

namespace kestrova {

CachedLabel::CachedLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
}

// Layouts ask for sizes many times per pass: comparing the inputs is cheap,
// building a key text from them each time is not.
void CachedLabel::check_measures() const
{
    Inputs now{text(), font(), contentsMargins(), margin(), indent(), alignment(), wordWrap()};
    if (now == measured_for_)
        return;
    measured_for_ = std::move(now);
    // A default QSize is invalid, which is how sizeHint and minimumSizeHint recognise a value
    // still to be measured.
    size_hint_ = {};
    minimum_size_hint_ = {};
    heights_.clear();
}

void CachedLabel::set_fills_width(bool fills)
{
    fills_width_ = fills;
    // Makes the parent layout ask for the hints again. The remembered sizes can stay, as the
    // full-width branches return before reading them.
    updateGeometry();
}

// The width the parent's layout gives its lines.
static int line_width(const QWidget* label)
{
    const QWidget* parent = label->parentWidget();
    if (!parent)
        return label->width();
    // A parent 400 wide inside its own margins, with layout margins of 12 on both sides, gives
    // lines of 376.
    int width = parent->contentsRect().width();
    if (const QLayout* layout = parent->layout())
        width -= layout->contentsMargins().left() + layout->contentsMargins().right();
    return width;
}

bool CachedLabel::hasHeightForWidth() const
{
    return QLabel::hasHeightForWidth() && !fixed_height();
}

QSize CachedLabel::sizeHint() const
{
    check_measures();
    if (fills_width_ && wordWrap()) {
        // A parent narrower than its margins would give zero or less, so the width is held at 1 or
        // above.
        const int width = qMax(1, line_width(this));
        return {width, fixed_height() ? minimumHeight() : heightForWidth(width)};
    }
    if (!size_hint_.isValid())
        size_hint_ = QLabel::sizeHint();
    return size_hint_;
}

QSize CachedLabel::minimumSizeHint() const
{
    check_measures();
    // Four average characters is a small floor that lets the layout narrow the line and wrap its
    // text.
    if (fills_width_ && wordWrap())
        return {fontMetrics().averageCharWidth() * 4, minimumHeight()};
    if (!minimum_size_hint_.isValid())
        minimum_size_hint_ = QLabel::minimumSizeHint();
    return minimum_size_hint_;
}

int CachedLabel::heightForWidth(int width) const
{
    check_measures();
    // Heights are kept per width, since a layout may try several before settling on one.
    const auto known = heights_.constFind(width);
    if (known != heights_.constEnd())
        return *known;
    const int height = QLabel::heightForWidth(width);
    heights_.insert(width, height);
    return height;
}

void CachedLabel::paintEvent(QPaintEvent* event)
{
    // Only plain text is drawn from the cache; anything else paints as usual.
    if (textFormat() == Qt::RichText || Qt::mightBeRichText(text()) || margin() != 0 || indent() > 0
        || textInteractionFlags() != Qt::NoTextInteraction) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect();
    QStyleOption option;
    option.initFrom(this);
    const Qt::LayoutDirection direction = text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    const int flags = int(QStyle::visualAlignment(direction, alignment()))
        | (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
    const qreal ratio = devicePixelRatioF();
    const QString key = font().key() + u'|' + text() + u'|' + QString::number(area.width()) + u'x'
        + QString::number(area.height()) + u'@' + QString::number(ratio) + u'|'
        + QString::number(option.palette.cacheKey()) + u'|' + QString::number(flags) + u'|'
        + QString::number(int(isEnabled()));
    if (key != painted_for_ || painted_.isNull()) {
        // The pixmap is sized in device pixels: an area of 100 × 20 at ratio 1.5 needs 150 × 30.
        // Setting the ratio before the painter opens lets the drawing below keep using logical
        // coordinates.
        QPixmap pixmap(area.size() * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter into(&pixmap);
        // A painter on a pixmap does not start with the label's font.
        into.setFont(font());
        style()->drawItemText(&into, QRect(QPoint(), area.size()), flags, option.palette, isEnabled(), text(),
                              foregroundRole());
        into.end();
        painted_ = pixmap;
        painted_for_ = key;
    }
    painter.drawPixmap(area.topLeft(), painted_);
}

} // namespace kestrova
