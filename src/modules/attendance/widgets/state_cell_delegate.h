#pragma once

#include <QStyledItemDelegate>

namespace kestrova::attendance {

// Paints a cell's own background and text colours over the style sheet's
// item rules (which would hide them), and the check box of every row.
class StateCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StateCellDelegate)

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace kestrova::attendance
