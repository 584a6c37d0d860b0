/*
 * Declares the status frame: the owner reports connection changes through update_status, the
 * widget refreshes its countdown by itself, and the text getters return what the labels show.
 */
#pragma once

#include "modules/trading/models/time_source.h"

#include <QFrame>
#include <QJsonObject>

#include <memory>

class QLabel;

namespace kestrova::trading {

// The connection text, the token's next expiry and a countdown to it.
class TokenStatusWidget final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TokenStatusWidget)
public:
    explicit TokenStatusWidget(std::shared_ptr<TimeSource> time, QWidget* parent = nullptr);
    ~TokenStatusWidget() override;

    void update_status(bool connected, const QJsonObject& token_info);
    void update_display();

    QString connection_text() const;
    QString expiry_text() const;
    QString countdown_text() const;

private:
    // Must stay above timer_: members are initialised in declaration order, and the timer is made
    // from this source.
    std::shared_ptr<TimeSource> time_;
    std::unique_ptr<ScheduledTimer> timer_;
    QLabel* connection_label_ = nullptr;
    QLabel* expiry_label_ = nullptr;
    QLabel* countdown_label_ = nullptr;
};

} // namespace kestrova::trading
