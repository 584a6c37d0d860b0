#pragma once

#include "modules/trading/models/kite_connect.h"
#include "modules/trading/models/trading_records.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QSpinBox;

namespace kestrova::trading {

// Changes the quantity, type, price or trigger price of an open order.
class ModifyOrderDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModifyOrderDialog)
public:
    explicit ModifyOrderDialog(Order order, QWidget* parent = nullptr);

    // The changed values that apply to the chosen type.
    FormValues get_modifications() const;

    QSpinBox* quantity_box() const { return quantity_; }
    QComboBox* order_type_box() const { return order_type_; }
    QDoubleSpinBox* price_box() const { return price_; }
    QDoubleSpinBox* trigger_price_box() const { return trigger_price_; }

private:
    void apply_order_type(const QString& order_type);

    Order order_;
    QSpinBox* quantity_ = nullptr;
    QComboBox* order_type_ = nullptr;
    QDoubleSpinBox* price_ = nullptr;
    QDoubleSpinBox* trigger_price_ = nullptr;
};

// A price box of the order forms: 0.01 to 999999.99 with 2 decimals.
QDoubleSpinBox* make_price_box(QWidget* parent);

} // namespace kestrova::trading
