/*
 * Holds all processed rows and shows those that pass the filter bar as cards, charts, insights and
 * a searchable table. refresh_data loads the rows and category names, apply_filters picks the
 * matching rows, and update_displays reduces them to expenses for the views. Date and category
 * changes wait for a short timer; buttons and chart clicks apply at once. all_rows_ and
 * all_rows_index_ must describe the same rows, since filtering yields row numbers, while
 * filtered_rows_ feeds the export. SummaryDataModel searches and sorts a list of row numbers and
 * leaves its table untouched.
 */
#include "modules/expenses/widgets/expense_summary_widget.h"

#include "core/base/number_format.h"
#include "modules/expenses/models/expense_data_processor.h"
#include "modules/expenses/widgets/message_boxes.h"
#include "kit/common/static_charts.h"
#include "kit/common/summary_card_widget.h"
#include "kit/common/table_export.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

using namespace Qt::StringLiterals;

namespace kestrova::expenses {

namespace {

Q_LOGGING_CATEGORY(lcExpenseSummary, "src.modules.expenses.widgets.ExpenseSummaryWidget")

const QString kAllCategories = u"All Categories"_s;
// Shown by the Max box at its lowest value; apply_filters recognises the state by that value, not
// by this text.
const QString kNoUpperLimit = u"No limit"_s;

// For cards and insights, which show no decimals; the table uses two.
QString whole_rupees(double value)
{
    return u"₹"_s + format_fixed(value, 0);
}

QString what(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

// ---- SummaryDataModel --------------------------------------------------------------

SummaryDataModel::SummaryDataModel(QObject* parent) : QAbstractTableModel(parent) {}

// Takes a new table and looks up its columns by name, so their order in the source does not
// matter. Search text and sort order survive the change and are applied again by rebuild.
void SummaryDataModel::set_table(const Table& table)
{
    // Indexed by Column, as is the header list in headerData: a new or moved column has to change
    // in the enum and in both lists together.
    static const char* const names[] = {"date", "category", "sub_category", "amount", "transaction_mode", "notes"};
    table_ = table;
    for (int c = 0; c < ColumnCount; ++c)
        columns_[c] = table_.column_index(QString::fromLatin1(names[c]));
    rebuild();
}

void SummaryDataModel::set_search(const QString& text)
{
    search_ = text;
    rebuild();
}

// Until the first call rows keep the order of the table; from then on each rebuild sorts, also
// after a new search or table.
void SummaryDataModel::sort_by(Column column, bool descending)
{
    sort_column_ = column;
    descending_ = descending;
    sorted_ = true;
    rebuild();
}

// The text a user sees, and also the text the search runs on. The row is a row of table_, not a
// visible position, so callers translate through rows_ first. An amount that cannot be read as a
// number shows as ₹0.00.
QString SummaryDataModel::text(qsizetype row, int column) const
{
    const Cell cell = table_.cell(row, columns_[column]);
    switch (Column(column)) {
    case Date:
        return cell.kind() == CellKind::DateTime ? cell.datetime_value().toString(u"yyyy-MM-dd HH:mm:ss"_s)
                                                 : cell.to_display_text();
    case Amount: return u"₹"_s + format_fixed(cell.to_double().value_or(0.0), 2);
    default: return cell.to_display_text();
    }
}

// Computes the visible rows from scratch: first the search, then the sort. It is wrapped in a
// model reset, so views drop their selection and any index they held.
void SummaryDataModel::rebuild()
{
    beginResetModel();
    rows_.clear();
    for (qsizetype row = 0; row < table_.row_count(); ++row) {
        // An empty search shows every row. Otherwise one matching column is enough, and the
        // formatted text counts: "200" finds ₹1200.00, and part of a date such as "-03-" finds
        // rows of that month.
        bool shown = search_.isEmpty();
        for (int c = 0; c < ColumnCount && !shown; ++c)
            shown = text(row, c).contains(search_, Qt::CaseInsensitive);
        if (shown)
            rows_.push_back(row);
    }
    if (sorted_)
        sort_rows();
    endResetModel();
}

void SummaryDataModel::sort_rows()
{
    // Keys read once per row, then compared: amounts and dates by value ("₹1000.00" after "₹200.00").
    const int column = columns_[sort_column_];
    // Keys are indexed by table row, because rows_ holds such numbers. The vectors therefore span
    // the whole table even when the search leaves few rows, and only the visible ones are filled.
    const qsizetype rows = table_.row_count();
    const auto order = [this](auto& keys) {
        std::stable_sort(rows_.begin(), rows_.end(), [&keys](qsizetype a, qsizetype b) {
            return keys[size_t(a)] < keys[size_t(b)];
        });
    };
    if (sort_column_ == Amount || sort_column_ == Date) {
        std::vector<double> keys(size_t(rows), 0.0);
        for (const qsizetype row : rows_) {
            const Cell cell = table_.cell(row, column);
            // Dates compare as milliseconds and amounts as numbers. A cell that is neither gets 0
            // and sorts among the zero amounts.
            keys[size_t(row)] = cell.kind() == CellKind::DateTime
                                    ? double(cell.datetime_value().toMSecsSinceEpoch())
                                    : cell.to_double().value_or(0.0);
        }
        order(keys);
    } else {
        std::vector<QString> keys(static_cast<size_t>(rows));
        for (const qsizetype row : rows_)
            keys[size_t(row)] = table_.cell(row, column).to_display_text();
        order(keys);
    }
    // Reversing after the stable sort also reverses rows with equal keys, so ties come out in the
    // opposite order to the ascending view.
    if (descending_)
        std::reverse(rows_.begin(), rows_.end());
}

int SummaryDataModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: a valid parent has no children, as Qt expects from table models.
    return parent.isValid() ? 0 : int(rows_.size());
}

int SummaryDataModel::columnCount(const QModelIndex& parent) const
{
    // An empty Table has no columns, so the view shows no headers either once show_no_data has
    // run.
    return parent.isValid() || table_.column_count() == 0 ? 0 : ColumnCount;
}

QVariant SummaryDataModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    // index.row() is a visible position; rows_ turns it into the table row that text expects.
    if (role == Qt::DisplayRole)
        return text(rows_[size_t(index.row())], index.column());
    if (role == Qt::TextAlignmentRole && index.column() == Amount)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant SummaryDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* const headers[] = {"Date", "Category", "Sub-Category", "Amount", "Transaction Mode", "Notes"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromLatin1(headers[section]);
    // The base class supplies the running numbers of the vertical header.
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- ExpenseSummaryWidget -------------------------------------------------------------

ExpenseSummaryWidget::ExpenseSummaryWidget(DataManager* data_manager, const AppConfig& config, QWidget* parent,
                                           Clock clock)
    : QWidget(parent), data_manager_(data_manager), config_(config),
      expense_model_(std::make_unique<ExpenseDataModel>(data_manager, std::move(clock))),
      current_theme_(config.theme.isEmpty() ? u"dark"_s : config.theme), refresh_timer_(new QTimer(this)),
      filter_timer_(new QTimer(this))
{
    // Order matters here. The model and the theme are set in the initialiser list because setup_ui
    // already asks the model for today and hands the theme to cards and charts. The filter signals
    // are connected last, so filling the controls does not start the filter timer.
    setObjectName(u"expenseSummaryView"_s);
    filter_timer_->setSingleShot(true);
    filter_timer_->setInterval(kFilterDelayMs);
    connect(filter_timer_, &QTimer::timeout, this, &ExpenseSummaryWidget::apply_filters);
    setup_ui();
    style_for_theme(current_theme_);
    refresh_timer_->setInterval(kRefreshMs);
    connect(refresh_timer_, &QTimer::timeout, this, [this] {
        // Hidden, nobody reads the figures: the view refreshes when it is shown again.
        if (!isVisible()) {
            stale_ = true;
            return;
        }
        refresh_data();
    });
    refresh_timer_->start();
    // The amount boxes are not connected: a changed limit takes effect with the next
    // apply_filters, for instance through the Apply button.
    connect(from_edit_, &QDateEdit::dateChanged, this, &ExpenseSummaryWidget::schedule_filter);
    connect(to_edit_, &QDateEdit::dateChanged, this, &ExpenseSummaryWidget::schedule_filter);
    connect(category_combo_, &QComboBox::currentTextChanged, this, &ExpenseSummaryWidget::schedule_filter);
}

void ExpenseSummaryWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Catches up on refreshes skipped while hidden. Before the first load a stale mark alone
    // starts nothing here; first_load_ is told of the showing either way.
    if (stale_ && first_load_.loaded()) {
        stale_ = false;
        refresh_data();
    }
    first_load_.shown();
}

ExpenseSummaryWidget::~ExpenseSummaryWidget() = default;

// The order of the tabs is fixed by use: chart clicks jump to the Data tab by its index 3.
void ExpenseSummaryWidget::setup_ui()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(u"Expense Summary & Analytics"_s, this);
    title->setFont(QFont(u"Arial"_s, 16, QFont::Bold));
    auto* refresh = new QPushButton(u"🔄 Refresh"_s, this);
    auto* export_button = new QPushButton(u"📊 Export"_s, this);
    export_button->setObjectName(u"expenseSummaryExport"_s);
    connect(refresh, &QPushButton::clicked, this, &ExpenseSummaryWidget::refresh_data);
    connect(export_button, &QPushButton::clicked, this, &ExpenseSummaryWidget::export_summary);
    header->addWidget(title);
    header->addStretch();
    header->addWidget(refresh);
    header->addWidget(export_button);
    layout->addLayout(header);
    layout->addWidget(create_filters());
    tabs_ = new QTabWidget(this);
    tabs_->addTab(create_summary_tab(), u"📊 Summary"_s);
    tabs_->addTab(create_categories_tab(), u"📂 Categories"_s);
    tabs_->addTab(create_trends_tab(), u"📈 Trends"_s);
    tabs_->addTab(create_data_tab(), u"📋 Data"_s);
    layout->addWidget(tabs_, 1);
}

QWidget* ExpenseSummaryWidget::create_filters()
{
    auto* box = new QGroupBox(u"Filters"_s, this);
    // Two rows, left to right: the row of every control would not fit the page.
    auto* rows = new QVBoxLayout(box);
    auto* layout = new QHBoxLayout;
    rows->addLayout(layout);
    // Dates come from the model, so the default range follows the clock given to the constructor.
    // clear_filters restores the same 30 days.
    const QDate today = expense_model_->today();
    layout->addWidget(new QLabel(u"Date Range:"_s, box));
    layout->addWidget(new QLabel(u"From:"_s, box));
    from_edit_ = new QDateEdit(today.addDays(-30), box);
    layout->addWidget(from_edit_);
    layout->addWidget(new QLabel(u"To:"_s, box));
    to_edit_ = new QDateEdit(today, box);
    layout->addWidget(to_edit_);
    layout->addStretch();
    // The pointer now stands for the second row; date controls were added to the first, category
    // and amount follow here.
    layout = new QHBoxLayout;
    rows->addLayout(layout);
    for (QDateEdit* edit : {from_edit_, to_edit_}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(u"dd/MM/yyyy"_s);
    }
    layout->addWidget(new QLabel(u"Category:"_s, box));
    category_combo_ = new QComboBox(box);
    // Must stay at index 0, since clear_filters selects it by position.
    category_combo_->addItem(kAllCategories);
    category_combo_->setMinimumContentsLength(14);
    layout->addWidget(category_combo_);
    layout->addWidget(new QLabel(u"Amount Range:"_s, box));
    layout->addWidget(new QLabel(u"Min:"_s, box));
    min_spin_ = new QSpinBox(box);
    layout->addWidget(min_spin_);
    layout->addWidget(new QLabel(u"Max:"_s, box));
    max_spin_ = new QSpinBox(box);
    layout->addWidget(max_spin_);
    for (QSpinBox* spin : {min_spin_, max_spin_}) {
        spin->setRange(0, 999999);
        spin->setPrefix(u"₹"_s);
    }
    // Max starts without an upper limit, so no large purchase drops silently
    // out of the totals; its lowest value reads "No limit".
    max_spin_->setSpecialValueText(kNoUpperLimit);
    max_spin_->setValue(0);
    auto* apply = new QPushButton(u"Apply Filters"_s, box);
    auto* clear = new QPushButton(u"Clear Filters"_s, box);
    connect(apply, &QPushButton::clicked, this, &ExpenseSummaryWidget::apply_filters);
    connect(clear, &QPushButton::clicked, this, &ExpenseSummaryWidget::clear_filters);
    layout->addWidget(apply);
    layout->addWidget(clear);
    layout->addStretch();
    return box;
}

QWidget* ExpenseSummaryWidget::create_summary_tab()
{
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);
    auto* frame = new QFrame(tab);
    frame->setMinimumHeight(200);
    auto* grid = new QGridLayout(frame);
    grid->setSpacing(25);
    grid->setContentsMargins(20, 20, 20, 20);
    struct CardDesign {
        const char* key;
        QString title, icon, value, subtitle;
    };
    // The keys are what update_cards looks up, so both places have to agree. Titles and icons are
    // fixed here, while values and subtitles are replaced with every update.
    const CardDesign designs[] = {
        {"total", u"Total Expenses"_s, u"💰"_s, u"₹0"_s, u"Selected Period"_s},
        {"average", u"Average"_s, u"📊"_s, u"₹0"_s, u"Per Transaction"_s},
        {"count", u"Transactions"_s, u"🔢"_s, u"0"_s, u"Total Count"_s},
        {"top_category", u"Top Category"_s, u"🏆"_s, u"N/A"_s, u"Highest Spending"_s},
        {"frequent", u"Most Frequent"_s, u"🔄"_s, u"N/A"_s, u"Category"_s},
        {"categories", u"Categories"_s, u"📂"_s, u"0"_s, u"Used"_s},
    };
    for (int i = 0; i < 6; ++i) {
        auto* card = new SummaryCardWidget(designs[i].title, designs[i].value, designs[i].subtitle, designs[i].icon, frame,
                                           current_theme_);
        cards_.insert(QString::fromLatin1(designs[i].key), card);
        // Three cards per row: card 4 goes to row 1, column 1.
        grid->addWidget(card, i / 3, i % 3);
    }
    layout->addWidget(frame);
    auto* insights_box = new QGroupBox(u"Quick Insights"_s, tab);
    auto* insights_layout = new QVBoxLayout(insights_box);
    insights_ = new QLabel(u"Select data to see insights..."_s, insights_box);
    insights_->setObjectName(u"expenseSummaryInsights"_s);
    insights_->setWordWrap(true);
    // Category names appear in this text, and plain text keeps them from being read as markup.
    insights_->setTextFormat(Qt::PlainText);
    insights_->setStyleSheet(u"QLabel { padding: 10px; background-color: #f0f0f0; border-radius: 5px; color: #333333; }"_s);
    insights_layout->addWidget(insights_);
    layout->addWidget(insights_box);
    layout->addStretch();
    return tab;
}

QWidget* ExpenseSummaryWidget::create_categories_tab()
{
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setMinimumHeight(450);
    pie_ = new PieChartWidget(splitter, current_theme_);
    bar_ = new BarChartWidget(splitter, current_theme_);
    // Both pointers are cast to the common base because a braced list needs one element type.
    for (ChartWidget* chart : {static_cast<ChartWidget*>(pie_), static_cast<ChartWidget*>(bar_)})
        chart->setMinimumHeight(400);
    splitter->addWidget(pie_);
    splitter->addWidget(bar_);
    connect(pie_, &PieChartWidget::category_clicked, this, &ExpenseSummaryWidget::on_pie_clicked);
    connect(bar_, &BarChartWidget::bar_clicked, this, &ExpenseSummaryWidget::on_bar_clicked);
    return splitter;
}

QWidget* ExpenseSummaryWidget::create_trends_tab()
{
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(u"View by:"_s, tab));
    period_combo_ = new QComboBox(tab);
    period_combo_->addItems({u"Daily"_s, u"Weekly"_s, u"Monthly"_s});
    row->addWidget(period_combo_);
    row->addStretch();
    layout->addLayout(row);
    line_ = new LineChartWidget(tab, current_theme_);
    line_->setMinimumHeight(400);
    layout->addWidget(line_, 1);
    // A new period changes only the line chart, but the whole filter run is repeated. Without
    // loaded rows there is nothing to redraw.
    connect(period_combo_, &QComboBox::currentTextChanged, this, [this] {
        if (all_rows_.has_rows())
            apply_filters();
    });
    return tab;
}

QWidget* ExpenseSummaryWidget::create_data_tab()
{
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(u"Search:"_s, tab));
    search_edit_ = new QLineEdit(tab);
    search_edit_->setPlaceholderText(u"Search in notes, category..."_s);
    row->addWidget(search_edit_, 1);
    row->addWidget(new QLabel(u"Sort by:"_s, tab));
    sort_combo_ = new QComboBox(tab);
    // apply_sort maps these entries to columns by position, so the order must match its array.
    sort_combo_->addItems({u"Date"_s, u"Amount"_s, u"Category"_s, u"Notes"_s});
    row->addWidget(sort_combo_);
    descending_ = new QCheckBox(u"Descending"_s, tab);
    row->addWidget(descending_);
    layout->addLayout(row);
    table_model_ = new SummaryDataModel(this);
    table_view_ = new QTableView(tab);
    table_view_->setObjectName(u"expenseSummaryTable"_s);
    table_view_->setModel(table_model_);
    table_view_->setAlternatingRowColors(true);
    table_view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_view_->horizontalHeader()->setStretchLastSection(true);
    table_view_->horizontalHeader()->setResizeContentsPrecision(200); // fitting reads 200 rows, not all
    table_view_->verticalHeader()->setDefaultSectionSize(24);
    layout->addWidget(table_view_, 1);
    // The search narrows only the table of this tab and takes effect with each keystroke; cards,
    // charts and insights still cover all filtered expenses.
    connect(search_edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        try {
            table_model_->set_search(text);
        } catch (const std::exception& error) {
            qCWarning(lcExpenseSummary).noquote() << u"Error filtering table: "_s + what(error);
        }
    });
    connect(sort_combo_, &QComboBox::currentIndexChanged, this, &ExpenseSummaryWidget::apply_sort);
    connect(descending_, &QCheckBox::toggled, this, &ExpenseSummaryWidget::apply_sort);
    return tab;
}

void ExpenseSummaryWidget::apply_sort()
{
    static const SummaryDataModel::Column columns[] = {SummaryDataModel::Date, SummaryDataModel::Amount,
                                                       SummaryDataModel::Category, SummaryDataModel::Notes};
    try {
        // An empty selection has index -1 and is clamped to 0, which sorts by date.
        table_model_->sort_by(columns[std::clamp(sort_combo_->currentIndex(), 0, 3)], descending_->isChecked());
    } catch (const std::exception& error) {
        qCWarning(lcExpenseSummary).noquote() << u"Error sorting table: "_s + what(error);
    }
}

void ExpenseSummaryWidget::schedule_filter()
{
    // Starting a running timer restarts it, so several quick changes, such as both ends of the
    // date range, lead to one filter run after the last of them.
    filter_timer_->start();
}

// Loads the rows, refills the category list and filters again. A failure while filling the list is
// only logged and filtering goes on; a failure to get the rows switches the views to their empty
// state.
void ExpenseSummaryWidget::refresh_data()
{
    first_load_.mark_started();
    stale_ = false;
    try {
        const auto snapshot = expense_model_->processed_snapshot();
        all_rows_ = snapshot->table;
        // Points at the index inside the snapshot but shares ownership of the whole snapshot,
        // which keeps the index alive after the local pointer is gone. No copy of the index is
        // made.
        all_rows_index_ = std::shared_ptr<const ExpenseIndex>(snapshot, &snapshot->index);
        try {
            // Clearing the list loses the selection, so it is saved by name and restored
            // afterwards. If the category no longer exists, the first entry, "All Categories",
            // stays selected.
            const QString remembered = category_combo_->currentText();
            QStringList names;
            for (const QString& name : snapshot->index.category_names) {
                if (!name.isEmpty())
                    names.append(name);
            }
            // Plain string order, in which capitals come before small letters.
            std::sort(names.begin(), names.end());
            category_combo_->clear();
            category_combo_->addItem(kAllCategories);
            category_combo_->addItems(names);
            const int index = category_combo_->findText(remembered);
            if (index >= 0)
                category_combo_->setCurrentIndex(index);
        } catch (const std::exception& error) {
            qCWarning(lcExpenseSummary).noquote() << u"Error updating category filter: "_s + what(error);
        }
        // Called directly, without waiting for the timer that refilling the category list may have
        // started.
        apply_filters();
    } catch (const std::exception& error) {
        qCCritical(lcExpenseSummary).noquote() << u"Error refreshing expense summary data: "_s + what(error);
        update_displays(Table());
    }
}

// Reads the controls anew on each run, so no filter state is kept besides them. Any failure ends
// in the empty state, so no figures remain that belong to an earlier filter.
void ExpenseSummaryWidget::apply_filters()
{
    try {
        if (!all_rows_.has_rows()) {
            update_displays(Table());
            return;
        }
        ExpenseFilters filters;
        filters.date_filter = DateRange{u"range"_s, from_edit_->date(), to_edit_->date()};
        if (category_combo_->currentText() != kAllCategories)
            filters.categories = QStringList{category_combo_->currentText()};
        // The lower limit is always set, 0 by default. The upper one is added only when Max is
        // above its lowest value: Min 100 with Max 0 means from 100 upwards, Min 100 with Max 500
        // means 100 to 500.
        filters.amount_range = AmountRange{double(min_spin_->value()), std::nullopt};
        if (max_spin_->value() != max_spin_->minimum())
            filters.amount_range->second = double(max_spin_->value());
        // Built once and then reused by later runs; refresh_data replaces it together with the
        // rows.
        if (!all_rows_index_)
            all_rows_index_ = std::make_shared<ExpenseIndex>(build_expense_index(all_rows_));
        const ExpenseIndex& index = *all_rows_index_;
        // A date range with "From:" after "To:" keeps nothing; the engine treats it so.
        update_displays(all_rows_.take_rows(matching_rows(index, filters, expense_model_->today())));
    } catch (const std::exception& error) {
        qCCritical(lcExpenseSummary).noquote() << u"Error applying filters: "_s + what(error);
        update_displays(Table());
    }
}

void ExpenseSummaryWidget::clear_filters()
{
    const QDate today = expense_model_->today();
    from_edit_->setDate(today.addDays(-30));
    to_edit_->setDate(today);
    category_combo_->setCurrentIndex(0);
    min_spin_->setValue(0);
    // Back to the value that reads "No limit".
    max_spin_->setValue(0);
    // The setters above may have started the delay timer, but the cleared filter is applied at
    // once.
    apply_filters();
}

// Brings all views to the same empty state. Every card gets the same two texts, the category cards
// included, so an update that fails to reach one of them cannot leave an old name standing.
void ExpenseSummaryWidget::show_no_data()
{
    filtered_rows_ = Table(); // what shows as no data exports nothing either
    for (SummaryCardWidget* card : cards_)
        card->update_values(u"0"_s, u"No data"_s);
    pie_->clear_chart();
    bar_->clear_chart();
    line_->clear_chart();
    table_model_->set_table(Table());
    insights_->setText(u"No expense data available for insights."_s);
}

// The single way by which rows reach the views. Cards, charts, table and insights each handle
// their own failures, so one that breaks does not stop the next. Errors in extracting the expenses
// or computing the metrics go up to the caller.
void ExpenseSummaryWidget::update_displays(const Table& table)
{
    filtered_rows_ = table;
    if (!ExpenseDataModel::has_valid_transaction_data(table)) {
        show_no_data();
        return;
    }
    // Figures labelled as spending count only the expense rows, never income or transfers.
    const Table expenses = expense_rows(table);
    const SummaryMetrics metrics = ExpenseDataProcessor::calculate_summary_metrics(expenses);
    update_cards(metrics);
    // Has to run before update_insights, which reads the category sums from the bar chart.
    update_charts(expenses);
    try {
        table_model_->set_table(expenses);
        // Takes the sort order from the controls; this also gives the model its first order, as
        // they start at date ascending.
        apply_sort();
        table_view_->resizeColumnsToContents();
    } catch (const std::exception& error) {
        qCWarning(lcExpenseSummary).noquote() << u"Error updating data table: "_s + what(error);
    }
    update_insights(expenses, metrics);
}

void ExpenseSummaryWidget::update_cards(const SummaryMetrics& m)
{
    try {
        cards_[u"total"_s]->update_values(whole_rupees(m.total_amount), u"Selected Period"_s);
        cards_[u"average"_s]->update_values(whole_rupees(m.avg_amount), u"Per Transaction"_s);
        cards_[u"count"_s]->update_values(QString::number(m.transaction_count), u"Total Count"_s);
        cards_[u"top_category"_s]->update_values(m.most_expensive_category, u"Highest Spending"_s);
        cards_[u"frequent"_s]->update_values(m.most_frequent_category, u"Most Used"_s);
        cards_[u"categories"_s]->update_values(QString::number(m.categories_count), u"Categories Used"_s);
    } catch (const std::exception& error) {
        qCWarning(lcExpenseSummary).noquote() << u"Error updating summary cards: "_s + what(error);
    }
}

void ExpenseSummaryWidget::update_charts(const Table& expenses)
{
    try {
        pie_->update_chart(expenses, u"amount"_s, u"category"_s, u"Expense Distribution by Category"_s);
        bar_->update_chart(expenses, u"category"_s, u"amount"_s, u"Category Spending Analysis"_s, {},
                           u"Amount (₹)"_s, u"horizontal"_s);
        const QString period = period_combo_->currentText();
        // The combo text serves twice: as it stands for the title and in small letters as the
        // period, so "Weekly" is passed as "weekly". Renaming an entry changes the value handed to
        // the chart.
        line_->update_chart(expenses, u"date"_s, u"amount"_s, period + u" Spending Trends"_s, period.toLower());
    } catch (const std::exception& error) {
        qCWarning(lcExpenseSummary).noquote() << u"Error updating charts: "_s + what(error);
    }
}

void ExpenseSummaryWidget::update_insights(const Table& expenses, const SummaryMetrics& m)
{
    try {
        // The bar chart holds the sums per category, largest first.
        const ChartSeries& by_category = bar_->series_data();
        QString top = u"N/A"_s;
        double top_amount = 0;
        for (const auto& [name, sum] : by_category) {
            // The first entry is always taken, so sums of zero or below also yield a name. Among
            // equal sums the alphabetically first name wins, whatever the order of the series.
            if (top == u"N/A" || sum > top_amount || (sum == top_amount && name < top)) {
                top = name;
                top_amount = sum;
            }
        }
        static const char* const weekdays[] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                               "Friday", "Saturday", "Sunday"};
        double day_sums[7] = {};
        const int date = expenses.column_index(u"date"_s);
        const int amount = expenses.column_index(u"amount"_s);
        for (qsizetype row = 0; row < expenses.row_count(); ++row) {
            const Cell cell = expenses.cell(row, date);
            if (cell.kind() == CellKind::DateTime)
                day_sums[cell.datetime_value().date().dayOfWeek() - 1] +=
                    expenses.cell(row, amount).to_double().value_or(0.0);
        }
        // Of equal sums, the name first in alphabetical order.
        int busiest = 0;
        // With 500 on both Monday and Friday the result is Friday, as its name sorts first.
        for (int day = 1; day < 7; ++day) {
            if (day_sums[day] > day_sums[busiest]
                || (day_sums[day] == day_sums[busiest]
                    && QString::fromLatin1(weekdays[day]) < QString::fromLatin1(weekdays[busiest])))
                busiest = day;
        }
        const QStringList lines = {
            u"📊 Total of "_s + QString::number(m.transaction_count) + u" transactions worth "_s
                + whole_rupees(m.total_amount),
            u"💰 Average transaction amount: "_s + whole_rupees(m.avg_amount),
            u"🏆 Highest spending category: "_s + top + u" ("_s + whole_rupees(top_amount) + u')',
            u"📅 Highest spending day: "_s + QString::fromLatin1(weekdays[busiest]),
            u"💸 Largest transaction: "_s + whole_rupees(m.max_amount),
            u"💵 Smallest transaction: "_s + whole_rupees(m.min_amount),
        };
        insights_->setText(lines.join(u'\n'));
    } catch (const std::exception& error) {
        qCWarning(lcExpenseSummary).noquote() << u"Error generating insights: "_s + what(error);
        insights_->setText(u"Error generating insights."_s);
    }
}

void ExpenseSummaryWidget::on_pie_clicked(const QString& category)
{
    const int index = category_combo_->findText(category);
    if (index >= 0)
        category_combo_->setCurrentIndex(index);
    // Selecting the entry only starts the delay timer, so the filter is applied here to have the
    // table ready when the tab opens.
    apply_filters();
    tabs_->setCurrentIndex(3);
    insights_->setText(u"🔍 Filtered by category: "_s + category + u"\nClick 'Clear Filters' to reset."_s);
}

void ExpenseSummaryWidget::on_bar_clicked(const QString& label, double value)
{
    QString text = u"📊 Selected: "_s + label + u"\n💰 Amount: ₹"_s + format_fixed(value, 2)
                   + u"\n\nClick to filter by this category."_s;
    const int index = category_combo_->findText(label);
    // A label that is not in the category list changes neither filter nor tab; only its name and
    // amount are shown.
    if (index >= 0) {
        category_combo_->setCurrentIndex(index);
        apply_filters();
        tabs_->setCurrentIndex(3);
        text += u"\n\n✅ Filtered by "_s + label;
    }
    insights_->setText(text);
}

void ExpenseSummaryWidget::export_summary()
{
    // The export writes what the filter shows, not every loaded row.
    if (!filtered_rows_.has_rows()) {
        show_message(this, QMessageBox::Warning, u"Export"_s, u"No data to export."_s);
        return;
    }
    const QString proposed =
        u"expense_summary_"_s + expense_model_->now().toString(u"yyyyMMdd_HHmmss"_s) + u".csv"_s;
    // path_prompt_, when set, stands in for the dialog and receives the same proposed name. In
    // both cases an empty path means the choice was cancelled, and nothing is written or reported.
    const QString path = path_prompt_ ? path_prompt_(proposed)
                                      : QFileDialog::getSaveFileName(this, u"Export Expense Summary"_s, proposed,
                                                                     u"CSV Files (*.csv);;Excel Files (*.xlsx)"_s);
    if (path.isEmpty())
        return;
    const table_export::ExportResult result = table_export::export_table(filtered_rows_, path);
    if (result.ok)
        show_message(this, QMessageBox::Information, u"Export"_s,
                     u"Data exported successfully to "_s + path + u"\n\n"_s
                         + QString::number(filtered_rows_.row_count()) + u" rows matching the current filter"_s);
    else
        show_message(this, QMessageBox::Critical, u"Export Error"_s, u"Failed to export data: "_s + result.error);
}

void ExpenseSummaryWidget::style_for_theme(const QString& theme)
{
    struct TabColours {
        const char16_t *border, *text, *selected;
    };
    // An unknown theme name returns before the sheet is set, so the tabs keep the colours they
    // had.
    TabColours colours{};
    if (theme == u"dark")
        colours = {u"#3e3e42", u"#cccccc", u"#0e639c"};
    else if (theme == u"light")
        colours = {u"#e0e0e0", u"#333333", u"#0078d4"};
    else if (theme == u"colorwave")
        colours = {u"#4a3c5a", u"#cccccc", u"#e91e63"};
    else
        return;
    const QString border = QString::fromUtf16(colours.border);
    setStyleSheet(u"QTabWidget::pane { border: 1px solid "_s + border + u"; } QTabBar::tab { color: "_s
                  + QString::fromUtf16(colours.text) + u"; border: 1px solid "_s + border
                  + u"; padding: 8px 16px; } QTabBar::tab:selected { background-color: "_s
                  + QString::fromUtf16(colours.selected) + u"; color: #ffffff; }"_s);
}

// Cards and charts take the name themselves, even one that style_for_theme does not know.
// current_theme_ matters only to widgets built after the change; the existing ones have to be told
// one by one.
void ExpenseSummaryWidget::update_theme(const QString& theme)
{
    current_theme_ = theme;
    style_for_theme(theme);
    for (SummaryCardWidget* card : cards_)
        card->apply_theme(theme);
    for (ChartWidget* chart : {static_cast<ChartWidget*>(pie_), static_cast<ChartWidget*>(bar_),
                               static_cast<ChartWidget*>(line_)}) {
        chart->apply_theme(theme);
        chart->update();
    }
    update();
}

} // namespace kestrova::expenses
