/*
 * Lets the user fetch a year's holidays, tick some of them and store them. fetch_holidays() starts
 * a worker thread whose signals lead to on_fetched() or on_failed(); both undo the busy state, and
 * on_fetched() fills the table first. apply_selected_holidays() reads the ticked rows back from
 * the table and hands them to the store twice, for the holiday file and for the attendance
 * records. fetcher_ is set only while a fetch is pending and keeps a second one from starting. All
 * widgets are touched on the GUI thread alone.
 */
#include "shell/settings/holiday_management_widget.h"

#include "shell/settings/holiday_api_settings.h"
#include "shell/settings/holiday_fetcher.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcHolidayWidget, "src.ui.settings.holiday_management.HolidayManagementWidget.view")

namespace kestrova {

namespace {

// Outside text (names, the service's error detail) is shown as plain text.
void message_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    // QMessageBox guesses the format by default, so a text that looks like HTML would be rendered
    // as markup without this.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Table items are editable from the start. The flag is taken off because ticked() reads date and
// name back from the cells, so an edit there would end up in storage.
QTableWidgetItem* plain_item(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

// An empty clock is replaced by the system date, since build_ui() calls today_() at once and
// calling an empty std::function throws.
HolidayManagementWidget::HolidayManagementWidget(const QString& data_directory, QWidget* parent, Clock today,
                                                 const QString& api_settings_path, DataManager* store)
    : QWidget(parent), store_(data_directory, store), api_settings_path_(api_settings_path),
      fetch_timeout_ms_(HolidayFetcher::kTimeoutMs),
      today_(today ? std::move(today) : Clock([] { return QDate::currentDate(); }))
{
    build_ui();
}

// The fetcher has no parent, so it is not destroyed along with this widget. Its link to the
// progress bar needs no call here: Qt drops it when the bar, a child of this widget, is destroyed.
HolidayManagementWidget::~HolidayManagementWidget()
{
    // A running fetch ends on its own; its result is dropped with this widget.
    if (fetcher_)
        fetcher_->disconnect(this);
}

void HolidayManagementWidget::build_ui()
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(15);

    auto* api_group = new QGroupBox(u"Holiday API Configuration"_s, this);
    auto* form = new QFormLayout(api_group);
    api_key_edit_ = new QLineEdit(api_group);
    api_key_edit_->setPlaceholderText(u"Enter your Calendarific API key"_s);
    api_key_edit_->setEchoMode(QLineEdit::Password); // the key is a secret: shown masked
    api_key_edit_->setText(HolidayApiSettings::load(api_settings_path_).api_key);
    form->addRow(u"API Key:"_s, api_key_edit_);
    country_combo_ = new QComboBox(api_group);
    country_combo_->addItems({u"IN"_s, u"US"_s, u"GB"_s, u"CA"_s, u"AU"_s, u"DE"_s, u"FR"_s, u"JP"_s, u"CN"_s,
                              u"BR"_s});
    country_combo_->setCurrentText(u"IN"_s);
    form->addRow(u"Country:"_s, country_combo_);
    year_spin_ = new QSpinBox(api_group);
    year_spin_->setRange(2020, 2030);
    // The spin box clamps to its range, so the range has to be set first; a clock in 2031 would
    // start the field at 2030.
    year_spin_->setValue(today_().year());
    form->addRow(u"Year:"_s, year_spin_);
    fetch_button_ = new QPushButton(u"Fetch Holidays"_s, api_group);
    connect(fetch_button_, &QPushButton::clicked, this, &HolidayManagementWidget::fetch_holidays);
    form->addRow(fetch_button_);
    progress_ = new QProgressBar(api_group);
    form->addRow(u"Progress:"_s, progress_);
    // The layout is kept because showing or hiding the progress bar goes through its form row,
    // which takes the label along with the bar. The row must have been added before this call.
    form_ = form;
    form_->setRowVisible(progress_, false);
    layout->addWidget(api_group);

    auto* list_group = new QGroupBox(u"Holidays"_s, this);
    auto* list_layout = new QVBoxLayout(list_group);
    auto* buttons = new QHBoxLayout;
    auto* select_all_button = new QPushButton(u"Select All"_s, list_group);
    connect(select_all_button, &QPushButton::clicked, this, [this] { select_all(true); });
    auto* deselect_button = new QPushButton(u"Deselect All"_s, list_group);
    connect(deselect_button, &QPushButton::clicked, this, [this] { select_all(false); });
    auto* show_button = new QPushButton(u"Show Existing Holidays"_s, list_group);
    show_button->setStyleSheet(u"QPushButton { background-color: #2196F3; color: white; font-weight: bold; padding: 8px; }"_s);
    connect(show_button, &QPushButton::clicked, this, &HolidayManagementWidget::show_existing_holidays);
    auto* apply_button = new QPushButton(u"Apply Selected Holidays"_s, list_group);
    apply_button->setStyleSheet(u"QPushButton { background-color: #4CAF50; color: white; font-weight: bold; padding: 8px; }"_s);
    connect(apply_button, &QPushButton::clicked, this, &HolidayManagementWidget::apply_selected_holidays);
    buttons->addWidget(select_all_button);
    buttons->addWidget(deselect_button);
    buttons->addStretch();
    buttons->addWidget(show_button);
    buttons->addWidget(apply_button);
    list_layout->addLayout(buttons);

    table_ = new QTableWidget(0, 5, list_group);
    table_->setHorizontalHeaderLabels({u"Select"_s, u"Date"_s, u"Name"_s, u"Type"_s, u"Description"_s});
    // Four widths serve five columns: the last one, Description, takes whatever space is left.
    const int widths[] = {60, 100, 200, 100};
    for (int column = 0; column < 4; ++column)
        table_->setColumnWidth(column, widths[column]);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setAlternatingRowColors(true);
    list_layout->addWidget(table_);
    layout->addWidget(list_group);

    status_ = new QLabel(u"Ready to fetch holidays"_s, this);
    // on_failed() puts the service's own error detail into this label, so it must not be read as
    // markup.
    status_->setTextFormat(Qt::PlainText);
    status_->setStyleSheet(u"color: #666; font-style: italic;"_s);
    layout->addWidget(status_);
}

void HolidayManagementWidget::fetch_holidays()
{
    // The button is disabled during a fetch, but this method is public and can be called directly,
    // so the guard is needed as well.
    if (fetcher_)
        return;
    const QString key = api_key_edit_->text().trimmed();
    if (key.isEmpty()) {
        message_box(this, QMessageBox::Warning, u"Error"_s, u"Please enter an API key"_s);
        return;
    }
    // The settings are read again for each fetch, so a changed endpoint takes effect without
    // reopening the tab. Only the endpoint is used from them here; the key comes from the input
    // field.
    HolidayApiSettings settings = HolidayApiSettings::load(api_settings_path_);
    if (const QString problem = settings.endpoint_problem(); !problem.isEmpty()) {
        // No fetch has started yet, but on_failed() works here too: it hides a row that is already
        // hidden and enables a button that is already enabled, then shows the reason.
        on_failed(u"Error fetching holidays: "_s + problem);
        return;
    }
    progress_->setValue(0);
    form_->setRowVisible(progress_, true);
    fetch_button_->setEnabled(false);
    status_->setText(u"Fetching holidays..."_s);
    // The field stays editable while the fetch runs. Keeping the key that was really sent lets
    // on_fetched() store that one and not a later edit.
    fetch_key_ = key;

    // Parentless so that it outlives a closed dialog; it deletes itself when done.
    auto* fetcher = new HolidayFetcher(settings.endpoint, key, country_combo_->currentText(), year_spin_->value());
    fetcher->set_timeout_ms(fetch_timeout_ms_);
    // The signals are emitted on the worker thread while their receivers live on the GUI thread,
    // so Qt queues the calls and the handlers may use widgets. The connections have to exist
    // before start(), or an early signal would be lost.
    connect(fetcher, &HolidayFetcher::progress_updated, progress_, &QProgressBar::setValue);
    connect(fetcher, &HolidayFetcher::holidays_fetched, this, &HolidayManagementWidget::on_fetched);
    connect(fetcher, &HolidayFetcher::error_occurred, this, &HolidayManagementWidget::on_failed);
    // The fetcher object belongs to the thread that created it, so the deletion is run by that
    // thread's event loop and not by the worker itself.
    connect(fetcher, &QThread::finished, fetcher, &QObject::deleteLater);
    fetcher_ = fetcher;
    fetcher->start();
}

void HolidayManagementWidget::on_fetched(const QList<QJsonObject>& holidays)
{
    holidays_ = holidays;
    populate_table(holidays);
    form_->setRowVisible(progress_, false);
    fetch_button_->setEnabled(true);
    // The busy state ends before the message box opens. The box runs its own event loop until it
    // is closed, and the tab should not look busy or refuse a new fetch because of that wait.
    fetcher_ = nullptr;
    // A key that worked is remembered for the next opening.
    HolidayApiSettings settings = HolidayApiSettings::load(api_settings_path_);
    // Loading first keeps the endpoint that is in the file, as save() writes the whole struct. An
    // unchanged key causes no write.
    if (settings.api_key != fetch_key_) {
        settings.api_key = fetch_key_;
        settings.save(api_settings_path_);
    }
    status_->setText(u"Fetched %1 holidays successfully"_s.arg(holidays.size()));
    message_box(this, QMessageBox::Information, u"Success"_s,
                u"Successfully fetched %1 holidays for %2"_s.arg(holidays.size()).arg(year_spin_->value()));
}

// Reached from the worker's error signal and directly from fetch_holidays() when the endpoint is
// refused, so it must not assume that a fetcher exists.
void HolidayManagementWidget::on_failed(const QString& message)
{
    form_->setRowVisible(progress_, false);
    fetch_button_->setEnabled(true);
    fetcher_ = nullptr;
    status_->setText(u"Error: "_s + message);
    message_box(this, QMessageBox::Warning, u"Error"_s, u"Failed to fetch holidays:\n"_s + message);
}

void HolidayManagementWidget::populate_table(const QList<QJsonObject>& holidays)
{
    // Going down to zero rows first removes the old check boxes and items, so no tick from an
    // earlier list carries over to a new holiday in the same row.
    table_->setRowCount(0);
    table_->setRowCount(int(holidays.size()));
    for (int row = 0; row < holidays.size(); ++row) {
        const QJsonObject& holiday = holidays[row];
        auto* box = new QCheckBox(table_);
        table_->setCellWidget(row, 0, box);
        // Missing or mistyped fields turn into empty text and do not fail. The type field is a
        // list: the two entries "National holiday" and "Observance" are shown as "National
        // holiday, Observance".
        QStringList types;
        for (const QJsonValue& type : holiday.value(u"type"_s).toArray())
            types << type.toString();
        table_->setItem(row, 1, plain_item(holiday.value(u"date"_s).toObject().value(u"iso"_s).toString()));
        table_->setItem(row, 2, plain_item(holiday.value(u"name"_s).toString()));
        table_->setItem(row, 3, plain_item(types.join(u", "_s)));
        table_->setItem(row, 4, plain_item(holiday.value(u"description"_s).toString()));
    }
}

void HolidayManagementWidget::select_all(bool checked)
{
    for (int row = 0; row < table_->rowCount(); ++row)
        if (auto* box = qobject_cast<QCheckBox*>(table_->cellWidget(row, 0)))
            box->setChecked(checked);
}

// Reads from the cells and not from holidays_, because populate_table() is public and can fill the
// table without changing holidays_. The date text is passed on just as it is shown, including a
// time part if there is one.
QList<HolidayChoice> HolidayManagementWidget::ticked() const
{
    QList<HolidayChoice> chosen;
    for (int row = 0; row < table_->rowCount(); ++row) {
        const auto* box = qobject_cast<QCheckBox*>(table_->cellWidget(row, 0));
        if (box && box->isChecked())
            chosen.append({table_->item(row, 1)->text(), table_->item(row, 2)->text()});
    }
    return chosen;
}

void HolidayManagementWidget::apply_selected_holidays()
{
    const QList<HolidayChoice> chosen = ticked();
    if (chosen.isEmpty()) {
        message_box(this, QMessageBox::Warning, u"Warning"_s, u"No holidays selected"_s);
        return;
    }
    // The two writes are independent: a holiday file that cannot be written does not keep the days
    // from being marked.
    const HolidayMergeResult merged = store_.merge(chosen);
    const HolidayMarkResult marked = store_.mark_attendance(chosen);
    if (!marked.error.isEmpty())
        message_box(this, QMessageBox::Warning, u"Error"_s, u"Error applying holidays: "_s + marked.error);

    // With 5 rows ticked and one date that cannot be read, saved is 4 and failed is 1, so the box
    // reports 5 processed, 4 applied and 1 that could not be applied.
    if (!merged.error.isEmpty() || marked.failed > 0) {
        // Say plainly what did not get stored instead of reporting success.
        QStringList lines{u"Processed %1 holidays for %2:"_s.arg(chosen.size()).arg(year_spin_->value()),
                          u"• Applied %1 holidays to attendance"_s.arg(marked.saved)};
        if (marked.failed > 0)
            lines << u"• %1 holidays could not be applied to attendance"_s.arg(marked.failed);
        lines << (merged.error.isEmpty() ? u"• Holidays saved and merged with existing data"_s
                                         : u"• The holiday list could not be saved: "_s + merged.error);
        message_box(this, QMessageBox::Warning, u"Error"_s, lines.join(u'\n'));
    } else {
        message_box(this, QMessageBox::Information, u"Success"_s,
                    u"Successfully processed %1 holidays for %2:\n• Applied %3 new holidays to attendance\n"
                    "• Holidays saved and merged with existing data\n• You can now add holidays for other years"_s
                        .arg(chosen.size())
                        .arg(year_spin_->value())
                        .arg(marked.saved));
    }
    // Sent even after a partial failure, since some of the days may have been stored. An empty
    // selection returns earlier and sends nothing.
    emit holidays_updated();
}

// Reads the file on each call, so the summary shows what is stored, whatever the table holds at
// the moment.
void HolidayManagementWidget::show_existing_holidays()
{
    QString error;
    const QList<HolidayChoice> entries = store_.load(&error);
    if (!error.isEmpty())
        qCCritical(lcHolidayWidget).noquote() << u"Error loading saved holidays: "_s + error;
    const QString summary = HolidayStore::summary_text(entries);
    if (summary.isEmpty()) {
        message_box(this, QMessageBox::Information, u"No Holidays"_s, u"No holidays found in storage."_s);
        return;
    }
    message_box(this, QMessageBox::Information, u"Existing Holidays"_s, summary);
}

} // namespace kestrova
