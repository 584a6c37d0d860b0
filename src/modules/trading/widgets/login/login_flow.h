#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace kestrova::trading {

class TradingPrompts;
class ZerodhaAPIClient;

// The daily login of a Connect without a saved token: the login dialog, then
// the exchange of its request token. The dialog has closed before the
// exchange starts, and no second login starts while one is under way.
class LoginFlow final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginFlow)
public:
    LoginFlow(std::shared_ptr<TradingPrompts> prompts, QWidget* parent);

    bool is_running() const { return running_; }
    // `authenticated` runs after a successful exchange; a cancelled dialog,
    // an empty token (after its warning) and a refused exchange (after its
    // box) end the flow without it.
    void run(const std::shared_ptr<ZerodhaAPIClient>& client, std::function<void()> authenticated);

private:
    std::shared_ptr<TradingPrompts> prompts_;
    QPointer<QWidget> parent_;
    bool running_ = false;
};

} // namespace kestrova::trading
