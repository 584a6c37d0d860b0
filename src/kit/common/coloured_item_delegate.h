#pragma once

#include <QStyledItemDelegate>

namespace kestrova {

// Paints an item's own background and text colours (status colours in the
// to-do history and day list, the income records' status column), which a
// theme's item rules would otherwise paint over. Items without a background,
// and selected items, paint as usual.
class ColouredItemDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace kestrova
