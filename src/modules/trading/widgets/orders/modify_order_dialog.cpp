/*
 * Shows an order and lets the user edit its quantity, type, price and trigger price. The dialog
 * works on its own copy of the order, which fills the boxes and later serves get_modifications as
 * the state to compare with. Nothing is sent from here: the caller reads the modifications after
 * the dialog is accepted.
 */
#include "modules/trading/widgets/orders/modify_order_dialog.h"

#include "modules/trading/models/order_book.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrova::trading {

QDoubleSpinBox* make_price_box(QWidget* parent)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(price_box_minimum, 999999.99);
    box->setDecimals(2);
    return box;
}

ModifyOrderDialog::ModifyOrderDialog(Order order, QWidget* parent) : QDialog(parent), order_(std::move(order))
{
    setModal(true);
    setWindowTitle(u"Modify Order - "_s + order_.tradingsymbol);
    resize(400, 300);
    auto* layout = new QVBoxLayout(this);

    auto* info = new QGroupBox(u"Order Information"_s, this);
    auto* info_form = new QFormLayout(info);
    info_form->addRow(u"Order ID:"_s, new QLabel(order_.order_id, info));
    info_form->addRow(u"Symbol:"_s, new QLabel(order_.tradingsymbol, info));
    info_form->addRow(u"Current Status:"_s, new QLabel(order_.status, info));
    layout->addWidget(info);

    auto* modify = new QGroupBox(u"Modify Order"_s, this);
    auto* form = new QFormLayout(modify);
    quantity_ = new QSpinBox(modify);
    quantity_->setRange(1, 999999);
    // Clamped as a 64-bit number before the cast, so a large quantity cannot wrap on its way to
    // int. 0 becomes 1, and 2000000 becomes 999999.
    quantity_->setValue(int(std::clamp<qint64>(order_.quantity, 1, 999999)));
    form->addRow(u"Quantity:"_s, quantity_);
    order_type_ = new QComboBox(modify);
    order_type_->addItems({u"MARKET"_s, u"LIMIT"_s, u"SL"_s, u"SL-M"_s});
    order_type_->setCurrentText(order_.order_type);
    form->addRow(u"Order Type:"_s, order_type_);
    price_ = make_price_box(modify);
    price_->setValue(order_.price);
    form->addRow(u"Price:"_s, price_);
    trigger_price_ = make_price_box(modify);
    trigger_price_->setValue(order_.trigger_price);
    form->addRow(u"Trigger Price:"_s, trigger_price_);
    layout->addWidget(modify);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(order_type_, &QComboBox::currentTextChanged, this, &ModifyOrderDialog::apply_order_type);
    // The signal was connected after the type had been set, so the price boxes need this direct
    // call to match the opening type.
    apply_order_type(order_type_->currentText());
}

// Disabling a box keeps its number, so switching the type away and back brings the earlier price
// up again.
void ModifyOrderDialog::apply_order_type(const QString& order_type)
{
    price_->setEnabled(order_type_takes_price(order_type));
    trigger_price_->setEnabled(order_type_takes_trigger(order_type));
}

FormValues ModifyOrderDialog::get_modifications() const
{
    // The values of disabled boxes are passed along as well; the chosen type goes with them so
    // that order_modifications can tell which ones apply.
    return order_modifications(order_, {quantity_->value(), order_type_->currentText(), price_->value(),
                                         trigger_price_->value()});
}

} // namespace kestrova::trading
