/*
 * Draws the three panels of the habits page: a scrolling grid of cards, a progress box and a table
 * of four figures. None of them loads data; a caller passes in records, counts or a summary, and
 * the panels rebuild or rewrite their widgets from it. The grid passes card signals on as its own,
 * so a listener connects once even though the cards are replaced on every set_records. In the
 * progress box, set_day has to come before update_progress, because the day decides the wording of
 * the message.
 */
#include "modules/habits/widgets/habit_panels.h"

#include "core/base/number_format.h"
#include "modules/habits/widgets/habit_card.h"

#include <QDate>
#include <QGridLayout>
#include <QLocale>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace kestrova::habits {

namespace {

QLabel* title_label(const QString& text, const char* name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1StringView(name));
    QFont font = label->font();
    font.setPointSize(12);
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

// The order of the tests matters: a total of zero is caught first, as it would also match
// completed == total. Of 5 habits, 5 done gives the congratulation, 4 meets 0.8 * 5, 3 meets 0.5 *
// 5, and 2 falls through to the last line.
QString progress_message(int completed, int total, bool today)
{
    if (total == 0)
        return QStringLiteral("No habits configured. Add some habits to get started!");
    if (completed == 0)
        return QStringLiteral("Start your day by completing your habits!");
    if (completed == total)
        return today ? QStringLiteral("🎉 Congratulations! All habits completed today!")
                     : QStringLiteral("🎉 Congratulations! All habits completed that day!");
    if (completed >= 0.8 * total)
        return QStringLiteral("Great progress! You're almost there!");
    if (completed >= 0.5 * total)
        return QStringLiteral("Good work! Keep going!");
    return QStringLiteral("You've got this! Every habit counts!");
}

HabitGridWidget::HabitGridWidget(QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("habitScrollArea"));
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("habitGridWidget"));
    grid_ = new QGridLayout(content_);
    grid_->setSpacing(10);
    setWidget(content_);
}

// A removed card stays a child of the content widget until the event loop deletes it, so it is
// hidden to keep it off the new cards and disconnected so that it can't signal the grid any more.
void HabitGridWidget::clear_cards()
{
    for (HabitCard* card : std::as_const(cards_)) {
        grid_->removeWidget(card);
        card->hide();
        card->disconnect(this);
        card->deleteLater();
    }
    cards_.clear();
    // QGridLayout keeps its rows and their stretch after the widgets go, so the old filler row
    // would still claim height in the next layout.
    for (int row = 0; row < grid_->rowCount(); ++row)
        grid_->setRowStretch(row, 0);
}

void HabitGridWidget::set_records(const QList<HabitRecord>& records, const QHash<qint64, HabitDefinition>& definitions)
{
    clear_cards();
    int index = 0;
    for (const HabitRecord& record : records) {
        const auto found = definitions.constFind(record.habit_id);
        // A record whose habit has no definition still gets a card, with a null definition.
        auto* card = new HabitCard(record, found != definitions.constEnd() ? &*found : nullptr, content_);
        // Cards fill left to right: index 4 lands in row 1, column 1. With 5 cards, (5 + 2) / 3
        // makes row 2 the stretched one.
        grid_->addWidget(card, index / 3, index % 3);
        cards_.insert(record.habit_id, card);
        connect(card, &HabitCard::habit_toggled, this, &HabitGridWidget::habit_toggled);
        connect(card, &HabitCard::habit_clicked, this, &HabitGridWidget::habit_details_requested);
        ++index;
    }
    // The row after the last takes the spare height.
    grid_->setRowStretch((index + 2) / 3, 1);
}

HabitProgressWidget::HabitProgressWidget(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("habitProgressFrame"));
    auto* layout = new QVBoxLayout(this);
    title_ = title_label(QStringLiteral("Today's Progress"), "habitProgressTitle", this);
    title_->setWordWrap(true);
    layout->addWidget(title_);
    completion_label_ = new QLabel(QStringLiteral("0 / 0 habits completed"), this);
    completion_label_->setObjectName(QStringLiteral("habitCompletionLabel"));
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("habitMainProgressBar"));
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setFormat(QStringLiteral("0%"));
    message_label_ = new QLabel(QStringLiteral("Start your day by completing your habits!"), this);
    message_label_->setObjectName(QStringLiteral("habitMessageLabel"));
    message_label_->setWordWrap(true);
    layout->addWidget(completion_label_);
    layout->addWidget(bar_);
    layout->addWidget(message_label_);
}

// Changes the flag and the title only; the message follows at the next update_progress.
void HabitProgressWidget::set_day(const QDate& day, const QDate& today)
{
    today_ = day == today;
    title_->setText(today_ ? QStringLiteral("Today's Progress")
                           : QStringLiteral("Progress on ") + QLocale::c().toString(day, QStringLiteral("ddd, MMM d, yyyy")));
}

QString HabitProgressWidget::title_text() const
{
    return title_->text();
}

void HabitProgressWidget::update_progress(int completed, int total)
{
    completion_label_->setText(QStringLiteral("%1 / %2 habits completed").arg(completed).arg(total));
    // A total of zero gives 0 percent instead of a division by zero. The bar takes whole numbers
    // and the cast drops the fraction: 2 of 3 is 66.67, so the bar is set to 66.
    const double percent = total > 0 ? double(completed) / double(total) * 100.0 : 0.0;
    bar_->setValue(int(percent));
    bar_->setFormat(format_fixed(percent, 0) + u'%');
    message_label_->setText(progress_message(completed, total, today_));
}

QString HabitProgressWidget::completion_text() const
{
    return completion_label_->text();
}

QString HabitProgressWidget::message_text() const
{
    return message_label_->text();
}

int HabitProgressWidget::bar_value() const
{
    return bar_->value();
}

HabitStatsWidget::HabitStatsWidget(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("habitStatsFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title_label(QStringLiteral("Habit Statistics"), "habitStatsTitle", this));
    auto* grid = new QGridLayout();
    const QString labels[] = {QStringLiteral("Total Habits:"), QStringLiteral("Today's Progress:"),
                              QStringLiteral("Overall Rate:"), QStringLiteral("Best Streak:")};
    const QString starts[] = {QStringLiteral("0"), QStringLiteral("0%"), QStringLiteral("0%"), QStringLiteral("0 days")};
    // values_ is filled in the order of the two arrays, and update_stats writes to it by index 0
    // to 3, so a row added or moved here has to change there too.
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(labels[i], this), i, 0);
        auto* value = new QLabel(starts[i], this);
        value->setObjectName(QStringLiteral("habitStatValue"));
        QFont font = value->font();
        font.setPointSize(11);
        font.setBold(true);
        value->setFont(font);
        value->setAlignment(Qt::AlignCenter);
        grid->addWidget(value, i, 1);
        values_.append(value);
    }
    layout->addLayout(grid);
}

// The two rates arrive as percentages and are formatted without being multiplied by 100.
void HabitStatsWidget::update_stats(const HabitSummary& summary)
{
    values_[0]->setText(QString::number(summary.total_habits));
    values_[1]->setText(format_fixed(summary.today_completion_rate, 0) + u'%');
    values_[2]->setText(format_fixed(summary.overall_completion_rate, 0) + u'%');
    values_[3]->setText(QStringLiteral("%1 days").arg(summary.best_streak));
}

QStringList HabitStatsWidget::values() const
{
    QStringList out;
    for (QLabel* label : values_)
        out.append(label->text());
    return out;
}

} // namespace kestrova::habits
