/*
 * Works a habit page over a temporary store with 200 check box clicks, while a 3 ms refresh timer
 * and queued reloads run in between, and deletes one habit through the dialog at step 100. Clicks,
 * ticks and the dialog's own event loop all reach the same cards, so the cards' lifetime is what
 * gets exercised. At the end the grid must hold the 11 habits left, with check boxes equal to the
 * stored records.
 */
#include "modules/habits/models/habit_data_model.h"
#include "modules/habits/widgets/habit_card.h"
#include "modules/habits/widgets/habit_management_dialog.h"
#include "modules/habits/widgets/habit_panels.h"
#include "modules/habits/widgets/habit_tracker_widget.h"

#include "core/config/app_config.h"
#include "core/store/data_manager.h"
#include "shell/modal_answerer.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::habits;

namespace {

// Toggles from the cards' own check boxes, refresh timer ticks between them,
// and a habit deleted from the dialog by its own Delete button.
TEST(HabitPageAsan, TogglesRefreshesAndDelete)
{
    QTemporaryDir dir;
    DataManager data(dir.path());
    AppConfig config;
    HabitTrackerWidget page(&data, config);
    page.refresh_timer()->setInterval(3);

    for (int i = 0; i < 200; ++i) {
        // 5 and 12 share no factor, so twelve steps reach each id from 1 to 12 once: 1, 6, 11, 4
        // and so on.
        const qint64 id = 1 + (i * 5) % 12;
        if (HabitCard* card = page.grid()->card(id))
            card->check_box()->click();
        if (i % 3 == 0)
            QTest::qWait(4); // lets the refresh timer and the queued reloads run
        if (i == 100) {
            test::ModalAnswerer answers({QMessageBox::Yes});
            bool deleted = false;
            answers.on_dialog = [&deleted](QDialog* dialog) {
                if (deleted) {
                    dialog->accept();
                    return;
                }
                deleted = true;
                // The fifth button belongs to habit 5, whose card must be gone at the end.
                QPushButton* button = dialog->findChildren<QPushButton*>(QStringLiteral("habitDeleteButton")).value(4);
                ASSERT_NE(button, nullptr);
                // Queued, so that this handler returns before the click opens further message
                // boxes.
                QTimer::singleShot(0, button, &QPushButton::click);
            };
            page.open_management_dialog();
            ASSERT_GE(answers.seen.size(), 2);
            EXPECT_EQ(answers.seen[1].text, QStringLiteral("Habit deleted successfully!"));
        }
    }
    QTRY_COMPARE(page.grid()->card_count(), 11);
    EXPECT_EQ(page.grid()->card(5), nullptr);
    // Every card shows what the store holds.
    const QList<HabitRecord> records = page.model()->get_or_create_daily_records(page.current_date());
    for (const HabitRecord& record : records)
        EXPECT_EQ(page.grid()->card(record.habit_id)->check_box()->isChecked(), record.is_completed);
}

} // namespace
