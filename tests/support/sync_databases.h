#pragma once

// The databases two installations sync through in the tests: the stand-in,
// and (where scripts/install-database-server installed it) the npm
// firebase-server, started on a free loopback port.

#include "core/http/http_client.h"
#include "support/firebase_stand_in.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpServer>
#include <QFileInfo>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kestrova::testing {

using namespace Qt::Literals::StringLiterals;

// The database the installations sync through.
class Database {
public:
    virtual ~Database() = default;
    virtual QString url() const = 0;      // empty: the stand-in's own
    virtual QJsonValue value(const QString& path) const = 0;
    virtual void set_value(const QString& path, const QJsonValue& value) = 0;
    virtual void set_down(bool down) = 0; // an outage; a restarted server may come back empty
};

class StandInDatabase final : public Database {
public:
    explicit StandInDatabase(FirebaseStandIn& stand_in) : stand_in_(stand_in) {}
    QString url() const override { return {}; }
    QJsonValue value(const QString& path) const override { return stand_in_.value(path); }
    void set_value(const QString& path, const QJsonValue& value) override { stand_in_.set_value(path, value); }
    void set_down(bool down) override { stand_in_.set_database_down(down); }

private:
    FirebaseStandIn& stand_in_;
};

inline QString firebase_server_script()
{
    const QString from_env = qEnvironmentVariable("KESTROVA_FIREBASE_SERVER");
    if (!from_env.isEmpty())
        return from_env;
    return QCoreApplication::applicationDirPath()
           + u"/../firebase-server/node_modules/firebase-server/bin/firebase-server.js"_s;
}

// The npm firebase-server 1.1.0 with its REST interface, on a free loopback port.
class FirebaseServerDatabase final : public Database {
public:
    FirebaseServerDatabase()
    {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, 0))
            port_ = probe.serverPort();
        probe.close();
        start();
    }
    ~FirebaseServerDatabase() override { stop(); }

    bool running() const { return ready_; }
    QString url() const override { return u"http://127.0.0.1:%1"_s.arg(port_); }
    QJsonValue value(const QString& path) const override
    {
        HttpRequest request;
        request.url = QUrl(url() + u'/' + path + u".json"_s);
        const HttpResponse response = HttpClient::send(request);
        return QJsonDocument::fromJson("[" + response.body + "]").array().at(0);
    }
    void set_value(const QString& path, const QJsonValue& value) override
    {
        HttpRequest request;
        request.method = "PUT";
        request.url = QUrl(url() + u'/' + path + u".json"_s);
        request.body = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        HttpClient::send(request);
    }
    void set_down(bool down) override
    {
        if (down)
            stop();
        else
            start();
    }

private:
    void start()
    {
        process_ = std::make_unique<QProcess>();
        process_->setProcessChannelMode(QProcess::MergedChannels);
        // A server that ends on its own (a crash of its own) says so with what it printed, so a
        // test that then meets refused connections names the cause.
        QObject::connect(process_.get(), &QProcess::finished, process_.get(), [process = process_.get()](int code) {
            if (process->property("stopping").toBool())
                return;
            qWarning().noquote() << u"firebase-server ended by itself (exit %1): "_s.arg(code)
                                 << QString::fromUtf8(process->readAll()).right(4000);
        });
        process_->start(u"node"_s, {firebase_server_script(), u"-p"_s, QString::number(port_), u"-a"_s,
                                     u"127.0.0.1"_s, u"-e"_s});
        ready_ = process_->waitForStarted(5000) && QTest::qWaitFor([this] {
            HttpRequest request;
            request.url = QUrl(url() + u"/.json"_s);
            request.timeout_ms = 500;
            return HttpClient::send(request).status == 200;
        }, 15000);
    }
    void stop()
    {
        if (!process_)
            return;
        process_->setProperty("stopping", true);
        process_->kill();
        process_->waitForFinished(5000);
        process_.reset();
        ready_ = false;
    }

    quint16 port_ = 0;
    std::unique_ptr<QProcess> process_;
    bool ready_ = false;
};

enum class Server { StandIn, FirebaseServer };

inline std::string server_name(const ::testing::TestParamInfo<Server>& info)
{
    return info.param == Server::StandIn ? "StandIn" : "FirebaseServer";
}

// The database a parameterised test runs against; null with `skip` set when
// firebase-server is not installed or does not start.
inline std::unique_ptr<Database> open_database(Server server, FirebaseStandIn& stand_in, std::string& skip)
{
    if (server == Server::StandIn)
        return std::make_unique<StandInDatabase>(stand_in);
    if (!QFileInfo::exists(firebase_server_script())) {
        skip = "firebase-server is not installed (scripts/install-database-server installs it): "
               + firebase_server_script().toStdString();
        return nullptr;
    }
    auto database = std::make_unique<FirebaseServerDatabase>();
    if (!database->running()) {
        skip = "firebase-server did not start (is node installed?)";
        return nullptr;
    }
    return database;
}

} // namespace kestrova::testing
