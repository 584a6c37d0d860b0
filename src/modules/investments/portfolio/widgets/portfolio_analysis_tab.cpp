/*
 * Builds the portfolio tab's tables and chart and refills them from the lists held by the page,
 * which this class reads and changes in place. Each refresh recomputes its view from those lists,
 * so whatever changes a list must run the matching refreshes afterwards. One column is an input:
 * an edited unit count is checked, applied to transaction and holding, logged as a purchase entry,
 * saved list by list, and followed by a snapshot and fresh views. Writers copy a list before
 * touching it and pass the copy to save_or_undo.
 */
#include "modules/investments/portfolio/widgets/portfolio_analysis_tab.h"

#include "core/base/number_format.h"
#include "core/store/data_manager.h"
#include "modules/investments/portfolio/models/portfolio_analysis.h"
#include "modules/investments/portfolio/models/portfolio_calculations.h"
#include "modules/investments/portfolio/widgets/growth_chart_host.h"
#include "modules/investments/common/widgets/portfolio_book.h"
#include "modules/investments/common/widgets/widget_support.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcAnalysisTab, "src.modules.investments.widgets.portfolio_analysis_tab")

using namespace Qt::StringLiterals;

namespace kestrova::investments {
namespace {

const QColor kPaleRed(255, 235, 235), kPaleGreen(235, 255, 235), kPaleBlue(235, 235, 255), kPaleYellow(255, 255, 235);

QString minute_text(const OptStamp& s) { return s ? s->to_datetime().toString(u"yyyy-MM-dd HH:mm"_s) : QString(); }

// The owner is the connection's context object, so the callback stops when the owner is destroyed.
// The button itself has no parent yet; adding it to a layout installed on a widget supplies one.
QPushButton* button(const QString& text, QWidget* owner, const std::function<void()>& run)
{
    auto* b = new QPushButton(text);
    QObject::connect(b, &QPushButton::clicked, owner, run);
    return b;
}

} // namespace

PortfolioAnalysisTab::PortfolioAnalysisTab(PortfolioBook& page, QWidget* parent) : QWidget(parent), page_(page)
{
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(u"📊 Portfolio Allocation Analysis"_s);
    title->setFont(QFont(u"Arial"_s, 14, QFont::Bold));
    header->addWidget(title);
    header->addStretch();
    net_worth_label = new QLabel(u"Net Worth: ₹0.00"_s);
    net_worth_label->setFont(QFont(u"Arial"_s, 12, QFont::Bold));
    net_worth_label->setStyleSheet(net_worth_label_for({}).style);
    header->addWidget(net_worth_label);
    header->addWidget(button(u"🔄 Refresh Analysis"_s, this, [this] { refresh_portfolio_analysis(); }));
    layout->addLayout(header);

    sub_tabs = new QTabWidget;
    analysis_table = new QTableWidget;
    setup_record_table(analysis_table,
                       {u"Name"_s, u"Type"_s, u"Category"_s, u"Sub-Category"_s, u"Geographic Classification"_s,
                        u"Ideal Allocation %"_s, u"Current Allocation %"_s, u"Difference %"_s, u"Difference Amount"_s},
                       true);
    analysis_table->setAlternatingRowColors(true);
    // Every column as wide as its title and cells: a stretched one is squeezed to "ference Am" at 1400 x 900.
    analysis_table->horizontalHeader()->setStretchLastSection(false);
    analysis_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    use_cell_colours(analysis_table);
    sub_tabs->addTab(analysis_table, u"Analysis"_s);

    history_tabs = new QTabWidget;
    auto* transactions = new QWidget;
    auto* tl = new QVBoxLayout(transactions);
    tl->addWidget(button(u"🔄 Refresh Transactions"_s, this, [this] { refresh_transaction_history_table(); }), 0,
                  Qt::AlignLeft);
    transaction_table = new QTableWidget;
    setup_record_table(transaction_table,
                       {u"Date"_s, u"Asset Name"_s, u"Type"_s, u"Units"_s, u"Price/Unit"_s, u"Total Amount"_s,
                        u"Previous Units"_s, u"New Units"_s},
                       true);
    // The table as a whole accepts edits here; refresh_transaction_history_table then takes the
    // editable flag from the cells outside column 7, New Units.
    transaction_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    use_cell_colours(transaction_table);
    connect(transaction_table, &QTableWidget::itemChanged, this, &PortfolioAnalysisTab::on_transaction_history_item_changed);
    tl->addWidget(transaction_table);
    history_tabs->addTab(transactions, u"📋 Transaction History"_s);

    auto* growth = new QWidget;
    auto* gl = new QVBoxLayout(growth);
    auto* row = new QHBoxLayout;
    row->addWidget(button(u"🔄 Refresh Growth Data"_s, this, [this] { refresh_portfolio_growth_table(); }));
    auto* create = button(u"📊 Create Growth Records"_s, this, [this] { force_create_individual_growth_records(); });
    create->setToolTip(u"Create individual investment growth records if missing"_s);
    row->addWidget(create);
    row->addWidget(new QLabel(u"Time Filter:"_s));
    time_filter = new QComboBox;
    time_filter->addItems({u"All Time"_s, u"Last Month"_s, u"Last Year"_s});
    // Connected after addItems, because the first item added changes the current text; an earlier
    // connection would run both refreshes while the growth chart and table are still null.
    connect(time_filter, &QComboBox::currentTextChanged, this, [this] {
        refresh_portfolio_growth_table();
        refresh_portfolio_growth_chart();
    });
    row->addWidget(time_filter);
    row->addStretch();
    auto* refresh_chart = button(u"📊 Refresh Growth Chart"_s, this, [this] { refresh_portfolio_growth_chart(); });
    row->addWidget(refresh_chart);
    gl->addLayout(row);
    growth_chart = new GrowthChartHost;
    // Without the web view or plotly.js the placeholder stands in and there is nothing to refresh.
    connect(growth_chart, &GrowthChartHost::chart_unavailable, refresh_chart, &QWidget::hide);
    gl->addWidget(growth_chart, 1);
    growth_table = new QTableWidget;
    setup_record_table(growth_table,
                       {u"Date"_s, u"Investment Name"_s, u"Units"_s, u"Unit Price"_s, u"Current Value"_s, u"Notes"_s},
                       true);
    growth_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gl->addWidget(growth_table);
    history_tabs->addTab(growth, u"📈 Portfolio Growth"_s);
    sub_tabs->addTab(history_tabs, u"Historical Tracking"_s);
    // Connected once both tabs are in. Adding the first tab already changes the current index, and
    // an earlier connection would start a refresh in the middle of construction.
    connect(sub_tabs, &QTabWidget::currentChanged, this, &PortfolioAnalysisTab::on_portfolio_analysis_tab_changed);
    layout->addWidget(sub_tabs, 1);
}

std::vector<double> PortfolioAnalysisTab::loan_balances()
{
    return page_.loan_current_balances();
}

void PortfolioAnalysisTab::update_net_worth_display()
{
    const NetWorthLabel label =
        net_worth_label_for(calculate_net_worth(page_.mutual_funds_stocks, page_.owned_assets(),
                                                page_.current_resources(), loan_balances()));
    net_worth_label->setText(label.text);
    net_worth_label->setStyleSheet(label.style);
    net_worth_label->setToolTip(label.tooltip);
}

void PortfolioAnalysisTab::refresh_portfolio_analysis()
{
    update_net_worth_display();
    const double target = page_.monthly_savings_target.target_amount;
    const auto rows = allocation_analysis(page_.mutual_funds_stocks, page_.allocation_settings, target);
    begin_fill(analysis_table, int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const AnalysisRow& a = rows[size_t(r)];
        const QStringList cells{a.name,  a.type,    a.category,   a.sub_category,      a.geographic,
                                a.ideal, a.current, a.difference, a.difference_amount};
        for (int c = 0; c < cells.size(); ++c) {
            // Columns 5 to 8 hold figures. Only the last two can be tinted, each by its own flag:
            // a row may have column 7 in pale red and column 8 plain. Black text goes with the
            // tint so that the pale ground stays readable in a dark theme.
            auto* item = c >= 5 ? number_item(cells[c]) : text_item(cells[c]);
            const auto tint = c == 7 ? a.difference_tint : c == 8 ? a.amount_tint : AnalysisRow::Tint::None;
            if (tint != AnalysisRow::Tint::None) {
                item->setBackground(tint == AnalysisRow::Tint::Red ? kPaleRed : kPaleGreen);
                item->setForeground(Qt::black);
            }
            analysis_table->setItem(r, c, item);
        }
    }
    end_fill(analysis_table, true);
}

// Returns true only when a new snapshot has been added and saved. A read failure, an empty result
// from make_growth_snapshot, a failed save and an exception are each logged and give false, so a
// caller that needs the reason has to look in the log.
bool PortfolioAnalysisTab::create_portfolio_growth_snapshot(bool)
{
    try {
        // A snapshot file that could not be read is not written over (the page says so).
        if (const QString why = page_.csv_manager().read_failure(QString::fromLatin1(PortfolioGrowthSnapshot::key));
            !why.isEmpty()) {
            qCWarning(lcAnalysisTab).noquote() << u"Skipped portfolio growth snapshot: "_s
                    + InvestmentCSVManager::file_label(QString::fromLatin1(PortfolioGrowthSnapshot::key))
                    + u" could not be read ("_s + why + u')';
            return false;
        }
        const Stamp now = clock::now();
        auto snapshot = make_growth_snapshot(page_.mutual_funds_stocks, page_.portfolio_growth_snapshots, now, new_record_id());
        if (!snapshot) {
            qCInfo(lcAnalysisTab).noquote() << u"Skipped creating duplicate snapshot for today"_s;
            return false;
        }
        // The copy must be taken before push_back, since it is the state save_or_undo is given to
        // go back to.
        auto before = page_.portfolio_growth_snapshots;
        page_.portfolio_growth_snapshots.push_back(*snapshot);
        if (!page_.csv_manager().save_or_undo(page_.portfolio_growth_snapshots, std::move(before))) {
            qCWarning(lcAnalysisTab).noquote()
                << u"Error creating portfolio growth snapshot: "_s + page_.csv_manager().last_save_error();
            return false;
        }
        // The text returned here is not looked at: the snapshot is already saved and counts as
        // created, and the callee logs its own failure.
        create_individual_investment_growth_records();
        qCInfo(lcAnalysisTab).noquote() << u"Created portfolio growth snapshot: %1 total value, ₹%2 gains (%3%)"_s.arg(
            format_money(snapshot->total_portfolio_value), signed_fixed(snapshot->total_gains, 2),
            signed_fixed(snapshot->gains_percentage, 2));
        return true;
    } catch (const std::exception& e) {
        qCCritical(lcAnalysisTab).noquote() << u"Error creating portfolio growth snapshot: "_s + QString::fromUtf8(e.what());
        return false;
    }
}

// Three checks come first: no holdings, an unreadable file, and a batch without entries. The
// page's list is not touched until all three have passed, so each of those returns leaves it as it
// was.
QString PortfolioAnalysisTab::create_individual_investment_growth_records()
{
    const auto failed = [](const QString& why) {
        qCWarning(lcAnalysisTab).noquote() << u"Could not create individual investment growth records: "_s + why;
        return why;
    };
    if (page_.mutual_funds_stocks.empty())
        return failed(u"No holdings to record growth for"_s);
    const QString key = QString::fromLatin1(IndividualInvestmentGrowth::key);
    if (const QString why = page_.csv_manager().read_failure(key); !why.isEmpty())
        return failed(InvestmentCSVManager::file_label(key) + u" could not be read ("_s + why
                      + u"), so nothing is saved to it until it can be read again"_s);
    const auto batch = make_growth_batch(page_.mutual_funds_stocks, clock::now(), clock::epoch_usec());
    if (batch.empty())
        return failed(u"No holding has units to record"_s);
    auto before = page_.individual_investment_growth;
    page_.individual_investment_growth.insert(page_.individual_investment_growth.end(), batch.begin(), batch.end());
    if (!page_.csv_manager().save_or_undo(page_.individual_investment_growth, std::move(before)))
        return failed(page_.csv_manager().last_save_error());
    return {};
}

void PortfolioAnalysisTab::force_create_individual_growth_records()
{
    auto& prompts = page_.prompts();
    if (page_.mutual_funds_stocks.empty()) {
        prompts.tell(this, QMessageBox::Warning, u"No Data"_s,
                     u"No mutual funds/stocks data found. Please add some investments first."_s);
        return;
    }
    if (std::none_of(page_.mutual_funds_stocks.begin(), page_.mutual_funds_stocks.end(),
                     [](const auto& h) { return h.units > 0; })) {
        prompts.tell(this, QMessageBox::Warning, u"No Investments"_s,
                     u"No investments with units > 0 found. Please add some investment units first."_s);
        return;
    }
    QString why;
    {
        // The box below gives the store's reason: the window shows no second one.
        const DataManager::ErrorsShownHere shown_here;
        why = create_individual_investment_growth_records();
    }
    refresh_portfolio_growth_table();
    refresh_portfolio_growth_chart();
    if (!why.isEmpty())
        prompts.tell(this, QMessageBox::Warning, u"Creation Failed"_s,
                     u"Failed to create individual investment growth records: "_s + why);
    else
        prompts.tell(this, QMessageBox::Information, u"Success"_s,
                     u"Successfully created %1 individual investment growth records!"_s.arg(
                         page_.individual_investment_growth.size()));
}

void PortfolioAnalysisTab::ensure_growth_records()
{
    // A list that already has entries is kept as it is, so the file is read only while memory
    // holds none, and records added in memory are not replaced.
    if (page_.individual_investment_growth.empty())
        page_.individual_investment_growth =
            page_.csv_manager().load_data<IndividualInvestmentGrowth>(u"individual_investment_growth"_s);
}

void PortfolioAnalysisTab::refresh_portfolio_growth_table()
{
    ensure_growth_records();
    // With no stored records but at least one holding above zero units, a first batch is created,
    // so this refresh can write to the file as well as read it.
    if (page_.individual_investment_growth.empty() &&
        std::any_of(page_.mutual_funds_stocks.begin(), page_.mutual_funds_stocks.end(), [](const auto& h) { return h.units > 0; }))
        create_individual_investment_growth_records();
    // The filtered result is a separate vector, so sorting it newest first leaves the page's order
    // alone. The sort is stable: records with equal stamps keep the order in which the filter
    // returned them. A missing date is compared as a default Stamp.
    auto records = apply_time_filter(page_.individual_investment_growth, time_filter->currentText(), clock::now());
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        return a.snapshot_date.value_or(Stamp{}) > b.snapshot_date.value_or(Stamp{});
    });
    begin_fill(growth_table, int(records.size()));
    for (int r = 0; r < int(records.size()); ++r) {
        const auto& g = records[size_t(r)];
        growth_table->setItem(r, 0, text_item(minute_text(g.snapshot_date), g.id));
        growth_table->setItem(r, 1, text_item(g.investment_name, g.id));
        growth_table->setItem(r, 2, number_item(format_fixed(g.units, 4), g.id));
        growth_table->setItem(r, 3, number_item(u"₹"_s + format_fixed(g.unit_price, 2), g.id));
        growth_table->setItem(r, 4, number_item(format_money(g.current_value), g.id));
        growth_table->setItem(r, 5, text_item(g.notes, g.id));
    }
    end_fill(growth_table, true);
}

void PortfolioAnalysisTab::refresh_portfolio_growth_chart()
{
    try {
        // The loading page is put in front first and stays there until the figure is drawn or
        // another page replaces it, which can be later if the tab is hidden. An exception ends on
        // the error page.
        growth_chart->show_page(growth_loading_page());
        ensure_growth_records();
        growth_chart->show_figure(growth_figure(page_.individual_investment_growth, time_filter->currentText(), clock::now()));
    } catch (const std::exception& e) {
        growth_chart->show_page(growth_error_page(QString::fromUtf8(e.what())));
    }
}

void PortfolioAnalysisTab::refresh_transaction_history_table()
{
    // Raised before the first cell is written and lowered after end_fill: setting items, and the
    // colours on items already in the table, count as changes and would otherwise be taken for a
    // user's correction.
    filling_ = true;
    auto list = page_.transaction_history;
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return a.transaction_date.value_or(Stamp{}) > b.transaction_date.value_or(Stamp{});
    });
    begin_fill(transaction_table, int(list.size()));
    for (int r = 0; r < int(list.size()); ++r) {
        const auto& t = list[size_t(r)];
        // Makes a cell, locks it unless it is in column 7, and puts it in the table, which then
        // owns it. The pointer is returned so that the type and unit cells can be coloured
        // afterwards.
        auto fixed = [&](int c, const QString& text) {
            auto* item = c >= 3 ? number_item(text, t.id) : text_item(text, t.id);
            if (c != 7)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            transaction_table->setItem(r, c, item);
            return item;
        };
        fixed(0, minute_text(t.transaction_date));
        fixed(1, t.asset_name);
        auto* type = fixed(2, t.transaction_type);
        // BUY is green, SELL red and INITIAL blue; the comparison is exact, so another spelling or
        // type keeps the default colours.
        if (t.transaction_type == u"BUY"_s || t.transaction_type == u"SELL"_s || t.transaction_type == u"INITIAL"_s) {
            type->setBackground(t.transaction_type == u"BUY"_s ? kPaleGreen : t.transaction_type == u"SELL"_s ? kPaleRed : kPaleBlue);
            type->setForeground(Qt::black);
        }
        fixed(3, format_fixed(t.units_purchased, 4));
        fixed(4, u"₹"_s + format_fixed(t.price_per_unit, 2));
        fixed(5, format_money(t.total_amount));
        fixed(6, format_fixed(t.previous_units, 4));
        auto* units = fixed(7, format_fixed(t.new_units, 4));
        units->setBackground(kPaleYellow);
        units->setForeground(Qt::black);
        units->setToolTip(u"Double-click to edit unit quantity"_s);
    }
    end_fill(transaction_table, true);
    filling_ = false;
}

// Handles one edit of New Units in order: find the record, check the text, keep copies, change
// transaction and holding, save the lists, then refresh the views that depend on them. Edits in
// other columns, the table's own filling and ids that no longer exist return without effect.
void PortfolioAnalysisTab::on_transaction_history_item_changed(QTableWidgetItem* item)
{
    if (filling_ || !item || item->column() != 7)
        return;
    // The record id is read from the cell because rows are sorted newest first, and a row number
    // says nothing about the position in the page's list.
    const qint64 id = item->data(kRecordIdRole).toLongLong();
    TransactionHistory* t = find_by_id(page_.transaction_history, id);
    if (!t)
        return;
    // Runs only before anything is saved, so `t` still points into the list. The flag stops the
    // setText call from entering this slot again.
    auto put_back = [&] {
        filling_ = true;
        item->setText(format_fixed(t->new_units, 4));
        filling_ = false;
    };
    try {
        qsizetype index = -1;
        const UnitsCorrection check =
            check_units_correction(item->text(), *t, page_.transaction_history, page_.mutual_funds_stocks, &index);
        if (!check.ok) {
            put_back();
            page_.prompts().tell(this, QMessageBox::Warning, check.title, check.message);
            return;
        }
        // Taken as values now: the messages at the end are written after the saves, when `t` can
        // no longer be used.
        const QString name = t->asset_name;
        const double units = check.units;
        // Each list's change goes into its file as it is now (saving replaces the lists, and `t` with them).
        auto purchases_before = page_.mutual_fund_purchase_history;
        auto transactions_before = page_.transaction_history;
        auto holdings_before = page_.mutual_funds_stocks;
        MutualFundStock& holding = page_.mutual_funds_stocks[size_t(index)];
        // Changes the transaction and its holding together, so the copies of both lists must
        // already exist. The returned change decides the purchase entry: 2.5 is logged as BUY,
        // -2.5 as SELL, and 0 adds no entry and skips that save.
        const double change = apply_units_correction(*t, holding, check.units);
        bool saved = true;
        if (change != 0) {
            page_.mutual_fund_purchase_history.push_back(
                unit_change_purchase_entry(holding, change, change > 0 ? u"BUY"_s : u"SELL"_s));
            saved = page_.csv_manager().save_or_undo(page_.mutual_fund_purchase_history, std::move(purchases_before));
        }
        // The call stands to the left of && so that this list is saved even if the previous save
        // failed; with `saved` first, one failure would skip the rest and leave them unwritten.
        saved = page_.csv_manager().save_or_undo(page_.transaction_history, std::move(transactions_before)) && saved;
        saved = page_.csv_manager().save_or_undo(page_.mutual_funds_stocks, std::move(holdings_before)) && saved;
        // Comes after the saves, so the snapshot is built from the holdings as they now stand. It
        // may add nothing, for instance when the day already has one.
        create_portfolio_growth_snapshot(false);
        page_.refresh_mutual_funds_table();
        page_.refresh_purchase_history_table();
        refresh_portfolio_analysis();
        refresh_portfolio_growth_table();
        refresh_portfolio_growth_chart();
        // Rebuilding at once would delete `item` while its own signal is still being handled, so
        // the refresh is queued.
        if (!saved) {
            // The store has said why; the table shows the units on disk again once this edit is done.
            QMetaObject::invokeMethod(this, [this] { refresh_transaction_history_table(); }, Qt::QueuedConnection);
            return;
        }
        qCInfo(lcAnalysisTab).noquote() << u"Updated %1 units to %2"_s.arg(name, format_fixed(units, 4));
        page_.prompts().tell(this, QMessageBox::Information, u"Update Successful"_s,
                             u"Successfully updated %1 units to %2"_s.arg(name, format_fixed(units, 4)));
    } catch (const std::exception& e) {
        page_.prompts().tell(this, QMessageBox::Critical, u"Error"_s,
                             u"Failed to update transaction: "_s + QString::fromUtf8(e.what()));
    }
}

// The numbers follow the addTab order in the constructor: 0 is Analysis, 1 is Historical Tracking.
// Moving the tabs means changing them here. The growth views are not refreshed on a tab change;
// their buttons, the time filter and a units correction do that.
void PortfolioAnalysisTab::on_portfolio_analysis_tab_changed(int index)
{
    if (index == 0)
        refresh_portfolio_analysis();
    else if (index == 1)
        refresh_transaction_history_table();
}

} // namespace kestrova::investments
