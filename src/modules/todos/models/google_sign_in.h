#pragma once

#include "modules/todos/models/google_client_settings.h"
#include "modules/todos/models/google_token.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QOAuth2AuthorizationCodeFlow;
class QOAuthHttpServerReplyHandler;

namespace kestrova::todos {

// One interactive sign-in: the loopback flow for installed applications
// (RFC 8252) with PKCE S256 and a fresh 256-bit state, answered on
// 127.0.0.1 only. It never blocks: finished() reports the outcome once,
// after the token exchange, a refusal, Cancel or the time-out.
class GoogleSignIn final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GoogleSignIn)

public:
    using BrowserOpener = std::function<void(const QUrl&)>;

    GoogleSignIn(GoogleClientSettings settings, BrowserOpener opener, int timeout_ms, QObject* parent = nullptr);
    ~GoogleSignIn() override;

    void start();
    void cancel();

    bool is_listening() const;
    quint16 port() const;
    bool is_finished() const { return finished_; }
    // For tests: the PKCE verifier and the state of this sign-in.
    QString code_verifier() const { return verifier_; }
    QString state() const { return state_; }

    // base64url(SHA-256(verifier)), without padding.
    static QString code_challenge(const QString& verifier);
    // `bytes` system-random bytes as base64url without padding.
    static QString random_text(int bytes);

signals:
    void finished(bool success, const QString& error, const kestrova::todos::GoogleToken& token);

private:
    void finish(bool success, const QString& error, const GoogleToken& token = {});
    void on_callback();

    GoogleClientSettings settings_;
    BrowserOpener opener_;
    QTimer timeout_;
    QString verifier_;
    QString state_;
    bool finished_ = false;
    QNetworkAccessManager* network_ = nullptr;
    QOAuthHttpServerReplyHandler* handler_ = nullptr;
    QOAuth2AuthorizationCodeFlow* flow_ = nullptr;
};

// Qt's OAuth logging prints URLs with codes and tokens: it stays off.
void silence_oauth_logging();

} // namespace kestrova::todos
