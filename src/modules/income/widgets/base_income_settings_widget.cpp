/*
 * Builds two pages of the income module. The first shows the stored base targets, lets the user
 * edit them with a live preview and saves them through the model; after a successful save it
 * reloads from the model and then signals the change. The second is a passive grid of six figures
 * that changes when a caller hands it a summary. In both, labels sit in fixed arrays whose index
 * order is shared by the code that builds, fills and reads them.
 */
#include "modules/income/widgets/base_income_settings_widget.h"

#include "modules/income/widgets/income_ui_support.h"

#include "core/base/number_format.h"

#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace kestrova::income {

Q_LOGGING_CATEGORY(lcBaseIncome, "src.modules.income.widgets.base_income_settings_widget.BaseIncomeSettingsWidget")

namespace {

// Turns the weekly total into the monthly preview: 4200 a week gives 18186. It is an estimate,
// unlike the monthly summary, which adds up the goals of the actual days.
constexpr double kWeeksPerMonth = 4.33;

QLabel* bold_label(const QString& text, int size, QWidget* parent)
{
    return make_label(text, size, true, parent);
}

} // namespace

// Builds the widgets first, connects the signals next and loads the settings last. The loading
// step writes to the labels, inputs and preview, so all of them must exist by then.
BaseIncomeSettingsWidget::BaseIncomeSettingsWidget(IncomeDataModel* model, QWidget* parent)
    : QWidget(parent), model_(model)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(20);
    auto* header = new QHBoxLayout;
    QLabel* title = bold_label(QStringLiteral("Base Daily Income Targets"), 16, this);
    title->setObjectName(QStringLiteral("baseIncomeTitle"));
    header->addWidget(title);
    header->addStretch();
    save_ = new QPushButton(QStringLiteral("💾 Save Settings"), this);
    save_->setObjectName(QStringLiteral("saveBaseIncomeButton"));
    header->addWidget(save_);
    layout->addLayout(header);

    auto* current = new QGroupBox(QStringLiteral("Current Base Income Structure"), this);
    auto* current_form = new QFormLayout(current);
    const char* names[] = {"currentWeekdayBase", "currentSaturdayBase", "currentSundayBase", "weeklyTotalBase"};
    const char16_t* labels[] = {u"Monday - Friday:", u"Saturday:", u"Sunday:", u"Weekly Total:"};
    // Placeholder texts; the load at the end of the constructor overwrites them, also when the
    // model cannot be read.
    const char16_t* initial[] = {u"₹500.00", u"₹700.00", u"₹1000.00", u"₹4200.00"};
    // The position is what current_text() takes and load_current_settings() fills: 0 weekday, 1
    // Saturday, 2 Sunday, 3 weekly total. Reordering these arrays means changing both.
    for (int i = 0; i < 4; ++i) {
        current_[size_t(i)] = bold_label(QString::fromUtf16(initial[i]), i == 3 ? 14 : 12, current);
        current_[size_t(i)]->setObjectName(QString::fromLatin1(names[i]));
        current_form->addRow(QString::fromUtf16(labels[i]), current_[size_t(i)]);
    }
    current_[3]->setStyleSheet(QStringLiteral("color: #2196F3;"));
    layout->addWidget(current);

    auto* modify = new QGroupBox(QStringLiteral("Modify Base Income Targets"), this);
    auto* modify_form = new QFormLayout(modify);
    weekday_ = new ExactAmountSpinBox(modify);
    saturday_ = new ExactAmountSpinBox(modify);
    sunday_ = new ExactAmountSpinBox(modify);
    // Set while nothing is connected yet: update_preview() writes to the two preview labels, which
    // are created further down.
    weekday_->set_exact_value(500.0);
    saturday_->set_exact_value(700.0);
    sunday_->set_exact_value(1000.0);
    modify_form->addRow(QStringLiteral("Monday - Friday Base:"), weekday_);
    modify_form->addRow(QStringLiteral("Saturday Base:"), saturday_);
    modify_form->addRow(QStringLiteral("Sunday Base:"), sunday_);
    auto* preview = new QFrame(modify);
    preview->setObjectName(QStringLiteral("previewFrame"));
    auto* preview_layout = new QGridLayout(preview);
    preview_weekly_ = new QLabel(QStringLiteral("₹4200.00"), preview);
    preview_monthly_ = new QLabel(QStringLiteral("₹18,000.00"), preview);
    int row = 0;
    for (auto [caption, value] : {std::pair{QStringLiteral("→ New Weekly Total:"), preview_weekly_},
                                  std::pair{QStringLiteral("→ Monthly Base Target:"), preview_monthly_}}) {
        auto* label = new QLabel(caption, preview);
        // A secondary text: the theme's muted shade reads on its frames.
        for (QLabel* l : {label, value}) {
            l->setProperty("tone", QStringLiteral("muted"));
            l->setStyleSheet(QStringLiteral("font-style: italic; font-weight: bold;"));
        }
        preview_layout->addWidget(label, row, 0);
        // The row moves on after the value is placed, so a caption and its value share one grid
        // row.
        preview_layout->addWidget(value, row++, 1);
    }
    modify_form->addRow(QStringLiteral("Preview:"), preview);
    layout->addWidget(modify);

    auto* how = new QGroupBox(QStringLiteral("How Base Income Works"), this);
    auto* how_layout = new QVBoxLayout(how);
    auto* text = new QLabel(QStringLiteral("• Base income targets represent your minimum daily earning goals\n"
                                           "• Any earnings above the base amount are tracked as 'bonus' income\n"
                                           "• This helps you maintain consistent income while tracking extra achievements\n"
                                           "• All views will show base vs bonus breakdown for better insights"),
                            how);
    text->setWordWrap(true);
    text->setProperty("tone", QStringLiteral("muted"));
    text->setStyleSheet(QStringLiteral("padding: 10px;"));
    how_layout->addWidget(text);
    layout->addWidget(how);
    layout->addStretch();

    // The slot takes no argument and reads all three inputs itself, so one handler serves
    // whichever input changed.
    for (ExactAmountSpinBox* input : {weekday_, saturday_, sunday_})
        connect(input, &QDoubleSpinBox::valueChanged, this, &BaseIncomeSettingsWidget::update_preview);
    connect(save_, &QPushButton::clicked, this, &BaseIncomeSettingsWidget::save_settings);
    load_current_settings();
}

// The index must be 0 to 3; it is not checked, and a negative one turns into a huge array
// position.
QString BaseIncomeSettingsWidget::current_text(int index) const
{
    return current_[size_t(index)]->text();
}

QString BaseIncomeSettingsWidget::preview_weekly_text() const
{
    return preview_weekly_->text();
}

QString BaseIncomeSettingsWidget::preview_monthly_text() const
{
    return preview_monthly_->text();
}

// Overwrites the inputs as well as the labels, so edits not yet saved are lost. When the model
// throws, the problem is logged and the struct's defaults of 500, 700 and 1000 are shown, so the
// page stays filled.
void BaseIncomeSettingsWidget::load_current_settings()
{
    BaseIncomeSettings settings;
    try {
        settings = model_->get_current_base_income_settings();
    } catch (const std::exception& error) {
        qCWarning(lcBaseIncome).noquote() << QStringLiteral("❌ Error loading base income settings: ")
                                                 + QString::fromUtf8(error.what());
        settings = BaseIncomeSettings{};
    }
    current_[0]->setText(format_money_plain(settings.weekday_base));
    current_[1]->setText(format_money_plain(settings.saturday_base));
    current_[2]->setText(format_money_plain(settings.sunday_base));
    // A change signalled by one of these calls may run the preview while the other inputs still
    // hold old values; the closing update_preview() settles it.
    weekday_->set_exact_value(settings.weekday_base);
    saturday_->set_exact_value(settings.saturday_base);
    sunday_->set_exact_value(settings.sunday_base);
    current_[3]->setText(format_money(settings.weekly_total(), 2));
    // Called directly so that the preview is also right when no input reported a change.
    update_preview();
}

// Uses the same formula as BaseIncomeSettings::weekly_total(), so the two must change together.
// With 600, 700 and 1000 the week is 5 * 600 + 700 + 1000 = 4700 and the month 4700 * 4.33 =
// 20351.
void BaseIncomeSettingsWidget::update_preview()
{
    const double weekly = 5 * weekday_->exact_value() + saturday_->exact_value() + sunday_->exact_value();
    preview_weekly_->setText(format_money(weekly, 2));
    preview_monthly_->setText(format_money(weekly * kWeeksPerMonth, 2));
}

// Reports problems in two ways: a store outcome that is not ok and a thrown exception both end in
// a warning box, and the exception is logged as well. The change signal is sent when neither
// happened.
void BaseIncomeSettingsWidget::save_settings()
{
    try {
        // A new struct rather than the loaded one: it carries no id and is active by default. Both
        // stamps get the same moment from the model's clock.
        BaseIncomeSettings settings;
        settings.weekday_base = weekday_->exact_value();
        settings.saturday_base = saturday_->exact_value();
        settings.sunday_base = sunday_->exact_value();
        settings.created_at = settings.updated_at = model_->now();
        const StoreOutcome outcome =
            run_capturing(model_->data_manager(), [&] { return model_->update_base_income_settings(settings); });
        if (!outcome.ok) {
            show_warning(this, QStringLiteral("Error"),
                         with_reason(QStringLiteral("Failed to save base income settings"), outcome.message));
            // Leaves before the reload, so the inputs keep what the user typed and the save can be
            // tried again.
            return;
        }
        show_info(this, QStringLiteral("Success"),
                  QStringLiteral("Base income settings updated successfully!\n\nNew weekly base target: ")
                      + format_money(settings.weekly_total(), 2));
        // Reads back what the model now holds before the signal goes out, so this page is already
        // up to date when listeners react.
        load_current_settings();
        qCInfo(lcBaseIncome).noquote() << QStringLiteral("✅ Base income settings updated");
        emit base_income_updated();
    } catch (const std::exception& error) {
        qCWarning(lcBaseIncome).noquote() << QStringLiteral("❌ Error saving settings: ") + QString::fromUtf8(error.what());
        show_warning(this, QStringLiteral("Error"), QStringLiteral("Failed to save settings: ") + QString::fromUtf8(error.what()));
    }
}

IncomeStatsWidget::IncomeStatsWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    auto* title = bold_label(QStringLiteral("Income Statistics"), 12, this);
    title->setObjectName(QStringLiteral("incomeStatsTitle"));
    layout->addWidget(title);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("incomeStatsFrame"));
    auto* grid = new QGridLayout(frame);
    // The row order here is the index order of update_stats() and value_text(); a new or moved row
    // must be changed in all three places.
    const char16_t* labels[] = {u"Total Earned:", u"Average Daily:", u"This Month:",
                                u"Achievement Rate:", u"Current Streak:", u"Best Day:"};
    const char16_t* initial[] = {u"₹0.00", u"₹0.00", u"₹0.00", u"0%", u"0 days", u"₹0.00"};
    for (int i = 0; i < 6; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf16(labels[i]), frame), i, 0);
        values_[size_t(i)] = bold_label(QString::fromUtf16(initial[i]), 11, frame);
        // The six value labels share this name, so a lookup by name cannot tell them apart;
        // value_text() goes by row instead.
        values_[size_t(i)]->setObjectName(QStringLiteral("incomeStatValue"));
        values_[size_t(i)]->setAlignment(Qt::AlignCenter);
        grid->addWidget(values_[size_t(i)], i, 1);
    }
    layout->addWidget(frame);
    layout->addStretch();
}

// Formats and calculates nothing itself. The rate arrives as a percentage, so 66.67 is shown with
// one decimal and a sign. For a summary without records the amounts are all 0, because the model
// returns before it sets its minus-infinity start for the best day.
void IncomeStatsWidget::update_stats(const IncomeSummary& s)
{
    values_[0]->setText(format_money_plain(s.total_earned));
    values_[1]->setText(format_money_plain(s.average_daily));
    values_[2]->setText(format_money_plain(s.this_month_earned));
    values_[3]->setText(format_fixed(s.goal_achievement_rate, 1) + u'%');
    values_[4]->setText(QString::number(s.streak_days) + QStringLiteral(" days"));
    values_[5]->setText(format_money_plain(s.best_day_amount));
}

// The row must be 0 to 5, in the order of the labels in the constructor; it is not checked.
QString IncomeStatsWidget::value_text(int row) const
{
    return values_[size_t(row)]->text();
}

} // namespace kestrova::income
