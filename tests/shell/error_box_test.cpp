/*
 * Checks the modal message boxes of the shell without a user: the error box, the help box behind
 * its Help button and the dialogs for pages that cannot be opened. A ModalAnswerer is created
 * before a box can open, is given the buttons to press, and records what each box showed in seen.
 * Error boxes can also be held back and merged into one, a state kept outside the tests, so
 * whoever holds them must release them again. Long HTML texts are checked twice, as rendered text
 * for the wording and as raw markup for the tags.
 */
#include "modal_answerer.h"
#include "shell/absent_page_dialogs.h"
#include "shell/error_box.h"

#include <QTextDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using kestrova::test::ModalAnswerer;

namespace {

// Rendering drops the tags, so a sentence that is partly bold can be matched as one string:
// "<b>Backup:</b> Automatic" becomes "Backup: Automatic".
QString plain(const QString& html)
{
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText();
}

TEST(ErrorBox, ShowsTheMessageAsPlainTextWithOkAndHelp)
{
    ModalAnswerer answerer({QMessageBox::Ok});
    QString status;
    // The tag inside the path makes the format matter. Qt's automatic detection could take such a
    // text for rich text and swallow the tag, while PlainText shows the name literally.
    const QString message = u"Error writing expenses/<b>x</b>.csv: disk full"_s;
    kestrova::show_error_box(nullptr, message, [&](const QString& text) { status = text; });

    ASSERT_EQ(answerer.seen.size(), 1);
    const auto& box = answerer.seen[0];
    EXPECT_EQ(box.title, u"Error"_s);
    EXPECT_EQ(box.text, message);
    EXPECT_EQ(box.format, Qt::PlainText);
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QMessageBox::Ok | QMessageBox::Help);
    EXPECT_EQ(box.default_button, QMessageBox::Ok);
    // The prefix belongs to the status text only; the box itself shows the bare message.
    EXPECT_EQ(status, u"❌ Error: "_s + message);
}

TEST(ErrorBox, TitleAndDetailsFromTheCaller)
{
    ModalAnswerer answerer;
    // An empty status callback is a valid argument: the box is shown all the same.
    kestrova::show_error_box(nullptr, u"Validation errors: amount"_s, {}, u"Validation Error"_s, u"row 3"_s);
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(answerer.seen[0].title, u"Validation Error"_s);
    EXPECT_EQ(answerer.seen[0].detailed_text, u"row 3"_s);
}

TEST(ErrorBox, HelpOpensTheTroubleshootingBoxAfterwards)
{
    // The answers are used in order, Help for the error box and Ok for the help box that follows,
    // which is why the help box is seen[1].
    ModalAnswerer answerer({QMessageBox::Help, QMessageBox::Ok});
    kestrova::show_error_box(nullptr, u"boom"_s, {});

    ASSERT_EQ(answerer.seen.size(), 2);
    const auto& help = answerer.seen[1];
    EXPECT_EQ(help.title, u"Help & Troubleshooting"_s);
    EXPECT_EQ(help.icon, QMessageBox::Information);
    EXPECT_EQ(help.format, Qt::RichText);
    // Only the link to the help text is tested here; its wording is covered by
    // HelpTextHoldsEveryLine.
    EXPECT_EQ(help.text, kestrova::troubleshooting_help_html());
}

TEST(ErrorBox, HeldBoxesAreShownAsOneWhenReleased)
{
    ModalAnswerer answerer;
    QString status;
    // From here until the release, messages are collected instead of shown.
    kestrova::hold_error_boxes();
    kestrova::show_error_box(nullptr, u"Error reading income/records.csv: line 3: bad"_s, {});
    // The callback runs at the release, not during this call, so the captured status has to
    // outlive the hold.
    kestrova::show_error_box(nullptr, u"Error writing income/records.csv: refused"_s,
                             [&](const QString& text) { status = text; });
    // This repeats the first message word for word and is dropped, so three calls leave two held
    // messages.
    kestrova::show_error_box(nullptr, u"Error reading income/records.csv: line 3: bad"_s, {});
    EXPECT_TRUE(answerer.seen.isEmpty()) << "nothing is shown while the window is built";
    EXPECT_EQ(kestrova::held_error_messages().size(), 2);

    kestrova::release_error_boxes(nullptr);
    ASSERT_EQ(answerer.seen.size(), 1);
    // The merged text keeps the order in which the messages first arrived, with a blank line
    // between them.
    EXPECT_EQ(answerer.seen[0].text, u"These problems came up while the application started:\n\n"
                                     "Error reading income/records.csv: line 3: bad\n\n"
                                     "Error writing income/records.csv: refused"_s);
    // The one callback that was given receives the merged text rather than its own message.
    EXPECT_TRUE(status.startsWith(u"❌ Error: These problems"_s));

    // Released, boxes show at once again; one kept message is shown as it is.
    kestrova::show_error_box(nullptr, u"later"_s, {});
    ASSERT_EQ(answerer.seen.size(), 2);
    kestrova::hold_error_boxes();
    kestrova::show_error_box(nullptr, u"alone"_s, {});
    kestrova::release_error_boxes(nullptr);
    ASSERT_EQ(answerer.seen.size(), 3);
    EXPECT_EQ(answerer.seen[2].text, u"alone"_s);
    // A release without a hold before it is allowed and has no effect.
    kestrova::release_error_boxes(nullptr);
    EXPECT_EQ(answerer.seen.size(), 3) << "nothing kept, nothing shown";
}

TEST(ErrorBox, HelpTextHoldsEveryLine)
{
    const QString html = kestrova::troubleshooting_help_html();
    const QString text = plain(html);
    const QStringList lines = {
        u"Troubleshooting Guide"_s,
        u"Common Issues:"_s,
        u"Data not saving: Check file permissions in the data directory"_s,
        u"Module not loading: Check the logs for detailed error information"_s,
        u"Performance issues: Try restarting the application"_s,
        u"Display problems: Check your screen resolution and scaling"_s,
        u"Log Files: Detailed logs are saved to: logs/app_debug.log"_s,
        u"Data Location: Your data is stored in: data/ directory"_s,
        u"Backup: Automatic backups are created in: data/.backups/"_s,
    };
    for (const QString& line : lines)
        EXPECT_TRUE(text.contains(line)) << line.toStdString() << "\nin:\n" << text.toStdString();
    // These checks use the raw HTML because plain() would have removed the tags they look for.
    for (const QString& bold : {u"<b>Common Issues:</b>"_s, u"<b>Data not saving:</b>"_s, u"<b>Backup:</b>"_s})
        EXPECT_TRUE(html.contains(bold)) << bold.toStdString();
    for (const QString& code : {u"<code>logs/app_debug.log</code>"_s, u"<code>data/</code>"_s,
                                u"<code>data/.backups/</code>"_s})
        EXPECT_TRUE(html.contains(code)) << code.toStdString();
}

// One row of expectations for each dialog. The entries of lines are matched against the rendered
// text and italic against the raw markup, while name just labels failures.
struct AbsentCase {
    const char* name;
    std::function<void(QWidget*)> show;
    std::function<QString()> html;
    QString title;
    QMessageBox::Icon icon;
    QStringList lines;
    QString italic;
};

// The parameter is an index into cases(), so it must stay within the table.
class AbsentPageDialog : public ::testing::TestWithParam<int> {
protected:
    static const QList<AbsentCase>& cases()
    {
        // A function-local static is built on first use, when a test runs, and not while the
        // suites are being registered.
        static const QList<AbsentCase> table = {
            {"attendance", kestrova::show_attendance_disabled_dialog, kestrova::attendance_disabled_html,
             u"Attendance Module - Temporarily Disabled"_s, QMessageBox::Warning,
             {u"⚠️ Attendance Module Temporarily Disabled"_s,
              u"The Attendance Tracker module is currently disabled due to technical issues."_s,
              u"Issue Details:"_s, u"This prevents the module from loading properly"_s,
              u"The issue affects data reading and writing operations"_s, u"Current Status:"_s,
              u"🔧 The development team is working on a fix"_s,
              u"📊 Your existing attendance data is safe and preserved"_s,
              u"🚀 The module will be restored in the next update"_s, u"Alternative Solutions:"_s,
              u"Use the other modules (Expenses, Income, Habits, etc.) which are fully functional"_s,
              u"Check back after the next application update"_s,
              u"Contact support if you need urgent access to attendance data"_s},
             u"We apologize for the inconvenience and appreciate your patience."_s},
            {"investments", kestrova::show_investment_error_dialog, kestrova::investment_error_html,
             u"Investment Module - Loading Error"_s, QMessageBox::Critical,
             {u"⚠️ Investment Module Loading Error"_s, u"The Investment Tracker module failed to load properly."_s,
              u"Possible Causes:"_s, u"Missing dependencies for chart rendering"_s,
              u"Data model initialization problems"_s, u"UI component creation failures"_s,
              u"Troubleshooting Steps:"_s, u"🔄 Restart the application to retry loading"_s,
              u"📊 Check the application logs (app_debug.log) for detailed error information"_s,
              u"Current Status:"_s, u"📈 Other modules (Expenses, Income, Habits, etc.) are fully functional"_s,
              u"💾 Your investment data is safe and preserved"_s,
              u"🚀 The module will be restored once the issue is resolved"_s},
             u"Please check the logs for more detailed error information."_s},
        };
        return table;
    }
};

TEST_P(AbsentPageDialog, ModalRichTextWithEveryLine)
{
    const AbsentCase& c = cases()[GetParam()];
    ModalAnswerer answerer;
    // The dialog is modal, so by the time this returns it has been answered and recorded.
    c.show(nullptr);
    ASSERT_EQ(answerer.seen.size(), 1) << c.name;
    const auto& box = answerer.seen[0];
    EXPECT_EQ(box.title, c.title);
    EXPECT_EQ(box.icon, c.icon);
    EXPECT_EQ(box.format, Qt::RichText);
    // Unlike the error box, these dialogs offer no Help button.
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

    const QString text = plain(box.text);
    for (const QString& line : c.lines)
        EXPECT_TRUE(text.contains(line)) << c.name << ": " << line.toStdString();
    EXPECT_TRUE(box.text.contains(u"<i>"_s + c.italic + u"</i>"_s)) << c.name;
}

// The indices and the table go together: a third row is not run until its index is added here. It
// would need its own name too, since the generator calls every index after 0 "investments" and
// GoogleTest rejects duplicate names.
INSTANTIATE_TEST_SUITE_P(Pages, AbsentPageDialog, ::testing::Values(0, 1),
                         [](const auto& info) { return std::string(info.index == 0 ? "attendance" : "investments"); });

} // namespace
