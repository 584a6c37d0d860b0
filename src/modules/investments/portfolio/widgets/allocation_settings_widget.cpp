/*
 * Shows the custom allocation settings as a table with a running total, and the monthly savings
 * target as a clickable card. The widget works on its own copy of the settings, settings_, which
 * load_settings fills and the table and total are drawn from. Add, edit and delete share one path:
 * a dialog or question, a snapshot of the old list, the change to settings_, then after_change,
 * which saves, hands the result to the page and redraws. The savings target goes its own way: it
 * is read from the page, saved through the page's store, and shown only once the save has
 * succeeded.
 */
#include "modules/investments/portfolio/widgets/allocation_settings_widget.h"

#include "core/base/number_format.h"
#include "core/store/data_manager.h"
#include "kit/themes/theme_utils.h"
#include "modules/investments/common/widgets/portfolio_book.h"
#include "modules/investments/portfolio/widgets/record_dialogs.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace kestrova::investments {

AllocationSettingsWidget::AllocationSettingsWidget(PortfolioBook* page, QWidget* parent)
    : QWidget(parent), page_(page)
{
    // The labels, frame and table below are created without a parent; adding them to this layout
    // makes the widget their parent, so it deletes them.
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(u"🎯 Custom Allocation Settings"_s);
    title->setStyleSheet(u"font-weight: bold; font-size: 12pt;"_s);
    auto* add = new QPushButton(u"➕ Add Custom Allocation"_s);
    connect(add, &QPushButton::clicked, this, &AllocationSettingsWidget::add_allocation_setting);
    header->addWidget(title);
    header->addStretch();
    header->addWidget(add);
    layout->addLayout(header);

    auto* card = new QFrame;
    card->setObjectName(u"savingsTargetCard"_s);
    // The rules name the card's object name because QLabel is itself a QFrame: an unscoped border
    // would be drawn around the three labels inside as well.
    card->setStyleSheet(u"#savingsTargetCard { border: 2px solid #4CAF50; border-radius: 8px; background: #f8f9fa; }"
                        u"#savingsTargetCard:hover { background: #e8f5e8; }"
                        u"#savingsTargetCard QLabel { background: transparent; border: none; }"_s);
    card->setCursor(Qt::PointingHandCursor);
    auto* card_layout = new QVBoxLayout(card);
    auto* card_title = new QLabel(u"💰 Monthly Savings Target"_s);
    card_title->setStyleSheet(u"font-weight: bold; font-size: 11pt; color: #333;"_s);
    // This amount stands until load_monthly_savings_target or a saved edit replaces it.
    amount_label_ = new QLabel(u"₹3,000"_s);
    amount_label_->setStyleSheet(u"font-weight: bold; font-size: 16pt; color: #2E7D32;"_s);
    auto* hint = new QLabel(u"Click to edit target amount"_s);
    // The card stays light in every theme: a grey dark enough for it.
    hint->setStyleSheet(u"font-size: 9pt; color: #6b6b6b; font-style: italic;"_s);
    for (auto* label : {card_title, amount_label_, hint}) {
        label->setAlignment(Qt::AlignCenter);
        card_layout->addWidget(label);
    }
    // A QFrame has no clicked signal, so this widget watches the card's events instead. A press on
    // one of the labels also gets here, since a plain QLabel ignores it and Qt passes it on to the
    // parent.
    card->installEventFilter(this);
    card_ = card;
    layout->addWidget(card);

    auto* info = new QLabel(u"Define custom allocation percentages for specific investment categories. If no custom "
                            u"allocation is set, investments will use equal distribution within their category."_s);
    info->setWordWrap(true);
    info->setProperty("tone", u"muted"_s);
    info->setStyleSheet(u"font-style: italic;"_s);
    layout->addWidget(info);

    table_ = new QTableWidget(0, 5);
    table_->setHorizontalHeaderLabels(
        {u"Category"_s, u"Sub-Category"_s, u"Geographic Classification"_s, u"Allocation %"_s, u"Actions"_s});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setAlternatingRowColors(true);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->setVisible(false);
    // The four data columns fit their contents; the last one, with the buttons, takes the
    // remaining width.
    for (int c = 0; c < 4; ++c)
        table_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table_);
    total_label_ = new QLabel;
    total_label_->setAlignment(Qt::AlignRight);
    layout->addWidget(total_label_);
    // With no settings loaded yet this shows 0.00% in the warning tone, so the label is never
    // blank.
    update_total_allocation();
}

// Opens the target dialog on a press of any mouse button on the card and consumes that press;
// other events go on to the base class.
bool AllocationSettingsWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == card_ && event->type() == QEvent::MouseButtonPress) {
        edit_monthly_savings_target();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Replaces the widget's copy and redraws from it. Nothing is saved here.
void AllocationSettingsWidget::load_settings(const std::vector<AllocationSettings>& settings)
{
    settings_ = settings;
    refresh_table();
    update_total_allocation();
}

// Only the label is set: the edit dialog starts from the page's monthly_savings_target, not from
// the amount shown here.
void AllocationSettingsWidget::load_monthly_savings_target(const MonthlySavingsTarget& target)
{
    update_savings_target_display(target.target_amount);
}

// std::nearbyint follows the floating-point rounding mode, to even by default; std::round would
// turn 2500.5 into 2,501.
void AllocationSettingsWidget::update_savings_target_display(double amount)
{
    // Whole rupees, halves to even: 2500.5 shows ₹2,500 and 2501.5 ₹2,502.
    amount_label_->setText(u"₹"_s + format_grouped(std::nearbyint(amount), 0));
}

// Rebuilds every row from settings_. It has to run after each change to the list, because the
// buttons remember row numbers.
void AllocationSettingsWidget::refresh_table()
{
    table_->setRowCount(int(settings_.size()));
    for (int row = 0; row < int(settings_.size()); ++row) {
        const auto& s = settings_[std::size_t(row)];
        table_->setItem(row, 0, text_item(s.category, s.id));
        table_->setItem(row, 1, text_item(s.sub_category, s.id));
        table_->setItem(row, 2, text_item(s.geographic_classification, s.id));
        table_->setItem(row, 3, number_item(format_fixed(s.allocation_percent, 2) + u'%', s.id));
        auto* actions = new QWidget;
        actions->setObjectName(u"allocationActions"_s);
        actions->setStyleSheet(u"#allocationActions { background: transparent; }"_s);
        auto* buttons = new QHBoxLayout(actions);
        buttons->setContentsMargins(2, 0, 2, 0);
        auto* edit = new QPushButton(u"✏️"_s);
        edit->setToolTip(u"Edit"_s);
        auto* del = new QPushButton(u"🗑️"_s);
        del->setToolTip(u"Delete"_s);
        for (auto* b : {edit, del}) {
            // The themes pad buttons for text; these hold one symbol each.
            b->setStyleSheet(u"padding: 0px; min-width: 28px; max-width: 28px; min-height: 22px; max-height: 22px;"_s);
            b->setFixedSize(30, 24);
            buttons->addWidget(b);
        }
        buttons->addStretch();
        // The row is captured by value and is an index into settings_. After row 1 of three is
        // deleted, the old row 2 becomes row 1, and only the rebuilt buttons point at it
        // correctly.
        connect(edit, &QPushButton::clicked, this, [this, row] { edit_allocation_setting(row); });
        connect(del, &QPushButton::clicked, this, [this, row] { delete_allocation_setting(row); });
        table_->setCellWidget(row, 4, actions);
    }
}

// Each setting is rounded to hundredths before it is added, so three settings of 33.333 give 3 ×
// 3333 = 9999: the label reads 99.99% in the warning tone, not 100%.
void AllocationSettingsWidget::update_total_allocation()
{
    // In hundredths of a percent, so that 33.33 + 33.33 + 33.34 is exactly full.
    qint64 hundredths = 0;
    for (const auto& s : settings_)
        hundredths += std::llround(s.allocation_percent * 100);
    const double sum = double(hundredths) / 100;
    // Over, exactly full or short: the theme's shade of each tone reads on its background.
    total_label_->setText(u"Total Custom Allocation: "_s + format_fixed(sum, 2) + u'%');
    set_tone(total_label_, hundredths > 10000 ? u"error"_s : hundredths == 10000 ? u"success"_s : u"warning"_s, u"font-weight: bold;"_s);
}

// Expects settings_ to hold the change already and `before` to be the list without it. The save
// comes first because it can alter settings_, and the table and total must show what it left
// there, whether or not it succeeded.
void AllocationSettingsWidget::after_change(std::vector<AllocationSettings> before)
{
    // The change goes into the file as it is now; a refused save (the store says
    // why) leaves the settings as they are on disk.
    save_allocation_settings(std::move(before));
    refresh_table();
    update_total_allocation();
}

// The null pointer means there is no existing setting to start from. Cancelling returns before
// settings_ is touched.
void AllocationSettingsWidget::add_allocation_setting()
{
    AllocationSettingDialog dialog(nullptr, this);
    if (!page_->prompts().run_dialog(dialog))
        return;
    // The copy must be taken before the list changes, otherwise the save would have no old state
    // to compare with or go back to.
    auto before = settings_;
    settings_.push_back(dialog.get_setting());
    after_change(std::move(before));
}

void AllocationSettingsWidget::edit_allocation_setting(int row)
{
    if (row < 0 || row >= int(settings_.size()))
        return;
    AllocationSettingDialog dialog(&settings_[std::size_t(row)], this);
    if (!page_->prompts().run_dialog(dialog))
        return;
    auto before = settings_;
    settings_[std::size_t(row)] = dialog.get_setting();
    after_change(std::move(before));
}

// The names in the question come from a reference into settings_, which the erase below
// invalidates; it must not be used after that.
void AllocationSettingsWidget::delete_allocation_setting(int row)
{
    if (row < 0 || row >= int(settings_.size()))
        return;
    const auto& s = settings_[std::size_t(row)];
    if (!page_->prompts().ask_yes_no(this, u"Delete Allocation Setting"_s,
                                     u"Are you sure you want to delete the allocation setting for "_s + s.category
                                         + u" - "_s + s.sub_category + u" - "_s + s.geographic_classification + u'?'))
        return;
    auto before = settings_;
    settings_.erase(settings_.begin() + row);
    after_change(std::move(before));
}

// The page receives settings_ after a refused save too, so that its list and this widget's stay
// the same.
bool AllocationSettingsWidget::save_allocation_settings(std::vector<AllocationSettings> before)
{
    if (!page_)
        return false;
    const bool saved = page_->csv_manager().save_or_undo(settings_, std::move(before));
    page_->allocation_settings = settings_;
    page_->refresh_integrated_portfolio();
    return saved;
}

void AllocationSettingsWidget::edit_monthly_savings_target()
{
    MonthlySavingsTargetDialog dialog(&page_->monthly_savings_target, this);
    if (!page_->prompts().run_dialog(dialog))
        return;
    const MonthlySavingsTarget target = dialog.get_target();
    // Declared outside the block so that the result outlives the guard, which has to end before
    // the message box further down is shown.
    bool saved = false;
    {
        // This box gives the store's reason: the window shows no second one.
        const DataManager::ErrorsShownHere shown_here;
        // The store saves lists of records, so the single target goes in as a list of one.
        saved = page_->csv_manager().save_data(QString::fromLatin1(MonthlySavingsTarget::key),
                                               std::vector<MonthlySavingsTarget>{target});
    }
    if (!saved) {
        const QString reason = page_->csv_manager().last_save_error();
        page_->prompts().tell(this, QMessageBox::Warning, u"Save Error"_s,
                              u"Failed to save monthly savings target."_s
                                  + (reason.isEmpty() ? QString() : u"\n\n"_s + reason));
        return;
    }
    // Reached only after a successful save; on a cancel or a failure the label keeps the old
    // amount and the page is not notified.
    update_savings_target_display(target.target_amount);
    page_->on_monthly_savings_target_changed(target);
}

} // namespace kestrova::investments
