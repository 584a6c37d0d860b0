/*
 * Shows the budget as a list of category cards with planned and actual amounts, and lets the user
 * add, edit, delete, save and reset them. Cards are built from the budget model's table, and the
 * totals are summed from the spin boxes on the cards. A timer and the data manager's change signal
 * pour the month's income into the plans as the actual amounts. Cards, table rows and button
 * handlers are matched by category name, so a name is the key throughout. The interface must exist
 * before categories load, because loading fills labels and a layout that the setup creates.
 */
#include "modules/budget/widgets/simplified_budget_widget.h"

#include "modules/income/widgets/income_ui_support.h"

#include "core/base/number_format.h"
#include "core/base/paise.h"
#include "core/store/data_manager.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <numeric>

namespace kestrova::budget {

// Warnings from this page go through this category, so logging rules can switch them by its name.
Q_LOGGING_CATEGORY(lcBudgetPage, "src.modules.budget.widgets.simplified_budget_widget.SimplifiedBudgetWidget")

using income::ExactAmountSpinBox;
using income::show_critical;
using income::show_info;
using income::show_warning;

namespace {

// The object name in the selector keeps the border on the card itself. A plain QFrame rule would
// also match the QLabels inside the card, since QLabel derives from QFrame.
const QString kCardStyle = QStringLiteral("QFrame#budgetCategoryCard { border: 1px solid #e0e0e0; border-radius: 8px; }"
                                          "QFrame#budgetCategoryCard:hover { border: 2px solid #2196f3; }");
// Small icon buttons: no padding, so the icon shows, on a neutral face.
// Transparent over the card: the glyph takes the card's text colour, not the
// theme's white for filled buttons (unseen on the light card).
const QString kIconButtonStyle = QStringLiteral("QPushButton { padding: 0px; min-height: 0px; background-color: transparent;"
                                                " color: palette(window-text); border: 1px solid #888888;"
                                                " border-radius: 4px; }");
// Replaces the whole card sheet for a moment after a save, so the hover border is absent until
// kCardStyle is set again.
const QString kSavedStyle = QStringLiteral("QFrame#budgetCategoryCard { border: 2px solid #4caf50; border-radius: 8px; }");

// Parsing a sheet is the costly part of a card: a bar is restyled only when its colour changes.
void set_bar_colour(CategoryCard& card, const QString& colour)
{
    // The card remembers the last colour applied to its bar. Code that styles the bar directly
    // must keep bar_colour in step, or this test would skip a restyle that is needed.
    if (card.bar_colour == colour)
        return;
    card.bar_colour = colour;
    card.bar->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: #eeeeee; border-radius: 4px; }"
                                           "QProgressBar::chunk { background-color: %1; border-radius: 4px; }")
                                .arg(colour));
}

// In whole paise, so an actual amount equal to the plan reads 100 %.
int progress_of(double actual, double planned)
{
    return whole_percent_of(to_paise(actual), to_paise(planned));
}

// Builds a bold label that belongs to parent, so Qt deletes it along with that parent. Callers
// choose the text and point size and may add their own style afterwards.
QLabel* arial(const QString& text, int size, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(QFont(QStringLiteral("Arial"), size, QFont::Bold));
    return label;
}

// Budget amounts change only through their edit buttons, never by a stray wheel turn.
class WheelBlocker final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning true ends the delivery here, so the spin box does not see the wheel event and
        // its value cannot step. Other events go on to the base class and reach the box as usual.
        if (event->type() == QEvent::Wheel)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// budget_model is dereferenced below and must not be null, while data_manager may be null. Without
// a data manager there is no income model, and update_actual_from_income returns at once, leaving
// the actual amounts as loaded or typed.
SimplifiedBudgetWidget::SimplifiedBudgetWidget(BudgetDataModel* budget_model, DataManager* data_manager,
                                               QWidget* parent)
    : QWidget(parent), budget_model_(budget_model), data_manager_(data_manager)
{
    if (data_manager_)
        income_model_ = std::make_unique<income::IncomeDataModel>(data_manager_);
    setup_ui();
    // Runs before the cards load, so the first table shown already has the repaired ids. Saving
    // and deleting look up a row's id and cannot reach the store without one.
    const PageRepairOutcome repair = run_page_id_repair(*budget_model_);
    if (repair.ids_assigned > 0)
        show_info(this, QStringLiteral("ID Cleanup Complete"),
                  QStringLiteral("Successfully assigned %1 missing IDs to budget categories.\n"
                                 "All categories now have valid IDs for database operations.")
                      .arg(repair.ids_assigned));
    load_categories();
    // The periodic refresh catches changes that arrive without a signal, such as the start of a
    // new month. Its first run comes one interval after construction, so until then the cards show
    // the stored actual amounts.
    income_timer_ = new QTimer(this);
    income_timer_->setInterval(kIncomeRefreshMs);
    connect(income_timer_, &QTimer::timeout, this, &SimplifiedBudgetWidget::update_actual_from_income);
    income_timer_->start();
    // Collects a burst of income changes into one refresh. Starting a running timer restarts it,
    // so changes at 0, 100 and 150 ms lead to a single refresh at about 350 ms.
    income_follow_ = new QTimer(this);
    income_follow_->setSingleShot(true);
    income_follow_->setInterval(200);
    connect(income_follow_, &QTimer::timeout, this, [this] {
        // The signal follows the refresh, so its receivers find the cards and totals already
        // updated.
        update_actual_from_income();
        emit income_followed();
    });
    if (data_manager_) {
        // The cache is dropped on the change itself and the refresh comes 200 ms later, so that
        // refresh reads the new income. Changes to other modules are ignored, including the
        // budget's own saves.
        connect(data_manager_, &DataManager::data_changed, this, [this](const QString& module, const QString&) {
            if (module != u"income")
                return;
            if (income_model_)
                income_model_->invalidate_caches(); // its 30 s cache predates the change
            income_follow_->start();
        });
    }
}

SimplifiedBudgetWidget::~SimplifiedBudgetWidget() = default;

// Builds the fixed parts of the page and keeps pointers to the labels, the card layout and the
// empty note for later updates. It reads no data: the zero amounts stand until update_totals first
// runs.
void SimplifiedBudgetWidget::setup_ui()
{
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    header->addWidget(arial(QStringLiteral("💰 Budget Planning"), 16, this));
    header->addStretch();
    total_label_ = arial(QStringLiteral("Total Budget: ₹0"), 14, this);
    total_label_->setProperty("tone", QStringLiteral("success"));
    header->addWidget(total_label_);
    layout->addLayout(header);

    auto* overview = new QFrame(this);
    overview->setObjectName(QStringLiteral("budgetOverviewFrame"));
    // Naming the frame in the selector limits the border to it, because the three labels inside
    // are QFrames too and would otherwise each get one.
    overview->setStyleSheet(QStringLiteral("QFrame#budgetOverviewFrame { border: 1px solid #ddd; border-radius: 8px; }"));
    auto* overview_layout = new QHBoxLayout(overview);
    planned_label_ = arial(QStringLiteral("Planned: ₹0"), 12, overview);
    // "Actual" here is the month's income poured into the plans, not spending.
    actual_label_ = arial(QStringLiteral("Actual (from Income): ₹0"), 12, overview);
    remaining_label_ = arial(QStringLiteral("Remaining: ₹0"), 12, overview);
    remaining_label_->setProperty("tone", QStringLiteral("success"));
    overview_layout->addWidget(planned_label_);
    overview_layout->addWidget(actual_label_);
    overview_layout->addWidget(remaining_label_);
    layout->addWidget(overview);

    auto* categories = new QFrame(this);
    auto* categories_layout = new QVBoxLayout(categories);
    auto* categories_header = new QHBoxLayout;
    categories_header->addWidget(arial(QStringLiteral("Budget Categories"), 14, categories));
    categories_header->addStretch();
    auto* add = new QPushButton(QStringLiteral("➕ Add Category"), categories);
    categories_header->addWidget(add);
    categories_layout->addLayout(categories_header);
    auto* scroll = new QScrollArea(categories);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* list = new QWidget(scroll);
    // This layout holds the empty note first, then the cards, then a stretch. add_card relies on
    // the stretch being the last item when it works out where to insert.
    cards_layout_ = new QVBoxLayout(list);
    cards_layout_->setSpacing(8);
    empty_note_ = new QLabel(QStringLiteral("No budget categories found.\nClick 'Add Category' to get started."), list);
    empty_note_->setAlignment(Qt::AlignCenter);
    empty_note_->setProperty("tone", QStringLiteral("muted")); // a grey that reads in every theme
    empty_note_->setStyleSheet(QStringLiteral("font-size: 14px; border: 2px dashed #dee2e6;"
                                              " border-radius: 8px; padding: 20px;"));
    cards_layout_->addWidget(empty_note_);
    // Keeps the cards together at the top when they do not fill the area. With just the note and
    // this stretch the count is 2, so the first card goes in at index 1, between them.
    cards_layout_->addStretch();
    scroll->setWidget(list);
    categories_layout->addWidget(scroll);
    // The stretch factor of 1 gives spare height to the category list, while the header and
    // overview keep their own height.
    layout->addWidget(categories, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    auto* save = new QPushButton(QStringLiteral("💾 Save Budget"), this);
    save->setStyleSheet(QStringLiteral("QPushButton { background-color: #2e7d32; color: white; font-weight: bold;"
                                       " padding: 8px 16px; border: none; border-radius: 4px; }"
                                       "QPushButton:hover { background-color: #1b5e20; }"));
    auto* reset = new QPushButton(QStringLiteral("🔄 Reset"), this);
    reset->setStyleSheet(QStringLiteral("QPushButton { background-color: #d32f2f; color: white; font-weight: bold;"
                                        " padding: 8px 16px; border: none; border-radius: 4px; }"
                                        "QPushButton:hover { background-color: #b71c1c; }"));
    bottom->addWidget(save);
    bottom->addWidget(reset);
    layout->addLayout(bottom);

    connect(add, &QPushButton::clicked, this, &SimplifiedBudgetWidget::add_category);
    connect(save, &QPushButton::clicked, this, &SimplifiedBudgetWidget::save_budget);
    connect(reset, &QPushButton::clicked, this, &SimplifiedBudgetWidget::reset_budget);
}

// Finds the first card whose name matches exactly, including case, or returns null. cards_ keeps
// ownership, so the pointer is good only until that card is removed; adding cards does not move
// it, because the vector holds pointers to the entries.
CategoryCard* SimplifiedBudgetWidget::card(const QString& name) const
{
    for (const auto& entry : cards_) {
        if (entry->category.name == name)
            return entry.get();
    }
    return nullptr;
}

bool SimplifiedBudgetWidget::empty_note_visible() const
{
    // isHidden reports whether the note itself was hidden, whatever the state of the window.
    // isVisible would also be false while the page is not on screen, even with the note switched
    // on.
    return !empty_note_->isHidden();
}

QString SimplifiedBudgetWidget::planned_text() const { return planned_label_->text(); }
QString SimplifiedBudgetWidget::actual_text() const { return actual_label_->text(); }
QString SimplifiedBudgetWidget::remaining_text() const { return remaining_label_->text(); }
QString SimplifiedBudgetWidget::total_text() const { return total_label_->text(); }

void SimplifiedBudgetWidget::show_empty_note(bool shown)
{
    empty_note_->setHidden(!shown);
}

// Reads the table, sorts its rows and either refills the present cards or rebuilds the list. The
// read comes first, so if it throws, the cards on display stay as they were and the error is just
// logged.
void SimplifiedBudgetWidget::load_categories()
{
    try {
        const Table table = budget_model_->get_all_budget_categories();
        if (!table.has_rows()) {
            // Each pass removes one card, so the loop ends even if two cards share a name. In that
            // case the first match goes, not necessarily the last card.
            while (!cards_.empty())
                remove_card(cards_.back()->category.name);
            show_empty_note(true);
            update_totals();
            return;
        }
        std::vector<BudgetCategory> rows;
        for (qsizetype row = 0; row < table.row_count(); ++row) {
            // Rows that give no category are left out of the list and of the totals.
            if (auto category = BudgetCategory::from_row(table, row))
                rows.push_back(*category);
        }
        // Essential categories come first, then names in order. An essential Rent with plain Food
        // and Books gives Rent, Books, Food. Names compare by character code, so capitals sort
        // before small letters, and equal keys keep their table order.
        std::stable_sort(rows.begin(), rows.end(), [](const BudgetCategory& a, const BudgetCategory& b) {
            if (a.is_essential != b.is_essential)
                return a.is_essential;
            return a.name < b.name;
        });
        // The same categories in the same order keep their cards, refilled from the
        // file: rebuilding hundreds of cards costs far more than the read.
        const bool same_cards = rows.size() == cards_.size()
                                && std::equal(rows.begin(), rows.end(), cards_.begin(), [](const auto& row, const auto& card) {
                                       return row.name == card->category.name && row.is_essential == card->category.is_essential
                                              && !card->planned_editing && !card->actual_editing;
                                   });
        if (same_cards) {
            for (size_t i = 0; i < rows.size(); ++i) {
                CategoryCard& entry = *cards_[i];
                entry.category = rows[i];
                // The boxes are connected to update_totals, which goes over all cards. Without the
                // blockers, refilling 200 cards could run it up to 400 times; here it runs once,
                // after the loop.
                const QSignalBlocker quiet_planned(entry.planned);
                const QSignalBlocker quiet_actual(entry.actual);
                entry.planned->set_exact_value(rows[i].planned_amount);
                entry.actual->set_exact_value(rows[i].actual_amount);
            }
        } else {
            while (!cards_.empty())
                remove_card(cards_.back()->category.name);
            for (const BudgetCategory& category : rows)
                add_card(category);
        }
        show_empty_note(cards_.empty());
        update_totals();
    } catch (const std::exception& error) {
        qCWarning(lcBudgetPage).noquote() << QStringLiteral("❌ Error loading categories: ")
                                                 + QString::fromUtf8(error.what());
    }
}

// Builds the widgets of one card, connects them and appends the entry to cards_. The frame owns
// its child widgets and the entry just points at them, so the entry and the frame are let go
// separately in remove_card. The name should not be on another card, as the handlers find cards by
// name.
void SimplifiedBudgetWidget::add_card(const BudgetCategory& category)
{
    auto entry = std::make_unique<CategoryCard>();
    entry->category = category;
    auto* card = new QFrame(cards_layout_->parentWidget());
    card->setObjectName(QStringLiteral("budgetCategoryCard"));
    card->setStyleSheet(kCardStyle);
    auto* layout = new QVBoxLayout(card);
    auto* header = new QHBoxLayout;
    QLabel* name = arial(category.name, 12, card);
    name->setTextFormat(Qt::PlainText); // a name is shown as typed, never as markup
    // The colours come from the application sheet, so they follow every theme change.
    name->setObjectName(QStringLiteral("budgetCategoryName"));
    name->setStyleSheet(QStringLiteral("border: none;"));
    header->addWidget(name);
    if (category.is_essential) {
        auto* star = new QLabel(QStringLiteral("⭐"), card);
        star->setToolTip(QStringLiteral("Essential category"));
        star->setStyleSheet(QStringLiteral("border: none;"));
        header->addWidget(star);
    }
    header->addStretch();
    auto* remove = new QPushButton(QStringLiteral("🗑️"), card);
    remove->setFixedSize(32, 32);
    remove->setToolTip(QStringLiteral("Delete category"));
    remove->setObjectName(QStringLiteral("budgetDeleteButton"));
    // The generic button padding leaves no room for the icon on a 32 px button.
    remove->setStyleSheet(kIconButtonStyle + QStringLiteral("QPushButton:hover { background-color: #ff5722; }"));
    header->addWidget(remove);
    layout->addLayout(header);

    auto* amounts = new QHBoxLayout;
    // One filter serves both amount boxes and belongs to the card, so it lives as long as they do.
    auto* blocker = new WheelBlocker(card);
    // The box and button pointers are passed by reference, so each call creates the widgets and
    // stores them in the matching fields of the entry.
    auto make_column = [&](const QString& caption, const QString& tip, ExactAmountSpinBox*& spin, QPushButton*& button,
                           double value) {
        auto* column = new QVBoxLayout;
        auto* top = new QHBoxLayout;
        auto* label = new QLabel(caption, card);
        label->setFont(QFont(QStringLiteral("Arial"), 9, QFont::Bold));
        label->setObjectName(QStringLiteral("budgetCardCaption"));
        label->setStyleSheet(QStringLiteral("border: none;"));
        button = new QPushButton(QStringLiteral("✏️"), card);
        button->setStyleSheet(kIconButtonStyle + QStringLiteral("QPushButton:hover { background-color: #2196f3; }"));
        button->setFixedSize(20, 20);
        button->setToolTip(tip);
        top->addWidget(label);
        top->addWidget(button);
        top->addStretch();
        spin = new ExactAmountSpinBox(card);
        spin->set_exact_value(value);
        // The box starts locked. toggle_edit unlocks it and brings the step arrows back.
        spin->setReadOnly(true);
        spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
        // StrongFocus accepts Tab and clicks but not the wheel, so scrolling across the cards does
        // not move the focus into a box.
        spin->setFocusPolicy(Qt::StrongFocus);
        spin->installEventFilter(blocker);
        column->addLayout(top);
        column->addWidget(spin);
        amounts->addLayout(column);
    };
    make_column(QStringLiteral("Planned Amount"), QStringLiteral("Click to edit planned amount"), entry->planned,
                entry->edit_planned, category.planned_amount);
    make_column(QStringLiteral("Actual Amount (from Income)"), QStringLiteral("Click to edit actual amount"), entry->actual,
                entry->edit_actual, category.actual_amount);
    layout->addLayout(amounts);
    entry->progress_label = new QLabel(QStringLiteral("Progress: 0%"), card);
    entry->progress_label->setStyleSheet(QStringLiteral("border: none;"));
    entry->bar = new QProgressBar(card);
    entry->bar->setRange(0, 100);
    entry->bar->setFixedHeight(8);
    entry->bar->setTextVisible(false);
    layout->addWidget(entry->progress_label);
    layout->addWidget(entry->bar);

    // The handlers keep a copy of the name, not a pointer to the entry, and look the card up at
    // each click. A card that has gone since is then simply not found.
    const QString key = category.name;
    // Connected after make_column has set the amounts, so filling a new card does not trigger
    // update_totals while the entry is still missing from cards_. Callers update the totals
    // themselves once their cards are in.
    connect(entry->planned, &QDoubleSpinBox::valueChanged, this, &SimplifiedBudgetWidget::update_totals);
    connect(entry->actual, &QDoubleSpinBox::valueChanged, this, &SimplifiedBudgetWidget::update_totals);
    connect(entry->edit_planned, &QPushButton::clicked, this, [this, key] { toggle_edit(key, true); });
    connect(entry->edit_actual, &QPushButton::clicked, this, [this, key] { toggle_edit(key, false); });
    connect(remove, &QPushButton::clicked, this, [this, key] { delete_category(key); });
    entry->card = card;
    // Cards go after those already there, before the closing stretch.
    cards_layout_->insertWidget(cards_layout_->count() - 1, card);
    cards_.push_back(std::move(entry));
}

// Removes the first card with this name, and does nothing if there is none. The frame is hidden at
// once but deleted later, because the call can come from a click on the card's own delete button,
// which must outlive its signal. The store is not touched.
void SimplifiedBudgetWidget::remove_card(const QString& name)
{
    const auto it = std::find_if(cards_.begin(), cards_.end(), [&](const auto& c) { return c->category.name == name; });
    if (it == cards_.end())
        return;
    (*it)->card->hide();
    (*it)->card->deleteLater();
    // name may refer to the string inside this very entry, as it does when load_categories clears
    // the list, so it must not be used after the erase.
    cards_.erase(it);
    if (cards_.empty())
        show_empty_note(true);
}

// Sums the amounts in the boxes, so edits not yet saved count as well. Adding whole paise avoids
// floating-point drift: 0.10 and 0.20 add as 10 and 20 to exactly 30. Each card's bar and progress
// text are refreshed on the way.
void SimplifiedBudgetWidget::update_totals()
{
    Paise planned_paise = 0, actual_paise = 0;
    for (const auto& entry : cards_) {
        const double p = entry->planned->exact_value();
        const double a = entry->actual->exact_value();
        planned_paise += to_paise(p);
        actual_paise += to_paise(a);
        const int percent = progress_of(a, p);
        entry->bar->setValue(percent);
        entry->progress_label->setText(QStringLiteral("Progress: ") + QString::number(percent) + u'%');
        // On this scale a low share is good: up to 50 % is green, up to 80 % orange and above that
        // red. An actual of 800 against a plan of 1000 gives 80 % and orange, while 810 gives red.
        set_bar_colour(*entry, percent <= 50   ? QStringLiteral("#4caf50")
                               : percent <= 80 ? QStringLiteral("#ff9800")
                                               : QStringLiteral("#f44336"));
    }
    const double planned = from_paise(planned_paise);
    const double remaining = from_paise(planned_paise - actual_paise);
    planned_label_->setText(QStringLiteral("Planned: ") + format_money(planned, 0));
    actual_label_->setText(QStringLiteral("Actual (from Income): ") + format_money(from_paise(actual_paise), 0));
    total_label_->setText(QStringLiteral("Total Budget: ") + format_money(planned, 0));
    remaining_label_->setText(QStringLiteral("Remaining: ") + format_money(remaining, 0));
    // A tone, not a fixed colour: the application sheet gives it a shade that reads in the theme.
    const QString tone = remaining < 0      ? QStringLiteral("error")
                         : remaining < 1000 ? QStringLiteral("warning")
                                            : QStringLiteral("success");
    remaining_label_->setProperty("tone", tone);
    // Setting the sheet repolishes the label, so the new tone takes effect.
    remaining_label_->setStyleSheet(QStringLiteral("font-weight: bold;"));
}

// Spreads the month's income over the plans and shows the shares as actual amounts. The results
// stay in the cards until a save writes them to the store. An actual amount typed by hand is
// replaced at the next run if it differs from the share.
void SimplifiedBudgetWidget::update_actual_from_income()
{
    if (!income_model_)
        return;
    // If the read throws, the error is logged and the income stays 0.0, so the shares are worked
    // out from zero.
    double income = 0.0;
    try {
        income = income_model_->get_monthly_summary().total_earned;
    } catch (const std::exception& error) {
        qCWarning(lcBudgetPage).noquote() << QStringLiteral("⚠️ Could not read the month's income: ")
                                                 + QString::fromUtf8(error.what());
    }
    std::vector<double> planned;
    // Uses the plan held in the category, not the one in the box, so a plan still being typed has
    // no effect until its edit is closed or the budget is saved.
    for (const auto& entry : cards_)
        planned.push_back(entry->category.planned_amount);
    const std::vector<double> funded = pour_income(income, planned);
    // Holds card indexes sorted by rising plan: plans of 500, 100 and 300 give 1, 2, 0, and equal
    // plans keep their card order. planned, funded and cards_ all share the card index, so cards_
    // must not change before the last loop ends.
    std::vector<size_t> order(cards_.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return planned[a] < planned[b]; });
    bool changed = false;
    for (size_t index : order) {
        CategoryCard& entry = *cards_[index];
        // A box open for editing keeps what the user typed. The comparison is in paise, so a
        // difference too small to alter the amount does not trigger new totals.
        if (!entry.actual_editing && to_paise(entry.actual->exact_value()) != to_paise(funded[index])) {
            // One recomputation of the totals after all cards, not one per card.
            const QSignalBlocker quiet(entry.actual);
            entry.actual->set_exact_value(funded[index]);
            changed = true;
        }
        entry.category.actual_amount = funded[index];
    }
    if (changed)
        update_totals();
    // Every card shows the fill's progress: a later card's value change recomputes
    // the totals of all cards and must not leave earlier ones with the totals' colours.
    for (size_t index : order) {
        CategoryCard& entry = *cards_[index];
        // Progress here measures how far a plan is funded, so the colours run the other way from
        // update_totals: 100 % is green, 80 to 99 % orange and less is red. A fully funded card
        // would be red on the other scale.
        const int percent = progress_of(funded[index], entry.category.planned_amount);
        entry.bar->setValue(percent);
        entry.progress_label->setText(QStringLiteral("Progress: ") + QString::number(percent)
                                      + QStringLiteral("% (Auto-updated from income)"));
        set_bar_colour(entry, percent >= 100  ? QStringLiteral("#4caf50")
                              : percent >= 80 ? QStringLiteral("#ff9800")
                                              : QStringLiteral("#f44336"));
    }
}

// Serves both amounts of a card: the first click opens the box, the second locks it and saves. The
// two amounts have separate flags, so both can be open at once.
void SimplifiedBudgetWidget::toggle_edit(const QString& name, bool planned)
{
    CategoryCard* entry = card(name);
    if (!entry)
        return;
    // A reference, so the assignments below change the flag on the card. The same flag makes
    // update_actual_from_income leave an open actual box alone.
    bool& editing = planned ? entry->planned_editing : entry->actual_editing;
    ExactAmountSpinBox* spin = planned ? entry->planned : entry->actual;
    QPushButton* button = planned ? entry->edit_planned : entry->edit_actual;
    if (!editing) {
        spin->setReadOnly(false);
        spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        spin->setStyleSheet(QStringLiteral("QDoubleSpinBox { border: 2px solid #2196f3; }"));
        button->setText(QStringLiteral("💾"));
        button->setToolTip(QStringLiteral("Click to save changes"));
        // Both rules have the same selector, so the later one wins and the button turns green
        // instead of transparent.
        button->setStyleSheet(kIconButtonStyle + QStringLiteral("QPushButton { background-color: #4caf50; }"));
        spin->setFocus();
        spin->selectAll();
        editing = true;
        return;
    }
    spin->setReadOnly(true);
    spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spin->setStyleSheet(QString());
    button->setText(QStringLiteral("✏️"));
    button->setToolTip(planned ? QStringLiteral("Click to edit planned amount") : QStringLiteral("Click to edit actual amount"));
    button->setStyleSheet(kIconButtonStyle + QStringLiteral("QPushButton:hover { background-color: #2196f3; }"));
    // The typed amount is copied into the category before save_category runs, because that method
    // writes the category and does not read the boxes. If the save fails, the card still keeps the
    // new amount.
    editing = false;
    (planned ? entry->category.planned_amount : entry->category.actual_amount) = spin->exact_value();
    save_category(*entry);
    update_totals();
}

// Returns the first row whose name matches exactly, or -1. The index holds just for the table
// passed in, so callers search again after reading a new one.
qsizetype SimplifiedBudgetWidget::find_row(const Table& table, const QString& name) const
{
    const int column = table.column_index(QStringLiteral("name"));
    for (qsizetype row = 0; row < table.row_count(); ++row) {
        if (table.cell(row, column).to_display_text() == name)
            return row;
    }
    return -1;
}

// Writes one card's category to the store, taking the row's id from a freshly read table. A row
// without a usable id first goes through an id assignment. Each failure shows a message and
// returns early, so the green border appears only after a successful update.
void SimplifiedBudgetWidget::save_category(CategoryCard& entry)
{
    const QString name = entry.category.name;
    try {
        Table table = budget_model_->get_all_budget_categories();
        qsizetype row = find_row(table, name);
        if (row < 0) {
            show_warning(this, QStringLiteral("Warning"), QStringLiteral("Category %1 not found in database").arg(name));
            return;
        }
        auto id = budget_id_value(table.cell(row, QStringLiteral("id")));
        if (!id) {
            const IdRepairResult assigned = budget_model_->assign_missing_ids();
            // A successful run that assigned nothing is no help either, since this row still has
            // no usable id.
            if (!assigned.success || assigned.ids_assigned == 0) {
                show_warning(this, QStringLiteral("Error"),
                             QStringLiteral("Could not assign valid ID to category %1").arg(name));
                return;
            }
            // The table in hand was read before the ids were assigned, so both the table and the
            // row index have to be fetched again.
            table = budget_model_->get_all_budget_categories();
            row = find_row(table, name);
            if (row < 0) {
                show_warning(this, QStringLiteral("Error"),
                             QStringLiteral("Could not find category %1 after ID assignment").arg(name));
                return;
            }
            id = budget_id_value(table.cell(row, QStringLiteral("id")));
            // Assignment may have fixed other rows and not this one, so the id is checked once
            // more before use.
            if (!id) {
                show_warning(this, QStringLiteral("Error"), QStringLiteral("Invalid category ID format for %1").arg(name));
                return;
            }
        }
        const income::StoreOutcome outcome = income::run_capturing(
            data_manager_, [&] { return budget_model_->update_budget_category(QVariant(qlonglong(*id)), entry.category); });
        if (!outcome.ok) {
            show_warning(this, QStringLiteral("Error"),
                         income::with_reason(QStringLiteral("Failed to save changes for %1").arg(name), outcome.message));
            return;
        }
        entry.card->setStyleSheet(kSavedStyle);
        // The callback captures the frame, not the entry, which may be erased within the second.
        // The frame is also the timer's context, so the callback is dropped if the frame is
        // deleted first.
        QFrame* card = entry.card;
        QTimer::singleShot(1000, card, [card] { card->setStyleSheet(kCardStyle); });
    } catch (const std::exception& error) {
        show_critical(this, QStringLiteral("Error"), QStringLiteral("Error saving category: ") + QString::fromUtf8(error.what()));
    }
}

// Only gathers the input; the checks and the store call are in add_category_from. The dialog lives
// on the stack and takes its fields with it on return, so their values are read while it still
// exists.
void SimplifiedBudgetWidget::add_category()
{
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Add Budget Category"));
    auto* form = new QFormLayout(&dialog);
    auto* name = new QLineEdit(&dialog);
    auto* planned = new ExactAmountSpinBox(&dialog);
    auto* essential = new QCheckBox(QStringLiteral("Essential Category"), &dialog);
    auto* description = new QTextEdit(&dialog);
    description->setMaximumHeight(60);
    form->addRow(QStringLiteral("Category Name:"), name);
    form->addRow(QStringLiteral("Planned Amount:"), planned);
    form->addRow(essential);
    form->addRow(QStringLiteral("Description:"), description);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() == QDialog::Accepted)
        add_category_from(name->text(), planned->exact_value(), essential->isChecked(), description->toPlainText());
}

// Adds a category to the store and then to the page, in that order, so a failed write leaves no
// card behind. The new card goes to the end of the list, and the sorted position comes with the
// next load_categories.
void SimplifiedBudgetWidget::add_category_from(const QString& raw_name, double planned, bool essential,
                                               const QString& description)
{
    // Trimming comes before both checks: a name of spaces counts as empty and is ignored without a
    // message, and " Rent " clashes with an existing "Rent". Case matters, so "rent" would be
    // accepted as a different category.
    const QString name = raw_name.trimmed();
    if (name.isEmpty())
        return;
    if (card(name)) {
        show_warning(this, QStringLiteral("Error"), QStringLiteral("Category already exists"));
        return;
    }
    BudgetCategory category;
    category.name = name;
    category.category_type = QStringLiteral("Expense");
    category.planned_amount = planned;
    category.description = description;
    category.is_essential = essential;
    const income::StoreOutcome outcome =
        income::run_capturing(data_manager_, [&] { return budget_model_->add_budget_category(category); });
    if (!outcome.ok) {
        show_critical(this, QStringLiteral("Error"),
                      income::with_reason(QStringLiteral("Failed to add category. Please try again."), outcome.message));
        return;
    }
    add_card(category);
    show_empty_note(false);
    update_totals();
    show_info(this, QStringLiteral("Category Added"),
              QStringLiteral("Budget category '%1' has been successfully added.").arg(name));
}

// Asks first, then finds the row and its id, deletes it in the store and last removes the card.
// The card stays if the user declines, the id has an unusable format or the store refuses.
void SimplifiedBudgetWidget::delete_category(const QString& name)
{
    CategoryCard* entry = card(name);
    if (!entry)
        return;
    // The four values go into one arg call, which fills the places in a single pass. With chained
    // calls, a category name containing %2 would itself be replaced. The amounts come from the
    // boxes, so they match what the user sees.
    const QString detail =
        QStringLiteral("Are you sure you want to delete the budget category '%1'?\n\nCategory Details:\n"
                       "• Planned Amount: %2\n• Actual Amount: %3\n• Essential Category: %4\n\n"
                       "This action cannot be undone.")
            .arg(name, format_money(entry->planned->exact_value(), 2), format_money(entry->actual->exact_value(), 2),
                 entry->category.is_essential ? QStringLiteral("Yes") : QStringLiteral("No"));
    if (!income::ask_yes_no(this, QStringLiteral("Delete Budget Category"), QStringLiteral("Delete Budget Category?"),
                            detail, QMessageBox::Warning))
        return;
    const Table table = budget_model_->get_all_budget_categories();
    const qsizetype row = find_row(table, name);
    // With no row there is nothing to delete in the store, so only the card goes and the page
    // agrees with the table again.
    if (row < 0) {
        remove_card(name);
        update_totals();
        show_warning(this, QStringLiteral("Category Removed"),
                     QStringLiteral("Category '%1' was not found in database but removed from display.").arg(name));
        return;
    }
    const Cell id_cell = table.cell(row, QStringLiteral("id"));
    // A missing or blank id, including one of spaces, removes just the card and leaves the table
    // row. An id that has text but yields no value is handled below, where the card stays.
    if (id_cell.is_missing() || id_cell.to_display_text().trimmed().isEmpty()) {
        remove_card(name);
        update_totals();
        show_warning(this, QStringLiteral("Category Removed"),
                     QStringLiteral("Category '%1' removed from display (had invalid database ID).").arg(name));
        return;
    }
    const auto id = budget_id_value(id_cell);
    if (!id) {
        show_critical(this, QStringLiteral("Delete Failed"),
                      QStringLiteral("Invalid category ID format for '%1'. Cannot delete.").arg(name));
        return;
    }
    const income::StoreOutcome outcome =
        income::run_capturing(data_manager_, [&] { return budget_model_->delete_budget_category(QVariant(qlonglong(*id))); });
    if (!outcome.ok) {
        show_critical(this, QStringLiteral("Delete Failed"),
                      income::with_reason(QStringLiteral("Failed to delete category '%1'. Please try again.").arg(name),
                                          outcome.message));
        return;
    }
    remove_card(name);
    update_totals();
    show_info(this, QStringLiteral("Category Deleted"),
              QStringLiteral("Budget category '%1' has been successfully deleted.").arg(name));
}

// Takes the amounts of each card from its boxes, open edits included, and updates the rows one by
// one. A card whose row or id cannot be found counts as failed and the loop goes on; ids are not
// assigned here as they are in save_category.
void SimplifiedBudgetWidget::save_budget()
{
    try {
        int saved = 0, failed = 0;
        for (const auto& entry : cards_) {
            entry->category.planned_amount = entry->planned->exact_value();
            entry->category.actual_amount = entry->actual->exact_value();
            // Read again for each card, since the update before it may have changed the table. The
            // row test on the id line keeps a result of -1 from being used as an index.
            const Table table = budget_model_->get_all_budget_categories();
            const qsizetype row = find_row(table, entry->category.name);
            const auto id = row >= 0 ? budget_id_value(table.cell(row, QStringLiteral("id"))) : std::nullopt;
            if (id && budget_model_->update_budget_category(QVariant(qlonglong(*id)), entry->category))
                ++saved;
            else
                ++failed;
        }
        // With five cards of which one has no id, 4 are saved and 1 fails, giving the partial
        // message. With no cards nothing fails, so the success message reports 0 categories. An
        // exception ends the loop, but the updates made before it stay.
        if (failed == 0)
            show_info(this, QStringLiteral("Success"),
                      QStringLiteral("Budget saved successfully! (%1 categories updated)").arg(saved));
        else if (saved > 0)
            show_warning(this, QStringLiteral("Partial Success"),
                         QStringLiteral("Budget partially saved: %1 categories updated, %2 failed").arg(saved).arg(failed));
        else
            show_critical(this, QStringLiteral("Error"), QStringLiteral("Failed to save any budget categories"));
    } catch (const std::exception& error) {
        show_critical(this, QStringLiteral("Error"), QStringLiteral("Failed to save budget: ") + QString::fromUtf8(error.what()));
    }
}

// Sets the actual boxes to zero and leaves the planned amounts alone. Nothing is written to the
// store until a save, and the next income refresh fills the boxes again when there is an income
// model.
void SimplifiedBudgetWidget::reset_budget()
{
    if (!income::ask_yes_no(this, QStringLiteral("Reset Budget"),
                            QStringLiteral("Are you sure you want to reset all budget values to defaults?")))
        return;
    for (const auto& entry : cards_)
        entry->actual->set_exact_value(0.0);
    // Boxes already at zero emit no change, so this call makes sure the bars and progress texts
    // left by the income refresh are redrawn too.
    update_totals();
}

} // namespace kestrova::budget
