/*
 * Builds and recolours a dashboard card: an icon and a title in one row, a large figure under them
 * and a subtitle below. The constructor makes the labels once, then runs the two steps that later
 * calls repeat, colours first and texts second. A theme name picks a fixed colour set that reaches
 * the frame and the labels as style sheets; an unknown name leaves the current look in place. The
 * figure's size follows the length of its text, and its colour can follow a trend.
 */
#include "kit/themes/theme_utils.h"
#include "kit/common/summary_card_widget.h"
#include "kit/themes/theme_utils.h"

#include "kit/themes/theme_utils.h"
#include <QHBoxLayout>
#include "kit/themes/theme_utils.h"
#include <QLabel>
#include "kit/themes/theme_utils.h"
#include <QVBoxLayout>
#include "kit/themes/theme_utils.h"

#include "kit/themes/theme_utils.h"
using namespace Qt::StringLiterals;
#include "kit/themes/theme_utils.h"

#include "kit/themes/theme_utils.h"
namespace kestrova {
#include "kit/themes/theme_utils.h"

#include "kit/themes/theme_utils.h"
namespace {
#include "kit/themes/theme_utils.h"

#include "kit/themes/theme_utils.h"
// One theme's colours as string literals, which live as long as the program, so bare pointers are
// enough and nothing is freed. The first two go to the frame, the other three to one label each.
struct CardColours {
#include "kit/themes/theme_utils.h"
    const char16_t* border;
#include "kit/themes/theme_utils.h"
    // Replaces the border colour while the pointer is over the card.
    const char16_t* hover;
#include "kit/themes/theme_utils.h"
    const char16_t* title;
#include "kit/themes/theme_utils.h"
    const char16_t* value;
#include "kit/themes/theme_utils.h"
    const char16_t* subtitle;
#include "kit/themes/theme_utils.h"
};
#include "kit/themes/theme_utils.h"

#include "kit/themes/theme_utils.h"
// The match is exact, so "Dark" or an empty name gives null and callers have to handle that. A
// non-null result points at a static and stays valid.
const CardColours* colours_of(const QString& theme)
#include "kit/themes/theme_utils.h"
{
#include "kit/themes/theme_utils.h"
    static const CardColours dark{u"#3e3e42", u"#0e639c", u"#cccccc", u"#ffffff", u"#aaaaaa"};
#include "kit/themes/theme_utils.h"
    static const CardColours light{u"#e0e0e0", u"#0078d4", u"#666666", u"#333333", u"#6e6e6e"};
#include "kit/themes/theme_utils.h"
    static const CardColours colorwave{u"#4a3c5a", u"#e91e63", u"#e0e0e0", u"#ffffff", u"#d0d0d0"};
#include "kit/themes/theme_utils.h"
    if (theme == u"dark")
#include "kit/themes/theme_utils.h"
        return &dark;
#include "kit/themes/theme_utils.h"
    if (theme == u"light")
#include "kit/themes/theme_utils.h"
        return &light;
#include "kit/themes/theme_utils.h"
    if (theme == u"colorwave")
#include "kit/themes/theme_utils.h"
        return &colorwave;
#include "kit/themes/theme_utils.h"
    // Null rather than a default set lets apply_theme_styling keep the present look, while
    // set_trend_color falls back to the light set's value colour.
    return nullptr;
#include "kit/themes/theme_utils.h"
}
#include "kit/themes/theme_utils.h"

#include "kit/themes/theme_utils.h"
// "#333333" becomes "color: #333333;". The closing semicolon is needed because set_trend_color
// appends a second declaration.
QString colour_style(const char16_t* colour)
#include "kit/themes/theme_utils.h"
{
#include "kit/themes/theme_utils.h"
    return u"color: "_s + QString::fromUtf16(colour) + u';';
#include "kit/themes/theme_utils.h"
}
#include "kit/themes/theme_utils.h"

#include "kit/themes/theme_utils.h"
// The label is a child of `parent`, which deletes it, so the card's label pointers own nothing.
QLabel* text_label(const QString& text, const QFont& font, QWidget* parent)
#include "kit/themes/theme_utils.h"
{
#include "kit/themes/theme_utils.h"
    auto* label = new QLabel(text, parent);
#include "kit/themes/theme_utils.h"
    label->setFont(font);
#include "kit/themes/theme_utils.h"
    label->setWordWrap(true);
#include "kit/themes/theme_utils.h"
    // QLabel guesses the format by default and would render a name such as "<b>Food</b>" as
    // markup.
    label->setTextFormat(Qt::PlainText); // values and titles may hold the user's category names
#include "kit/themes/theme_utils.h"
    return label;
#include "kit/themes/theme_utils.h"
}
#include "kit/themes/theme_utils.h"

#include "kit/themes/theme_utils.h"
} // namespace
#include "kit/themes/theme_utils.h"

#include "kit/themes/theme_utils.h"
// Only the frame is themed here; the labels get their theme colours with the first apply_theme.
// `value` and `subtitle` are not stored but go straight into the labels.
SummaryCardWidget::SummaryCardWidget(const QString& title, const QVariant& value, const QString& subtitle,
#include "kit/themes/theme_utils.h"
                                     const QString& icon, QWidget* parent, const QString& theme)
#include "kit/themes/theme_utils.h"
    : QFrame(parent), title_(title), icon_(icon), theme_(theme)
#include "kit/themes/theme_utils.h"
{
#include "kit/themes/theme_utils.h"
    // The QFrame#summaryCard selector in apply_theme_styling matches this name. QLabel is a QFrame
    // too, so a selector without the name would draw the border round each label as well.
    setObjectName(u"summaryCard"_s);
#include "kit/themes/theme_utils.h"
    // This plain box shows when the theme is unknown and no style sheet is set; a known theme
    // draws its own border instead.
    setFrameStyle(QFrame::Box);
#include "kit/themes/theme_utils.h"
    setLineWidth(1);
#include "kit/themes/theme_utils.h"
    setMinimumSize(200, 180);
#include "kit/themes/theme_utils.h"
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
#include "kit/themes/theme_utils.h"
    auto* layout = new QVBoxLayout(this);
#include "kit/themes/theme_utils.h"
    layout->setContentsMargins(25, 22, 25, 22);
#include "kit/themes/theme_utils.h"
    layout->setSpacing(12);
#include "kit/themes/theme_utils.h"
    // Made without a parent, because addLayout below hands it to the card's layout, which then
    // owns it.
    auto* header = new QHBoxLayout;
#include "kit/themes/theme_utils.h"
    header->setSpacing(15);
#include "kit/themes/theme_utils.h"
    icon_label_ = text_label(icon_, QFont(u"Arial"_s, 24), this);
#include "kit/themes/theme_utils.h"
    icon_label_->setFixedSize(40, 40);
#include "kit/themes/theme_utils.h"
    icon_label_->setAlignment(Qt::AlignCenter);
#include "kit/themes/theme_utils.h"
    // Undoes the wrapping that text_label turned on, so an icon of several characters is not
    // broken into lines inside its small square.
    icon_label_->setWordWrap(false);
#include "kit/themes/theme_utils.h"
    title_label_ = text_label(title_, QFont(u"Arial"_s, 12, QFont::Bold), this);
#include "kit/themes/theme_utils.h"
    title_label_->setObjectName(u"summaryCardTitle"_s);
#include "kit/themes/theme_utils.h"
    title_label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
#include "kit/themes/theme_utils.h"
    header->addWidget(icon_label_);
#include "kit/themes/theme_utils.h"
    header->addWidget(title_label_);
#include "kit/themes/theme_utils.h"
    header->addStretch();
#include "kit/themes/theme_utils.h"
    layout->addLayout(header);
#include "kit/themes/theme_utils.h"
    layout->addSpacing(15);
#include "kit/themes/theme_utils.h"
    // The "0" is replaced by update_values before the constructor ends.
    value_label_ = text_label(u"0"_s, QFont(u"Arial"_s, 32, QFont::Bold), this);
#include "kit/themes/theme_utils.h"
    value_label_->setObjectName(u"summaryCardValue"_s);
#include "kit/themes/theme_utils.h"
    value_label_->setAlignment(Qt::AlignCenter);
#include "kit/themes/theme_utils.h"
    layout->addWidget(value_label_);
#include "kit/themes/theme_utils.h"
    layout->addSpacing(8);
#include "kit/themes/theme_utils.h"
    subtitle_label_ = text_label(QString(), QFont(u"Arial"_s, 11), this);
#include "kit/themes/theme_utils.h"
    subtitle_label_->setObjectName(u"summaryCardSubtitle"_s);
#include "kit/themes/theme_utils.h"
    subtitle_label_->setAlignment(Qt::AlignCenter);
#include "kit/themes/theme_utils.h"
    layout->addWidget(subtitle_label_);
#include "kit/themes/theme_utils.h"
    // Takes the spare height, so in a tall card the content stays together at the top.
    layout->addStretch(3);
#include "kit/themes/theme_utils.h"
    apply_theme_styling(false);
#include "kit/themes/theme_utils.h"
    // Has to follow the creation of the labels, since it writes to them without a null check.
    update_values(value, subtitle);
#include "kit/themes/theme_utils.h"
}
#include "kit/themes/theme_utils.h"

#include "kit/themes/theme_utils.h"
// The name is stored even when unknown, so theme() can return a name whose colours are not in use.
// A known theme overwrites the figure's style sheet with the plain value colour, and the card
// keeps no record of a trend, so call set_trend_color again afterwards.
void SummaryCardWidget::apply_theme(const QString& theme)
#include "kit/themes/theme_utils.h"
{
#include "kit/themes/theme_utils.h"
    theme_ = theme;
#include "kit/themes/theme_utils.h"
    apply_theme_styling(true);
#include "kit/themes/theme_utils.h"
}
#include "kit/themes/theme_utils.h"

#include "kit/themes/theme_utils.h"
void SummaryCardWidget::apply_theme_styling(bool with_text_colours)
#include "kit/themes/theme_utils.h"
{
#include "kit/themes/theme_utils.h"
    const CardColours* colours = colours_of(theme_);
#include "kit/themes/theme_utils.h"
    if (!colours)
#include "kit/themes/theme_utils.h"
        return;
#include "kit/themes/theme_utils.h"
    // Hovering changes only the border's colour, not its width, so the content does not shift
    // under the pointer.
    setStyleSheet(u"QFrame#summaryCard { border: 2px solid "_s + QString::fromUtf16(colours->border)
#include "kit/themes/theme_utils.h"
                  + u"; border-radius: 8px; padding: 10px; } QFrame#summaryCard:hover { border-color: "_s
#include "kit/themes/theme_utils.h"
                  + QString::fromUtf16(colours->hover) + u"; }"_s);
#include "kit/themes/theme_utils.h"
    if (!with_text_colours)
#include "kit/themes/theme_utils.h"
        return;
#include "kit/themes/theme_utils.h"
    title_label_->setStyleSheet(colour_style(colours->title));
#include "kit/themes/theme_utils.h"
    value_label_->setStyleSheet(colour_style(colours->value));
#include "kit/themes/theme_utils.h"
    subtitle_label_->setStyleSheet(colour_style(colours->subtitle));
#include "kit/themes/theme_utils.h"
}
#include "kit/themes/theme_utils.h"

#include "kit/themes/theme_utils.h"
void SummaryCardWidget::update_values(const QVariant& value, const QString& subtitle)
#include "kit/themes/theme_utils.h"
{
#include "kit/themes/theme_utils.h"
    // An invalid variant, or a type without a text form, gives an empty text and so a blank
    // figure. Currency signs and digit grouping must already be in the value passed in.
    const QString text = value.toString();
#include "kit/themes/theme_utils.h"
    // A long value (a category name) would not fit the card at the figure size.
#include "kit/themes/theme_utils.h"
    // Starting from the label's own font keeps its family and bold weight. The size is set on each
    // call, so a short value after a long one grows back.
    QFont font = value_label_->font();
#include "kit/themes/theme_utils.h"
    // "Food" (4) gets 32 points, "Investments" (11) gets 24 and "Miscellaneous" (13) gets 18. The
    // size counts UTF-16 units, so an emoji outside the basic plane counts as two.
    font.setPointSize(text.size() <= 8 ? 32 : text.size() <= 12 ? 24 : 18);
#include "kit/themes/theme_utils.h"
    value_label_->setFont(font);
#include "kit/themes/theme_utils.h"
    value_label_->setText(text);
#include "kit/themes/theme_utils.h"
    subtitle_label_->setText(subtitle);
#include "kit/themes/theme_utils.h"
}
#include "kit/themes/theme_utils.h"

#include "kit/themes/theme_utils.h"
// Only the exact words "positive" and "negative" choose a tone; another text, or an empty one,
// means no trend.
void SummaryCardWidget::set_trend_color(const QString& trend)
#include "kit/themes/theme_utils.h"
{
#include "kit/themes/theme_utils.h"
    // Up or down in the theme's shades of the two tones (one fixed green reads
#include "kit/themes/theme_utils.h"
    // on dark cards only); no trend keeps the card's own value colour.
#include "kit/themes/theme_utils.h"
    const CardColours* colours = colours_of(theme_);
#include "kit/themes/theme_utils.h"
    const QString tone = trend == u"positive" ? u"success"_s : trend == u"negative" ? u"error"_s : QString();
#include "kit/themes/theme_utils.h"
    // Without a tone the style names the colour itself, on a dark card "color: #ffffff;
    // font-weight: bold;". With a tone it holds the weight alone, so that no colour given here
    // competes with the tone's.
    set_tone(value_label_, tone,
#include "kit/themes/theme_utils.h"
             tone.isEmpty() ? colour_style(colours ? colours->value : u"#333333") + u" font-weight: bold;"_s
#include "kit/themes/theme_utils.h"
                            : u"font-weight: bold;"_s);
#include "kit/themes/theme_utils.h"
}
#include "kit/themes/theme_utils.h"

#include "kit/themes/theme_utils.h"
} // namespace kestrova
