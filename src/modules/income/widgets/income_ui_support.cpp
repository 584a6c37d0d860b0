/*
 * Builds the palettes, labels, message boxes and amount fields for the money pages, and captures
 * store errors for them. Messages and number prompts each pass through one function, show_message
 * or ask_amount, which tries a process-wide hook first and opens a dialog only when none is set.
 * The info, warning, critical and yes/no helpers just fill in a request for show_message.
 * ExactAmountSpinBox keeps the amount it was given beside the rounded one on display.
 */
#include "modules/income/widgets/income_ui_support.h"

#include "core/base/number_format.h"

#include <QColor>
#include <QInputDialog>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kestrova::income {

namespace {

// A static inside a function is built on first use, so a hook can be set even while other statics
// are being built. There is no lock: hooks are set and read on one thread.
MessageHook& message_hook()
{
    static MessageHook hook;
    return hook;
}

AmountHook& amount_hook()
{
    static AmountHook hook;
    return hook;
}

} // namespace

// Both tables are built once and returned as copies that share their data until changed, so a
// caller may alter its own. They list the same keys; a key added to one belongs in the other too,
// since QHash::value gives an empty string for a missing key.
QHash<QString, QString> get_theme_colors(const QString& theme)
{
    static const QHash<QString, QString> dark = {
        {QStringLiteral("background"), QStringLiteral("#1e1e1e")},
        {QStringLiteral("surface"), QStringLiteral("#252526")},
        {QStringLiteral("surface_light"), QStringLiteral("#2d2d30")},
        {QStringLiteral("border"), QStringLiteral("#3e3e42")},
        {QStringLiteral("border_light"), QStringLiteral("#464647")},
        {QStringLiteral("text"), QStringLiteral("#ffffff")},
        {QStringLiteral("text_secondary"), QStringLiteral("#cccccc")},
        {QStringLiteral("accent"), QStringLiteral("#0e639c")},
        {QStringLiteral("accent_hover"), QStringLiteral("#1177bb")},
        {QStringLiteral("success"), QStringLiteral("#4caf50")},
        {QStringLiteral("warning"), QStringLiteral("#ff9800")},
        {QStringLiteral("error"), QStringLiteral("#f44336")},
        {QStringLiteral("progress_bg"), QStringLiteral("#2d2d30")},
        {QStringLiteral("progress_chunk"), QStringLiteral("#0e639c")},
        {QStringLiteral("input_bg"), QStringLiteral("#252526")},
        {QStringLiteral("input_border"), QStringLiteral("#3e3e42")}};
    static const QHash<QString, QString> light = {
        {QStringLiteral("background"), QStringLiteral("#ffffff")},
        {QStringLiteral("surface"), QStringLiteral("#f8f9fa")},
        {QStringLiteral("surface_light"), QStringLiteral("#e9ecef")},
        {QStringLiteral("border"), QStringLiteral("#d0d0d0")},
        {QStringLiteral("border_light"), QStringLiteral("#e0e0e0")},
        {QStringLiteral("text"), QStringLiteral("#000000")},
        {QStringLiteral("text_secondary"), QStringLiteral("#666666")},
        {QStringLiteral("accent"), QStringLiteral("#0078d4")},
        {QStringLiteral("accent_hover"), QStringLiteral("#106ebe")},
        {QStringLiteral("success"), QStringLiteral("#28a745")},
        {QStringLiteral("warning"), QStringLiteral("#ffc107")},
        {QStringLiteral("error"), QStringLiteral("#dc3545")},
        {QStringLiteral("progress_bg"), QStringLiteral("#f8f9fa")},
        {QStringLiteral("progress_chunk"), QStringLiteral("#0078d4")},
        {QStringLiteral("input_bg"), QStringLiteral("#ffffff")},
        {QStringLiteral("input_border"), QStringLiteral("#d0d0d0")}};
    return theme == u"dark" ? dark : light;
}

QLabel* make_label(const QString& text, int point_size, bool bold, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSize(point_size);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

// For example, #0e639c with 0.1 gives #0c598c: 14, 99 and 156 become 12.6, 89.1 and 140.4 and lose
// their fractions. A factor from 0 to 1 keeps each byte at two hex digits.
QString darken_colour(const QString& hex, double factor)
{
    const QColor colour(hex);
    auto scale = [factor](int byte) { return int(std::floor(byte * (1.0 - factor))); };
    return QStringLiteral("#%1%2%3")
        .arg(scale(colour.red()), 2, 16, QLatin1Char('0'))
        .arg(scale(colour.green()), 2, 16, QLatin1Char('0'))
        .arg(scale(colour.blue()), 2, 16, QLatin1Char('0'));
}

void set_message_hook(MessageHook hook)
{
    message_hook() = std::move(hook);
}

std::unique_ptr<QMessageBox> make_message_box(QWidget* parent, const MessageRequest& request)
{
    // The text starts empty so that the plain format is in place before any user text goes in.
    auto box = std::make_unique<QMessageBox>(request.icon, request.title, QString(), QMessageBox::NoButton, parent);
    // Names and notes typed by the user are shown as typed: "<b>Food</b>" is not bold.
    box->setTextFormat(Qt::PlainText);
    box->setText(request.text);
    if (!request.detail.isEmpty()) {
        // Qt creates the informative label when this text is set, so the lookup below has to
        // follow it.
        box->setInformativeText(request.detail);
        // The box's text format covers its main text only.
        if (auto* detail = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            detail->setTextFormat(Qt::PlainText);
    }
    if (request.question) {
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(QMessageBox::No);
    } else {
        box->setStandardButtons(QMessageBox::Ok);
    }
    return box;
}

QMessageBox::StandardButton show_message(QWidget* parent, const MessageRequest& request)
{
    if (message_hook())
        return message_hook()(parent, request);
    return QMessageBox::StandardButton(make_message_box(parent, request)->exec());
}

void show_info(QWidget* parent, const QString& title, const QString& text)
{
    show_message(parent, {QMessageBox::Information, title, text, {}, false});
}

void show_warning(QWidget* parent, const QString& title, const QString& text)
{
    show_message(parent, {QMessageBox::Warning, title, text, {}, false});
}

void show_critical(QWidget* parent, const QString& title, const QString& text)
{
    show_message(parent, {QMessageBox::Critical, title, text, {}, false});
}

bool ask_yes_no(QWidget* parent, const QString& title, const QString& text, const QString& detail,
                QMessageBox::Icon icon)
{
    // Only Yes gives true; closing the box counts as a refusal.
    return show_message(parent, {icon, title, text, detail, true}) == QMessageBox::Yes;
}

void set_amount_hook(AmountHook hook)
{
    amount_hook() = std::move(hook);
}

std::optional<double> ask_amount(QWidget* parent, const AmountRequest& request)
{
    if (amount_hook())
        return amount_hook()(parent, request);
    bool ok = false;
    const double value =
        QInputDialog::getDouble(parent, request.title, request.label, 0.0, request.minimum, request.maximum, 2, &ok);
    // The flag tells an entered 0 from a cancelled prompt.
    return ok ? std::optional(value) : std::nullopt;
}

ExactAmountSpinBox::ExactAmountSpinBox(QWidget* parent) : QDoubleSpinBox(parent)
{
    setDecimals(2);
    // Near 1e13 doubles lie about 0.002 apart, so neighbouring hundredths can still be told apart.
    setRange(0.0, kLargest);
    setPrefix(QStringLiteral("₹ "));
}

void ExactAmountSpinBox::set_exact_value(double value)
{
    // A stored amount below zero or beyond the field stays what it was:
    // the range widens to show it rather than clamping it.
    if (std::isfinite(value)) {
        if (value < minimum())
            setMinimum(value);
        if (value > maximum())
            setMaximum(value);
    }
    // The field rounds to two decimals: 1234.567 is shown as 1234.57. The exact figure is kept
    // aside, and the rounded one is read back below for exact_value to compare with. NaN and
    // infinity are stored as 0.
    stored_ = std::isfinite(value) ? value : 0.0;
    has_stored_ = true;
    setValue(stored_);
    shown_ = this->value();
}

double ExactAmountSpinBox::exact_value() const
{
    // With 1234.567 stored, an untouched field returns 1234.567 and one changed to 1234.58 returns
    // 1234.58. Going back to 1234.57 by hand returns the stored figure again.
    return has_stored_ && value() == shown_ ? stored_ : value();
}

} // namespace kestrova::income

#include "core/store/data_manager.h"

namespace kestrova::income {

StoreOutcome run_capturing(DataManager* store, const std::function<bool()>& action)
{
    StoreOutcome outcome;
    // The caller's box gives the store's reason: the window shows no second one.
    const DataManager::ErrorsShownHere shown_here;
    // The connection ends with this object, which is destroyed before outcome, so the lambda's
    // reference stays valid for as long as it can be called.
    QObject listener;
    QObject::connect(store, &DataManager::error_occurred, &listener,
                     [&outcome](const QString& message) { outcome.message = message; });
    outcome.ok = action();
    return outcome;
}

QString with_reason(const QString& text, const QString& reason)
{
    return reason.isEmpty() ? text : text + QStringLiteral("\n\n") + reason;
}

} // namespace kestrova::income
