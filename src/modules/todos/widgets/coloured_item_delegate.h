#pragma once

#include <QStyledItemDelegate>

namespace kestrova::todos {

// Paints an item's own background and text colours (the status colours of
// the history and the day list), which a theme's item rules would otherwise
// paint over. Items without a background, and selected items, paint as usual.
class ColouredItemDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace kestrova::todos
