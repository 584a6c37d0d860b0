/*
 * Builds the filter bar and turns each control into a call on ExpenseFilterWidget, which holds the
 * filter state. Handlers set or clear one kind of filter and then call apply(), which asks for the
 * filtered or unfiltered rows and rewrites the active count; a preset goes straight to the filter
 * widget. A category change also rebuilds the sub-category list from the processed snapshot, at
 * once and again from a short timer. Refilling a combo fires its handlers, so one category change
 * can run apply() several times.
 */
#include "modules/expenses/widgets/filter_tab_widget.h"

#include "modules/expenses/models/expense_record.h"
#include "modules/expenses/widgets/expense_filter_widget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace kestrova::expenses {

namespace {

Q_LOGGING_CATEGORY(lcFilterBar, "src.modules.expenses.widgets.FilterTabWidget")

const QString kAllCategories = u"All Categories"_s;
const QString kAllSubcategories = u"All Sub-categories"_s;
const QString kSelectPreset = u"Select a preset..."_s;

const QString kBoxStyle = uR"(
QGroupBox { font-weight: bold; font-size: 10pt; border: 2px solid #cccccc; border-radius: 5px;
            margin-top: 5px; padding-top: 5px; }
QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 5px 0 5px; }
QRadioButton, QCheckBox { font-size: 9pt; font-weight: normal; }
QPushButton, QSpinBox, QDoubleSpinBox, QDateEdit { font-size: 8pt; font-weight: normal;
    min-height: 0px; padding: 0px 4px; margin: 0px; }
QComboBox { min-height: 0px; padding: 1px 4px; font-weight: normal; }
QLabel { font-weight: normal; }
)"_s;

// The values double as radio button ids: create_date_box numbers its labels from 0, so the order
// here must match the label list, or a button would set another button's range.
enum DateChoice { AllDates, Today, ThisWeek, LastWeek, ThisMonth, LastMonth };
// Same rule, against the labels in create_amount_box: id 2 is both From50To200 and the third
// label, ₹50-₹200.
enum AmountChoice { AllAmounts, UpTo50, From50To200, From200To500, From500 };

// A label never shorter than a line of its font: with some fonts a plain
// label asks for a pixel less than the font's height, and a box that gives it
// no more than it asks cuts the text at the bottom.
class LineLabel final : public QLabel {
public:
    LineLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}
    QSize sizeHint() const override { return at_least_a_line(QLabel::sizeHint()); }
    QSize minimumSizeHint() const override { return at_least_a_line(QLabel::minimumSizeHint()); }
    // Layouts ask a word-wrapping label, such as the active count, for its height through this
    // call, so it needs the same floor as the size hints.
    int heightForWidth(int width) const override
    {
        return std::max(QLabel::heightForWidth(width), line_height());
    }

private:
    int line_height() const { return fontMetrics().height() + contentsMargins().top() + contentsMargins().bottom(); }
    QSize at_least_a_line(QSize size) const { return {size.width(), std::max(size.height(), line_height())}; }
};

// Refills a combo while keeping its text when still offered; the refill passes through its handlers.
void refill(QComboBox* combo, const QString& first, const QStringList& names)
{
    // Read before clear(), which empties the current text.
    const QString remembered = combo->currentText();
    combo->setUpdatesEnabled(false);
    combo->clear();
    // The first entry added to an empty combo becomes current by itself. With Food chosen, the
    // handlers hear an empty text, then the first entry, then Food again, so the filter ends as it
    // began; if Food is gone, it stays cleared.
    combo->addItem(first);
    combo->addItems(names);
    const int index = combo->findText(remembered);
    if (index >= 0)
        combo->setCurrentIndex(index);
    combo->setUpdatesEnabled(true);
}

} // namespace

// filter_widget is used during construction, when create_date_box asks its data model for today's
// date, so neither may be null. The bar keeps a plain pointer and does not own it.
FilterTabWidget::FilterTabWidget(ExpenseFilterWidget* filter_widget, QWidget* parent)
    : QWidget(parent), filter_widget_(filter_widget), subcategory_timer_(new QTimer(this))
{
    setObjectName(u"expenseFilterBar"_s);
    setStyleSheet(kBoxStyle);
    subcategory_timer_->setSingleShot(true);
    connect(subcategory_timer_, &QTimer::timeout, this, [this] {
        // The call takes pending_subcategories_ by reference, so the list is emptied only
        // afterwards; emptied first, it would mean every category.
        refresh_subcategories(pending_subcategories_);
        pending_subcategories_.clear();
    });
    // The three tall boxes stand side by side; the four short ones share a two-by-two
    // grid beside them, so the bar fits a window of 1400 px without clipping a control
    // and is no taller than its date box. Every control and box is as tall as its
    // text needs in the font in use (fixed vertically), so no fixed height cuts it.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(6);
    for (QGroupBox* box : {create_date_box(), create_transaction_box(), create_amount_box()})
        layout->addWidget(box, 1, Qt::AlignTop);
    auto* short_boxes = new QGridLayout;
    short_boxes->setSpacing(6);
    short_boxes->addWidget(create_category_box(), 0, 0);
    short_boxes->addWidget(create_subcategory_box(), 0, 1);
    short_boxes->addWidget(create_preset_box(), 1, 0);
    short_boxes->addWidget(create_action_box(), 1, 1);
    // An empty third row takes any spare height, so the two rows of boxes stay together at the
    // top.
    short_boxes->setRowStretch(2, 1);
    short_boxes->setAlignment(Qt::AlignTop);
    layout->addLayout(short_boxes, 2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Until here apply() and both combo handlers return early.
    is_initializing_ = false;
}

// The day comes from the data model, as it does in FilterWorkerThread, so a range made here and
// the matching of rows rest on the same source.
QDate FilterTabWidget::today() const
{
    return filter_widget_->data_model()->today();
}

QGroupBox* FilterTabWidget::make_box(const QString& title, int minimum_width)
{
    auto* box = new QGroupBox(title, this);
    box->setMinimumWidth(minimum_width);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return box;
}

QPushButton* FilterTabWidget::small_button(const QString& text, QWidget* parent)
{
    // Small through its compact padding and 8 pt text, never through a
    // fixed pixel height: that would cut the text of a taller font.
    return new QPushButton(text, parent);
}

// A radio button acts as soon as it is clicked; the day count and the two dates wait for their own
// Apply button, so half-typed values never start a filter.
QGroupBox* FilterTabWidget::create_date_box()
{
    QGroupBox* box = make_box(u"📅 Date"_s, 180);
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(2);
    date_group_ = new QButtonGroup(box);
    const QStringList labels = {u"All"_s, u"Today"_s, u"This Week"_s, u"Last Week"_s, u"This Month"_s, u"Last Month"_s};
    for (int id = 0; id < labels.size(); ++id) {
        auto* radio = new QRadioButton(labels[id], box);
        radio->setChecked(id == AllDates);
        date_group_->addButton(radio, id);
        layout->addWidget(radio);
    }
    // idClicked comes from a click and not from setChecked, which lets on_clear_all move the mark
    // without running on_date_choice.
    connect(date_group_, &QButtonGroup::idClicked, this, &FilterTabWidget::on_date_choice);
    auto* last_row = new QHBoxLayout;
    last_row->addWidget(new LineLabel(u"Last"_s, box));
    last_days_spin_ = new QSpinBox(box);
    // At least one day, so the range made by on_last_days never starts after today.
    last_days_spin_->setRange(1, 365);
    last_days_spin_->setValue(30);
    // Fields take the width their widest value needs, so no digit is cut off.
    last_days_spin_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    last_row->addWidget(last_days_spin_);
    last_row->addWidget(new LineLabel(u"days"_s, box));
    layout->addLayout(last_row);
    QPushButton* apply_days = small_button(u"Apply"_s, box);
    apply_days->setObjectName(u"expenseFilterLastDaysApply"_s);
    connect(apply_days, &QPushButton::clicked, this, &FilterTabWidget::on_last_days);
    layout->addWidget(apply_days);
    auto* grid = new QGridLayout;
    from_edit_ = new QDateEdit(today().addDays(-30), box);
    to_edit_ = new QDateEdit(today(), box);
    for (QDateEdit* edit : {from_edit_, to_edit_}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(u"dd/MM/yyyy"_s);
    }
    grid->addWidget(new LineLabel(u"From:"_s, box), 0, 0);
    grid->addWidget(from_edit_, 0, 1);
    grid->addWidget(new LineLabel(u"To:"_s, box), 1, 0);
    grid->addWidget(to_edit_, 1, 1);
    layout->addLayout(grid);
    QPushButton* apply_range = small_button(u"Apply Range"_s, box);
    connect(apply_range, &QPushButton::clicked, this, &FilterTabWidget::on_date_range);
    layout->addWidget(apply_range);
    return box;
}

QGroupBox* FilterTabWidget::create_transaction_box()
{
    QGroupBox* box = make_box(u"💳 Transaction"_s, 120);
    auto* layout = new QVBoxLayout(box);
    // Each box is tied to a type by its index in transaction_types(), which on_transaction_changed
    // uses again to turn ticks back into names.
    for (int i = 0; i < 3; ++i) {
        type_boxes_[i] = new QCheckBox(transaction_types()[i], box);
        type_boxes_[i]->setChecked(true);
        connect(type_boxes_[i], &QCheckBox::stateChanged, this, &FilterTabWidget::on_transaction_changed);
        layout->addWidget(type_boxes_[i]);
    }
    QPushButton* all = small_button(u"Select All"_s, box);
    QPushButton* none = small_button(u"Deselect All"_s, box);
    connect(all, &QPushButton::clicked, this, [this] { set_all_types(true); });
    connect(none, &QPushButton::clicked, this, [this] { set_all_types(false); });
    layout->addWidget(all);
    layout->addWidget(none);
    layout->addStretch();
    return box;
}

QGroupBox* FilterTabWidget::create_amount_box()
{
    QGroupBox* box = make_box(u"💰 Amount"_s, 160);
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(2);
    amount_group_ = new QButtonGroup(box);
    const QStringList labels = {u"All"_s, u"₹0-₹50"_s, u"₹50-₹200"_s, u"₹200-₹500"_s, u"₹500+"_s};
    for (int id = 0; id < labels.size(); ++id) {
        auto* radio = new QRadioButton(labels[id], box);
        radio->setChecked(id == AllAmounts);
        amount_group_->addButton(radio, id);
        layout->addWidget(radio);
    }
    connect(amount_group_, &QButtonGroup::idClicked, this, &FilterTabWidget::on_amount_choice);
    auto* custom = new LineLabel(u"Custom:"_s, box);
    custom->setStyleSheet(u"font-weight: bold; font-size: 8pt;"_s);
    layout->addWidget(custom);
    auto* grid = new QGridLayout;
    min_spin_ = new QDoubleSpinBox(box);
    max_spin_ = new QDoubleSpinBox(box);
    for (QDoubleSpinBox* spin : {min_spin_, max_spin_}) {
        // Set before the value below: a QDoubleSpinBox starts with a maximum of 99.99 and would
        // cut 1000 down to it.
        spin->setRange(0, 999999);
        spin->setPrefix(u"₹"_s);
        spin->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    max_spin_->setValue(1000);
    grid->addWidget(new LineLabel(u"Min:"_s, box), 0, 0);
    grid->addWidget(min_spin_, 0, 1);
    grid->addWidget(new LineLabel(u"Max:"_s, box), 1, 0);
    grid->addWidget(max_spin_, 1, 1);
    layout->addLayout(grid);
    QPushButton* apply_custom = small_button(u"Apply"_s, box);
    apply_custom->setObjectName(u"expenseFilterAmountApply"_s);
    connect(apply_custom, &QPushButton::clicked, this, &FilterTabWidget::on_custom_amount);
    layout->addWidget(apply_custom);
    return box;
}

QGroupBox* FilterTabWidget::create_category_box()
{
    QGroupBox* box = make_box(u"📂 Category"_s, 140);
    auto* layout = new QVBoxLayout(box);
    category_combo_ = new QComboBox(box);
    category_combo_->setStyleSheet(u"font-size: 9pt;"_s);
    category_combo_->addItem(kAllCategories);
    connect(category_combo_, &QComboBox::currentTextChanged, this, &FilterTabWidget::on_category_changed);
    layout->addWidget(category_combo_);
    layout->addStretch();
    return box;
}

QGroupBox* FilterTabWidget::create_subcategory_box()
{
    QGroupBox* box = make_box(u"📁 Sub-Category"_s, 140);
    auto* layout = new QVBoxLayout(box);
    subcategory_combo_ = new QComboBox(box);
    subcategory_combo_->setStyleSheet(u"font-size: 9pt;"_s);
    subcategory_combo_->addItem(kAllSubcategories);
    connect(subcategory_combo_, &QComboBox::currentTextChanged, this, &FilterTabWidget::on_subcategory_changed);
    layout->addWidget(subcategory_combo_);
    layout->addStretch();
    return box;
}

// Choosing a preset has no handler of its own; only the Apply button acts, so populate_presets can
// refill the combo without touching the filters.
QGroupBox* FilterTabWidget::create_preset_box()
{
    QGroupBox* box = make_box(u"⚡ Preset"_s, 140);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(new LineLabel(u"Select:"_s, box));
    preset_combo_ = new QComboBox(box);
    preset_combo_->setStyleSheet(u"font-size: 8pt;"_s);
    preset_combo_->addItem(kSelectPreset);
    layout->addWidget(preset_combo_);
    QPushButton* apply_preset = small_button(u"Apply"_s, box);
    apply_preset->setObjectName(u"expenseFilterPresetApply"_s);
    connect(apply_preset, &QPushButton::clicked, this, &FilterTabWidget::on_apply_preset);
    layout->addWidget(apply_preset);
    layout->addStretch();
    return box;
}

QGroupBox* FilterTabWidget::create_action_box()
{
    QGroupBox* box = make_box(u"🔧 Action"_s, 130);
    auto* layout = new QVBoxLayout(box);
    auto* clear = new QPushButton(u"Clear All"_s, box);
    clear->setObjectName(u"expenseFilterClearAll"_s);
    clear->setStyleSheet(u"QPushButton { background-color: #d32f2f; color: white; font-weight: bold; font-size: 8pt;"
                         " border: none; border-radius: 3px; }"
                         " QPushButton:hover { background-color: #d32f2f; }"_s);
    connect(clear, &QPushButton::clicked, this, &FilterTabWidget::on_clear_all);
    layout->addWidget(clear);
    active_label_ = new LineLabel(u"(0 active)"_s, box);
    active_label_->setProperty("tone", QStringLiteral("muted")); // a grey that reads in every theme
    active_label_->setStyleSheet(u"font-style: italic; font-size: 8pt;"_s);
    active_label_->setWordWrap(true);
    active_label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(active_label_);
    layout->addStretch();
    return box;
}

// Handlers change the filter widget first and call this last, since it acts on the state it finds
// there. With no active filter it asks for the unfiltered data instead of running an empty filter.
void FilterTabWidget::apply()
{
    if (is_initializing_)
        return;
    if (filter_widget_->get_active_filter_count() > 0)
        filter_widget_->apply_filters_immediately();
    else
        filter_widget_->show_unfiltered_data();
    active_label_->setText(u"("_s + QString::number(filter_widget_->get_active_filter_count()) + u" active)"_s);
}

void FilterTabWidget::on_date_choice(int id)
{
    const QDate now = today();
    // dayOfWeek runs from 1 for Monday to 7 for Sunday: on a Wednesday this goes back 2 days, on a
    // Sunday 6.
    const QDate monday = now.addDays(1 - now.dayOfWeek());
    const QDate month_start(now.year(), now.month(), 1);
    switch (DateChoice(id)) {
    case AllDates: filter_widget_->clear_date_filters(); break;
    case Today: filter_widget_->set_date_range(now, now); break;
    case ThisWeek: filter_widget_->set_date_range(monday, now); break;
    case LastWeek: filter_widget_->set_date_range(monday.addDays(-7), monday.addDays(-1)); break;
    case ThisMonth: filter_widget_->set_date_range(month_start, now); break;
    // Stepping from the first of the month avoids month lengths: in March this gives 1 February to
    // the last day of February, and in January the whole of the December before.
    case LastMonth: filter_widget_->set_date_range(month_start.addMonths(-1), month_start.addDays(-1)); break;
    }
    apply();
}

void FilterTabWidget::on_last_days()
{
    const QDate now = today();
    // Today counts as one of the days, hence the 1 taken off: 30 starts 29 days back, and 1 covers
    // today alone.
    filter_widget_->set_date_range(now.addDays(-(last_days_spin_->value() - 1)), now);
    apply();
}

void FilterTabWidget::on_date_range()
{
    filter_widget_->set_date_range(from_edit_->date(), to_edit_->date());
    apply();
}

void FilterTabWidget::on_transaction_changed()
{
    QStringList ticked;
    for (int i = 0; i < 3; ++i) {
        if (type_boxes_[i]->isChecked())
            ticked.append(transaction_types()[i]);
    }
    // All three ticked is the same as no type filter. With none ticked an empty list is handed
    // over, which is a different call from clearing.
    if (ticked.size() == 3)
        filter_widget_->clear_transaction_type_filters();
    else
        filter_widget_->set_transaction_types(ticked);
    apply();
}

void FilterTabWidget::set_all_types(bool ticked)
{
    for (QCheckBox* box : type_boxes_)
        box->setChecked(ticked);
    // setChecked already runs the handler for each box that changes, so this call matters when
    // none did, for instance Select All with the three already ticked.
    on_transaction_changed();
}

void FilterTabWidget::on_amount_choice(int id)
{
    switch (AmountChoice(id)) {
    case AllAmounts: filter_widget_->clear_amount_filters(); break;
    case UpTo50: filter_widget_->set_amount_range(0.0, 50.0); break;
    case From50To200: filter_widget_->set_amount_range(50.0, 200.0); break;
    case From200To500: filter_widget_->set_amount_range(200.0, 500.0); break;
    case From500: filter_widget_->set_amount_range(500.0, std::nullopt); break;
    }
    apply();
}

void FilterTabWidget::on_custom_amount()
{
    // The untouched fields, 0 and 1000, clear the filter, while 100 and 1000 give a range. The
    // 1000 is the starting value set in create_amount_box, so change both together.
    if (min_spin_->value() > 0 || max_spin_->value() < 1000)
        filter_widget_->set_amount_range(min_spin_->value(), max_spin_->value());
    else
        filter_widget_->clear_amount_filters();
    apply();
}

void FilterTabWidget::on_category_changed(const QString& text)
{
    if (is_initializing_)
        return;
    const QStringList selection = text.isEmpty() || text == kAllCategories ? QStringList() : QStringList{text};
    // The list is rebuilt at once below; the timer repeats that with the same selection, which
    // narrows the list again after populate_categories has put in its own.
    schedule_subcategory_refresh(selection);
    // This can run on_subcategory_changed, and so apply(), while the old category filter is still
    // set; the apply() at the end works on the final state.
    refresh_subcategories(selection);
    if (selection.isEmpty())
        filter_widget_->clear_category_filter();
    else
        filter_widget_->set_category_filter(selection);
    apply();
}

void FilterTabWidget::schedule_subcategory_refresh(const QStringList& selection)
{
    pending_subcategories_ = selection;
    // Starting a running timer restarts it, so several changes within 100 ms lead to one delayed
    // refresh, for the last selection.
    subcategory_timer_->start(kSubcategoryDelayMs);
}

// Marks the wanted categories by code, walks the rows once to mark the sub-categories used with
// them, and lists the marked names. If Travel has rows with Bus and Fuel but none with Rent,
// choosing Travel offers Bus and Fuel. An empty selection stands for every category.
void FilterTabWidget::refresh_subcategories(const QStringList& selection)
{
    try {
        // Held in a local for the whole call, because index is a reference into the snapshot.
        const auto snapshot = filter_widget_->data_model()->processed_snapshot();
        const ExpenseIndex& index = snapshot->index;
        std::vector<bool> wanted(size_t(index.category_names.size()), selection.isEmpty());
        for (const QString& name : selection) {
            const int code = code_of(index.category_names, name);
            if (code >= 0)
                wanted[size_t(code)] = true;
        }
        std::vector<bool> used(size_t(index.sub_category_names.size()), false);
        for (qsizetype row = 0; row < index.rows; ++row) {
            const int category = index.categories[size_t(row)];
            const int sub = index.sub_categories[size_t(row)];
            // A negative code has no place in the vectors, so such rows are passed over before
            // indexing.
            if (category >= 0 && sub >= 0 && wanted[size_t(category)])
                used[size_t(sub)] = true;
        }
        QStringList names;
        for (size_t code = 0; code < used.size(); ++code) {
            // A blank name would show as an empty line in the combo, so it is left out.
            if (used[code] && !index.sub_category_names[int(code)].trimmed().isEmpty())
                names.append(index.sub_category_names[int(code)]);
        }
        // The names come out in code order, so they are sorted here; QString compares by character
        // code, which puts capitals before small letters.
        std::sort(names.begin(), names.end());
        // If the chosen sub-category is no longer in the list, refill leaves the first entry
        // current and its handler clears the sub-category filter.
        refill(subcategory_combo_, kAllSubcategories, names);
    } catch (const std::exception& error) {
        // This runs from Qt slots, which must not let an exception out into the event loop. A
        // failure while the snapshot is read leaves the combo as it was.
        qCWarning(lcFilterBar).noquote() << u"Error updating subcategory options: "_s + QString::fromUtf8(error.what());
    }
}

void FilterTabWidget::on_subcategory_changed(const QString& text)
{
    if (is_initializing_)
        return;
    if (!text.isEmpty() && text != kAllSubcategories)
        filter_widget_->set_subcategory_filter({text});
    else
        filter_widget_->clear_subcategory_filter();
    apply();
}

void FilterTabWidget::on_apply_preset()
{
    const QString name = preset_combo_->currentText();
    if (name.isEmpty() || name == kSelectPreset)
        return;
    filter_widget_->apply_preset_by_name(name);
    // apply() is not called on this path, so the count is written here.
    active_label_->setText(u"("_s + QString::number(filter_widget_->get_active_filter_count()) + u" active)"_s);
}

void FilterTabWidget::on_clear_all()
{
    date_group_->button(AllDates)->setChecked(true);
    for (QCheckBox* box : type_boxes_) {
        // Without the blocker each box that changes would run on_transaction_changed and filter
        // again, before everything is cleared below.
        const QSignalBlocker blocker(box);
        box->setChecked(true);
    }
    amount_group_->button(AllAmounts)->setChecked(true);
    // Not blocked: on_category_changed also brings back the sub-categories of every category.
    category_combo_->setCurrentIndex(0);
    subcategory_combo_->setCurrentIndex(0);
    // Comes after the combos, whose handlers write to the filter widget too, so nothing they set
    // is left over.
    filter_widget_->clear_all_filters();
    apply();
}

void FilterTabWidget::populate_categories(const QStringList& categories, const QStringList& sub_categories)
{
    // The order matters: refilling the categories also refills the sub-categories from the
    // snapshot, and the second call then replaces that list with the one given.
    refill(category_combo_, kAllCategories, categories);
    refill(subcategory_combo_, kAllSubcategories, sub_categories);
}

void FilterTabWidget::populate_presets(const QStringList& names)
{
    // The chosen preset is not kept; the combo returns to its prompt.
    preset_combo_->clear();
    preset_combo_->addItem(kSelectPreset);
    preset_combo_->addItems(names);
}

} // namespace kestrova::expenses
