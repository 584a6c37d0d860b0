/*
 * Runs one browser sign-in to Google and turns it into a GoogleToken. start() opens a local
 * listener, builds the flow and hands the authorization URL to the opener; the browser's answer
 * comes back through the listener, and the flow exchanges its code for a token. Success, refusal,
 * cancelling and the time-out all meet in finish(), which lets only the first of them through. A
 * receiver has to connect to finished() before start(), since start() itself can already report a
 * failure.
 */
#include "modules/todos/models/google_sign_in.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QMultiMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QRandomGenerator>

namespace kestrova::todos {

Q_LOGGING_CATEGORY(lcSignIn, "src.trackers.todo_tracker.GoogleTasksIntegration")

namespace {

QLoggingCategory::CategoryFilter g_previous_filter = nullptr;

void oauth_filter(QLoggingCategory* category)
{
    // The earlier filter runs first, so that its rules still hold for other categories and cannot
    // switch the OAuth ones back on afterwards. It is still null while installFilter() applies
    // this filter to the categories that already exist.
    if (g_previous_filter)
        g_previous_filter(category);
    // Compares the first 14 characters, the length of the prefix, so subcategories below
    // qt.networkauth match too.
    if (qstrncmp(category->categoryName(), "qt.networkauth", 14) == 0) {
        for (QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg})
            category->setEnabled(type, false);
    }
}

} // namespace

void silence_oauth_logging()
{
    // The static makes the installation happen once per process. A second one would get
    // oauth_filter back as the previous filter, and it would then call itself without end.
    static const bool installed = [] {
        g_previous_filter = QLoggingCategory::installFilter(oauth_filter);
        return true;
    }();
    Q_UNUSED(installed);
}

QString GoogleSignIn::random_text(int bytes)
{
    // Left uninitialized because the loop overwrites each byte. 32 bytes become 43 characters of
    // base64url, the shortest length PKCE allows for a verifier.
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator* random = QRandomGenerator::system();
    for (char& byte : raw)
        byte = char(random->bounded(256));
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString GoogleSignIn::code_challenge(const QString& verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

GoogleSignIn::GoogleSignIn(GoogleClientSettings settings, BrowserOpener opener, int timeout_ms, QObject* parent)
    : QObject(parent)
    , settings_(std::move(settings))
    , opener_(std::move(opener))
{
    silence_oauth_logging();
    timeout_.setSingleShot(true);
    timeout_.setInterval(timeout_ms);
    connect(&timeout_, &QTimer::timeout, this, [this] { finish(false, QStringLiteral("Sign-in timed out")); });
}

GoogleSignIn::~GoogleSignIn()
{
    if (handler_)
        handler_->close();
}

bool GoogleSignIn::is_listening() const
{
    return handler_ && handler_->isListening();
}

quint16 GoogleSignIn::port() const
{
    return handler_ ? handler_->port() : 0;
}

void GoogleSignIn::start()
{
    if (!is_allowed_endpoint(settings_.auth_uri) || !is_allowed_endpoint(settings_.token_uri)) {
        finish(false, QStringLiteral("Refused: the sign-in endpoints must use https"));
        return;
    }
    // The port-only constructor would listen on every interface.
    handler_ = new QOAuthHttpServerReplyHandler(QHostAddress(QHostAddress::LocalHost), 0, this);
    if (!handler_->isListening()) {
        finish(false, QStringLiteral("Could not listen on 127.0.0.1"));
        return;
    }
    // A network manager of its own means that the finished handler below sees only the requests of
    // this sign-in.
    network_ = new QNetworkAccessManager(this);
    flow_ = new QOAuth2AuthorizationCodeFlow(settings_.client_id, settings_.auth_uri, settings_.token_uri, network_, this);
    flow_->setClientIdentifierSharedKey(settings_.client_secret);
    flow_->setScope(QString::fromLatin1(kTasksScope));
    flow_->setReplyHandler(handler_);
    // The verifier stays here until the token request; the browser sees only its hash. Google
    // hashes the verifier it receives then and compares, so a code caught on the way is useless
    // without it.
    verifier_ = random_text(32);
    state_ = random_text(32);
    flow_->setState(state_);
    const QString challenge = code_challenge(verifier_);
    const QString verifier = verifier_;
    flow_->setModifyParametersFunction([challenge, verifier](QAbstractOAuth::Stage stage,
                                                             QMultiMap<QString, QVariant>* parameters) {
        if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
            parameters->insert(QStringLiteral("code_challenge"), challenge);
            parameters->insert(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
            // A refresh token, so the link keeps working after the hour.
            parameters->insert(QStringLiteral("access_type"), QStringLiteral("offline"));
            // Without a renewed consent, Google leaves out the refresh token when the user has
            // approved this client before.
            parameters->insert(QStringLiteral("prompt"), QStringLiteral("consent"));
        } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
            parameters->insert(QStringLiteral("code_verifier"), verifier);
        }
    });
    connect(flow_, &QAbstractOAuth::authorizeWithBrowser, this, [this](const QUrl& url) {
        if (opener_)
            opener_(url);
    });
    connect(flow_, &QAbstractOAuth::granted, this, [this] {
        GoogleToken token;
        token.access_token = flow_->token();
        token.refresh_token = flow_->refreshToken();
        token.token_uri = settings_.token_uri.toString();
        token.client_id = settings_.client_id;
        token.client_secret = settings_.client_secret;
        token.expiry = flow_->expirationAt().toUTC();
        finish(true, {}, token);
    });
    connect(flow_, &QAbstractOAuth2::error, this, [this](const QString& error, const QString& description, const QUrl&) {
        finish(false, description.isEmpty() ? error : error + QStringLiteral(": ") + description);
    });
    // Qt drops a failed token answer without a signal; see it here.
    connect(network_, &QNetworkAccessManager::finished, this, [this](QNetworkReply* reply) {
        // Queries are cut off on both sides, so only the endpoint itself has to match.
        if (reply->url().adjusted(QUrl::RemoveQuery) == settings_.token_uri.adjusted(QUrl::RemoveQuery)
            && reply->error() != QNetworkReply::NoError)
            QTimer::singleShot(0, this, [this, status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()] {
                finish(false, QStringLiteral("The token request was refused (HTTP %1)").arg(status));
            });
    });
    timeout_.start();
    flow_->grant();
    // Connected after grant(), which ties the flow to the same signal: slots run in the order of
    // connection, so on_callback() finds the status the flow has already set.
    connect(handler_, &QAbstractOAuthReplyHandler::callbackReceived, this, &GoogleSignIn::on_callback);
}

void GoogleSignIn::on_callback()
{
    // One callback per sign-in: whatever it held, nobody else gets to answer.
    handler_->close();
    // The flow only asks for a token when code and state matched.
    if (flow_->status() != QAbstractOAuth::Status::TemporaryCredentialsReceived)
        finish(false, QStringLiteral("The browser's answer did not belong to this sign-in"));
}

void GoogleSignIn::cancel()
{
    finish(false, QStringLiteral("Sign-in cancelled"));
}

void GoogleSignIn::finish(bool success, const QString& error, const GoogleToken& token)
{
    // Several endings can follow each other, such as a flow error and then the status test in
    // on_callback(). The flag is set before anything else, so a receiver that calls cancel() from
    // finished() changes nothing.
    if (finished_)
        return;
    finished_ = true;
    timeout_.stop();
    if (handler_)
        handler_->close();
    // Cuts the flow's granted and error signals, so that a late answer after a time-out or cancel
    // does not reach this object.
    if (flow_)
        flow_->disconnect(this);
    if (!success)
        qCWarning(lcSignIn).noquote() << QStringLiteral("Failed to initialize Google Tasks service: ") + error;
    emit finished(success, error, token);
}

} // namespace kestrova::todos
