#pragma once

#include "support/todo_test_fixture.h"

#include "core/http/http_client.h"
#include "google_stand_in.h"
#include "modules/todos/models/google_token.h"

#include <QDir>
#include <QThreadPool>

namespace kestrova::todos::testing {

// A data folder whose client settings point at a Google stand-in on 127.0.0.1.
class GoogleFixture : public TodoFixture {
protected:
    void SetUp() override
    {
        TodoFixture::SetUp();
        write_client_settings(google.client_settings_json());
    }

    void write_client_settings(const QByteArray& bytes)
    {
        QDir().mkpath(data->data_dir() + QStringLiteral("/config"));
        QFile file(client_settings_path(data->data_dir()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QString token_path() const { return dir.filePath(QStringLiteral("private/google_tasks_token.json")); }

    GoogleTasksOptions options()
    {
        GoogleTasksOptions result;
        result.token_path = token_path();
        result.api.tasks_base = QUrl(google.tasks_base());
        result.api.request_timeout_ms = 5000;
        result.api.retry_base_ms = 5;
        result.api.max_retry_wait_ms = 20;
        result.open_browser = [this](const QUrl& url) { browse(url); };
        return result;
    }

    // The "browser": a GET of the consent page, following its redirect to the loopback answer.
    void browse(const QUrl& url)
    {
        ++browser_visits;
        QThreadPool::globalInstance()->start([url] {
            HttpRequest request;
            request.url = url;
            // A sign-in that already gave up may leave the loopback answer
            // unanswered: the browser does not keep the test waiting for it.
            request.timeout_ms = 3000;
            HttpClient::send(request);
        });
    }

    GoogleToken signed_in_token(int expires_in_s = 3600)
    {
        GoogleToken token;
        token.access_token = google.issue_access_token();
        token.refresh_token = google.issue_refresh_token();
        token.token_uri = google.base_url() + QStringLiteral("/token");
        token.client_id = QStringLiteral("test-client.apps.example");
        token.expiry = QDateTime::currentDateTimeUtc().addSecs(expires_in_s);
        EXPECT_EQ(write_token_file(token_path(), token), QString());
        return token;
    }

    GoogleClientSettings settings()
    {
        return *parse_client_settings(google.client_settings_json()).settings;
    }

    kestrova::testing::GoogleStandIn google;
    int browser_visits = 0;
};

} // namespace kestrova::todos::testing
