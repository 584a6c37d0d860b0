#include "kit/common/summary_card_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrova {

namespace {

struct CardColours {
    const char16_t* border;
    const char16_t* hover;
    const char16_t* title;
    const char16_t* value;
    const char16_t* subtitle;
};

const CardColours* colours_of(const QString& theme)
{
    static const CardColours dark{u"#3e3e42", u"#0e639c", u"#cccccc", u"#ffffff", u"#aaaaaa"};
    static const CardColours light{u"#e0e0e0", u"#0078d4", u"#666666", u"#333333", u"#6e6e6e"};
    static const CardColours colorwave{u"#4a3c5a", u"#e91e63", u"#e0e0e0", u"#ffffff", u"#d0d0d0"};
    if (theme == u"dark")
        return &dark;
    if (theme == u"light")
        return &light;
    if (theme == u"colorwave")
        return &colorwave;
    return nullptr;
}

QString colour_style(const char16_t* colour)
{
    return u"color: "_s + QString::fromUtf16(colour) + u';';
}

QLabel* text_label(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText); // values and titles may hold the user's category names
    return label;
}

} // namespace

SummaryCardWidget::SummaryCardWidget(const QString& title, const QVariant& value, const QString& subtitle,
                                     const QString& icon, QWidget* parent, const QString& theme)
    : QFrame(parent), title_(title), icon_(icon), theme_(theme)
{
    setObjectName(u"summaryCard"_s);
    setFrameStyle(QFrame::Box);
    setLineWidth(1);
    setMinimumSize(200, 180);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(25, 22, 25, 22);
    layout->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(15);
    icon_label_ = text_label(icon_, QFont(u"Arial"_s, 24), this);
    icon_label_->setFixedSize(40, 40);
    icon_label_->setAlignment(Qt::AlignCenter);
    icon_label_->setWordWrap(false);
    title_label_ = text_label(title_, QFont(u"Arial"_s, 12, QFont::Bold), this);
    title_label_->setObjectName(u"summaryCardTitle"_s);
    title_label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    header->addWidget(icon_label_);
    header->addWidget(title_label_);
    header->addStretch();
    layout->addLayout(header);
    layout->addSpacing(15);
    value_label_ = text_label(u"0"_s, QFont(u"Arial"_s, 32, QFont::Bold), this);
    value_label_->setObjectName(u"summaryCardValue"_s);
    value_label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(value_label_);
    layout->addSpacing(8);
    subtitle_label_ = text_label(QString(), QFont(u"Arial"_s, 11), this);
    subtitle_label_->setObjectName(u"summaryCardSubtitle"_s);
    subtitle_label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(subtitle_label_);
    layout->addStretch(3);
    apply_theme_styling(false);
    update_values(value, subtitle);
}

void SummaryCardWidget::apply_theme(const QString& theme)
{
    theme_ = theme;
    apply_theme_styling(true);
}

void SummaryCardWidget::apply_theme_styling(bool with_text_colours)
{
    const CardColours* colours = colours_of(theme_);
    if (!colours)
        return;
    setStyleSheet(u"QFrame#summaryCard { border: 2px solid "_s + QString::fromUtf16(colours->border)
                  + u"; border-radius: 8px; padding: 10px; } QFrame#summaryCard:hover { border-color: "_s
                  + QString::fromUtf16(colours->hover) + u"; }"_s);
    if (!with_text_colours)
        return;
    title_label_->setStyleSheet(colour_style(colours->title));
    value_label_->setStyleSheet(colour_style(colours->value));
    subtitle_label_->setStyleSheet(colour_style(colours->subtitle));
}

void SummaryCardWidget::update_values(const QVariant& value, const QString& subtitle)
{
    const QString text = value.toString();
    // A long value (a category name) would not fit the card at the figure size.
    QFont font = value_label_->font();
    font.setPointSize(text.size() <= 8 ? 32 : text.size() <= 12 ? 24 : 18);
    value_label_->setFont(font);
    value_label_->setText(text);
    subtitle_label_->setText(subtitle);
}

void SummaryCardWidget::set_trend_color(const QString& trend)
{
    // Up or down in the theme's shades of the two tones (one fixed green reads
    // on dark cards only); no trend keeps the card's own value colour.
    const CardColours* colours = colours_of(theme_);
    const QString tone = trend == u"positive" ? u"success"_s : trend == u"negative" ? u"error"_s : QString();
    value_label_->setProperty("tone", tone);
    value_label_->setStyleSheet(tone.isEmpty() ? colour_style(colours ? colours->value : u"#333333") + u" font-weight: bold;"_s
                                               : u"font-weight: bold;"_s);
}

} // namespace kestrova
