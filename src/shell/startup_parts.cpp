// The real pieces of the start: the cloud session and its dialogs, the
// configuration file, the data folder choice, the store and the main window.
#include "shell/application_startup.h"

#include "core/config/app_config.h"
#include "core/config/data_folder_choice.h"
#include "core/store/data_manager.h"
#include "core/cloud/direct_firebase_client.h"
#include "core/config/secure_config.h"
#include "modules/investments/market/models/investment_market_services.h"
#include "kit/charts/web_chart_warmup.h"
#include "shell/direct_firebase_auth_dialog.h"
#include "shell/loading_screen.h"
#include "shell/main_window.h"
#include "shell/startup_login_dialog.h"

#include <QApplication>
#include <QDir>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace kestrova {
namespace {

// Hands every call straight to the client and caches nothing, so an answer follows the client's
// state at that moment. It holds a plain reference, so the client must outlive the session object.
class ClientSession final : public StartupSession {
public:
    explicit ClientSession(DirectFirebaseClient& client)
        : client_(client)
    {
    }
    bool is_authenticated() const override { return client_.is_authenticated(); }
    // A user without an "email" entry gives an empty string, not an error.
    QString email() const override { return client_.current_user().value(u"email"_s).toString(); }
    bool remember_session() const override { return client_.remember_session(); }
    QString session_file() const override { return client_.session_file(); }
    void save_session() override { client_.save_session(); }
    bool token_refresh_due() const override { return client_.token_refresh_due(); }
    void refresh_saved_session() override { client_.refresh_saved_session(true); }

private:
    DirectFirebaseClient& client_;
};

// The session is made on the first call and shared by later ones, so it stays bound to the client
// of that first call. The pointer is dereferenced there and must not be null by then.
StartupSession& process_session()
{
    static const std::unique_ptr<StartupSession> session = make_client_session(*get_direct_firebase_client());
    return *session;
}

// exec() blocks in its own event loop. Only an accepted dialog gives true; a rejected one counts
// as no sign-in.
bool run_startup_login_dialog()
{
    StartupLoginDialog dialog;
    return dialog.exec() == QDialog::Accepted;
}

// The store comes as a plain pointer and no ownership is taken here, so the caller keeps it alive
// for the window.
std::unique_ptr<QWidget> build_main_window(DataManager* store, const AppConfig& config, ProgressCallback progress)
{
    return std::make_unique<MainWindow>(store, config, std::move(progress));
}

void after_shown(QWidget* window)
{
    // The first interactive chart then finds plotly.js already loaded.
    charts::warm_web_charts_after_first_paint(window);
    // With a widget of another class the cast gives null, and only the chart warm-up runs.
    if (auto* main_window = qobject_cast<MainWindow*>(window))
        main_window->trigger_post_loading_dialogs();
}

} // namespace

std::unique_ptr<StartupSession> make_client_session(DirectFirebaseClient& client)
{
    return std::make_unique<ClientSession>(client);
}

// Fills a table of callables and runs none of them, so no session, store or window exists until
// the caller invokes its part.
StartupParts default_startup_parts()
{
    StartupParts parts;
    parts.session = &process_session;
    parts.backend_type = [] { return get_secure_config().backend_type_text(); };
    parts.run_direct_sign_in = [] { return show_direct_firebase_auth_dialog(nullptr); };
    parts.run_startup_sign_in = &run_startup_login_dialog;
    parts.load_config = [] { return AppConfig::load_from_file(); };
    parts.choose_data_folder = [](const QString& configured) {
        // The working folder is read when the part runs, not when the table is built, so a change
        // of directory in between counts.
        return DataFolderChoice(QDir::currentPath()).choose(configured);
    };
    parts.create_store = [](const QString& folder) { return std::make_shared<DataManager>(folder); };
    parts.create_services = [] {
        // The investments page's market-data services, with their folders under the working folder.
        QString error;
        // This part returns nothing, so a failure reported through the result and the error text
        // has to leave as an exception.
        if (!investments::create_investment_market_services(QDir::currentPath(), &error))
            throw std::runtime_error(error.toStdString());
    };
    parts.create_main_window = &build_main_window;
    parts.after_main_window_shown = &after_shown;
    parts.create_loading_screen = [] { return std::make_unique<LoadingScreen>(); };
    parts.run_event_loop = [] { return QApplication::exec(); };
    return parts;
}

} // namespace kestrova
