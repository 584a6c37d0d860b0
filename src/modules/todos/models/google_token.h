#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace kestrova::todos {

// The OAuth credentials of Google's authorized-user form. Expiry is UTC.
struct GoogleToken {
    QString access_token;
    QString refresh_token;
    QString token_uri;
    QString client_id;
    QString client_secret;
    QDateTime expiry;

    bool has_refresh_token() const { return !refresh_token.isEmpty(); }
    bool is_expired(const QDateTime& now_utc) const { return !expiry.isValid() || expiry <= now_utc; }
    bool is_valid(const QDateTime& now_utc) const { return !access_token.isEmpty() && !is_expired(now_utc); }
};

struct TokenFileRead {
    bool exists = false;
    std::optional<GoogleToken> token;
    QString error; // set when the file exists but does not read as credentials
};

// The token file holds secrets: it is created readable by the user alone,
// written through a temporary file, and its content is never logged.
TokenFileRead read_token_file(const QString& path);
QString write_token_file(const QString& path, const GoogleToken& token); // error text, empty on success
bool remove_token_file(const QString& path);

// Where a data folder's token lives: the user's private application data,
// one file per data folder, so that copies of the data folder (backups,
// exports) never carry it.
QString default_token_path(const QString& data_dir);

} // namespace kestrova::todos
