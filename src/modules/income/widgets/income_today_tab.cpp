/*
 * Builds the page for today's income and fills it with the day's figures. The constructor lays out
 * three bands with placeholder values and keeps the labels that will change in metric_values_ and
 * breakdown_values_, keyed by name. gather reads a Figures from a model without touching a widget,
 * and show_figures writes it into those labels, the notes and the chart; load_today_data does both
 * over the tab's own model. A quick action button adds an amount to one source, stores the day's
 * record and emits refresh_requested, leaving the redraw to the listener. today_sources ties the
 * parts together, giving each source its record field, button key, texts and colour.
 */
#include "modules/income/widgets/income_today_tab.h"

#include "modules/income/widgets/income_goal_widgets.h"
#include "modules/income/widgets/income_ui_support.h"

#include "core/base/number_format.h"

#include <QColor>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrova::income {

// Failed quick adds are logged under this category, so logging rules can filter them by this name.
Q_LOGGING_CATEGORY(lcToday, "src.modules.income.widgets.income_today_tab.IncomeTodayTab")

const std::vector<SourceStyle>& today_sources()
{
    // The list is built once and lives until the program ends, so pointers to its entries stay
    // valid. Its order is the order of the breakdown rows. The record's field and the button's key
    // are the same except in the last entry, where the field is "other_sources" and the key
    // "other"; look entries up by the right one.
    static const std::vector<SourceStyle> sources = {
        {"zomato", u"Zomato", "#ff6b6b", u"Zomato", u"🍕", u"Zomato", "zomato"},
        {"swiggy", u"Swiggy", "#4ecdc4", u"Swiggy", u"🛵", u"Swiggy", "swiggy"},
        {"shadow_fax", u"Shadow Fax", "#45b7d1", u"Shadow Fax", u"📦", u"Shadow Fax", "shadow_fax"},
        {"pc_repair", u"PC Repair", "#96ceb4", u"PC Repair", u"💻", u"PC Repair", "pc_repair"},
        {"youtube", u"YouTube", "#ff7675", u"YouTube", u"📺", u"YouTube", "youtube"},
        {"gp_links", u"GP Links", "#a29bfe", u"GP Links", u"🔗", u"GP Links", "gp_links"},
        {"id_sales", u"ID Sales", "#fd79a8", u"ID Sales", u"💳", u"ID Sales", "id_sales"},
        {"settings", u"Settings", "#fdcb6e", u"Settings", u"⚙️", u"Settings", "settings"},
        {"extra_work", u"Extra Work", "#6c5ce7", u"Extra Work", u"💼", u"Extra Work", "extra_work"},
        {"other_sources", u"Other", "#74b9ff", u"Other Sources", u"📊", u"Other", "other"},
    };
    return sources;
}

namespace {

// Whether white reads better than the buttons' near-black on a fill: by the
// fill's relative luminance, below which white has the greater contrast.
bool prefers_white_text(const QColor& fill)
{
    // Colour values are stored gamma-encoded, so each channel is made linear before the weights
    // are applied.
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    // For Extra Work's #6c5ce7 the linear channels are about 0.15, 0.11 and 0.80, which gives
    // 0.032 + 0.077 + 0.058, or about 0.17, so the text is white. Zomato's #ff6b6b comes to about
    // 0.33 and keeps dark text.
    const double luminance =
        0.2126 * channel(fill.redF()) + 0.7152 * channel(fill.greenF()) + 0.0722 * channel(fill.blueF());
    return luminance < 0.2;
}

// Returns null for an unknown key. quick_add_source tests for that, while build_progress_band uses
// the result directly, so a key listed there must exist in today_sources.
const SourceStyle* source_by_button_key(const QString& key)
{
    for (const SourceStyle& s : today_sources()) {
        if (key == QLatin1String(s.button_key))
            return &s;
    }
    return nullptr;
}

// The default colour is a dark slate; the insights band passes white instead.
QLabel* band_title(const QString& text, QWidget* parent, const QString& colour = QStringLiteral("#2c3e50"))
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("sectionTitle"));
    label->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold; color: %1; margin-bottom: 10px;").arg(colour));
    return label;
}

QFrame* container(const QString& name, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    // The selector names this one frame because QLabel is itself a QFrame: a bare QFrame rule
    // would draw the border and padding around the labels inside too.
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid #e9ecef; border-radius: 12px; padding: 20px; }")
                             .arg(name));
    return frame;
}

} // namespace

// The three build calls create the labels, chart and notes that show_figures uses without a null
// test, so they must have run before figures arrive. Until then the page shows its placeholders,
// as no data is loaded here.
IncomeTodayTab::IncomeTodayTab(IncomeDataModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // The content follows the viewport's width, which is why the horizontal scroll bar can be
    // switched off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(15, 15, 15, 15);
    column->setSpacing(20);
    scroll->setWidget(content);
    // The bands are created with the tab as parent, and adding them to this layout moves them
    // under the scrolled content.
    column->addWidget(build_overview());
    column->addWidget(build_progress_band());
    column->addWidget(build_breakdown_band());
}

QWidget* IncomeTodayTab::build_overview()
{
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("todayOverviewFrame"));
    auto* layout = new QVBoxLayout(frame);
    layout->setSpacing(15);
    auto* title = new QLabel(QStringLiteral("📊 Today's Overview"), frame);
    title->setObjectName(QStringLiteral("sectionTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: #2c3e50; margin-bottom: 10px;"));
    layout->addWidget(title);
    auto* row = new QHBoxLayout;
    row->setSpacing(15);
    // A card's key serves twice: it ends the object names that style sheets and lookups can use,
    // and it is the key in metric_values_. update_overview_metrics spells the same keys out, so a
    // renamed key must change in both places.
    const struct {
        const char* key;
        const char16_t* title;
        const char16_t* initial;
    } cards[] = {{"totalEarned", u"💰 Total Earned", u"₹0.00"},
                 {"goalProgress", u"🎯 Goal Progress", u"0%"},
                 {"remaining", u"⏰ Remaining", u"₹0.00"},
                 {"streak", u"🔥 Streak", u"0 days"}};
    for (const auto& card : cards) {
        const QString key = QString::fromLatin1(card.key);
        auto* box = new QFrame(frame);
        box->setObjectName(QStringLiteral("metricCard_") + key);
        auto* box_layout = new QVBoxLayout(box);
        box_layout->setSpacing(5);
        auto* value = new QLabel(QString::fromUtf16(card.initial), box);
        value->setObjectName(QStringLiteral("metricValue_") + key);
        value->setAlignment(Qt::AlignCenter);
        auto* caption = new QLabel(QString::fromUtf16(card.title), box);
        caption->setObjectName(QStringLiteral("metricTitle_") + key);
        caption->setAlignment(Qt::AlignCenter);
        box_layout->addWidget(value);
        box_layout->addWidget(caption);
        row->addWidget(box);
        // The value label is kept and the caption is not, since the caption never changes after
        // this.
        metric_values_.insert(key, value);
    }
    layout->addLayout(row);
    return frame;
}

// Puts the goal panel beside the quick action buttons, sharing the width two to one. The goal
// panel is handed the model itself, and show_figures does not feed it.
QWidget* IncomeTodayTab::build_progress_band()
{
    auto* band = new QWidget(this);
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);

    QFrame* progress = container(QStringLiteral("progressContainer"), band);
    auto* progress_layout = new QVBoxLayout(progress);
    progress_layout->addWidget(band_title(QStringLiteral("📈 Goal Progress & Insights"), progress));
    daily_goal_widget_ = new EnhancedDailyGoalWidget(model_, progress);
    progress_layout->addWidget(daily_goal_widget_);
    row->addWidget(progress, 2);

    QFrame* actions = container(QStringLiteral("actionsContainer"), band);
    auto* actions_layout = new QVBoxLayout(actions);
    actions_layout->addWidget(band_title(QStringLiteral("⚡ Quick Actions"), actions));
    // Makes one captioned group of buttons from a list of button keys. Being a lambda, it can add
    // to the actions column directly, and the two calls below give the groups their order.
    auto add_group = [&](const QString& name, const QString& caption, const QList<const char*>& keys) {
        auto* group = new QFrame(actions);
        group->setObjectName(name);
        auto* group_layout = new QVBoxLayout(group);
        group_layout->setSpacing(8);
        auto* label = new QLabel(caption, group);
        label->setObjectName(QStringLiteral("incomeActionsCaption"));
        label->setStyleSheet(QStringLiteral("font-weight: bold; color: #495057; font-size: 12px;"));
        group_layout->addWidget(label);
        auto* grid = new QGridLayout;
        grid->setSpacing(8);
        int n = 0;
        for (const char* key : keys) {
            const SourceStyle* style = source_by_button_key(QString::fromLatin1(key));
            const QString colour = QString::fromLatin1(style->colour);
            auto* button = new QPushButton(QString::fromUtf16(style->button), group);
            button->setObjectName(QStringLiteral("modernActionButton_") + QString::fromLatin1(key));
            button->setMinimumHeight(40);
            // Dark text on the sources' light brand colours, white on the one dark enough (Extra Work's violet).
            const QString ink = prefers_white_text(QColor(colour)) ? QStringLiteral("#ffffff") : QStringLiteral("#1a1a1a");
            // The %4 for the text colour stands before %2 and %3 in the sheet, but arg fills
            // places by number, so the arguments run fill, hover, pressed, text. Hover and pressed
            // are the same colour darkened by 0.2 and 0.3.
            button->setStyleSheet(
                QStringLiteral("QPushButton { background-color: %1; color: %4; font-weight: bold; font-size: 11px;"
                               " border: none; border-radius: 6px; padding: 8px; }"
                               "QPushButton:hover { background-color: %2; }"
                               "QPushButton:pressed { background-color: %3; }")
                    .arg(colour, darken_colour(colour, 0.2), darken_colour(colour, 0.3), ink));
            const QString source_key = QString::fromLatin1(key);
            // The key is captured by value because the click comes long after the loop and its
            // variables are gone.
            connect(button, &QPushButton::clicked, this, [this, source_key] { quick_add_source(source_key); });
            // Two buttons to a row: the sixth button has n = 5 and lands in row 2, column 1,
            // counting from 0.
            grid->addWidget(button, n / 2, n % 2);
            ++n;
        }
        group_layout->addLayout(grid);
        actions_layout->addWidget(group);
    };
    add_group(QStringLiteral("primaryActionsFrame"), QStringLiteral("🎯 Primary Sources"),
              {"zomato", "swiggy", "shadow_fax", "pc_repair"});
    add_group(QStringLiteral("secondaryActionsFrame"), QStringLiteral("💼 Other Sources"),
              {"youtube", "gp_links", "id_sales", "settings", "extra_work", "other"});
    actions_layout->addStretch();
    row->addWidget(actions, 1);
    return band;
}

// Puts the list of today's amounts beside the chart and notes, again two to one. The list scrolls
// by itself inside the page's own scroll area, with a minimum height so that it is not squeezed
// flat.
QWidget* IncomeTodayTab::build_breakdown_band()
{
    auto* band = new QWidget(this);
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);

    QFrame* breakdown = container(QStringLiteral("breakdownContainer"), band);
    auto* breakdown_layout = new QVBoxLayout(breakdown);
    breakdown_layout->addWidget(band_title(QStringLiteral("📋 Today's Breakdown"), breakdown));
    auto* scroll = new QScrollArea(breakdown);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumHeight(250);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    auto* list_layout = new QVBoxLayout(list);
    list_layout->setSpacing(8);
    list_layout->setContentsMargins(5, 5, 5, 5);
    // One row for each source, in the order of today_sources, so a source added there gets its row
    // without a change here.
    for (const SourceStyle& s : today_sources()) {
        auto* item = new QFrame(list);
        item->setObjectName(QStringLiteral("sourceItemFrame"));
        item->setProperty("accent_color", QString::fromLatin1(s.colour));
        auto* item_layout = new QHBoxLayout(item);
        // Fonts without a sheet where the label needs no colour of its own:
        // every sheet makes each restyle of the page slower.
        auto* icon = new QLabel(QString::fromUtf16(s.icon), item);
        QFont icon_font = icon->font();
        icon_font.setPixelSize(16);
        icon->setFont(icon_font);
        // The grey comes from rich text, not from a style sheet, for the reason given above.
        auto* name = new QLabel(QStringLiteral("<span style=\"color:#495057\">%1</span>").arg(QString::fromUtf16(s.name)), item);
        QFont name_font = name->font();
        name_font.setPixelSize(13);
        name_font.setWeight(QFont::Medium);
        name->setFont(name_font);
        auto* amount = new QLabel(QStringLiteral("₹0.00"), item);
        amount->setObjectName(QStringLiteral("incomeSourceAmount"));
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        amount->setMinimumWidth(80);
        // The amount does need a sheet, as its colour differs from source to source.
        amount->setStyleSheet(QStringLiteral("font-weight: bold; color: %1; font-size: 14px;").arg(QLatin1String(s.colour)));
        item_layout->addWidget(icon);
        item_layout->addWidget(name);
        item_layout->addStretch();
        item_layout->addWidget(amount);
        list_layout->addWidget(item);
        // Keyed by the record's field and not by the button key, because show_figures looks the
        // label up with the same name it reads the amount by.
        breakdown_values_.insert(QString::fromLatin1(s.field), amount);
    }
    auto* line = new QFrame(list);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #dee2e6; margin: 10px 0;"));
    list_layout->addWidget(line);
    // Adds a highlighted row below the line and registers its amount label in the same map as the
    // sources. The keys "total" and "extra" must therefore stay different from the source fields,
    // or one label would replace another in the map.
    auto add_total = [&](const QString& key, const QString& icon_text, const QString& name_text,
                         const QString& colour, const QString& name_style, const QString& amount_style) {
        auto* frame = new QFrame(list);
        frame->setObjectName(QStringLiteral("incomeTotalRow_") + key);
        // The key is part of the object name and of the selector, which keeps the border off the
        // labels inside. Those labels also switch border and background off for themselves.
        frame->setStyleSheet(QStringLiteral("QFrame#incomeTotalRow_%1 { border: 2px solid %2; border-radius: 8px;"
                                            " padding: 10px 12px; margin: 4px 0; background-color: %2%3; }")
                                 .arg(key, colour, QStringLiteral("15")));
        auto* layout = new QHBoxLayout(frame);
        auto* icon = new QLabel(icon_text, frame);
        icon->setStyleSheet(QStringLiteral("font-size: 18px; border: none; background: transparent;"));
        auto* name = new QLabel(name_text, frame);
        name->setStyleSheet(QStringLiteral("color: %1; %2 border: none; background: transparent;").arg(colour, name_style));
        auto* amount = new QLabel(QStringLiteral("₹0.00"), frame);
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        amount->setMinimumWidth(90);
        amount->setStyleSheet(QStringLiteral("color: %1; %2 border: none; background: transparent;").arg(colour, amount_style));
        layout->addWidget(icon);
        layout->addWidget(name);
        layout->addStretch();
        layout->addWidget(amount);
        list_layout->addWidget(frame);
        breakdown_values_.insert(key, amount);
    };
    add_total(QStringLiteral("total"), QStringLiteral("💰"), QStringLiteral("Total Earned"), QStringLiteral("#28a745"),
              QStringLiteral("font-weight: bold; font-size: 15px;"), QStringLiteral("font-weight: bold; font-size: 16px;"));
    add_total(QStringLiteral("extra"), QStringLiteral("🎉"), QStringLiteral("Extra Amount"), QStringLiteral("#17a2b8"),
              QStringLiteral("font-weight: 600; font-size: 14px;"), QStringLiteral("font-weight: 600; font-size: 15px;"));
    scroll->setWidget(list);
    breakdown_layout->addWidget(scroll);
    row->addWidget(breakdown, 2);

    QFrame* insights = container(QStringLiteral("insightsContainer"), band);
    auto* insights_layout = new QVBoxLayout(insights);
    insights_layout->addWidget(band_title(QStringLiteral("💡 Insights & Notes"), insights, QStringLiteral("#ffffff")));
    viz_ = new StylishIncomeVisualizationWidget(insights);
    insights_layout->addWidget(viz_);
    auto* notes_frame = new QFrame(insights);
    notes_frame->setObjectName(QStringLiteral("incomeTodayNotesFrame"));
    notes_frame->setStyleSheet(QStringLiteral("QFrame#incomeTodayNotesFrame { background-color: #252526;"
                                              " border: 1px solid #3e3e42; border-radius: 8px; padding: 15px; }"));
    auto* notes_layout = new QVBoxLayout(notes_frame);
    auto* notes_title = new QLabel(QStringLiteral("📝 Today's Notes"), notes_frame);
    notes_title->setObjectName(QStringLiteral("incomeNotesTitle"));
    // The notes box is dark whatever the theme, so its title is light.
    notes_title->setStyleSheet(QStringLiteral("font-weight: bold; color: #cccccc; font-size: 14px;"));
    // The same text is used again in show_figures when the day has no notes, so change both
    // together.
    notes_ = new QLabel(QStringLiteral("No notes for today"), notes_frame);
    notes_->setObjectName(QStringLiteral("incomeTodayNotes"));
    notes_->setWordWrap(true);
    notes_->setStyleSheet(QStringLiteral("color: #6c757d; font-size: 12px;"));
    notes_layout->addWidget(notes_title);
    notes_layout->addWidget(notes_);
    insights_layout->addWidget(notes_frame);
    insights_layout->addStretch();
    row->addWidget(insights, 1);
    return band;
}

// An unknown key finds a null pointer in the map and gives an empty string.
QString IncomeTodayTab::metric_text(const QString& key) const
{
    const QLabel* label = metric_values_.value(key);
    return label ? label->text() : QString();
}

// Takes a record field such as "other_sources", or "total" or "extra" for the two sum rows; other
// names give an empty string.
QString IncomeTodayTab::breakdown_text(const QString& field) const
{
    const QLabel* label = breakdown_values_.value(field);
    return label ? label->text() : QString();
}

QString IncomeTodayTab::notes_text() const
{
    return notes_->text();
}

// Static and free of widgets, so it depends on nothing but the model passed in. The time is taken
// along in the figures, and show_figures hands that one to the chart instead of asking the clock
// again.
IncomeTodayTab::Figures IncomeTodayTab::gather(IncomeDataModel& model)
{
    Figures f;
    f.record = model.get_or_create_today_record();
    // The day's one goal, the same the goal panel, the dialog and the weekly view use.
    f.target = model.get_day_goal(model.today());
    f.streak_days = model.get_income_summary().streak_days;
    f.now = model.now();
    return f;
}

void IncomeTodayTab::load_today_data()
{
    show_figures(gather(*model_));
}

// Expects the complete widget tree from the constructor. Looks up a label for every source and for
// both totals without a null test, so breakdown_values_ must hold them.
void IncomeTodayTab::show_figures(const Figures& f)
{
    const IncomeRecord& record = f.record;
    StylishIncomeVisualizationWidget::Sources sources;
    // These names are paired by position with record.amounts, so they must follow that array's
    // order and number at least kSourceCount. It is not the order of today_sources: index 4 is
    // Settings here and YouTube there.
    static const char16_t* visual_order[] = {u"Zomato", u"Swiggy", u"Shadow Fax", u"PC Repair", u"Settings",
                                             u"YouTube", u"GP Links", u"ID Sales", u"Other", u"Extra Work"};
    for (int i = 0; i < kSourceCount; ++i)
        sources.append({QString::fromUtf16(visual_order[i]), record.amounts[size_t(i)]});
    viz_->update_visualization(record.earned, f.target, sources, f.now);
    // This loop goes by field name instead, so the order of the amounts does not matter to it.
    for (const SourceStyle& s : today_sources())
        breakdown_values_.value(QString::fromLatin1(s.field))->setText(format_money_plain(record.amount(QString::fromLatin1(s.field))));
    breakdown_values_.value(QStringLiteral("total"))->setText(format_money_plain(record.earned));
    breakdown_values_.value(QStringLiteral("extra"))->setText(format_money_plain(record.extra));
    // Notes made of spaces alone count as none, but real notes are shown untrimmed.
    notes_->setText(record.notes.trimmed().isEmpty() ? QStringLiteral("No notes for today") : record.notes);
    // Never below zero: with a goal of 500, earning 200 leaves 300, and earning 650 leaves 0
    // rather than -150.
    const double remaining = std::max(0.0, f.target - record.earned);
    update_overview_metrics(record.earned, f.target, remaining, f.streak_days);
}

// Writes the four cards of the overview. It does no reading of its own, so the caller has to pass
// figures that belong together.
void IncomeTodayTab::update_overview_metrics(double total_earned, double goal_amount, double remaining, int streak_days)
{
    metric_values_.value(QStringLiteral("totalEarned"))->setText(format_money_plain(total_earned));
    // The test keeps a goal of zero out of the division; the card then keeps the text it had. The
    // share is capped at 100: 200 of 500 shows 40.0%, and 650 of 500 shows 100.0%, not 130.0%.
    if (goal_amount > 0)
        metric_values_.value(QStringLiteral("goalProgress"))
            ->setText(format_fixed(std::min(100.0, total_earned / goal_amount * 100.0), 1) + u'%');
    metric_values_.value(QStringLiteral("remaining"))->setText(format_money_plain(remaining));
    metric_values_.value(QStringLiteral("streak"))->setText(QString::number(streak_days) + QStringLiteral(" days"));
}

// Adds to what the source already has today and does not replace it. An unknown key, a missing
// amount or an amount of zero ends the call with nothing stored and no refresh requested.
void IncomeTodayTab::quick_add_source(const QString& source_key)
{
    const SourceStyle* style = source_by_button_key(source_key);
    if (!style)
        return;
    const QString name = QString::fromUtf16(style->name);
    const auto amount = ask_amount(this, {QStringLiteral("Add ") + name + QStringLiteral(" Earnings"),
                                          QStringLiteral("Enter amount earned from ") + name + u':', 0.0, 99999.99});
    if (!amount || *amount == 0)
        return;
    // The record is fetched after the prompt and not taken from the figures on screen, which may
    // be older by then.
    IncomeRecord record = model_->get_or_create_today_record();
    const QString field = QString::fromLatin1(style->field);
    // With 200 already there, entering 150 sets the field to 350.
    record.set_amount(field, record.amount(field) + *amount);
    // The totals have to be worked out after the amount is set and before the record is stored, or
    // the stored sums would miss the new amount.
    record.calculate_totals(model_->today());
    // The record may have been made up for the day without being stored yet. It is updated if the
    // model finds one for today and this one carries an id, and added otherwise; the id test is
    // also what makes the dereference below valid.
    const bool stored = model_->get_income_record_by_date(model_->today()).has_value() && record.id.has_value();
    const StoreOutcome outcome = run_capturing(model_->data_manager(), [&] {
        return stored ? model_->update_income_record(*record.id, record) : model_->add_income_record(record);
    });
    if (!outcome.ok) {
        // The reason goes to the log as well as into the message box, so it can still be read once
        // the box is closed.
        qCWarning(lcToday).noquote() << QStringLiteral("❌ Quick add failed: ") + outcome.message;
        show_warning(this, QStringLiteral("Error"),
                     with_reason(QStringLiteral("Failed to add ") + name + QStringLiteral(" earnings"), outcome.message));
    }
    // Sent after a failure too, so the listener can bring the page back in line with what is
    // stored.
    emit refresh_requested();
}

} // namespace kestrova::income
