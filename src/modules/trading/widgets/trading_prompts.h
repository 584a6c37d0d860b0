#pragma once

#include <QString>

#include <optional>

class QDialog;
class QWidget;

namespace kestrova::trading {

// Every box and file dialog of the trading page goes through here, so tests
// answer them without a modal loop.
class TradingPrompts {
public:
    virtual ~TradingPrompts() = default;
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void critical(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual bool question(QWidget* parent, const QString& title, const QString& text) = 0; // Yes
    // The login dialog: nullopt on Cancel, else the pasted text (trimmed).
    virtual std::optional<QString> request_token(QWidget* parent, const QString& login_url) = 0;
    virtual QString save_file_name(QWidget* parent, const QString& title, const QString& proposed) = 0;
    virtual QString open_file_name(QWidget* parent, const QString& title) = 0;
    // Shows a dialog of the page modally (the start-up choice, the help).
    virtual void run_dialog(QDialog& dialog) = 0;
};

// Qt's modal boxes and dialogs.
class DialogPrompts final : public TradingPrompts {
public:
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void critical(QWidget* parent, const QString& title, const QString& text) override;
    bool question(QWidget* parent, const QString& title, const QString& text) override;
    std::optional<QString> request_token(QWidget* parent, const QString& login_url) override;
    QString save_file_name(QWidget* parent, const QString& title, const QString& proposed) override;
    QString open_file_name(QWidget* parent, const QString& title) override;
    void run_dialog(QDialog& dialog) override;
};

// The request token of what the user pasted: the token itself, or the
// redirect address the broker's login page ended on.
QString request_token_from_paste(const QString& pasted);

} // namespace kestrova::trading
