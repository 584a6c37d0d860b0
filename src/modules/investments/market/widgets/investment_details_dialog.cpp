/*
 * Shows one holding in a modal dialog, with a tab per data category and one more on the data
 * sources. load_investment_data swaps the tabs for a loading panel and starts the shared
 * ProgressiveDataFetcher, whose queued signals return to the on_ methods. on_data_loaded stores
 * the record map, from which update_tabs fills the tables or puts up a card that explains the
 * missing data. A change of period takes its own path: reload_history fetches on a worker thread
 * and refreshes that one tab. loading_ keeps a second load out, and closing_, set by shut_down,
 * makes late callbacks do nothing.
 */
#include "modules/investments/market/widgets/investment_details_dialog.h"
#include "kit/common/plain_message_box.h"

#include "core/base/number_format.h"
#include "modules/investments/market/models/investment_market_services.h"
#include "modules/investments/market/widgets/market_data_widgets.h"
#include "modules/investments/common/widgets/widget_support.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QThread>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <cmath>

Q_LOGGING_CATEGORY(lcDetails, "src.modules.investments.widgets.investment_details_dialog.InvestmentDetailsDialog")

using namespace Qt::StringLiterals;

namespace kestrova::investments {
namespace {

// category is the key that ties a tab together: status_, stacks_, tables_ and cards_ use it, and
// with "_data" added it names the record in detailed_data_.
struct TabDesign {
    QString category, title, opening, tag;
};

// The list order is the tab order. A new category also needs its column headers in the constructor
// and a branch in fill_category, or its tab stays without rows. The sources tab is not listed, as
// it has no record of its own and is filled by fill_data_sources.
const QList<TabDesign>& tab_designs()
{
    static const QList<TabDesign> designs{
        {u"real_time"_s, u"📊 Real-time Data"_s, u"Loading real-time data..."_s, u"Real-time"_s},
        {u"historical"_s, u"📈 Historical Prices"_s, u"Loading historical data..."_s, u"Historical"_s},
        {u"performance"_s, u"📊 Performance"_s, u"Loading performance data..."_s, u"Performance"_s},
        {u"financial"_s, u"💰 Financials"_s, u"Loading financial data..."_s, u"Financial"_s},
        {u"portfolio"_s, u"📊 Portfolio"_s, u"Loading portfolio data..."_s, u"Portfolio"_s},
        {u"regulatory"_s, u"📋 Regulatory Filings"_s, u"Loading regulatory data..."_s, u"Regulatory"_s},
        {u"dividend"_s, u"💰 Dividends"_s, u"Loading dividend data..."_s, u"Dividend"_s},
        {u"fees"_s, u"💳 Fees/Expense Ratio"_s, u"Loading fees data..."_s, u"Fees"_s},
    };
    return designs;
}

// Gives a finite number or nothing. Double, Int and LongLong are read directly and other types
// through their text, so the string "12.5" gives 12.5, while "abc", an infinity and NaN give no
// number.
std::optional<double> number(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    bool ok = false;
    const double d = v.toString().toDouble(&ok);
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
        return std::isfinite(v.toDouble()) ? std::optional(v.toDouble()) : std::nullopt;
    return ok && std::isfinite(d) ? std::optional(d) : std::nullopt;
}

using Format = std::function<QString(double)>;
// Chooses between three outcomes: "N/A" for a missing or empty value, the formatted text for a
// value that reads as a number, and otherwise the text as it stands. Callers can therefore pass a
// number format for text fields too: "INR" comes through unchanged.
QString shown(const QVariant& v, const Format& format)
{
    if (!v.isValid() || v.isNull() || v.toString().isEmpty())
        return u"N/A"_s;
    if (const auto d = number(v))
        return format(*d);
    return v.toString();
}

QString money(double v) { return format_money(v); }
QString money0(double v) { return format_money(v, 0); }
QString grouped0(double v) { return format_grouped(v, 0); }
QString two(double v) { return format_fixed(v, 2); }
// Ratios and fees are fractions: always shown × 100.
QString ratio(double v) { return format_fixed(v * 100.0, 2) + u'%'; }

// With two columns the first fits its labels and the last takes the rest of the width. The table
// is returned without a parent, so the caller must put it into a layout that takes it over.
QTableWidget* make_table(const QStringList& headers)
{
    auto* table = new QTableWidget(0, int(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->horizontalHeader()->setStretchLastSection(true);
    if (headers.size() == 2)
        table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return table;
}

// Divides in whole numbers, so ages are rounded down: 299 seconds read "Fresh", 300 read "5 min
// ago", 3599 read "59 min ago" and 7199 read "1 hr ago". A time stamp ahead of now gives a
// negative age and counts as fresh; one that cannot be parsed adds no suffix.
QString age_suffix(const QVariant& last_updated, const QDateTime& now)
{
    const auto when = InvestmentDataStorage::parse_timestamp(last_updated.toString());
    if (!when)
        return {};
    const qint64 secs = when->secsTo(now);
    if (secs < 300)
        return u" - Fresh"_s;
    if (secs < 3600)
        return u" - %1 min ago"_s.arg(secs / 60);
    return u" - %1 hr ago"_s.arg(secs / 3600);
}

} // namespace

// Builds every widget before the fetcher is connected, because the slots use the panel, the tabs
// and the maps without testing that they exist.
InvestmentDetailsDialog::InvestmentDetailsDialog(const MutualFundStock& holding, InvestmentMarketServices& services,
                                                 QWidget* parent)
    : QDialog(parent), holding_(holding), services_(services)
{
    setWindowTitle(u"Investment Details - "_s + holding.name);
    setModal(true);
    resize(1200, 800);
    auto* layout = new QVBoxLayout(this);

    auto* header = new QGroupBox;
    auto* hl = new QVBoxLayout(header);
    auto* name = new QLabel(u"📈 "_s + holding.name);
    // QLabel would otherwise guess the format, and a name that looks like markup would be rendered
    // instead of shown as typed.
    name->setTextFormat(Qt::PlainText);
    name->setFont(QFont(u"Arial"_s, 16, QFont::Bold));
    hl->addWidget(name);
    auto* grid = new QGridLayout;
    // Each entry takes two grid columns, the label at c and the value at c + 1, so the second
    // entry of a row starts at column 2.
    auto add = [&](int r, int c, const QString& label, const QString& value) {
        auto* l = new QLabel(label);
        auto* v = new QLabel(value);
        v->setTextFormat(Qt::PlainText);
        grid->addWidget(l, r, c);
        grid->addWidget(v, r, c + 1);
    };
    add(0, 0, u"Symbol:"_s, holding.symbol);
    add(0, 2, u"Category:"_s, holding.category);
    add(1, 0, u"Sub Category:"_s, holding.sub_category);
    add(1, 2, u"Units:"_s, format_fixed(holding.units, 2));
    hl->addLayout(grid);
    layout->addWidget(header);

    tabs_ = new QTabWidget;
    tabs_->setObjectName(u"investmentDetailsTabs"_s);
    // The number of headers sets the number of columns, and fill_category writes to fixed
    // positions: 0 and 1 for the two-column tables, 0 to 6 for the history. Change both together.
    // The regulatory category has no entry because its page holds a text box instead of a table.
    const QMap<QString, QStringList> headers{
        {u"real_time"_s, {u"Metric"_s, u"Value"_s}},
        {u"historical"_s, {u"Date"_s, u"Open"_s, u"High"_s, u"Low"_s, u"Close"_s, u"Volume"_s, u"Change %"_s}},
        {u"performance"_s, {u"Metric"_s, u"Value"_s}},
        {u"financial"_s, {u"Metric"_s, u"Value"_s}},
        {u"portfolio"_s, {u"Attribute"_s, u"Value"_s}},
        {u"dividend"_s, {u"Date"_s, u"Amount"_s}},
        {u"fees"_s, {u"Fee Type"_s, u"Value"_s}}};
    for (const TabDesign& design : tab_designs()) {
        auto* page = new QWidget;
        auto* pl = new QVBoxLayout(page);
        if (design.category == u"historical"_s) {
            auto* row = new QHBoxLayout;
            row->addWidget(new QLabel(u"Period:"_s));
            period_ = new QComboBox;
            period_->addItems({u"1mo"_s, u"3mo"_s, u"6mo"_s, u"1y"_s, u"2y"_s, u"5y"_s, u"max"_s});
            // The period is chosen before the signal is connected. The other way round, filling
            // the box would already start reload_history while the dialog is being built.
            period_->setCurrentText(u"1y"_s);
            connect(period_, &QComboBox::currentTextChanged, this, &InvestmentDetailsDialog::reload_history);
            row->addWidget(period_);
            row->addStretch();
            pl->addLayout(row);
        }
        // Page 0 of the stack is the normal body with status line and table. show_card adds its
        // card as a further page, and fill_category returns to index 0 once the card is gone.
        auto* stack = new QStackedWidget;
        auto* body = new QWidget;
        auto* bl = new QVBoxLayout(body);
        bl->setContentsMargins(0, 0, 0, 0);
        auto* status = new QLabel(design.opening);
        status->setTextFormat(Qt::PlainText);
        status->setWordWrap(true);
        bl->addWidget(status);
        status_.insert(design.category, status);
        if (design.category == u"dividend"_s) {
            auto* row = new QHBoxLayout;
            dividend_yield_ = new QLabel(u"Dividend Yield: N/A"_s);
            dividend_rate_ = new QLabel(u"Dividend Rate: N/A"_s);
            row->addWidget(dividend_yield_);
            row->addWidget(dividend_rate_);
            bl->addLayout(row);
        }
        if (design.category == u"regulatory"_s) {
            regulatory_text_ = new QTextEdit;
            regulatory_text_->setReadOnly(true);
            bl->addWidget(regulatory_text_);
        } else {
            auto* table = make_table(headers.value(design.category));
            tables_.insert(design.category, table);
            bl->addWidget(table);
        }
        stack->addWidget(body);
        stacks_.insert(design.category, stack);
        pl->addWidget(stack);
        tabs_->addTab(page, design.title);
    }
    auto* sources = new QWidget;
    auto* sl = new QVBoxLayout(sources);
    auto* sources_status = new QLabel(u"Loading data sources information..."_s);
    // This label is stored under a key that tab_designs() does not have, so the loops over the
    // categories, such as the one in on_error, leave it alone.
    status_.insert(u"sources"_s, sources_status);
    sl->addWidget(sources_status);
    auto group = [&](const QString& title, QTableWidget* table) {
        auto* g = new QGroupBox(title);
        auto* gl = new QVBoxLayout(g);
        gl->addWidget(table);
        sl->addWidget(g);
    };
    recognition_ = make_table({u"Property"_s, u"Value"_s});
    sources_ = make_table({u"Category"_s, u"Source"_s, u"Status"_s, u"Last Updated"_s});
    reliability_ = make_table({u"Source"_s, u"Reliability %"_s, u"Records"_s, u"Coverage"_s});
    group(u"🔍 Symbol Recognition"_s, recognition_);
    group(u"📊 Data Sources Used"_s, sources_);
    group(u"📈 Source Reliability"_s, reliability_);
    tabs_->addTab(sources, u"🔍 Data Sources"_s);
    layout->addWidget(tabs_, 1);

    // The panel shares the layout with the tabs, and one of the two is hidden while the other
    // shows. Cancelling goes through hide_panel, which also clears loading_, so the tabs return
    // with what they held before and a new load can start.
    panel_ = new InvestmentLoadingWidget(holding.symbol, holding.name);
    panel_->hide();
    connect(panel_, &InvestmentLoadingWidget::cancel_requested, this, [this] {
        services_.progressive_fetcher->cancel_fetch();
        hide_panel();
    });
    layout->addWidget(panel_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* refresh = new QPushButton(u"🔄 Refresh Data"_s);
    connect(refresh, &QPushButton::clicked, this, &InvestmentDetailsDialog::refresh_data);
    auto* debug = new QPushButton(u"🔍 Debug Network"_s);
    connect(debug, &QPushButton::clicked, this, &InvestmentDetailsDialog::debug_network_connectivity);
    auto* close = new QPushButton(u"Close"_s);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(refresh);
    buttons->addWidget(debug);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // The dialog is the context of every connection: a late result of the
    // worker is dropped with the dialog, never delivered to it.
    ProgressiveDataFetcher* fetcher = services_.progressive_fetcher.get();
    // Queued delivery makes the slots run in the dialog's thread even when the fetcher emits from
    // a worker. The handles are kept so that shut_down can cut the connections before the dialog
    // is destroyed.
    connections_ << connect(fetcher, &ProgressiveDataFetcher::progress_updated, this, &InvestmentDetailsDialog::on_progress,
                            Qt::QueuedConnection)
                 << connect(fetcher, &ProgressiveDataFetcher::data_category_completed, this,
                            &InvestmentDetailsDialog::on_category_completed, Qt::QueuedConnection)
                 << connect(fetcher, &ProgressiveDataFetcher::all_data_loaded, this,
                            &InvestmentDetailsDialog::on_data_loaded, Qt::QueuedConnection)
                 << connect(fetcher, &ProgressiveDataFetcher::error_occurred, this, &InvestmentDetailsDialog::on_error,
                            Qt::QueuedConnection);
    // The first load waits for the event loop, so the constructor returns first and the caller can
    // show the dialog. If the dialog is destroyed before that, the call is dropped with it.
    QMetaObject::invokeMethod(this, [this] { load_investment_data(false); }, Qt::QueuedConnection);
}

// The child widgets still exist at this point, since the base class deletes them after this body,
// so shut_down may still use panel_. If the dialog was closed in the usual way, the call returns
// at once.
InvestmentDetailsDialog::~InvestmentDetailsDialog() { shut_down(); }

// An unknown category gives a null label from the map and so an empty text.
QString InvestmentDetailsDialog::status_text(const QString& category) const
{
    const QLabel* l = status_.value(category);
    return l ? l->text() : QString();
}

// A call during a running load is dropped, even with force set; that is why refresh_data and
// clear_cache_and_retry reset loading_ first. After the guard the order is: describe the stored
// data on the panel, show it, probe the network on a worker, and queue the fetch.
void InvestmentDetailsDialog::load_investment_data(bool force)
{
    if (loading_ || closing_)
        return;
    loading_ = true;
    ProgressiveDataFetcher* fetcher = services_.progressive_fetcher.get();
    const QVariantMap freshness = fetcher->get_data_freshness_info(holding_.symbol);
    // Counts the categories that have a time stamp, in other words a stored copy. If three of
    // eight have one, the panel is told 3 of 8.
    int cached = 0;
    for (const QVariant& v : freshness)
        cached += v.toMap().value(u"last_updated"_s).isValid() ? 1 : 0;
    panel_->update_freshness_info(freshness);
    panel_->update_cache_status(cached, int(freshness.size()));
    panel_->set_network_status(u"Checking..."_s);
    tabs_->hide();
    panel_->show();
    // The probe may take four time-outs: it runs off the GUI thread.
    QPointer<InvestmentDetailsDialog> self(this);
    (void)QtConcurrent::run([self, fetcher] {
        const bool online = fetcher->check_network_connectivity();
        QMetaObject::invokeMethod(qApp, [self, online] {
            if (self && !self->closing_)
                self->panel_->set_network_status(online ? u"Connected"_s : u"Offline - using cache"_s,
                                                 online ? u"#4CAF50"_s : u"#FF9800"_s);
        });
    });
    // The stored copy is read in the next turn of the event loop, so the panel
    // is on screen and input is handled between the two sets of file reads.
    QMetaObject::invokeMethod(this, [this, fetcher, force] {
        // closing_ is tested again because the user may close the dialog between the queuing of
        // this call and its run.
        if (!closing_)
            fetcher->fetch_investment_data(holding_.symbol, force);
    }, Qt::QueuedConnection);
}

void InvestmentDetailsDialog::refresh_data()
{
    // A refresh keeps what is stored: a category is replaced only when new data arrives.
    loading_ = false;
    load_investment_data(true);
}

// Unlike refresh_data, this removes the stored copy before fetching, so if the new fetch fails
// there is no older data to fall back on.
void InvestmentDetailsDialog::clear_cache_and_retry()
{
    services_.investment_data_storage->clear_symbol_data(holding_.symbol);
    loading_ = false;
    load_investment_data(true);
}

void InvestmentDetailsDialog::on_progress(int value, const QString& text)
{
    if (!closing_)
        panel_->update_progress(value, text);
}

void InvestmentDetailsDialog::on_category_completed(const QString& category, bool success)
{
    if (!closing_)
        panel_->update_category_status(category, success, success ? u"Completed"_s : u"Failed"_s);
}

void InvestmentDetailsDialog::on_data_loaded(const QVariantMap& data)
{
    // The fetcher is shared, so a result for another holding can arrive here; the symbol in the
    // data tells them apart. A result that does not match leaves the tabs and loading_ untouched.
    if (closing_ || data.value(u"symbol"_s).toString() != holding_.symbol)
        return;
    detailed_data_ = data;
    update_tabs();
}

void InvestmentDetailsDialog::on_error(const QString& message)
{
    if (closing_)
        return;
    const QString lower = message.toLower();
    // The tests run from top to bottom and the first match wins. "API limit reached for symbol X"
    // becomes "Symbol Error", because "symbol" is tested before "api".
    const QString type = lower.contains(u"network"_s) || lower.contains(u"connection"_s) ? u"Network Error"_s
                         : lower.contains(u"symbol"_s)                                    ? u"Symbol Error"_s
                         : lower.contains(u"api"_s) || lower.contains(u"rate"_s)          ? u"API Error"_s
                                                                                           : u"Data Loading Error"_s;
    panel_->show_detailed_error(type, message);
    // This has to come before the message box, which blocks: the tabs are then already back and
    // loading_ is already false while the user reads the message.
    hide_panel();
    for (const TabDesign& design : tab_designs())
        status_.value(design.category)->setText(u"❌ "_s + message);
    show_plain_message(this, QMessageBox::Warning, u"Data Loading Error"_s, u"Failed to load investment data:\n\n"_s + message);
}

// Ends a load as far as the dialog is concerned. Besides swapping the panel for the tabs it clears
// loading_, so any path that leaves the panel should go through here, or later loads are refused.
void InvestmentDetailsDialog::hide_panel()
{
    panel_->hide();
    tabs_->show();
    loading_ = false;
}

void InvestmentDetailsDialog::update_tabs()
{
    hide_panel();
    for (const TabDesign& design : tab_designs())
        fill_category(design.category);
    fill_data_sources();
    panel_->set_completed();
    // hide_panel has just cleared the flag, yet data can arrive while the fetcher is still
    // working. Taking the state from the fetcher keeps the question in closeEvent and the guard in
    // load_investment_data in force until it is done.
    loading_ = services_.progressive_fetcher->is_fetching();
}

// Setting the row count first drops surplus rows of an earlier fill. The table owns its items and
// deletes an old one when setItem replaces it, so refilling needs no clean-up.
void InvestmentDetailsDialog::set_rows(QTableWidget* table, const QList<QPair<QString, QString>>& rows)
{
    table->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        table->setItem(r, 0, text_item(rows[r].first));
        table->setItem(r, 1, text_item(rows[r].second));
    }
}

// Fills one tab from detailed_data_, where "fees" is found under "fees_data". A missing record
// becomes an empty map, reads as not available and leads to a card. The historical and regulatory
// branches return early with a status line of their own. Each call overwrites the earlier content,
// so it can be repeated after any load.
void InvestmentDetailsDialog::fill_category(const QString& category)
{
    const QVariantMap record = detailed_data_.value(category + u"_data"_s).toMap();
    QLabel* status = status_.value(category);
    QStackedWidget* stack = stacks_.value(category);
    const bool available = record.value(u"available"_s).toBool();
    // A card left from an earlier failure must go before the body can be shown again. For the
    // other categories, when data is still missing, the card stays so that show_card can reuse it.
    if (available || category == u"historical"_s || category == u"regulatory"_s) {
        // take() also removes the entry from the map, so a later failure builds a new card instead
        // of finding a deleted one. removeWidget does not delete the widget, hence the
        // deleteLater.
        if (UnavailabilityContainer* old = cards_.take(category)) {
            stack->removeWidget(old);
            old->deleteLater();
        }
        stack->setCurrentIndex(0);
    }
    // A key the record does not have gives an invalid variant, which shown turns into "N/A"; no
    // row needs a test of its own.
    auto v = [&](const char* key) { return record.value(QString::fromLatin1(key)); };
    if (category == u"regulatory"_s) {
        status->setText(u"❌ Regulatory data not available: Unknown error"_s);
        return;
    }
    if (category == u"historical"_s) {
        QTableWidget* table = tables_.value(category);
        if (!available) {
            // Without this the rows of the previously loaded period would remain under the error
            // line.
            table->setRowCount(0);
            status->setText(u"❌ Historical data not available: "_s +
                            (record.value(u"error"_s).toString().isEmpty() ? u"Unknown error"_s : record.value(u"error"_s).toString()));
            return;
        }
        const QVariantList days = record.value(u"data"_s).toList();
        status->setText(u"✅ Historical data loaded (%1 records)"_s.arg(days.size()));
        table->setRowCount(int(days.size()));
        for (int r = 0; r < int(days.size()); ++r) {
            const QVariantMap d = days[r].toMap();
            table->setItem(r, 0, text_item(d.value(u"date"_s).toString()));
            int c = 1;
            // Fills columns 1 to 4, so the keys must stay in the order of the headers Open, High,
            // Low and Close. Volume and change follow at the fixed columns 5 and 6.
            for (const auto key : {u"open"_s, u"high"_s, u"low"_s, u"close"_s})
                table->setItem(r, c++, number_item(shown(d.value(key), money)));
            table->setItem(r, 5, number_item(shown(d.value(u"volume"_s), grouped0)));
            const auto change = number(d.value(u"change_percent"_s));
            // Zero and gains get a plus sign, while a loss brings its own minus. Colour is left
            // out for zero, so 0 shows as an uncoloured "+0.00%", and a missing change as "N/A".
            auto* item = number_item(change ? (change >= 0 ? u"+"_s : QString()) + format_fixed(*change, 2) + u'%' : u"N/A"_s);
            if (change && *change != 0)
                item->setForeground(*change > 0 ? QColor(u"#4CAF50"_s) : QColor(u"#F44336"_s));
            table->setItem(r, 6, item);
        }
        return;
    }
    if (!available) {
        // real_time has its own text because title_case_name puts a blank for "_", which would
        // lose the hyphen of "Real-time".
        const QString tag = category == u"real_time"_s ? u"Real-time"_s
                            : category == u"financial"_s ? u"Financial"_s
                                                         : title_case_name(category);
        status->setText(u"❌ %1 data not available - see detailed explanation below"_s.arg(tag));
        show_card(category);
        return;
    }
    QTableWidget* table = tables_.value(category);
    if (category == u"real_time"_s) {
        // The line is put together from up to three parts: the source, the age from age_suffix and
        // a staleness warning. The last two add nothing when the record has no usable time stamp
        // or no warning.
        QString line = u"✅ Real-time data loaded successfully (Source: %1)"_s.arg(
            v("data_source").toString().isEmpty() ? u"Unknown"_s : v("data_source").toString());
        line += age_suffix(v("last_updated"), QDateTime::currentDateTime());
        if (!v("staleness_warning").toString().isEmpty())
            line += u" ⚠️ "_s + v("staleness_warning").toString();
        status->setText(line);
        set_rows(table, {{u"Current Price"_s, shown(v("current_price"), money)},
                         {u"NAV"_s, shown(v("nav"), money)},
                         {u"Previous Close"_s, shown(v("previous_close"), money)},
                         {u"Open"_s, shown(v("open"), money)},
                         {u"Day High"_s, shown(v("day_high"), money)},
                         {u"Day Low"_s, shown(v("day_low"), money)},
                         {u"Volume"_s, shown(v("volume"), grouped0)},
                         {u"Market Cap"_s, shown(v("market_cap"), money0)},
                         {u"Currency"_s, shown(v("currency"), two)}});
    } else if (category == u"performance"_s) {
        status->setText(u"✅ Performance data loaded successfully"_s);
        // The rows formatted with ratio expect fractions: a return on equity of 0.153 shows as
        // "15.30%". A value already given in percent would come out a hundred times too large.
        set_rows(table, {{u"Beta"_s, shown(v("beta"), two)},
                         {u"Trailing P/E"_s, shown(v("trailing_pe"), two)},
                         {u"Forward P/E"_s, shown(v("forward_pe"), two)},
                         {u"Price to Book"_s, shown(v("price_to_book"), two)},
                         {u"Return on Equity"_s, shown(v("return_on_equity"), ratio)},
                         {u"Return on Assets"_s, shown(v("return_on_assets"), ratio)},
                         {u"Profit Margins"_s, shown(v("profit_margins"), ratio)},
                         {u"Operating Margins"_s, shown(v("operating_margins"), ratio)},
                         {u"Earnings Growth"_s, shown(v("earnings_growth"), ratio)},
                         {u"Revenue Growth"_s, shown(v("revenue_growth"), ratio)},
                         {u"52 Week High"_s, shown(v("52_week_high"), money)},
                         {u"52 Week Low"_s, shown(v("52_week_low"), money)},
                         {u"50 Day Average"_s, shown(v("moving_avg_50"), money)},
                         {u"200 Day Average"_s, shown(v("moving_avg_200"), money)}});
    } else if (category == u"financial"_s) {
        status->setText(u"✅ Financial data loaded successfully"_s);
        // Amounts of the statements are shown without decimals, per-share figures and multiples
        // with two. Net Income, Total Cash and the like therefore use money0, and Book Value and
        // the ratios use two.
        set_rows(table, {{u"Total Revenue"_s, shown(v("total_revenue"), money0)},
                         {u"Gross Profits"_s, shown(v("gross_profits"), money0)},
                         {u"EBITDA"_s, shown(v("ebitda"), money0)},
                         {u"Net Income"_s, shown(v("net_income"), money0)},
                         {u"Total Cash"_s, shown(v("total_cash"), money0)},
                         {u"Total Debt"_s, shown(v("total_debt"), money0)},
                         {u"Book Value"_s, shown(v("book_value"), two)},
                         {u"Shares Outstanding"_s, shown(v("shares_outstanding"), grouped0)},
                         {u"Enterprise Value"_s, shown(v("enterprise_value"), money0)},
                         {u"Price to Sales"_s, shown(v("price_to_sales"), two)},
                         {u"Enterprise to Revenue"_s, shown(v("enterprise_to_revenue"), two)},
                         {u"Enterprise to EBITDA"_s, shown(v("enterprise_to_ebitda"), two)},
                         {u"Debt to Equity"_s, shown(v("debt_to_equity"), two)},
                         {u"Current Ratio"_s, shown(v("current_ratio"), two)},
                         {u"Quick Ratio"_s, shown(v("quick_ratio"), two)}});
    } else if (category == u"portfolio"_s) {
        status->setText(u"✅ Portfolio data loaded successfully"_s);
        // The address is a map inside the record. If it is missing, hq is empty and City, State
        // and Country each show "N/A".
        const QVariantMap hq = v("headquarters").toMap();
        QString summary = v("business_summary").toString();
        // A text of exactly 200 characters stays whole; one of 201 is cut to 200 and gets three
        // dots.
        if (summary.size() > 200)
            summary = summary.left(200) + u"..."_s;
        set_rows(table, {{u"Sector"_s, shown(v("sector"), two)},
                         {u"Industry"_s, shown(v("industry"), two)},
                         {u"Full Time Employees"_s, shown(v("full_time_employees"), [](double d) { return d != 0 ? format_grouped(d, 0) : u"0"_s; })},
                         {u"Website"_s, shown(v("website"), two)},
                         {u"City"_s, shown(hq.value(u"city"_s), two)},
                         {u"State"_s, shown(hq.value(u"state"_s), two)},
                         {u"Country"_s, shown(hq.value(u"country"_s), two)},
                         {u"Business Summary"_s, summary.isEmpty() ? u"N/A"_s : summary}});
    } else if (category == u"dividend"_s) {
        status->setText(u"✅ Dividend data loaded successfully"_s);
        // The two figures above the table treat zero like a missing value. A yield of 0.0125 shows
        // as "1.25%", a yield of 0 as "N/A".
        const auto yield = number(v("dividend_yield"));
        const auto rate = number(v("dividend_rate"));
        dividend_yield_->setText(yield && *yield != 0 ? u"Dividend Yield: "_s + ratio(*yield) : u"Dividend Yield: N/A"_s);
        dividend_rate_->setText(rate && *rate != 0 ? u"Dividend Rate: ₹"_s + format_fixed(*rate, 2) : u"Dividend Rate: N/A"_s);
        const QVariantList list = v("dividends").toList();
        table->setRowCount(int(list.size()));
        for (int r = 0; r < int(list.size()); ++r) {
            const QVariantMap d = list[r].toMap();
            table->setItem(r, 0, text_item(d.value(u"date"_s).toString()));
            table->setItem(r, 1, number_item(shown(d.value(u"amount"_s), money)));
        }
    } else if (category == u"fees"_s) {
        status->setText(u"✅ Fees data loaded successfully"_s);
        set_rows(table, {{u"Expense Ratio"_s, shown(v("expense_ratio"), ratio)},
                         {u"Management Fee"_s, shown(v("management_fee"), ratio)},
                         {u"Front End Load"_s, shown(v("front_end_load"), ratio)},
                         {u"Back End Load"_s, shown(v("back_end_load"), ratio)},
                         {u"Annual Holdings Turnover"_s, shown(v("annual_holdings_turnover"), ratio)},
                         {u"Fund Family"_s, shown(v("fund_family"), two)},
                         {u"Category"_s, shown(v("category"), two)}});
    }
}

// Gathers what is known about a failure (symbol type, sources tried, error text, last stored time,
// network state), lets the analyzer turn it into an explanation and shows that as the current page
// of the category's stack. The error is read from detailed_data_, so the record must be stored
// there before the call.
void InvestmentDetailsDialog::show_card(const QString& category)
{
    ProgressiveDataFetcher* fetcher = services_.progressive_fetcher.get();
    SymbolInfo info = fetcher->symbol_info();
    // The fetcher may not have recognized a symbol yet, and its info is then blank. Recognizing
    // the holding's own symbol here gives the analyzer a type to work with.
    if (info.original_symbol.isEmpty())
        info = SymbolRecognizer().recognize_symbol(holding_.symbol);
    const QVariantMap record = detailed_data_.value(category + u"_data"_s).toMap();
    const QString error = record.value(u"error"_s).toString().isEmpty() ? u"Unknown error"_s : record.value(u"error"_s).toString();
    std::optional<QString> last;
    // The last stored time is looked up for these two categories; for the others the analyzer gets
    // no time.
    if (category == u"real_time"_s || category == u"performance"_s) {
        auto& store = *services_.investment_data_storage;
        const auto stored = category == u"real_time"_s ? store.load_real_time_data(holding_.symbol)
                                                       : store.load_performance_data(holding_.symbol);
        if (stored) {
            const QString text = stored->value(u"last_updated"_s).toString();
            const auto when = InvestmentDataStorage::parse_timestamp(text);
            // A time stamp that cannot be parsed is passed on as its raw text, so the card still
            // has something to show.
            last = when ? when->toString(u"yyyy-MM-dd HH:mm:ss"_s) : text;
        }
    }
    const UnavailabilityInfo card = services_.data_availability_analyzer->analyze_unavailability(
        holding_.symbol, info.symbol_type, category, fetcher->data_sources_attempted().value(category), error, last,
        fetcher->network_available());
    UnavailabilityContainer* container = cards_.value(category);
    // One card serves a category until fill_category takes it out. Connecting inside this block
    // matters: done on each call, a reused card would trigger several refreshes for one click.
    // Adding the card to the stack also hands over its ownership.
    if (!container) {
        container = new UnavailabilityContainer;
        connect(container, &UnavailabilityContainer::retry_requested, this, &InvestmentDetailsDialog::refresh_data);
        connect(container, &UnavailabilityContainer::symbol_suggestion_clicked, this, [this](const QString& s) {
            const auto answer = show_plain_message(
                this, QMessageBox::Question, u"Try Suggested Symbol"_s,
                u"Would you like to try fetching data for the suggested symbol '%1'?\n\nThis will close the current dialog and you can search for the new symbol."_s.arg(s),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
            if (answer != QMessageBox::Yes)
                return;
            // The parent is fetched before accept(), which closes this dialog and runs shut_down.
            // The message that follows is shown over the parent, since this dialog is no longer on
            // screen.
            QWidget* over = parentWidget();
            accept();
            show_plain_message(over, QMessageBox::Information, u"Symbol Suggestion"_s,
                                     u"Please search for '%1' in the investment list to get data for this symbol."_s.arg(s));
        });
        cards_.insert(category, container);
        stacks_.value(category)->addWidget(container);
    }
    container->show_unavailability_info(card);
    stacks_.value(category)->setCurrentWidget(container);
}

// Fills the three tables of the sources tab from the fetcher's state, the loaded records and the
// storage statistics. It relies on detailed_data_ for the update times, so update_tabs calls it
// after that map has been replaced.
void InvestmentDetailsDialog::fill_data_sources()
{
    ProgressiveDataFetcher* fetcher = services_.progressive_fetcher.get();
    const SymbolInfo info = fetcher->symbol_info();
    QStringList fallbacks;
    for (const DataSource s : info.fallback_sources)
        fallbacks << title_case_name(data_source_value(s));
    // Confidence is a fraction, so 0.95 shows as "95.0%". A symbol without an exchange shows
    // "N/A".
    set_rows(recognition_, {{u"Original Symbol"_s, info.original_symbol},
                            {u"Normalized Symbol"_s, info.normalized_symbol},
                            {u"Symbol Type"_s, title_case_name(symbol_type_value(info.symbol_type))},
                            {u"Primary Source"_s, title_case_name(data_source_value(info.primary_source))},
                            {u"Fallback Sources"_s, fallbacks.join(u", "_s)},
                            {u"Exchange"_s, info.exchange.value_or(u"N/A"_s)},
                            {u"Country"_s, info.country},
                            {u"Recognition Confidence"_s, format_fixed(info.confidence * 100.0, 1) + u'%'}});
    const auto successful = fetcher->successful_sources();
    const auto attempted = fetcher->data_sources_attempted();
    const QStringList categories{u"real_time"_s, u"historical"_s, u"performance"_s, u"financial"_s,
                                 u"portfolio"_s, u"dividend"_s, u"fees"_s};
    sources_->setRowCount(int(categories.size()));
    for (int r = 0; r < int(categories.size()); ++r) {
        const QString& c = categories[r];
        const QString source = successful.value(c);
        const QString source_text = source == u"Not applicable"_s ? u"Not Applicable"_s
                                    : source.isEmpty()              ? u"N/A"_s
                                                                    : title_case_name(source);
        // A source name alone decides on success. Without one, the sources that were tried are
        // listed in brackets, and if none is recorded the text is just "Failed".
        const QString status = !source.isEmpty()           ? u"✅ Success"_s
                               : !attempted.value(c).isEmpty() ? u"❌ Failed (%1)"_s.arg(attempted.value(c).join(u", "_s))
                                                               : u"❌ Failed"_s;
        const QString updated_text = detailed_data_.value(c + u"_data"_s).toMap().value(u"last_updated"_s).toString();
        // Gives three cases for the last column: "N/A" without a time stamp, a shortened date if
        // it can be parsed, and the raw text otherwise.
        const auto when = InvestmentDataStorage::parse_timestamp(updated_text);
        sources_->setItem(r, 0, text_item(title_case_name(c)));
        sources_->setItem(r, 1, text_item(source_text));
        sources_->setItem(r, 2, text_item(status));
        sources_->setItem(r, 3, text_item(updated_text.isEmpty() ? u"N/A"_s : when ? when->toString(u"yyyy-MM-dd HH:mm"_s) : updated_text));
    }
    auto& store = *services_.investment_data_storage;
    // The statistics for this symbol decide which sources get a row, but the score of each is
    // asked for by source name alone. The map is sorted by key, so the rows run in the order of
    // the names.
    const QVariantMap by_source = store.get_data_source_statistics(holding_.symbol).value(u"by_source"_s).toMap();
    if (by_source.isEmpty()) {
        reliability_->setRowCount(1);
        const QStringList none{u"No reliability data available"_s, u"N/A"_s, u"N/A"_s, u"N/A"_s};
        for (int c = 0; c < 4; ++c)
            reliability_->setItem(0, c, text_item(none[c]));
    } else {
        reliability_->setRowCount(int(by_source.size()));
        int r = 0;
        for (auto it = by_source.cbegin(); it != by_source.cend(); ++it, ++r) {
            const QVariantMap score = store.get_source_reliability_score(it.key());
            reliability_->setItem(r, 0, text_item(it.key()));
            reliability_->setItem(r, 1, text_item(format_fixed(score.value(u"reliability_score"_s).toDouble(), 1) + u'%'));
            reliability_->setItem(r, 2, text_item(QString::number(score.value(u"total_records"_s).toLongLong())));
            reliability_->setItem(r, 3, text_item(format_fixed(score.value(u"coverage_percentage"_s).toDouble(), 1) + u'%'));
        }
    }
    status_.value(u"sources"_s)->setText(u"✅ Data sources information loaded"_s);
}

// Loads the history for another period without going through the fetcher, so neither the panel nor
// loading_ is involved. The period box is disabled until the answer arrives, which keeps a second
// choice from starting a reload that could overtake the first. The messages gather in steps_, and
// the newest one is shown in the status line.
void InvestmentDetailsDialog::reload_history(const QString& period)
{
    if (closing_)
        return;
    steps_.clear();
    QPointer<InvestmentDetailsDialog> self(this);
    // Called on the worker, but it touches the dialog only in the functor posted to the GUI
    // thread, after testing that it still exists. Posted calls run in the order they were sent, so
    // the steps appear before the result.
    auto step = [self](const QString& text) {
        QMetaObject::invokeMethod(qApp, [self, text] {
            if (!self || self->closing_)
                return;
            self->steps_ << text;
            self->status_.value(u"historical"_s)->setText(u"🔄 "_s + text);
        });
    };
    steps_ << u"Preparing to fetch historical data for %1 period..."_s.arg(period);
    status_.value(u"historical"_s)->setText(u"🔄 "_s + steps_.last());
    period_->setEnabled(false);
    PriceFetcher* prices = services_.price_fetcher.get();
    // Copied here because the worker must not read members of a dialog that may be closed and
    // destroyed while it fetches.
    const QString symbol = holding_.symbol;
    (void)QtConcurrent::run([self, step, prices, symbol, period] {
        step(u"Connecting to data source..."_s);
        QThread::msleep(100);
        step(u"Fetching historical data from Yahoo Finance..."_s);
        const QVariantMap history = prices->_get_historical_data(symbol, period);
        step(u"Processing and validating data..."_s);
        step(u"Updating charts and tables..."_s);
        QMetaObject::invokeMethod(qApp, [self, history] {
            if (!self || self->closing_)
                return;
            // Comes before the check of the result, so the box is usable again after a failure as
            // well.
            self->period_->setEnabled(true);
            // Stored even when the fetch failed: show_card reads the error from this record, and
            // fill_category reads the days from it. The key has to be the category name with
            // "_data" added.
            self->detailed_data_[u"historical_data"_s] = history;
            if (!history.value(u"available"_s).toBool()) {
                self->status_.value(u"historical"_s)->setText(u"❌ Error loading historical data: "_s +
                                                              history.value(u"error"_s).toString());
                self->show_card(u"historical"_s);
                return;
            }
            self->steps_ << u"Historical data loaded successfully"_s;
            self->fill_category(u"historical"_s);
        });
    });
}

// Checks the network, lists the fetcher's state and the age of each category's data as text, and
// offers three follow-up actions. It reads from the fetcher and does not change the tabs unless an
// action starts a load.
void InvestmentDetailsDialog::debug_network_connectivity()
{
    // Qt does not support exceptions that leave a slot, so they are caught here and shown as a
    // message.
    try {
        ProgressiveDataFetcher* fetcher = services_.progressive_fetcher.get();
        fetcher->force_network_check();
        const QVariantMap details = fetcher->get_network_status_details();
        const QVariantMap freshness = fetcher->get_data_freshness_info(holding_.symbol);
        QStringList lines{u"🔍 Network Connectivity Debug Information"_s, QString(), u"Symbol: "_s + holding_.symbol,
                          u"Network Available: "_s + (details.value(u"network_available"_s).toBool() ? u"✅ Yes"_s : u"❌ No"_s),
                          u"Last Check: "_s + details.value(u"last_check"_s).toString(),
                          u"Cache Age: %1 seconds"_s.arg(format_fixed(details.value(u"cache_age_seconds"_s).toDouble(), 1)),
                          QString(), u"Data Freshness Information:"_s};
        for (const auto& c : data_categories()) {
            const QVariantMap f = freshness.value(c.name).toMap();
            QString key = c.name;
            // Raises the first letter and the one after the first underscore, which itself stays:
            // "real_time" becomes "Real_Time". The name must not be empty, since its first
            // character is accessed without a test.
            key[0] = key[0].toUpper();
            if (const qsizetype u = key.indexOf(u'_'); u >= 0 && u + 1 < key.size())
                key[u + 1] = key[u + 1].toUpper();
            const QString last = f.value(u"last_updated"_s).toString();
            // A trailing ".0" is cut from the hours, so "24.0" reads "24h", while "0.5" keeps its
            // decimals.
            lines << u"%1: %2 (Last: %3, Max Age: %4h)"_s.arg(key, f.value(u"is_stale"_s).toBool() ? u"🔴 Stale"_s : u"🟢 Fresh"_s,
                                                            last.isEmpty() ? u"Never"_s : last, format_shortest(c.max_age_hours).remove(QRegularExpression(u"\\.0$"_s)));
        }
        lines << QString() << u"Network Test Details:"_s
              << u"Will perform network check: "_s + (details.value(u"will_check_network"_s).toBool() ? u"Yes"_s : u"No (cached)"_s);
        QMessageBox box(QMessageBox::Information, u"Network Connectivity Debug"_s, lines.join(u'\n'), QMessageBox::Ok, this);
        auto* retry = box.addButton(u"Retry"_s, QMessageBox::ActionRole);
        auto* online = box.addButton(u"Force Online Mode"_s, QMessageBox::ActionRole);
        auto* clear = box.addButton(u"Clear Cache & Retry"_s, QMessageBox::ActionRole);
        box.setDefaultButton(QMessageBox::Ok);
        box.exec();
        // The extra buttons have no standard code, so the pressed one is found by comparing
        // pointers after exec(). With OK or a closed box none of the branches runs.
        if (box.clickedButton() == online) {
            // Sets the state the fetcher works with but starts no load; the user has to refresh,
            // as the message says.
            fetcher->set_network_state(true, QDateTime::currentDateTime());
            show_plain_message(this, QMessageBox::Information, u"Force Online"_s, u"Network status forced to online. Try refreshing data now."_s);
        } else if (box.clickedButton() == clear) {
            clear_cache_and_retry();
        } else if (box.clickedButton() == retry) {
            // Starts over with a new network check and a new report instead of showing the old
            // text again.
            debug_network_connectivity();
        }
    } catch (const std::exception& e) {
        show_plain_message(this, QMessageBox::Critical, u"Debug Error"_s, u"Error during network debug:\n\n"_s + QString::fromUtf8(e.what()));
    }
}

// Can be called from closeEvent, done and the destructor; the first call does the work and the
// rest return. closing_ is never set back, so a closed dialog does not load again and a new one
// has to be made.
void InvestmentDetailsDialog::shut_down()
{
    if (closing_)
        return;
    // Set before anything else, because signals already queued can still be delivered after their
    // connection is cut; the slots then see the flag and return.
    closing_ = true;
    services_.progressive_fetcher->cancel_fetch();
    for (const auto& c : connections_)
        disconnect(c);
    connections_.clear();
    panel_->hide();
}

void InvestmentDetailsDialog::closeEvent(QCloseEvent* event)
{
    // The question comes up only during a load, with No as the default. Any answer but Yes ignores
    // the event, which keeps the dialog open and the load running.
    if (loading_ && !closing_) {
        const auto answer = show_plain_message(
            this, QMessageBox::Question, u"Data Loading in Progress"_s,
            u"Investment data is still being loaded. Closing now will cancel the operation.\n\nAre you sure you want to close?"_s,
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            event->ignore();
            return;
        }
    }
    // The base class goes on to reject the dialog, which leads to done and a second shut_down;
    // that one returns at once.
    shut_down();
    QDialog::closeEvent(event);
}

// accept() and reject() both end here, so the Close button, Escape and an accepted symbol
// suggestion also cancel the fetch. The clean-up runs before the base class hides the dialog and
// lets its exec() return.
void InvestmentDetailsDialog::done(int result)
{
    shut_down();
    QDialog::done(result);
}

} // namespace kestrova::investments
