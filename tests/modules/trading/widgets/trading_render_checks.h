#pragma once

#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>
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

// Shows and grabs the widget, checks that nothing is clipped, and saves the
// image as `<stem>.png` in the folder named by KESTROVA_SHOT_DIR when it is set.
inline void shoot_widget(QWidget& widget, const QString& stem)
{
    widget.show();
    QCoreApplication::processEvents();
    const QPixmap image = widget.grab();
    EXPECT_FALSE(image.isNull());
    expect_nothing_clipped(widget, stem.toStdString());
    const QString dir = qEnvironmentVariable("KESTROVA_SHOT_DIR");
    if (!dir.isEmpty())
        image.save(dir + QLatin1Char('/') + stem + QStringLiteral(".png"));
}

} // namespace kestrova::testing
