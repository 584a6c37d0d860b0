/*
 * Runs one login at a time: asks the prompts for a request token, has the client exchange it, then
 * calls `authenticated`. running_ is set before the prompt opens, so a second run during the
 * prompt or the exchange returns at once.
 */
#include "modules/trading/widgets/login/login_flow.h"

#include "modules/trading/models/zerodha_api_client.h"
#include "modules/trading/widgets/trading_prompts.h"

using namespace Qt::StringLiterals;

namespace kestrova::trading {

LoginFlow::LoginFlow(std::shared_ptr<TradingPrompts> prompts, QWidget* parent)
    : QObject(parent), prompts_(std::move(prompts)), parent_(parent)
{
}

void LoginFlow::run(const std::shared_ptr<ZerodhaAPIClient>& client, std::function<void()> authenticated)
{
    if (running_ || !client)
        return;
    running_ = true;
    const std::optional<QString> token = prompts_->request_token(parent_, client->get_login_url());
    if (!token) {
        running_ = false;
        return;
    }
    if (token->isEmpty()) {
        running_ = false;
        prompts_->warning(parent_, u"Warning"_s, u"Please enter the request token."_s);
        return;
    }
    // The flow ends however the exchange ends, withdrawn calls included.
    const auto over = when_released([self = QPointer<LoginFlow>(this)] {
        // The release can come after the flow is destroyed, so the guarded pointer is checked
        // before the write.
        if (self)
            self->running_ = false;
    });
    client->authenticate(*token, this, [this, over, authenticated = std::move(authenticated)](bool ok) {
        // Cleared first, so is_running() is already false while the error box or `authenticated`
        // runs.
        running_ = false;
        if (!ok) {
            prompts_->critical(parent_, u"Error"_s, u"Authentication failed. Please try again."_s);
            return;
        }
        authenticated();
    });
}

} // namespace kestrova::trading
