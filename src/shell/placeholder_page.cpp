/*
 * Shows a module's title in large bold type above a fixed notice that the module is not available
 * yet, all built once in the constructor.
 */
#include "shell/placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrova {

PlaceholderPage::PlaceholderPage(const QString& module_title, QWidget* parent)
    : QWidget(parent)
    , module_title_(module_title)
{
    setObjectName(u"placeholderPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);
    // This stretch and the one after the notice share the spare height, which keeps the two labels
    // in the middle.
    layout->addStretch();

    auto* title = new QLabel(module_title, this);
    title->setObjectName(u"placeholderTitle"_s);
    // Markup characters in a title appear as typed instead of being read as rich text.
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSize(18);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);

    auto* text = new QLabel(u"This module is not available in this version yet."_s, this);
    text->setObjectName(u"placeholderText"_s);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addStretch();
}

} // namespace kestrova
