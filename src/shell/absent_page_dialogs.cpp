/*
 * Builds the rich text for two fixed notices, about the attendance and the investment page, and
 * shows each in a modal message box. The public text functions join a heading, a bold line,
 * bulleted sections and an italic closing line from small helpers that escape what they are given.
 * The show functions hand that text to show_rich_box, which blocks until the user answers. No
 * state is kept between calls.
 */
#include "shell/absent_page_dialogs.h"

#include <QMessageBox>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace kestrova {
namespace {

// Every text goes through escaping, so the markup is only ours.
QString heading(const QString& text) { return u"<h3>"_s + text.toHtmlEscaped() + u"</h3>"_s; }
QString bold_line(const QString& text) { return u"<p><b>"_s + text.toHtmlEscaped() + u"</b></p>"_s; }
QString italic_line(const QString& text) { return u"<p><i>"_s + text.toHtmlEscaped() + u"</i></p>"_s; }

// Gives a bold label followed by one bullet per point, in list order; an empty list still yields
// the label and an empty bullet list.
QString section(const QString& label, const QStringList& points)
{
    QString html = bold_line(label) + u"<ul>"_s;
    // Points are escaped one by one before the item tags go round them, so a point holding "<"
    // shows that character instead of opening a tag.
    for (const QString& point : points)
        html += u"<li>"_s + point.toHtmlEscaped() + u"</li>"_s;
    return html + u"</ul>"_s;
}

// The html must already be escaped by the helpers above, since it is rendered as it stands. The
// box lives on the stack: exec runs its own event loop and returns once the box is closed, so
// callers continue only after that.
void show_rich_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& html)
{
    QMessageBox box(icon, title, html, QMessageBox::Ok, parent);
    // Without this Qt guesses from the text whether it is markup; setting it makes the rendering
    // independent of the wording.
    box.setTextFormat(Qt::RichText);
    box.exec();
}

} // namespace

// Only returns the text and opens nothing, so it can be used without a dialog.
QString attendance_disabled_html()
{
    return heading(u"⚠️ Attendance Module Temporarily Disabled"_s)
        + bold_line(u"The Attendance Tracker module is currently disabled due to technical issues."_s)
        + section(u"Issue Details:"_s,
                  {u"Operations on the module's data tables run into endless recursion"_s,
                   u"This prevents the module from loading properly"_s,
                   u"The issue affects data reading and writing operations"_s})
        + section(u"Current Status:"_s,
                  {u"🔧 The development team is working on a fix"_s,
                   u"📊 Your existing attendance data is safe and preserved"_s,
                   u"🚀 The module will be restored in the next update"_s})
        + section(u"Alternative Solutions:"_s,
                  {u"Use the other modules (Expenses, Income, Habits, etc.) which are fully functional"_s,
                   u"Check back after the next application update"_s,
                   u"Contact support if you need urgent access to attendance data"_s})
        + italic_line(u"We apologize for the inconvenience and appreciate your patience."_s);
}

QString investment_error_html()
{
    return heading(u"⚠️ Investment Module Loading Error"_s)
        + bold_line(u"The Investment Tracker module failed to load properly."_s)
        + section(u"Possible Causes:"_s,
                  {u"Compatibility problems between the chart library and Qt 6"_s,
                   u"Missing dependencies for chart rendering"_s, u"Data model initialization problems"_s,
                   u"UI component creation failures"_s})
        + section(u"Troubleshooting Steps:"_s,
                  {u"🔄 Restart the application to retry loading"_s,
                   u"📊 Check the application logs (app_debug.log) for detailed error information"_s,
                   u"🔧 Make sure all required components are installed"_s,
                   u"💻 Update the chart libraries"_s})
        + section(u"Current Status:"_s,
                  {u"📈 Other modules (Expenses, Income, Habits, etc.) are fully functional"_s,
                   u"💾 Your investment data is safe and preserved"_s,
                   u"🚀 The module will be restored once the issue is resolved"_s})
        + italic_line(u"Please check the logs for more detailed error information."_s);
}

void show_attendance_disabled_dialog(QWidget* parent)
{
    show_rich_box(parent, QMessageBox::Warning, u"Attendance Module - Temporarily Disabled"_s,
                  attendance_disabled_html());
}

void show_investment_error_dialog(QWidget* parent)
{
    show_rich_box(parent, QMessageBox::Critical, u"Investment Module - Loading Error"_s, investment_error_html());
}

} // namespace kestrova
