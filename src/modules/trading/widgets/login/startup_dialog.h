/*
 * Declares the two login dialogs. A caller builds the start-up dialog with the present time, may
 * pass in the token state through update_token_status, and learns the answer from the request
 * signals or, once the dialog has closed, from get_user_choice.
 */
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QJsonObject>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kestrova::trading {

// Once per run: connect to the broker now, or later.
class ZerodhaStartupDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ZerodhaStartupDialog)
public:
    ZerodhaStartupDialog(const QDateTime& now, QWidget* parent = nullptr);

    void update_token_status(bool has_token, const QJsonObject& token_info);
    bool should_remember_choice() const;
    // Empty until a button is pressed, so a dialog that was merely dismissed can be told from
    // either answer.
    std::optional<QString> get_user_choice() const { return choice_; }

    QPushButton* connect_now_button() const { return connect_now_; }
    QPushButton* connect_later_button() const { return connect_later_; }
    QCheckBox* remember_box() const { return remember_; }
    QString token_text() const;
    QString expiry_text() const;

signals:
    // Emitted after accept(), so the dialog is already closed when a connected slot runs.
    void connect_now_requested();
    void connect_later_requested();

private:
    void choose(const QString& choice);

    std::optional<QString> choice_;
    QLabel* status_label_ = nullptr;
    QLabel* token_label_ = nullptr;
    QLabel* expiry_label_ = nullptr;
    QCheckBox* remember_ = nullptr;
    QPushButton* connect_now_ = nullptr;
    QPushButton* connect_later_ = nullptr;
};

// The help on the daily login.
class ZerodhaEducationDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ZerodhaEducationDialog)
public:
    explicit ZerodhaEducationDialog(QWidget* parent = nullptr);
};

} // namespace kestrova::trading
