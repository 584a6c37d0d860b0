#pragma once

#include <QLabel>
#include <QString>

namespace kestrova::investments {

// A label that shows its text literally (loan and payment texts are the user's own).
inline QLabel* plain(const QString& text, bool bold = false)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    if (bold)
        label->setStyleSheet(QStringLiteral("font-weight: bold;"));
    return label;
}

} // namespace kestrova::investments
