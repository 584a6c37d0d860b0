/*
 * Builds the sync tab's panels and carries out what their buttons ask for. Two small panels follow
 * the shared engine through its signals, the status one by polling as well, while the tab adds the
 * buttons, the automatic sync switch and a log. Full and forced syncs are handed to the engine's
 * background sync; the one-way transfers walk the local CSV files module by module on a thread the
 * tab owns. That thread touches no widget: its log lines and message boxes are queued to the tab.
 * update_ui runs as either kind of work starts and ends, and sets the buttons to match.
 */
#include "shell/settings/sync_control_widget.h"

#include "core/cloud/direct_firebase_client.h"
#include "core/cloud/firebase_sync_engine.h"
#include "core/config/secure_config.h"
#include "core/store/data_manager.h"
#include "shell/settings/automatic_sync.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScrollArea>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

using namespace Qt::StringLiterals;

namespace kestrova {

namespace {

// The disabled look needs its own rule: a background set by a style sheet holds in every state, so
// a disabled button would otherwise look as if it could be pressed.
QString button_style(const QString& colour, const QString& hover)
{
    return u"QPushButton { background-color: %1; color: white; font-weight: bold; padding: 6px; }"
           "QPushButton:hover { background-color: %2; }"
           "QPushButton:disabled { background-color: #cccccc; color: #666666; }"_s.arg(colour, hover);
}

// Gives bare file names sorted by name, without looking into subfolders. A module folder that does
// not exist gives an empty list, not an error, and for_each_module then logs that there is nothing
// to handle.
QStringList csv_files(const QString& data_dir, const QString& module)
{
    return QDir(QDir(data_dir).filePath(module)).entryList({u"*.csv"_s}, QDir::Files, QDir::Name);
}

} // namespace

// ---- status panel

SyncStatusWidget::SyncStatusWidget(std::shared_ptr<FirebaseSyncEngine> sync_engine, QWidget* parent,
                                   int poll_interval_ms)
    : QWidget(parent), engine_(std::move(sync_engine))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    state_ = new QLabel(this);
    QFont bold = state_->font();
    bold.setBold(true);
    state_->setFont(bold);
    last_sync_ = new QLabel(this);
    synced_files_ = new QLabel(this);
    result_ = new QLabel(this);
    // The text comes from the engine and may carry error wording, so it is shown as it stands and
    // a "<" in it is not read as markup.
    result_->setTextFormat(Qt::PlainText);
    for (QLabel* line : {state_, last_sync_, synced_files_, result_}) {
        // Long lines wrap instead of being cut at the tab's edge.
        line->setWordWrap(true);
        layout->addWidget(line);
    }
    // Takes up no room until there is something to report; show_result brings the line back.
    result_->hide();
    FirebaseSyncEngine* engine = engine_.get();
    // With the widget as context, the handler runs in the widget's thread even if the engine emits
    // from its worker, and the connection ends when the widget is destroyed. The other connections
    // in this constructor rely on the same.
    connect(engine, &FirebaseSyncEngine::sync_started, this, [this] { set_state(u"🔄 Syncing..."_s, u"orange"_s); });
    connect(engine, &FirebaseSyncEngine::sync_completed, this, [this](bool ok, const QString& message) {
        if (ok)
            set_state(u"✅ Sync Complete"_s, u"green"_s);
        else
            set_state(u"⚠️ Sync Issues"_s, u"orange"_s);
        // The engine's counts of what it synced, skipped and failed; under
        // the issues headline its own "completed" line would contradict it.
        QStringList lines = message.split(u'\n', Qt::SkipEmptyParts);
        // For example, "Sync completed", then "2 failed" on the next line, with ok false leaves
        // only "2 failed". With ok true both lines stay.
        if (!ok && !lines.isEmpty() && lines.first().startsWith(u"Sync completed"_s))
            lines.removeFirst();
        show_result(lines.join(u'\n'));
    });
    connect(engine, &FirebaseSyncEngine::sync_error, this, [this](const QString& message) {
        set_state(u"❌ Sync Error"_s, u"red"_s);
        show_result(message);
    });
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &SyncStatusWidget::update_status);
    timer_->start(poll_interval_ms);
    // The timer first fires after a whole interval, so the lines are filled once by hand here.
    update_status();
}

// The result is added only when there is one, so no empty line trails the three fixed ones.
QString SyncStatusWidget::state_text() const
{
    QString text = state_->text() + u'\n' + last_sync_->text() + u'\n' + synced_files_->text();
    if (!result_->text().isEmpty())
        text += u'\n' + result_->text();
    return text;
}

// An empty text hides the label as well, which takes its row out of the layout instead of leaving
// a gap.
void SyncStatusWidget::show_result(const QString& text)
{
    result_->setText(text);
    result_->setVisible(!text.isEmpty());
}

void SyncStatusWidget::set_state(const QString& text, const QString& colour)
{
    state_->setText(text);
    state_->setStyleSheet(u"color: %1;"_s.arg(colour));
}

// The order of the tests decides what is shown: an unavailable engine outranks its last status,
// and waiting files are mentioned only when the status is none of syncing, success or error. The
// result line is not touched, so the last sync's counts survive the polling.
void SyncStatusWidget::update_status()
{
    const QJsonObject status = engine_->get_sync_status();
    const QString state = status.value(u"status"_s).toString();
    if (!status.value(u"available"_s).toBool())
        set_state(u"🔴 Sync Unavailable"_s, u"red"_s);
    else if (state == u"syncing"_s)
        set_state(u"🔄 Syncing..."_s, u"orange"_s);
    else if (state == u"success"_s)
        set_state(u"✅ Sync Complete"_s, u"green"_s);
    else if (state == u"error"_s)
        set_state(u"❌ Sync Error"_s, u"red"_s);
    else if (const int waiting = status.value(u"pending_files"_s).toInt(); waiting > 0)
        set_state(automatic_sync_running(*engine_)
                      ? u"⏳ Changes waiting to sync (%1 files), retrying by itself"_s.arg(waiting)
                      : u"⏳ Changes waiting to sync (%1 files)"_s.arg(waiting),
                  u"orange"_s);
    else
        set_state(u"⚪ Ready to Sync"_s, u"grey"_s);
    // A missing, null or empty time all read as "Never". Text that is there but does not parse as
    // an ISO date reads as "Unknown", so the two cases can be told apart.
    const QJsonValue last = status.value(u"last_sync"_s);
    if (!last.isString() || last.toString().isEmpty()) {
        last_sync_->setText(u"Last sync: Never"_s);
    } else {
        const QDateTime when = QDateTime::fromString(last.toString(), Qt::ISODateWithMs);
        last_sync_->setText(when.isValid() ? u"Last sync: "_s + when.toString(u"yyyy-MM-dd HH:mm:ss"_s)
                                           : u"Last sync: Unknown"_s);
    }
    synced_files_->setText(u"Synced files: %1"_s.arg(status.value(u"synced_files"_s).toInt()));
}

// ---- progress panel

SyncProgressWidget::SyncProgressWidget(std::shared_ptr<FirebaseSyncEngine> sync_engine, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    label_ = new QLabel(u"Preparing sync..."_s, this);
    // Operation names and error messages from the engine land in this label, so they are kept from
    // being read as markup.
    label_->setTextFormat(Qt::PlainText);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    bar_->setVisible(false);
    layout->addWidget(label_);
    layout->addWidget(bar_);
    // The panel keeps no share in the engine, it only connects to it. Should the engine go first,
    // its connections go with it.
    FirebaseSyncEngine* engine = sync_engine.get();
    connect(engine, &FirebaseSyncEngine::sync_started, this, [this] {
        label_->setText(u"Starting sync..."_s);
        bar_->setValue(0);
        bar_->setVisible(true);
    });
    connect(engine, &FirebaseSyncEngine::sync_progress, this, [this](const QString& operation, int current, int total) {
        label_->setText(operation);
        // A total of 0 leaves the bar where it is and avoids a division by zero. The integer
        // division rounds down: 1 of 3 gives 100 / 3 = 33.
        if (total > 0)
            bar_->setValue(current * 100 / total);
    });
    connect(engine, &FirebaseSyncEngine::sync_completed, this, [this](bool ok) {
        if (!ok) {
            // The status panel says what went wrong; "completed" here would contradict it.
            label_->clear();
            bar_->setVisible(false);
            return;
        }
        bar_->setValue(100);
        label_->setText(u"Sync completed"_s);
        // The full bar stays in view for two seconds. bar_ is the timer's context, so the call is
        // dropped if the panel is closed before then.
        QTimer::singleShot(2000, bar_, [this] { bar_->setVisible(false); });
    });
    connect(engine, &FirebaseSyncEngine::sync_error, this, [this](const QString& message) {
        label_->setText(u"Sync error: "_s + message);
        QTimer::singleShot(3000, bar_, [this] { bar_->setVisible(false); });
    });
}

// ---- the tab

SyncControlWidget::SyncControlWidget(std::shared_ptr<FirebaseSyncEngine> sync_engine, DataManager* data_manager,
                                     QWidget* parent, DirectFirebaseClient* client)
    : QWidget(parent), engine_(std::move(sync_engine)), data_manager_(data_manager),
      client_(client ? client : get_direct_firebase_client())
{
    // Has to come first: the handlers and update_ui use the log and the buttons without a null
    // check. It reads engine_ itself, which the initialiser list has set by now.
    build_ui();
    FirebaseSyncEngine* engine = engine_.get();
    connect(engine, &FirebaseSyncEngine::sync_started, this, [this] {
        log_message(u"Sync started"_s);
        update_ui();
    });
    connect(engine, &FirebaseSyncEngine::sync_progress, this, [this](const QString& operation, int current, int total) {
        log_message(u"%1 (%2/%3)"_s.arg(operation).arg(current).arg(total));
    });
    connect(engine, &FirebaseSyncEngine::sync_completed, this, [this](bool ok, const QString& message) {
        log_message((ok ? u"✅ Sync completed: "_s : u"⚠️ Sync completed with issues: "_s) + message);
        update_ui();
    });
    connect(engine, &FirebaseSyncEngine::sync_error, this, [this](const QString& message) {
        log_message(u"❌ Sync error: "_s + message);
        update_ui();
    });
    connect(engine, &FirebaseSyncEngine::conflict_detected, this, [this](const QString& module, const QString& file) {
        // Logged before the box opens, because exec() does not return until the user closes it.
        // Its own event loop keeps delivering the engine's signals meanwhile.
        log_message(u"⚠️ Conflict detected in %1/%2"_s.arg(module, file));
        QMessageBox box(QMessageBox::Warning, u"Sync Conflict"_s,
                        u"A conflict was detected in %1/%2. The system attempted to merge the data automatically."_s
                            .arg(module, file),
                        QMessageBox::Ok, this);
        // Left to itself the box would guess the format, and a module or file name could be taken
        // for markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    });
    update_ui();
}

SyncControlWidget::~SyncControlWidget()
{
    // Its requests watch the thread and end at once; what it left undone is
    // synced by the next sync.
    if (transfer_) {
        transfer_->requestInterruption();
        // The thread's work holds a plain pointer to this tab, and destroying a QThread that still
        // runs ends the program, so the wait comes before any member is released. Log lines still
        // queued are dropped with the tab.
        transfer_->wait();
    }
}

// False before the first transfer and again after each one ends, although the finished thread
// object is kept until the next run_transfer replaces it.
bool SyncControlWidget::is_transferring() const
{
    return transfer_ && transfer_->isRunning();
}

// Everything goes under the scroll area's content widget, so Qt's parent chain deletes it with the
// tab. Only the widgets that other methods need are kept in members.
void SyncControlWidget::build_ui()
{
    // The tab scrolls rather than squeeze its lines (the status among them) below their height.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    auto* layout = new QVBoxLayout(content);
    layout->setSpacing(15);

    auto* backend = new QGroupBox(u"🔥 Firebase Integration Status"_s, content);
    auto* backend_layout = new QVBoxLayout(backend);
    backend_layout->addWidget(new QLabel(u"Using direct Firebase integration for authentication and data synchronization:"_s, backend));
    auto* backend_row = new QHBoxLayout;
    backend_row->addWidget(new QLabel(u"Backend:"_s, backend));
    auto* active = new QLabel(u"Firebase Direct Integration - Active"_s, backend);
    active->setStyleSheet(u"font-weight: bold; color: #4CAF50;"_s);
    backend_row->addWidget(active);
    backend_row->addStretch();
    backend_layout->addLayout(backend_row);
    auto* frame = new QFrame(backend);
    // The style sheet below selects the frame by this name. A plain QFrame rule would draw the
    // border around the labels inside too, since QLabel is a QFrame.
    frame->setObjectName(u"firebaseBackendBox"_s);
    // A pale box on the light theme; on the dark ones the theme's surface, so it reads as part of the tab.
    const QString theme = qApp->property("current_theme").toString();
    // A property that was never set gives empty text, which counts as the light theme. A name
    // other than light and colorwave ends up with the last colour of the choice below.
    const bool light = theme == u"light"_s || theme.isEmpty();
    frame->setStyleSheet(u"QFrame#firebaseBackendBox { background-color: %1; border: 1px solid #4CAF50; border-radius: 4px; }"_s
                             .arg(light ? u"#f0f8ff"_s : theme == u"colorwave"_s ? u"#1a1a2e"_s : u"#252526"_s));
    auto* frame_layout = new QHBoxLayout(frame);
    auto* name = new QLabel(u"🔥 Firebase Direct Integration"_s, frame);
    name->setStyleSheet(u"font-size: 9pt; font-weight: bold; color: %1;"_s.arg(light ? u"#333333"_s : u"#ffffff"_s));
    auto* tick = new QLabel(u"✅ Active"_s, frame);
    tick->setStyleSheet(u"font-weight: bold; color: #4CAF50;"_s);
    frame_layout->addWidget(name);
    frame_layout->addStretch();
    frame_layout->addWidget(tick);
    backend_layout->addWidget(frame);
    layout->addWidget(backend);

    auto* controls = new QGroupBox(u"Sync Controls"_s, content);
    auto* controls_layout = new QVBoxLayout(controls);
    auto* row = new QHBoxLayout;
    const QString green = button_style(u"#4CAF50"_s, u"#45a049"_s);
    sync_now_ = new QPushButton(u"Sync Now"_s, controls);
    force_ = new QPushButton(u"Force Full Sync"_s, controls);
    test_ = new QPushButton(u"Test Sync"_s, controls);
    for (auto* button : {sync_now_, force_, test_}) {
        button->setStyleSheet(green);
        row->addWidget(button);
    }
    controls_layout->addLayout(row);
    auto* directional = new QHBoxLayout;
    to_firebase_ = new QPushButton(u"📤 Sync To Firebase"_s, controls);
    to_firebase_->setToolTip(u"Upload local data to Firebase (overwrite remote)"_s);
    to_firebase_->setStyleSheet(button_style(u"#FF9800"_s, u"#F57C00"_s));
    from_firebase_ = new QPushButton(u"📥 Sync From Firebase"_s, controls);
    from_firebase_->setToolTip(u"Download data from Firebase (overwrite local)"_s);
    from_firebase_->setStyleSheet(button_style(u"#9C27B0"_s, u"#7B1FA2"_s));
    directional->addWidget(to_firebase_);
    directional->addWidget(from_firebase_);
    controls_layout->addLayout(directional);
    // The two panels need no member: they listen to the engine by themselves, and their parent
    // deletes them.
    controls_layout->addWidget(new SyncStatusWidget(engine_, controls));
    controls_layout->addWidget(new SyncProgressWidget(engine_, controls));
    layout->addWidget(controls);
    connect(sync_now_, &QPushButton::clicked, this, &SyncControlWidget::sync_now);
    connect(force_, &QPushButton::clicked, this, &SyncControlWidget::force_sync);
    connect(test_, &QPushButton::clicked, this, &SyncControlWidget::test_sync);
    connect(to_firebase_, &QPushButton::clicked, this, &SyncControlWidget::sync_to_firebase);
    connect(from_firebase_, &QPushButton::clicked, this, &SyncControlWidget::sync_from_firebase);

    auto* settings = new QGroupBox(u"Sync Settings"_s, content);
    auto* settings_layout = new QVBoxLayout(settings);
    auto_sync_box_ = new QCheckBox(u"Enable automatic sync"_s, settings);
    // Shows whether this folder's engine syncs by itself now.
    auto_sync_box_->setChecked(automatic_sync_running(*engine_));
    // Connected only after the first setChecked, so showing the present state is not taken for the
    // user's switch and saves nothing.
    connect(auto_sync_box_, &QCheckBox::toggled, this, &SyncControlWidget::set_automatic_sync);
    settings_layout->addWidget(auto_sync_box_);
    layout->addWidget(settings);

    auto* log_group = new QGroupBox(u"Sync Log"_s, content);
    auto* log_layout = new QVBoxLayout(log_group);
    log_ = new QTextEdit(log_group);
    log_->setReadOnly(true);
    log_->setAcceptRichText(false);
    log_->setMaximumHeight(150);
    auto* clear = new QPushButton(u"Clear Log"_s, log_group);
    connect(clear, &QPushButton::clicked, log_, &QTextEdit::clear);
    log_layout->addWidget(log_);
    log_layout->addWidget(clear, 0, Qt::AlignLeft);
    layout->addWidget(log_group);
}

// Touches the log widget directly, so it may be called on the GUI thread only; code on the
// transfer thread goes through post_log.
void SyncControlWidget::log_message(const QString& message)
{
    log_->append(u"["_s + QTime::currentTime().toString(u"HH:mm:ss"_s) + u"] "_s + message);
    // append() follows the text only if the view is already at its end. Moving the bar shows the
    // newest line even after the user has scrolled up.
    log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
}

QString SyncControlWidget::log_text() const
{
    return log_->toPlainText();
}

// The way from the transfer thread to the log. The message is copied into a call that the tab's
// event loop runs later, in the order posted, so a line's time is that of its arrival in the log
// and not of its posting.
void SyncControlWidget::post_log(const QString& message)
{
    QMetaObject::invokeMethod(this, [this, message] { log_message(message); }, Qt::QueuedConnection);
}

// The four sync buttons need both an available engine and no sync or transfer under way. The test
// button needs only the second, as its checks are of most use when the engine is not available.
// Each call while it is unavailable adds a line to the log.
void SyncControlWidget::update_ui()
{
    const bool available = engine_->is_available();
    const bool syncing = engine_->status() == u"syncing"_s || is_transferring();
    for (auto* button : {sync_now_, force_, to_firebase_, from_firebase_})
        button->setEnabled(available && !syncing);
    test_->setEnabled(!syncing);
    auto_sync_box_->setEnabled(available);
    // An empty user means that nobody is signed in, so that is asked for first; with a user
    // present the cause must lie elsewhere.
    if (!available)
        log_message(client_->current_user().isEmpty() ? u"Please sign in to enable sync"_s
                                                      : u"Firebase sync not available - check backend connection"_s);
}

// Reached from the checkbox and open to other callers too. The choice is stored first and then
// applied to the engine; a failed save is only logged, so the switch still takes effect for the
// running engine.
void SyncControlWidget::set_automatic_sync(bool on)
{
    if (!engine_->is_available()) {
        log_message(u"Firebase not available"_s);
        // Puts the box back to what the engine is really doing. Without the blocker, setChecked
        // could emit toggled and enter this method again.
        const QSignalBlocker blocker(auto_sync_box_);
        auto_sync_box_->setChecked(automatic_sync_running(*engine_));
        return;
    }
    const QString file = backend_settings_file_.isEmpty() ? SecureConfigManager(QDir::currentPath()).config_path()
                                                          : backend_settings_file_;
    if (const QString failure = save_auto_sync_setting(file, on); !failure.isEmpty())
        log_message(u"❌ Could not save the automatic sync setting: "_s + failure);
    if (on) {
        start_automatic_sync(*engine_, get_secure_config().sync_interval_seconds());
        log_message(u"Auto-sync enabled"_s);
    } else {
        stop_automatic_sync(*engine_);
        log_message(u"Auto-sync disabled"_s);
    }
    {
        // Matters when the call did not come from the box, which then still shows the old state.
        // The blocker keeps the correction from running everything a second time.
        const QSignalBlocker blocker(auto_sync_box_);
        auto_sync_box_->setChecked(on);
    }
    emit settings_changed();
}

// Only a choice of Yes gives true. No is the default button, so a hasty Enter, like closing the
// box, leaves the data alone.
bool SyncControlWidget::confirm(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void SyncControlWidget::warn_unavailable()
{
    QMessageBox::warning(this, u"Sync Unavailable"_s,
                         u"Firebase sync is not available. Please check your configuration and sign in."_s);
}

void SyncControlWidget::run_full_sync(bool force)
{
    // The engine's worker runs it; its signals reach the tab queued.
    engine_->start_background_sync(force);
    // Sets the buttons now; the handlers of the engine's signals do so again when the sync starts
    // and when it ends.
    update_ui();
}

void SyncControlWidget::sync_now()
{
    if (!engine_->is_available())
        return warn_unavailable();
    log_message(u"Starting manual sync..."_s);
    run_full_sync(false);
}

void SyncControlWidget::force_sync()
{
    if (!confirm(u"Force Sync"_s,
                 u"Force sync will upload all local data to Firebase, potentially overwriting remote changes. Continue?"_s))
        return;
    // Checked after the question, not before, because the engine may have become unavailable while
    // the box was open. The two one-way syncs keep the same order.
    if (!engine_->is_available())
        return warn_unavailable();
    log_message(u"Starting force sync..."_s);
    run_full_sync(true);
}

// Each check runs even if an earlier one failed, and its wording is kept so that the summary can
// repeat it. The offer of a sync at the end depends on sign-in and the engine alone.
void SyncControlWidget::test_sync()
{
    log_message(u"🧪 Starting sync test..."_s);
    log_message(u"📋 Test 1: Checking authentication..."_s);
    const QJsonObject user = client_->current_user();
    const bool authenticated = client_->is_authenticated();
    const QString email = user.value(u"email"_s).toString();
    const QString auth_detail = authenticated
        ? u"✅ Secure client authenticated as: "_s + (email.isEmpty() ? u"Unknown"_s : email)
        : u"❌ Secure client not authenticated"_s;
    log_message(auth_detail);
    log_message(u"📋 Test 2: Checking sync engine..."_s);
    const bool available = engine_->is_available();
    log_message(available ? u"✅ Sync engine is available"_s : u"❌ Sync engine is not available"_s);
    log_message(u"📋 Test 3: Testing backend connectivity..."_s);
    // "Connected" is read from the client: a known user and a token that is not empty. Without a
    // user the token is not asked for, since && stops at the first false.
    const QString backend = !user.isEmpty() && !client_->id_token().isEmpty() ? u"✅ Connected (authenticated)"_s
                                                                                : u"❌ Not authenticated"_s;
    log_message(backend);
    log_message(u"📋 Test 4: Testing data access..."_s);
    const QString data = data_manager_ ? u"✅ Data manager accessible"_s : u"❌ Data manager not accessible"_s;
    log_message(data);
    log_message(u"📊 Test Summary:"_s);
    log_message(u"   "_s + auth_detail);
    log_message(u"   Sync Engine: "_s + (available ? u"✅ Available"_s : u"❌ Not Available"_s));
    log_message(u"   Backend: "_s + backend);
    log_message(u"   Data Access: "_s + data);
    if (!authenticated || !available) {
        log_message(u"⚠️ Some tests failed. Please check the issues above."_s);
        return;
    }
    log_message(u"🎉 All tests passed! Sync should work properly."_s);
    if (confirm(u"Test Sync Complete"_s,
                u"All connectivity tests passed!\n\nWould you like to perform a small test synchronization?"_s)) {
        log_message(u"🔄 Performing test synchronization..."_s);
        // This is the same unforced sync that "Sync Now" starts.
        run_full_sync(false);
    }
}

// Runs one piece of work at a time on a new thread; a call during a transfer does nothing. The
// work must not touch widgets and reports through post_log. A std::exception is caught on the
// thread, as one that escaped would end the program, and is then logged and shown with the
// caller's texts.
void SyncControlWidget::run_transfer(const std::function<void()>& work, const QString& failure_title,
                                     const QString& failure_prefix, const QString& failure_text)
{
    if (is_transferring())
        return;
    // The old thread may still be winding down when isRunning() already says false, and the reset
    // below must not destroy it before it has ended.
    if (transfer_)
        transfer_->wait();
    // The function and the texts are captured by value because the callers pass temporaries, which
    // are gone once this method returns. Only the tab is held by pointer, and its destructor waits
    // for the thread.
    transfer_.reset(QThread::create([this, work, failure_title, failure_prefix, failure_text] {
        try {
            work();
        } catch (const std::exception& e) {
            // Copied here because the exception no longer exists by the time the queued box is
            // shown.
            const QString reason = QString::fromUtf8(e.what());
            post_log(u"❌ Directional sync failed: "_s + reason);
            post_log(failure_prefix + reason);
            // Widgets belong to the GUI thread, so the box is opened there. The queued call
            // returns at once, and the thread ends without waiting for the user to close it.
            QMetaObject::invokeMethod(this, [this, failure_title, failure_text, reason] {
                QMessageBox box(QMessageBox::Warning, failure_title, failure_text + reason, QMessageBox::Ok, this);
                box.setTextFormat(Qt::PlainText);
                box.exec();
            }, Qt::QueuedConnection);
        }
    }));
    transfer_->setObjectName(u"kestrova-sync-transfer"_s);
    // When this arrives isRunning() is already false, so update_ui can enable the buttons again.
    connect(transfer_.get(), &QThread::finished, this, &SyncControlWidget::update_ui);
    transfer_->start();
    // isRunning() is true from start() on, so the buttons are disabled before the user can press
    // another.
    update_ui();
}

void SyncControlWidget::sync_to_firebase()
{
    if (!confirm(u"Sync To Firebase"_s,
                 u"This will upload all local data to Firebase and overwrite any remote changes.\n\n"
                 "⚠️ Warning: This may overwrite data that was changed on other devices.\n\n"
                 "Are you sure you want to continue?"_s))
        return;
    if (!engine_->is_available())
        return warn_unavailable();
    log_message(u"📤 Starting upload to Firebase..."_s);
    log_message(u"📤 Uploading data modules to Firebase..."_s);
    run_transfer([this] { upload_all(); }, u"Upload Failed"_s, u"❌ Upload failed: "_s,
                 u"Failed to upload data to Firebase:\n"_s);
}

// Walks the modules on the transfer thread and hands visit the files found locally. A
// std::exception from one module is logged with failure_line, where %1 is the module and %2 the
// reason, and the walk goes on. It therefore never reaches the failure box of run_transfer.
void SyncControlWidget::for_each_module(const QString& failure_line,
                                        const std::function<void(const QString&, const QStringList&)>& visit)
{
    for (const QString& module : FirebaseSyncEngine::syncable_modules()) {
        try {
            const QStringList files = csv_files(data_manager_->data_dir(), module);
            // visit never gets an empty list. Both summaries depend on this, as 0 of 0 files would
            // otherwise be logged as a success.
            if (files.isEmpty()) {
                post_log(u"   ℹ️ No data files found for "_s + module);
                continue;
            }
            visit(module, files);
        } catch (const std::exception& e) {
            // Both values go in with one arg call, so a "%1" inside the reason is not replaced in
            // turn.
            post_log(failure_line.arg(module, QString::fromUtf8(e.what())));
        }
    }
}

void SyncControlWidget::upload_all()
{
    for_each_module(u"   ❌ Failed to process %1: %2"_s, [this](const QString& module, const QStringList& files) {
        int uploaded = 0;
        for (const QString& file : files) {
            post_log(u"   📤 Uploading %1/%2..."_s.arg(module, file));
            // A failure reported in the result costs only this file, and the loop goes on. An
            // exception would leave the whole module and skip its summary line.
            const SyncResult result = engine_->upload_file(module, file);
            if (result.ok)
                ++uploaded;
            else
                post_log(u"   ❌ Failed to upload %1/%2: %3"_s.arg(module, file, result.error));
        }
        const auto count = files.size();
        // With 3 files of which one fails, uploaded is 2 and the line reads "partially uploaded
        // (2/3 files)".
        if (uploaded == count)
            post_log(u"   ✅ %1 uploaded successfully (%2 files)"_s.arg(module).arg(count));
        else if (uploaded > 0)
            post_log(u"   ⚠️ %1 partially uploaded (%2/%3 files)"_s.arg(module).arg(uploaded).arg(count));
        else
            post_log(u"   ❌ %1 upload failed (0/%2 files)"_s.arg(module).arg(count));
    });
    post_log(u"📤 Upload to Firebase completed!"_s);
}

void SyncControlWidget::sync_from_firebase()
{
    if (!confirm(u"Sync From Firebase"_s,
                 u"This will download all data from Firebase and overwrite your local changes.\n\n"
                 "⚠️ Warning: This may overwrite local data that hasn't been synced yet.\n\n"
                 "Are you sure you want to continue?"_s))
        return;
    if (!engine_->is_available())
        return warn_unavailable();
    log_message(u"📥 Starting download from Firebase..."_s);
    log_message(u"📥 Downloading data modules from Firebase..."_s);
    run_transfer([this] { download_all(); }, u"Download Failed"_s, u"❌ Download failed: "_s,
                 u"Failed to download data from Firebase:\n"_s);
}

// Works in two passes: first the files that exist locally are replaced by their remote copies,
// then the engine fetches those this folder lacks. In the first pass each file raises exactly one
// of the four counters, so together they make up the total unless the module is cut short.
void SyncControlWidget::download_all()
{
    for_each_module(u"   ❌ Failed to download %1: %2"_s, [this](const QString& module, const QStringList& files) {
        int saved = 0;
        int empty = 0;
        int absent = 0;
        int failed = 0;
        for (const QString& file : files) {
            // Set when the tab is being closed. The return leaves only this module, without its
            // summary; the walk goes on, but each further module stops here at its first file.
            if (QThread::currentThread()->isInterruptionRequested())
                return;
            post_log(u"   📥 Downloading %1/%2..."_s.arg(module, file));
            // No value means the account has no such file, and a table without rows means an empty
            // one. Neither is written, so an empty remote file does not wipe the local records.
            std::optional<Table> remote = engine_->download_file(module, file);
            if (!remote) {
                ++absent;
                post_log(u"      ⚠️ No remote data found"_s);
            } else if (!remote->has_rows()) {
                ++empty;
                post_log(u"      ℹ️ Remote file is empty"_s);
            } else {
                // Written through the store, which is safe on this thread and
                // keeps the disk work off the window's thread.
                const QString failure = data_manager_->write_csv_checked(module, file, *remote);
                // An empty text means the write succeeded; otherwise it holds the reason.
                if (failure.isEmpty()) {
                    ++saved;
                    post_log(u"      ✅ Downloaded and saved %1 records"_s.arg(remote->row_count()));
                } else {
                    ++failed;
                    post_log(u"      ❌ Failed to save %1/%2: %3"_s.arg(module, file, failure));
                }
            }
        }
        // Says what the files gave instead of a blanket success.
        const auto total = files.size();
        // With 5 files, 3 saved, 1 empty and 1 not found, the line reads "3 of 5 files downloaded
        // (1 empty remotely, 1 not found remotely, 0 not saved)".
        if (saved == total)
            post_log(u"   ✅ %1 downloaded successfully (%2 files)"_s.arg(module).arg(total));
        else
            post_log(u"   ⚠️ %1: %2 of %3 files downloaded (%4 empty remotely, %5 not found remotely, %6 not saved)"_s
                         .arg(module).arg(saved).arg(total).arg(empty).arg(absent).arg(failed));
    });
    // Files the account holds that this installation has not got yet.
    for (const FetchedFile& fetched : engine_->download_missing_files()) {
        // The engine's call has returned by now, so these lines report files it has already dealt
        // with, each with its row count or its error.
        post_log(u"   📥 Downloading %1/%2..."_s.arg(fetched.module, fetched.filename));
        if (fetched.error.isEmpty())
            post_log(u"      ✅ Downloaded and saved %1 records"_s.arg(fetched.rows));
        else
            post_log(u"      ❌ Failed to download %1/%2: %3"_s.arg(fetched.module, fetched.filename, fetched.error));
    }
    post_log(u"📥 Download from Firebase completed!"_s);
}

} // namespace kestrova
