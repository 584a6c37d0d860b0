/*
 * Draws the cell by hand in two layers, the background brush over the whole rectangle and then the
 * display text, so the style takes no part in it.
 */
#include "kit/common/coloured_item_delegate.h"

#include <QPainter>

namespace kestrova {

void ColouredItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant background = index.data(Qt::BackgroundRole);
    if (!background.isValid() || (option.state & QStyle::State_Selected)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QVariant foreground = index.data(Qt::ForegroundRole);
    // The painter is shared with the items drawn next: the pen and font set here must not reach
    // them.
    painter->save();
    painter->fillRect(option.rect, background.value<QBrush>());
    painter->setPen(foreground.isValid() ? foreground.value<QBrush>().color() : QColor(Qt::black));
    painter->setFont(option.font);
    // A margin of four pixels on each side: a cell 100 wide leaves 92 for the text.
    const QRect text = option.rect.adjusted(4, 0, -4, 0);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

} // namespace kestrova
