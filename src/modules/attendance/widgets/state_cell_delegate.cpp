/*
 * Paints a table cell in layers: the style draws the item first, the model's own background and
 * text go over it, and the check box comes last. A selected cell skips the middle layer and so
 * keeps the style's selection look.
 */
#include "modules/attendance/widgets/state_cell_delegate.h"

#include <QApplication>
#include <QPainter>

namespace kestrova::attendance {

void StateCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QVariant background = index.data(Qt::BackgroundRole);
    const QVariant foreground = index.data(Qt::ForegroundRole);
    const bool selected = opt.state & QStyle::State_Selected;
    const bool coloured = !selected && background.canConvert<QBrush>() && background.value<QBrush>().style() != Qt::NoBrush;
    const bool checkable = opt.features & QStyleOptionViewItem::HasCheckIndicator;

    QStyleOptionViewItem base = opt;
    // The text is drawn again after the fill, so the base layer goes without it.
    if (coloured)
        base.text.clear();
    // The check box is held back here because the fill covers the whole width of the cell and
    // would hide it.
    base.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget);

    if (coloured) {
        painter->save();
        // The fill stops one pixel short of the bottom, so whatever the style drew on that row
        // stays visible.
        painter->fillRect(opt.rect.adjusted(0, 0, 0, -1), background.value<QBrush>());
        painter->setPen(foreground.canConvert<QBrush>() ? foreground.value<QBrush>().color()
                                                        : opt.palette.color(QPalette::Text));
        const QRect text_rect = opt.rect.adjusted(4, 0, -4, 0);
        painter->drawText(text_rect, int(opt.displayAlignment),
                          opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, text_rect.width()));
        painter->restore();
    }
    if (checkable) {
        QStyleOptionViewItem check = opt;
        // Measured from opt, which still has the check indicator feature that base has lost.
        check.rect = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
        check.state &= ~QStyle::State_HasFocus;
        check.state |= opt.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, widget);
    }
}

} // namespace kestrova::attendance
