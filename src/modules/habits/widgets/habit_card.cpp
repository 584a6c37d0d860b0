/*
 * Shows one habit of a day as a clickable card and reports clicks and check box changes through
 * signals, without changing the record itself. The constructor fixes the name, icon, colour and
 * tooltip, then hands over to update_from, which can be called again to refresh the progress, the
 * check mark and the look. Resizes of the card or of its name label lead to fit_name, which
 * shortens the name to two lines and makes the card taller if needed. The free functions turn
 * stored colours and names into forms fit for style sheets and rich text.
 */
#include "modules/habits/widgets/habit_card.h"

#include "kit/themes/theme_utils.h"
#include "core/base/number_format.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

namespace kestrova::habits {

namespace {
// The starting height in pixels; fit_name may raise it for a card but does not lower it again.
constexpr int kCardHeight = 80;
} // namespace

// Short forms such as "#abc", colour names such as "red" and an empty text all give the default.
// The constructor relies on this when it has no definition.
QString valid_habit_color(const QString& color)
{
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    return hex.match(color).hasMatch() ? color : kDefaultHabitColor;
}

QString progress_text(const HabitRecord& record)
{
    QString text = QStringLiteral("%1/%2").arg(record.completed_count).arg(record.target_count);
    // With a target of 1 the percentage would add nothing to "0/1" or "1/1", so it is left out. A
    // count above the target gives, for example, "5/3 (100%)".
    if (record.target_count > 1)
        text += QStringLiteral(" (") + format_fixed(record.get_completion_percentage(), 0) + QStringLiteral("%)");
    return text;
}

// Escaping comes before the line breaks are put in, or the <br> tags would be escaped too and show
// up as text.
QString plain_tooltip(const QString& text)
{
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))
           + QStringLiteral("</p>");
}

// The definition may be null: the card then uses the default colour and the "✓" icon. It is read
// here and not kept, so it needn't outlive the call.
HabitCard::HabitCard(const HabitRecord& record, const HabitDefinition* definition, QWidget* parent)
    : QFrame(parent)
    , habit_id_(record.habit_id)
    , color_(valid_habit_color(definition ? definition->color : QString()))
{
    setObjectName(QStringLiteral("habitCard"));
    setFixedHeight(kCardHeight);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);

    const QString icon = definition && !definition->icon.isEmpty() ? definition->icon : QStringLiteral("✓");
    auto* icon_label = new QLabel(icon, this);
    icon_label->setObjectName(QStringLiteral("habitIcon"));
    icon_label->setTextFormat(Qt::PlainText);
    icon_label->setFixedSize(30, 30);
    icon_label->setAlignment(Qt::AlignCenter);
    QFont icon_font = icon_label->font();
    icon_font.setPointSize(16);
    icon_label->setFont(icon_font);
    row->addWidget(icon_label);

    auto* texts = new QVBoxLayout();
    name_label_ = new QLabel(record.habit_name, this);
    name_label_->setObjectName(QStringLiteral("habitName"));
    name_label_->setTextFormat(Qt::PlainText);
    QFont name_font = name_label_->font();
    name_font.setPointSize(11);
    name_font.setBold(true);
    name_label_->setFont(name_font);
    // A long name wraps onto a second line inside the card (and only a name
    // longer than two lines is cut with "…") instead of widening the grid past its view.
    name_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name_label_->setWordWrap(true);
    // The full name is kept apart from the label, whose text may be a shortened copy.
    name_ = record.habit_name;
    name_label_->installEventFilter(this);
    progress_label_ = new QLabel(this);
    progress_label_->setObjectName(QStringLiteral("habitProgress"));
    progress_label_->setTextFormat(Qt::PlainText);
    texts->addWidget(name_label_);
    texts->addWidget(progress_label_);
    row->addLayout(texts, 1);
    row->addStretch();

    check_box_ = new QCheckBox(this);
    check_box_->setObjectName(QStringLiteral("habitCheckBox"));
    // The arg call applies to the target line before it is joined on, so a "%1" inside a habit's
    // name stays as typed.
    check_box_->setToolTip(plain_tooltip(record.habit_name + QStringLiteral("\nTarget: %1").arg(record.target_count)));
    row->addWidget(check_box_);
    connect(check_box_, &QCheckBox::toggled, this, [this](bool checked) { emit habit_toggled(habit_id_, checked); });
    update_from(record);
}

void HabitCard::update_from(const HabitRecord& record)
{
    progress_label_->setText(progress_text(record));
    {
        // Without the blocker, setChecked would emit habit_toggled as if the user had clicked the
        // box.
        const QSignalBlocker block(check_box_);
        check_box_->setChecked(record.is_completed);
    }
    apply_look(record.is_completed);
}

// The object names are the selectors of the sheet below, so both must change together. For
// "#0e639c" the background becomes rgba(14, 99, 156, 0.1), under a border in the full colour.
void HabitCard::apply_look(bool completed)
{
    setObjectName(completed ? QStringLiteral("habitCardCompleted") : QStringLiteral("habitCard"));
    name_label_->setObjectName(completed ? QStringLiteral("habitNameCompleted") : QStringLiteral("habitName"));
    setProperty("habitColor", completed ? QVariant(color_) : QVariant());
    if (completed) {
        const QColor c(color_);
        setStyleSheet(QStringLiteral("QFrame#habitCardCompleted { background-color: rgba(%1, %2, %3, 0.1); "
                                     "border: 2px solid %4; border-radius: 6px; } "
                                     "QLabel#habitNameCompleted { color: %4; }")
                          .arg(c.red())
                          .arg(c.green())
                          .arg(c.blue())
                          .arg(color_));
    } else {
        setStyleSheet(QString());
    }
    // Qt doesn't match the style rules again when an object name changes, so both widgets are
    // polished anew.
    for (QWidget* widget : {static_cast<QWidget*>(this), static_cast<QWidget*>(name_label_)})
        repolish(widget);
}

void HabitCard::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    fit_name();
}

// The label's own resize comes once the layout has placed it, so its width
// and height are the ones on screen.
bool HabitCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == name_label_ && event->type() == QEvent::Resize)
        fit_name();
    return QFrame::eventFilter(watched, event);
}

// Measures from name_, not from the text shown, so a wider card can bring back words cut earlier.
void HabitCard::fit_name()
{
    // The lower bound of 20 keeps the wrapping width usable before the layout has given the label
    // a real one.
    const int room = std::max(20, name_label_->contentsRect().width());
    const QFontMetrics metrics = name_label_->fontMetrics();
    const int two_lines = 2 * metrics.lineSpacing();
    const auto lines_height = [&](const QString& text) {
        return metrics.boundingRect(QRect(0, 0, room, 10 * two_lines), Qt::TextWordWrap, text).height();
    };
    QString shown = name_;
    if (lines_height(shown) > two_lines) {
        // Keep what fits on two lines, then "…".
        qsizetype fits = shown.size();
        // Drops one character at a time and measures with the "…" included, since it can itself
        // cause a third line. At least one character is kept.
        while (fits > 1 && lines_height(name_.left(fits) + u'…') > two_lines)
            --fits;
        shown = name_.left(fits) + u'…';
    }
    // Setting the same text again would cause needless layout work and could lead back here
    // through the resize events.
    if (name_label_->text() != shown)
        name_label_->setText(shown);
    // 80 px, or taller when the name takes two lines in the font and padding
    // of the theme in use: the card never cuts the lines it shows.
    const QMargins margins = name_label_->contentsMargins();
    const int wanted = lines_height(shown) + margins.top() + margins.bottom();
    // The card grows by what the label lacks: a label 26 high that needs 40 takes a card from 80
    // to 94. The resize brings control back here, and it ends once nothing is missing.
    const int missing = wanted - name_label_->height();
    if (missing > 0)
        setFixedHeight(height() + missing);
}

void HabitCard::mousePressEvent(QMouseEvent* event)
{
    // A button passes on presses that miss its clickable part, so the card tests the box's whole
    // rectangle to keep a near miss from counting as a card click.
    if (event->button() == Qt::LeftButton && !check_box_->geometry().contains(event->position().toPoint()))
        emit habit_clicked(habit_id_);
    QFrame::mousePressEvent(event);
}

} // namespace kestrova::habits
