#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace kestrova::testing {

// Every text label and button of a widget shows its whole text.
inline void expect_nothing_clipped(QWidget& root, const std::string& where)
{
    for (QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&root) || label->wordWrap() || label->text().isEmpty()
            || label->textFormat() == Qt::RichText)
            continue;
        EXPECT_GE(label->width(), label->minimumSizeHint().width())
            << where << ": " << label->text().toStdString();
    }
    for (QPushButton* button : root.findChildren<QPushButton*>()) {
        if (button->isVisibleTo(&root)) {
            EXPECT_GE(button->width(), button->minimumSizeHint().width()) << where << ": " << button->text().toStdString();
        }
    }
}

} // namespace kestrova::testing
