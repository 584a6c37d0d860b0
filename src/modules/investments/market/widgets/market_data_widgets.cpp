/*
 * Builds the widgets shown while a holding's market data loads and those shown when a piece of it
 * can't be had. The loading panel is passive: its owner pushes progress, category results,
 * freshness and cache counts into it, while its own one-second timer turns elapsed time and the
 * bar's value into an estimate of what remains. For missing data, a scrolling container holds one
 * card at a time, built from an info record, and passes the card's signals on. Buttons here just
 * emit signals; fetching, retrying and closing are left to whoever connects to them.
 */
#include "modules/investments/market/widgets/market_data_widgets.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrova::investments {
namespace {

// Plain text format keeps fund names, error details and other passed-in text from being rendered
// as rich text. The label has no parent yet; it gets one from the layout it is added to.
QLabel* plain(const QString& text, const QString& style = {})
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    if (!style.isEmpty())
        label->setStyleSheet(style);
    return label;
}

// Replaces the label's whole style sheet, so it suits labels styled by colour alone; a bold weight
// set through the sheet would be lost.
void colour(QLabel* label, const QString& text, const QString& c)
{
    label->setText(text);
    label->setStyleSheet(u"color: %1;"_s.arg(c));
}

} // namespace

// Minutes are not wrapped into hours: 3725 seconds gives "62:05". Negative input, possible when
// the clock is set back, reads "00:00".
QString minutes_seconds(qint64 seconds)
{
    seconds = std::max<qint64>(0, seconds);
    return u"%1:%2"_s.arg(seconds / 60, 2, 10, QChar(u'0')).arg(seconds % 60, 2, 10, QChar(u'0'));
}

// The first matching group wins, so the order of the tests matters: details of "API connection
// refused" get the network advice, because "connection" is tested before "api". Matching ignores
// case, and text that matches nothing gets the general advice.
QStringList troubleshooting_lines(const QString& type, const QString& details)
{
    const QString t = type.toLower(), d = details.toLower();
    if (t.contains(u"network"_s) || d.contains(u"connection"_s))
        return {u"• Check your internet connection"_s, u"• Try again in a few moments"_s,
                u"• Some data may be available from cache"_s};
    if (d.contains(u"symbol"_s))
        return {u"• Verify the symbol is correct"_s, u"• Try using the full symbol (e.g., RELIANCE.NS)"_s,
                u"• Check if the symbol is listed on supported exchanges"_s};
    if (d.contains(u"api"_s) || d.contains(u"rate"_s))
        return {u"• API rate limit may have been exceeded"_s, u"• Wait a few minutes before trying again"_s,
                u"• Consider using cached data if available"_s};
    return {u"• Try refreshing the data"_s, u"• Check the application logs for more details"_s,
            u"• Contact support if the problem persists"_s};
}

DataCategoryWidget::DataCategoryWidget(QString key, const QString& label, QWidget* parent)
    : QWidget(parent), key_(std::move(key))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(5, 2, 5, 2);
    // The fixed icon width and the minimum label width line the columns up across rows stacked in
    // the panel.
    icon_ = plain(u"⏳"_s);
    icon_->setFixedWidth(20);
    label_ = plain(label);
    label_->setMinimumWidth(120);
    status_ = plain(u"Waiting..."_s, u"color: #666;"_s);
    time_ = plain({}, u"color: #999; font-size: 10px;"_s);
    row->addWidget(icon_);
    row->addWidget(label_);
    row->addWidget(status_);
    // The stretch pushes the time stamp to the right edge, however long the status text is.
    row->addStretch();
    row->addWidget(time_);
}

// The time comes from the caller, so a row's stamp follows the panel's clock rather than reading
// the system time itself.
void DataCategoryWidget::set_status(const QString& icon, const QString& text, const QString& c, const QTime& now)
{
    icon_->setText(icon);
    colour(status_, text, c);
    time_->setText(now.toString(u"HH:mm:ss"_s));
}

QString DataCategoryWidget::status_text() const { return status_->text(); }
QString DataCategoryWidget::icon_text() const { return icon_->text(); }

// An empty clock falls back to the current local time; passing one in lets the elapsed and
// remaining times be driven without waiting.
InvestmentLoadingWidget::InvestmentLoadingWidget(const QString& symbol, const QString& fund_name, QWidget* parent,
                                                 Clock clock)
    : QFrame(parent), clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
    // Elapsed time counts from construction, not from the first progress report.
    started_ = clock_();
    setFont(QFont(u"Arial"_s));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(15);
    layout->setContentsMargins(20, 20, 20, 20);

    auto* title = plain(u"📊 Loading Investment Data"_s);
    title->setFont(QFont(u"Arial"_s, 14, QFont::Bold));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    // Passing both values to one arg() call fills them in a single pass, so a "%2" inside the fund
    // name stays as it is instead of being replaced by the symbol.
    auto* name = plain(u"%1 (%2)"_s.arg(fund_name, symbol), u"color: #666;"_s);
    name->setFont(QFont(u"Arial"_s, 12));
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);

    status_ = plain(u"Initializing..."_s);
    status_->setFont(QFont(u"Arial"_s, 10, QFont::Bold));
    status_->setAlignment(Qt::AlignCenter);
    status_->setWordWrap(true);
    layout->addWidget(status_);
    bar_ = new QProgressBar;
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(true);
    bar_->setStyleSheet(u"QProgressBar { border: 2px solid #ddd; border-radius: 5px; text-align: center; }"
                        u" QProgressBar::chunk { background-color: #2196F3; }"_s);
    layout->addWidget(bar_);

    auto* heading = plain(u"📋 Data Categories"_s);
    heading->setFont(QFont(u"Arial"_s, 11, QFont::Bold));
    layout->addWidget(heading);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(200);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setSpacing(0);
    // The keys are what update_category_status() looks up, so they must match the category names
    // its callers pass; the labels are display text and can change freely.
    const QList<QPair<QString, QString>> categories{
        {u"real_time"_s, u"Real-time Data"_s},       {u"historical"_s, u"Historical Prices"_s},
        {u"performance"_s, u"Performance Metrics"_s}, {u"financial"_s, u"Financial Data"_s},
        {u"portfolio"_s, u"Portfolio Info"_s},        {u"regulatory"_s, u"Regulatory Filings"_s},
        {u"dividend"_s, u"Dividend Data"_s},          {u"fees"_s, u"Fees & Expenses"_s}};
    for (const auto& [key, label] : categories) {
        auto* row = new DataCategoryWidget(key, label);
        rows_.insert(key, row);
        rows->addWidget(row);
    }
    scroll->setWidget(list);
    layout->addWidget(scroll);

    auto* grid = new QGridLayout;
    // Puts a caption in column c and its value in the next one, which is why the calls below use
    // columns 0 and 2.
    auto pair = [&](int r, int c, const QString& name_text, QLabel* value) {
        grid->addWidget(plain(name_text), r, c);
        grid->addWidget(value, r, c + 1);
    };
    elapsed_ = plain(u"00:00"_s, u"font-weight: bold; color: #2196F3;"_s);
    remaining_ = plain(u"--:--"_s, u"font-weight: bold; color: #FF9800;"_s);
    network_ = plain(u"Checking..."_s, u"color: #666;"_s);
    freshness_ = plain(u"Checking..."_s, u"color: #666;"_s);
    cache_ = plain(u"Loading..."_s, u"color: #666;"_s);
    pair(0, 0, u"Elapsed Time:"_s, elapsed_);
    pair(0, 2, u"Est. Remaining:"_s, remaining_);
    pair(1, 0, u"Data Source:"_s, plain(u"Local Storage + API"_s, u"color: #666;"_s));
    pair(1, 2, u"Network:"_s, network_);
    pair(2, 0, u"Data Freshness:"_s, freshness_);
    pair(2, 2, u"Cache Status:"_s, cache_);
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_ = new QPushButton(u"Cancel"_s);
    cancel_->setStyleSheet(u"QPushButton { background-color: #F44336; color: white; font-weight: bold; padding: 6px 16px; }"
                           u" QPushButton:hover { background-color: #D32F2F; }"_s);
    // Pressing the button changes nothing in the panel itself. The same signal is sent after
    // set_completed() has relabelled the button "Close", so the receiver has to handle both
    // situations.
    connect(cancel_, &QPushButton::clicked, this, &InvestmentLoadingWidget::cancel_requested);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);

    timer_ = new QTimer(this);
    // The first tick comes a second after construction; until then the labels keep their initial
    // "00:00" and "--:--".
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &InvestmentLoadingWidget::update_timer);
    timer_->start();
}

void InvestmentLoadingWidget::update_progress(int value, const QString& text)
{
    // QProgressBar ignores a value outside its range, so without the clamp a report of 105 would
    // leave the bar where it was instead of filling it.
    bar_->setValue(std::clamp(value, 0, 100));
    status_->setText(text);
}

void InvestmentLoadingWidget::update_category_status(const QString& category, bool success, const QString& message)
{
    // An unknown category yields a null pointer and is ignored, so callers may report categories
    // that have no row here.
    DataCategoryWidget* row = rows_.value(category);
    if (!row)
        return;
    if (success)
        row->set_status(u"✅"_s, message.isEmpty() ? u"Completed"_s : message, u"#4CAF50"_s, clock_().time());
    else
        row->set_status(u"❌"_s, message.isEmpty() ? u"Failed"_s : message, u"#F44336"_s, clock_().time());
}

void InvestmentLoadingWidget::set_network_status(const QString& text, const QString& c) { colour(network_, text, c); }

// Expects one nested map per entry. A record counts as fresh when it has "is_stale" set to false;
// a missing flag, or a value that isn't a map, counts as stale. One record marked false, one
// marked true and one empty give "1 fresh, 2 stale".
void InvestmentLoadingWidget::update_freshness_info(const QVariantMap& freshness)
{
    int fresh = 0, stale = 0;
    for (auto it = freshness.cbegin(); it != freshness.cend(); ++it) {
        const QVariantMap record = it.value().toMap();
        if (record.contains(u"is_stale"_s) && !record.value(u"is_stale"_s).toBool())
            ++fresh;
        else
            ++stale;
    }
    // Must be tested first: with no records stale is also 0, and the next branch would report "All
    // fresh".
    if (fresh + stale == 0)
        colour(freshness_, u"No data"_s, u"#999"_s);
    else if (stale == 0)
        colour(freshness_, u"All fresh"_s, u"#4CAF50"_s);
    else if (fresh == 0)
        colour(freshness_, u"All stale"_s, u"#F44336"_s);
    else
        colour(freshness_, u"%1 fresh, %2 stale"_s.arg(fresh).arg(stale), u"#FF9800"_s);
}

void InvestmentLoadingWidget::update_cache_status(int cached, int total)
{
    // Zero is handled before the comparison below, since 0 of 0 would otherwise read "All cached".
    if (total == 0)
        colour(cache_, u"No data"_s, u"#999"_s);
    else if (cached == total)
        colour(cache_, u"All cached"_s, u"#4CAF50"_s);
    else if (cached == 0)
        colour(cache_, u"No cache"_s, u"#F44336"_s);
    else
        colour(cache_, u"%1/%2 cached"_s.arg(cached).arg(total), u"#FF9800"_s);
}

// Stopping the timer freezes the time labels at what the last tick wrote.
void InvestmentLoadingWidget::set_completed()
{
    update_progress(100, u"✅ Data loading completed!"_s);
    cancel_->setText(u"Close"_s);
    timer_->stop();
}

void InvestmentLoadingWidget::show_detailed_error(const QString& type, const QString& details)
{
    // Dropping to 0 also takes the bar below the estimate's threshold, so the next tick shows
    // "--:--" for the remaining time. The timer is not stopped here and elapsed time goes on
    // counting.
    bar_->setValue(0);
    status_->setText(u"❌ %1\n\nDetails: %2\n\nTroubleshooting:\n"_s.arg(type, details) +
                     troubleshooting_lines(type, details).join(u'\n'));
}

// Assumes progress is linear in time: 30 seconds at 25 percent implies 120 in total, so "01:30"
// remains. At 100 percent the total equals the elapsed time and the result is "00:00".
void InvestmentLoadingWidget::update_timer()
{
    const qint64 elapsed = started_.secsTo(clock_());
    elapsed_->setText(minutes_seconds(elapsed));
    const int value = bar_->value();
    // Low values give wild estimates, and 0 would divide by zero, so nothing is estimated until
    // the bar passes 5.
    if (value > 5) {
        const double total = double(elapsed) * 100.0 / value;
        // The difference turns negative if the clock goes back past the start time; it is then
        // held at zero.
        remaining_->setText(minutes_seconds(qint64(std::max(0.0, total - double(elapsed)))));
    } else {
        remaining_->setText(u"--:--"_s);
    }
}

// These accessors read the labels themselves, so they return exactly what is on display,
// placeholders included.
QString InvestmentLoadingWidget::status_text() const { return status_->text(); }
QString InvestmentLoadingWidget::elapsed_text() const { return elapsed_->text(); }
QString InvestmentLoadingWidget::remaining_text() const { return remaining_->text(); }
QString InvestmentLoadingWidget::network_text() const { return network_->text(); }
QString InvestmentLoadingWidget::freshness_text() const { return freshness_->text(); }
QString InvestmentLoadingWidget::cache_text() const { return cache_->text(); }
QString InvestmentLoadingWidget::button_text() const { return cancel_->text(); }
bool InvestmentLoadingWidget::timer_running() const { return timer_->isActive(); }

// Lays the card out from top to bottom and leaves out sections whose data is absent, so its height
// depends on the record. The record is read during construction and not kept.
UnavailabilityCard::UnavailabilityCard(const UnavailabilityInfo& info, QWidget* parent) : QFrame(parent)
{
    const QString sc = severity_colour(info.severity);
    // The name limits the border rule below to the card. QLabel is itself a QFrame, so a bare
    // QFrame selector would draw the border around each label inside as well.
    setObjectName(u"unavailabilityCard"_s);
    setFrameShape(QFrame::StyledPanel);
    setStyleSheet(u"QFrame#unavailabilityCard { border: 2px solid %1; border-radius: 8px; margin: 10px; }"_s.arg(sc));
    setFont(QFont(u"Arial"_s));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(15);
    layout->setContentsMargins(20, 20, 20, 20);

    auto* header = new QHBoxLayout;
    auto* icon = plain(info.icon);
    icon->setFont(QFont(u"Arial"_s, 24));
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(40, 40);
    header->addWidget(icon);
    auto* titles = new QVBoxLayout;
    auto* title = plain(info.title);
    title->setFont(QFont(u"Arial"_s, 14, QFont::Bold));
    titles->addWidget(title);
    const QString severity = severity_value(info.severity);
    // Capitalises the first letter for display, so a value of "medium" would read "Medium"; an
    // empty value passes through harmlessly.
    auto* sev = plain(u"Severity: "_s + severity.left(1).toUpper() + severity.mid(1), u"color: %1;"_s.arg(sc));
    sev->setFont(QFont(u"Arial"_s, 10, QFont::Bold));
    titles->addWidget(sev);
    header->addLayout(titles, 1);
    layout->addLayout(header);

    auto* dh = plain(u"Description:"_s);
    dh->setFont(QFont(u"Arial"_s, 11, QFont::Bold));
    layout->addWidget(dh);
    auto* description = plain(info.description, u"color: #555; margin-left: 10px;"_s);
    description->setFont(QFont(u"Arial"_s, 10));
    description->setWordWrap(true);
    layout->addWidget(description);

    // An empty list adds no group box at all. The height limit makes a long list scroll inside its
    // box rather than stretch the card.
    auto list_group = [&](const QString& title_text, const QStringList& lines, int max_height) {
        if (lines.isEmpty())
            return;
        auto* group = new QGroupBox(title_text);
        auto* gl = new QVBoxLayout(group);
        auto* list = new QListWidget;
        for (const QString& line : lines)
            list->addItem(u"• "_s + line);
        list->setMaximumHeight(max_height);
        gl->addWidget(list);
        layout->addWidget(group);
    };
    list_group(u"💡 What You Can Do"_s, info.actionable_guidance, 120);
    list_group(u"🔄 Alternative Data Sources"_s, info.alternative_sources, 100);

    if (!info.symbol_suggestions.isEmpty()) {
        auto* group = new QGroupBox(u"🔍 Symbol Suggestions"_s);
        auto* gl = new QVBoxLayout(group);
        for (const QString& s : info.symbol_suggestions) {
            // The list mixes advice with symbols: entries beginning with "Try" become plain text,
            // the rest become buttons. The test is case-sensitive, so a symbol in capitals such as
            // "TRYX" still gets a button.
            if (s.startsWith(u"Try"_s)) {
                gl->addWidget(plain(u"• "_s + s, u"color: #666;"_s));
                continue;
            }
            auto* b = new QPushButton(s);
            b->setStyleSheet(u"QPushButton { background-color: #e3f2fd; border: 1px solid #2196f3; border-radius: 4px; padding: 4px; }"
                             u" QPushButton:hover { background-color: #bbdefb; }"_s);
            // The string is captured by value because the loop's reference points into the
            // caller's record, which may be gone by the time of the click.
            connect(b, &QPushButton::clicked, this, [this, s] { emit symbol_suggestion_clicked(s); });
            gl->addWidget(b);
        }
        layout->addWidget(group);
    }
    // The presence of a retry suggestion decides two things: whether the button exists, and
    // whether the hint is shown at the foot of the card. Without one, the card offers no way to
    // emit retry_requested.
    if (info.retry_suggestion) {
        auto* row = new QHBoxLayout;
        retry_ = new QPushButton(u"🔄 Retry Fetch"_s);
        retry_->setMinimumWidth(120);
        retry_->setStyleSheet(u"QPushButton { font-weight: bold; background-color: #4caf50; color: white; border-radius: 6px; padding: 6px 12px; }"
                              u" QPushButton:hover { background-color: #45a049; }"_s);
        connect(retry_, &QPushButton::clicked, this, &UnavailabilityCard::retry_requested);
        row->addStretch();
        row->addWidget(retry_);
        row->addStretch();
        layout->addLayout(row);
    }
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(u"color: #ccc;"_s);
    layout->addWidget(rule);
    auto footer = [&](const QString& text, const QString& extra = {}) {
        auto* l = plain(text, u"color: #666;"_s + extra);
        l->setFont(QFont(u"Arial"_s, 9));
        l->setWordWrap(true);
        layout->addWidget(l);
    };
    if (info.expected_availability)
        footer(u"ℹ️ "_s + *info.expected_availability);
    if (info.last_successful_fetch)
        footer(u"🕒 Last successful fetch: "_s + *info.last_successful_fetch);
    if (!info.data_sources_attempted.isEmpty())
        footer(u"📊 Sources attempted: "_s + info.data_sources_attempted.join(u", "_s));
    if (info.retry_suggestion) {
        auto* l = plain(u"💡 "_s + *info.retry_suggestion, u"color: #2196f3; font-style: italic;"_s);
        l->setFont(QFont(u"Arial"_s, 9));
        l->setWordWrap(true);
        layout->addWidget(l);
    }
}

UnavailabilityContainer::UnavailabilityContainer(QWidget* parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    content_ = new QWidget;
    // The layout is installed before setWidget() so that the scroll area manages a content widget
    // that can already size itself to its cards.
    layout_ = new QVBoxLayout(content_);
    layout_->setAlignment(Qt::AlignTop);
    setWidget(content_);
}

void UnavailabilityContainer::clear_content()
{
    // takeAt() hands over the layout item but not its widget, so the two are released separately.
    // A stretch has no widget and just its item is deleted.
    while (QLayoutItem* item = layout_->takeAt(0)) {
        // Deletion is deferred because this can run inside a signal from the card being removed,
        // as when a retry click leads straight to a new card; deleting at once would destroy the
        // button during its own click.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // Cleared so that the member doesn't point at a card already scheduled for deletion.
    card_ = nullptr;
}

void UnavailabilityContainer::show_unavailability_info(const UnavailabilityInfo& info)
{
    // Removes the old card and its stretch first; otherwise each call would stack another card
    // below the previous one.
    clear_content();
    card_ = new UnavailabilityCard(info);
    // Forwarding signal to signal lets the owner connect once to the container, while cards are
    // replaced beneath it. The old card's connections go when it is destroyed.
    connect(card_, &UnavailabilityCard::retry_requested, this, &UnavailabilityContainer::retry_requested);
    connect(card_, &UnavailabilityCard::symbol_suggestion_clicked, this, &UnavailabilityContainer::symbol_suggestion_clicked);
    layout_->addWidget(card_);
    layout_->addStretch();
}

} // namespace kestrova::investments
