/*
 * Builds the budget page with its two tabs and fills the achievement history. The constructor
 * creates the model first, then the categories tab that uses it, then the history tab, and only
 * then loads data. For the history, the plans come from the cards of the categories tab and the
 * income from that tab's income model; month_achievement turns both into one row per month. The
 * plans are the current ones for all twelve months, so changing a plan changes past rows too at
 * the next refresh.
 */
#include "modules/budget/widgets/budget_planner_widget.h"

#include "modules/budget/widgets/simplified_budget_widget.h"

#include "core/base/number_format.h"
#include "kit/common/tab_pages.h"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace kestrova::budget {

Q_LOGGING_CATEGORY(lcBudgetPlanner, "src.modules.budget.widgets.budget_planner_widget.BudgetPlannerWidget")

namespace {

// Months sort by their date, not by the text of their name.
class MonthItem final : public QTableWidgetItem {
public:
    // The C locale keeps the month names in English on every system. The date is kept beside the
    // text because sorting needs it.
    explicit MonthItem(const QDate& month)
        : QTableWidgetItem(QLocale::c().toString(month, QStringLiteral("MMMM yyyy"))), month_(month)
    {
    }
    bool operator<(const QTableWidgetItem& other) const override
    {
        // By text, April 2024 would come before March 2024. An item without a date falls back to
        // the usual comparison.
        if (const auto* month = dynamic_cast<const MonthItem*>(&other))
            return month_ < month->month_;
        return QTableWidgetItem::operator<(other);
    }

private:
    QDate month_;
};

} // namespace

// The page owns the model and hands the categories tab a plain pointer, so both work on the same
// one.
BudgetPlannerWidget::BudgetPlannerWidget(DataManager* data_manager, const AppConfig& config, QWidget* parent)
    : QWidget(parent), data_manager_(data_manager), config_(config),
      budget_model_(std::make_unique<BudgetDataModel>(data_manager))
{
    // The application sheet frames every QFrame, labels included; figures read better bare.
    setStyleSheet(QStringLiteral("QLabel { border: none; background: transparent; }"));
    auto* layout = new QVBoxLayout(this);
    // Made before the pages, since tab_page_parent takes it to find their parent.
    tabs_ = new QTabWidget(this);
    simplified_ = new SimplifiedBudgetWidget(budget_model_.get(), data_manager_, tab_page_parent(tabs_));
    tabs_->addTab(simplified_, QStringLiteral("💰 Budget Categories"));
    tabs_->addTab(build_history_tab(), QStringLiteral("🏆 Achievement History"));
    layout->addWidget(tabs_);
    // A new income record changes the months' achievements: no Refresh press needed.
    connect(simplified_, &SimplifiedBudgetWidget::income_followed, this, &BudgetPlannerWidget::refresh_history);
    // Has to come after build_history_tab, which creates the table and the value labels written
    // here.
    refresh_history();
    refresh_data();
}

BudgetPlannerWidget::~BudgetPlannerWidget() = default;

// Needs tabs_ to exist and returns the page for the caller to add. It also sets summary_values_
// and history_table_, so it must run before refresh_history or summary_card_text.
QWidget* BudgetPlannerWidget::build_history_tab()
{
    auto* page = new QWidget(tab_page_parent(tabs_));
    auto* layout = new QVBoxLayout(page);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("🏆 Budget Achievement History"), page);
    title->setFont(QFont(QStringLiteral("Arial"), 16, QFont::Bold));
    header->addWidget(title);
    header->addStretch();
    auto* refresh = new QPushButton(QStringLiteral("🔄 Refresh"), page);
    header->addWidget(refresh);
    layout->addLayout(header);
    connect(refresh, &QPushButton::clicked, this, &BudgetPlannerWidget::refresh_history);

    auto* cards = new QFrame(page);
    cards->setObjectName(QStringLiteral("budgetHistoryCards"));
    cards->setStyleSheet(QStringLiteral("QFrame#budgetHistoryCards { border: 1px solid #ddd; border-radius: 8px; }"));
    auto* cards_layout = new QHBoxLayout(cards);
    // The order here fixes the index of each card in summary_values_: 0 current month, 1 best, 2
    // average, 3 categories achieved. refresh_history writes by these numbers. An empty tone
    // leaves the property unset, so that card keeps the default text colour.
    const struct {
        const char16_t* title;
        const char16_t* initial;
        const char* colour;
        const char* tone; // the text's shade, from the application sheet
    } designs[] = {{u"Current Month", u"0%", "#2196f3", "info"},
                 {u"Best Month", u"0%", "#4caf50", "success"},
                 {u"Average", u"0%", "#ff9800", "warning"},
                 {u"Categories Achieved", u"0", "#9c27b0", ""}};
    // The count must match both the designs above and the size of summary_values_.
    for (int i = 0; i < 4; ++i) {
        const QString colour = QString::fromLatin1(designs[i].colour);
        auto* card = new QFrame(cards);
        // The style rule below selects by this name, which keeps the coloured border off the
        // labels inside; a QLabel is a QFrame too.
        card->setObjectName(QStringLiteral("budgetSummaryCard"));
        card->setMinimumWidth(150);
        card->setStyleSheet(QStringLiteral("QFrame#budgetSummaryCard { border: 2px solid %1; border-radius: 8px; }").arg(colour));
        auto* card_layout = new QVBoxLayout(card);
        auto* caption = new QLabel(QString::fromUtf16(designs[i].title), card);
        caption->setFont(QFont(QStringLiteral("Arial"), 10, QFont::Bold));
        auto* value = new QLabel(QString::fromUtf16(designs[i].initial), card);
        value->setFont(QFont(QStringLiteral("Arial"), 18, QFont::Bold));
        for (QLabel* label : {caption, value}) {
            label->setAlignment(Qt::AlignCenter);
            // The card's colour marks its border; its texts take a tone that reads in every theme.
            if (*designs[i].tone)
                label->setProperty("tone", QString::fromLatin1(designs[i].tone));
            label->setStyleSheet(QStringLiteral("border: none;"));
            card_layout->addWidget(label);
        }
        cards_layout->addWidget(card);
        summary_values_[size_t(i)] = value;
    }
    layout->addWidget(cards);

    auto* group = new QGroupBox(QStringLiteral("Monthly Achievement History"), page);
    auto* group_layout = new QVBoxLayout(group);
    // The six columns must stay in step with the header texts and with the column numbers used in
    // refresh_history.
    history_table_ = new QTableWidget(0, 6, group);
    history_table_->setHorizontalHeaderLabels({QStringLiteral("Month"), QStringLiteral("Total Income"),
                                               QStringLiteral("Categories Achieved"), QStringLiteral("Achievement %"),
                                               QStringLiteral("Best Category"), QStringLiteral("Status")});
    history_table_->horizontalHeader()->setStretchLastSection(true);
    history_table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    history_table_->setAlternatingRowColors(true);
    // Lets the user sort by a click on a header; refresh_history has to switch it off while it
    // fills the rows.
    history_table_->setSortingEnabled(true);
    // The rows are computed, so an edit in a cell would have nowhere to go.
    history_table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    group_layout->addWidget(history_table_);
    layout->addWidget(group, 1);
    return page;
}

// The index must be 0 to 3; it is not checked.
QString BudgetPlannerWidget::summary_card_text(int index) const
{
    return summary_values_[size_t(index)]->text();
}

// Reloads the categories only. The history has its own refresh, run by the button and by the
// income_followed signal.
void BudgetPlannerWidget::refresh_data()
{
    simplified_->load_categories();
}

// Rebuilds all twelve rows and then the four cards from the same percentages, so table and cards
// agree.
void BudgetPlannerWidget::refresh_history()
{
    income::IncomeDataModel* income = simplified_->income_model();
    // Without an income model there is nothing to compute, and the page keeps what it shows, at
    // first the initial zeros.
    if (!income)
        return;
    try {
        std::vector<std::pair<QString, double>> cards;
        for (const auto& entry : simplified_->cards())
            cards.emplace_back(entry->category.name, entry->category.planned_amount);
        const QDate today = income->today();
        // Stepping back from the first of the month always lands on a first. From the 31st,
        // addMonths would cut the day to fit shorter months. A today of 15 March 2024 covers March
        // 2024 back to April 2023.
        QDate month(today.year(), today.month(), 1);
        // With sorting on, setting a cell in the sorted column could move the row at once, and the
        // remaining cells would land in another row.
        history_table_->setSortingEnabled(false);
        history_table_->setRowCount(0);
        std::vector<double> percentages;
        int current_achieved = 0;
        for (int i = 0; i < 12; ++i, month = month.addMonths(-1)) {
            double month_income = 0.0;
            MonthAchievement result;
            // A failure in one month gives an error row and the loop goes on. The month still
            // counts as 0 in the average. Its income shows as 0 unless it had been read before the
            // failure.
            try {
                month_income = income->get_monthly_summary(month).total_earned;
                result = month_achievement(month_income, cards);
            } catch (const std::exception& error) {
                qCWarning(lcBudgetPlanner).noquote() << QStringLiteral("⚠️ Month failed: ") + QString::fromUtf8(error.what());
                result = {0, QStringLiteral("Error"), 0.0, QStringLiteral("❌ Error")};
            }
            // The first pass is the current month, the only one whose count goes on a card.
            if (i == 0)
                current_achieved = result.categories_achieved;
            percentages.push_back(result.achievement_percentage);
            const int row = history_table_->rowCount();
            history_table_->insertRow(row);
            // The table takes ownership of the item; the pointer is returned so that the
            // percentage cell can be coloured afterwards.
            auto put = [&](int column, const QString& text, Qt::Alignment align) {
                auto* item = new QTableWidgetItem(text);
                item->setTextAlignment(align | Qt::AlignVCenter);
                history_table_->setItem(row, column, item);
                return item;
            };
            history_table_->setItem(row, 0, new MonthItem(month));
            put(1, format_money(month_income, 2), Qt::AlignRight);
            put(2, QStringLiteral("%1/%2").arg(result.categories_achieved).arg(cards.size()), Qt::AlignHCenter);
            QTableWidgetItem* percent = put(3, format_fixed(result.achievement_percentage, 1) + u'%', Qt::AlignRight);
            const double p = result.achievement_percentage;
            // The same bounds as in achievement_status, so colour and status text agree; a change
            // to one needs the other. A value of 85 gets the second colour and the status Good.
            percent->setBackground(QColor(p >= 100  ? QStringLiteral("#d4edda")
                                          : p >= 80 ? QStringLiteral("#fff3cd")
                                          : p >= 60 ? QStringLiteral("#ffeaa7")
                                                    : QStringLiteral("#f8d7da")));
            // The backgrounds are fixed light shades, so the text is fixed as well; the light text
            // of a dark theme would be hard to read on them.
            percent->setForeground(QColor(QStringLiteral("#000000")));
            put(4, result.best_category, Qt::AlignLeft);
            put(5, result.status, Qt::AlignHCenter);
        }
        // Newest first as filled: no column re-sorts the rows until the user asks.
        history_table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        // Switching sorting on sorts at once by the column of the indicator, which is why the
        // indicator is cleared first.
        history_table_->setSortingEnabled(true);
        // Each of the twelve passes adds one value, failed months included, so the list is not
        // empty here or in the division below.
        const double best = *std::max_element(percentages.begin(), percentages.end());
        // Months without income count too: three months at 100 and nine at 0 give an average of
        // 25.0%.
        double sum = 0.0;
        for (double p : percentages)
            sum += p;
        summary_values_[0]->setText(format_fixed(percentages.front(), 1) + u'%');
        summary_values_[1]->setText(format_fixed(best, 1) + u'%');
        summary_values_[2]->setText(format_fixed(sum / double(percentages.size()), 1) + u'%');
        summary_values_[3]->setText(QStringLiteral("%1/%2").arg(current_achieved).arg(cards.size()));
    } catch (const std::exception& error) {
        // The exception may have come while sorting was off, and the headers would otherwise stay
        // dead. The cards keep their earlier texts if the failure came before they were set.
        history_table_->setSortingEnabled(true);
        qCWarning(lcBudgetPlanner).noquote() << QStringLiteral("❌ Error refreshing history: ")
                                                    + QString::fromUtf8(error.what());
    }
}

} // namespace kestrova::budget
