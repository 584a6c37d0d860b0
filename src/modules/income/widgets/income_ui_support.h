#pragma once

#include <QDoubleSpinBox>
#include <QHash>
#include <QMessageBox>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QWidget;

// Pieces the income and budget pages share: palettes, message boxes that
// tests can answer, and amount fields that never change a stored value unasked.
namespace kestrova::income {

// The page palette: `dark` gives the dark column, every other name the light one.
QHash<QString, QString> get_theme_colors(const QString& theme);

// #rrggbb with each byte multiplied by (1 - factor), the fraction dropped.
QString darken_colour(const QString& hex, double factor);

// A label in the widget's font at `point_size`, bold or not.
QLabel* make_label(const QString& text, int point_size, bool bold, QWidget* parent);

// Message boxes go through here; a test may answer them instead.
struct MessageRequest {
    QMessageBox::Icon icon = QMessageBox::Information;
    QString title;
    QString text;
    QString detail;
    bool question = false; // Yes and No, No by default
};
using MessageHook = std::function<QMessageBox::StandardButton(QWidget* parent, const MessageRequest&)>;
void set_message_hook(MessageHook hook);
// The box show_message runs when no hook answers: every text in it is plain.
std::unique_ptr<QMessageBox> make_message_box(QWidget* parent, const MessageRequest& request);
QMessageBox::StandardButton show_message(QWidget* parent, const MessageRequest& request);
void show_info(QWidget* parent, const QString& title, const QString& text);
void show_warning(QWidget* parent, const QString& title, const QString& text);
void show_critical(QWidget* parent, const QString& title, const QString& text);
bool ask_yes_no(QWidget* parent, const QString& title, const QString& text, const QString& detail = {},
                QMessageBox::Icon icon = QMessageBox::Question);

// Number prompts (the quick add) go through here too.
struct AmountRequest {
    QString title;
    QString label;
    double minimum = 0.0;
    double maximum = 0.0;
};
using AmountHook = std::function<std::optional<double>(QWidget* parent, const AmountRequest&)>;
void set_amount_hook(AmountHook hook);
std::optional<double> ask_amount(QWidget* parent, const AmountRequest& request);

// A money field that holds any amount a file can hold and hands back the
// stored value unchanged while the user has not changed what it shows.
class ExactAmountSpinBox final : public QDoubleSpinBox {
    Q_OBJECT
public:
    static constexpr double kLargest = 1e13;
    explicit ExactAmountSpinBox(QWidget* parent = nullptr);
    void set_exact_value(double value);
    double exact_value() const;

private:
    double stored_ = 0.0;
    double shown_ = 0.0;
    bool has_stored_ = false;
};

} // namespace kestrova::income

namespace kestrova {
class DataManager;
}

namespace kestrova::income {

// Runs a store action and keeps the last message the store reported meanwhile.
struct StoreOutcome {
    bool ok = false;
    QString message;
};
StoreOutcome run_capturing(DataManager* store, const std::function<bool()>& action);
// The failure text with the store's reason on a second paragraph when there is one.
QString with_reason(const QString& text, const QString& reason);

} // namespace kestrova::income
