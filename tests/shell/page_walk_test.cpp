// Every page and every tab, in each theme, at the default window size, with
// records whose names hold markup: no table header is cut, no panel keeps a
// face of another theme, and no text from the files is drawn as markup. A
// failure lists every offender with its page, tab and object name.
#include "core/store/data_manager.h"
#include "shell/application_startup.h"
#include "shell/main_window.h"
#include "support/page_walk.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDate>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;

namespace kestrova {
namespace {

// Every name and note written below carries this mark inside a bold tag: drawn
// as typed, the tag shows; drawn as markup, it vanishes.
const QString kMark = u"Zqmark"_s;
// The opening tag together with the mark: text that still contains this was kept as typed. It is
// built from kMark, so it has to be defined after it.
const QString kTagged = u"<b>"_s + kMark;

// tagged("Food") gives <b>ZqmarkFood</b>. The result holds no comma, so it fits into a CSV field
// without quotes.
QString tagged(const char* name)
{
    return u"<b>"_s + kMark + QString::fromLatin1(name) + u"</b>"_s;
}

void write_file(const QString& path, const QString& text)
{
    // The tracker folders may not exist yet, and QFile does not create parent folders.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // ASSERT_TRUE returns from this helper alone. The caller goes on to the next file, though the
    // test is already marked as failed.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// A few months of records in every tracker and the expenses, names with markup.
void write_records(const QString& data)
{
    // Dates count back from today, so the records stay recent whenever the test runs.
    const QDate today = QDate::currentDate();
    const auto day = [&today](int back) { return today.addDays(-back).toString(u"yyyy-MM-dd"_s); };
    QString expenses = u"id,date,amount,category,sub_category,type,payment_mode,notes,created_at,updated_at\n"_s;
    // Sixty rows two days apart reach back 120 days, with amounts rising from 191 (150 + 41) to
    // 2610 (150 + 60 * 41). Odd rows carry the tagged category and even rows a plain one, so both
    // kinds stand side by side.
    for (int i = 1; i <= 60; ++i)
        expenses += u"%1,%2,%3,%4,Groceries,Expense,UPI,%5,2024-01-01 10:00:00,2024-01-01 10:00:00\n"_s.arg(i)
                        .arg(day(i * 2))
                        .arg(150 + i * 41)
                        .arg(i % 2 ? tagged("Food") : u"Bills"_s)
                        .arg(tagged("note"));
    write_file(data + u"/expenses/expenses.csv"_s, expenses);

    // One habit has a tagged name, the other a plain name with a bare ampersand in its category,
    // which is special to markup as well.
    QString habits = u"id,name,description,category,frequency,target_count,is_active,color,icon,created_at\n"_s;
    habits += u"1,%1,desc,Fitness,Daily,1,True,#4CAF50,✓,2024-01-01 10:00:00\n"_s.arg(tagged("Walk"));
    habits += u"2,Reading,desc,Learning & Development,Daily,1,True,#2196F3,📖,2024-01-01 10:00:00\n"_s;
    write_file(data + u"/habits/habit_definitions.csv"_s, habits);
    QString records = u"id,date,habit_id,habit_name,completed_count,target_count,is_completed,completion_time,notes,"
                      "created_at,updated_at\n"_s;
    // Ids run on across both habits, from 1 to 80 for 40 days with two habits.
    int id = 1;
    for (int back = 0; back < 40; ++back)
        for (int habit = 1; habit <= 2; ++habit) {
            // Habit 1 is missed 2, 5, 8 ... days back and habit 2 is missed 1, 4, 7 ... days back.
            // They never miss the same day, so days are either full or half done.
            const bool done = (back + habit) % 3 != 0;
            // One arg() call replaces each %2 in the row, so the date column and both time stamps
            // get the same day.
            records += u"%1,%2,%3,%4,%5,1,%6,,,%2 08:00:00,%2 08:00:00\n"_s.arg(id++)
                           .arg(day(back))
                           .arg(habit)
                           .arg(habit == 1 ? tagged("Walk") : u"Reading"_s)
                           .arg(done ? 1 : 0)
                           .arg(done ? u"True"_s : u"False"_s);
        }
    write_file(data + u"/habits/habit_records.csv"_s, records);

    // The rows of this file end in \r\n, while the other files written here use \n.
    QString attendance = u"id,date,day,semester,academic_year,period_1,period_2,period_3,period_4,period_5,period_6,"
                         "period_7,period_8,total_periods,present_periods,percentage,is_holiday,is_unofficial_leave,"
                         "notes,created_at,updated_at\r\n"_s;
    for (int back = 1; back <= 30; ++back) {
        // Holidays fall 9, 18 and 27 days back.
        const bool holiday = back % 9 == 0;
        // The tests run in order, so 12 days back gives 0 periods through the rule for 4, not 5
        // through the rule for 3. The 30 days thus mix holidays, full absences, partial days and
        // full attendance.
        const int present = holiday ? 0 : back % 4 == 0 ? 0 : back % 3 == 0 ? 5 : 8;
        QStringList periods;
        // The first `present` periods are attended and the rest missed: 5 gives five times
        // Present, then three times Absent, matching the 62.5 written as the percentage below.
        for (int p = 0; p < 8; ++p)
            periods << (holiday ? u"Holiday"_s : p < present ? u"Present"_s : u"Absent"_s);
        const QDate date = today.addDays(-back);
        // The three strings passed in one arg() call fill %2 to %4. The last holds eight names
        // joined by commas and so spreads over the columns period_1 to period_8. The C locale
        // keeps the day name English on any machine.
        attendance += u"%1,%2,%3,1,2026-2027,%4,8,%5,%6,%7,False,%8,%2 09:00:00,%2 09:00:00\r\n"_s.arg(back)
                          .arg(day(back), QLocale::c().dayName(date.dayOfWeek()), periods.join(u','))
                          .arg(present)
                          .arg(present / 8.0 * 100.0, 0, 'f', 1)
                          .arg(holiday ? u"True"_s : u"False"_s)
                          .arg(holiday ? u"Holiday: "_s + tagged("Diwali") : tagged("seminar"));
    }
    write_file(data + u"/attendance/attendance_records.csv"_s, attendance);

    QString todos = u"id,title,description,category,priority,status,due_date,created_at,updated_at,completed_at,"
                    "estimated_hours,actual_hours,tags,notes,google_task_id\n"_s;
    const QStringList statuses{u"Pending"_s, u"In Progress"_s, u"Completed"_s, u"Cancelled"_s};
    const QStringList priorities{u"Low"_s, u"Medium"_s, u"High"_s, u"Urgent"_s};
    // Status and priority share the index i % 4, so the 16 tasks give four of each and the pairs
    // are fixed: Pending goes with Low, In Progress with Medium, Completed with High, Cancelled
    // with Urgent.
    for (int i = 1; i <= 16; ++i) {
        const QString status = statuses[i % 4];
        // Due dates run from three days ago (i = 7, 0 - 3) to three days ahead (i = 6, 6 - 3), so
        // there are overdue and coming tasks. Completed tasks alone get a completion time, three
        // hours after their creation.
        todos += u"%1,%2,%3,Work,%4,%5,%6,%7 09:00:00,%7 09:00:00,%8,2.0,1.0,,,\n"_s.arg(i)
                     .arg(tagged("Task"), tagged("desc"), priorities[i % 4], status)
                     .arg(today.addDays(i % 7 - 3).toString(u"yyyy-MM-dd"_s), day(i))
                     .arg(status == u"Completed"_s ? day(i) + u" 12:00:00"_s : QString());
    }
    write_file(data + u"/todos/todo_items.csv"_s, todos);

    // The budget names are plain, and check_markup leaves that page out. Nothing is spent yet, so
    // the remaining amount equals the planned one.
    write_file(data + u"/budget/budget_categories.csv"_s,
               u"id,name,category_type,planned_amount,actual_amount,description,is_essential,parent_category,variance,"
               "variance_percentage,remaining_budget,utilization_percentage,is_over_budget\n"
               "1,Rent,Expense,9000,0,,True,,0,0,9000,0,False\n"
               "2,Savings,Savings,4000,0,,False,,0,0,4000,0,False\n"_s);
}

// What the user reads of a label: its text, or the text its markup makes.
QString shown_text(const QLabel* label)
{
    // AutoText is decided by mightBeRichText, the same test QLabel uses, so the result follows
    // what the label really draws.
    const bool rich = label->textFormat() == Qt::RichText
                      || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (!rich)
        return label->text();
    // As markup, <b>ZqmarkFood</b> comes out as ZqmarkFood, without its tag. An escaped
    // &lt;b&gt;ZqmarkFood comes out as <b>ZqmarkFood, which is what the file held.
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

// Holds one window per theme and the checks that run on it. The checks do not fail at once: they
// pass offenders to note(), which sorts them into lists that the test reports after the whole
// walk.
class PageWalkTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        under_walk_ = std::make_unique<testing_support::WindowUnderWalk>(&write_records, QString::fromLatin1(GetParam()));
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the checks do
        // not meet a null window_.
        ASSERT_TRUE(under_walk_->ready());
        window_ = under_walk_->window();
    }

    // Takes the window down while the rest of the fixture still exists; window_ must not be used
    // after this.
    void TearDown() override { under_walk_.reset(); }

    void note(QStringList& failures, const QString& where, const QWidget* widget, const QString& what)
    {
        // The nearest named ancestor tells which part of the page it is.
        QString within;
        // Climbs until it meets a usable name. Names starting with qt_ are given by Qt to its
        // inner widgets and would not help to find the place.
        for (const QWidget* up = widget->parentWidget(); up && within.isEmpty(); up = up->parentWidget())
            if (!up->objectName().isEmpty() && !up->objectName().startsWith(u"qt_"_s))
                within = u" in '"_s + up->objectName() + u"'"_s;
        const QString line = where + u": "_s + QString::fromLatin1(widget->metaObject()->className()) + u" '"_s
                             + widget->objectName() + u"'"_s + within + u" "_s + what;
        // The line includes page and tab, so a repeat within one visit is dropped while the same
        // widget on another tab is listed again.
        if (!seen_.contains(line)) {
            seen_.insert(line);
            failures << line;
        }
    }

    // A header section narrower than its title, as the style sheet draws it
    // (its font, padding and the sort arrow's room), shows the title cut.
    void check_headers(const QString& where)
    {
        for (QHeaderView* header : window_->findChildren<QHeaderView*>()) {
            // findChildren also returns headers on pages that are not in front; the visibility
            // test limits the check to the page being visited.
            if (!header->isVisible() || header->orientation() != Qt::Horizontal || !header->model())
                continue;
            // The style sheet's font and padding take effect on polishing, and the size hints
            // below depend on them.
            header->ensurePolished();
            for (int section = 0; section < header->count(); ++section) {
                if (header->isSectionHidden(section) || header->sectionSize(section) <= 0)
                    continue;
                const QString title = header->model()->headerData(section, Qt::Horizontal).toString();
                if (title.isEmpty())
                    continue;
                // The hint keeps room for the sort arrow, which only the sorted section draws.
                const bool sorted = header->isSortIndicatorShown() && header->sortIndicatorSection() == section;
                // With a hint of 100 px, a mark of 12 and a margin of 4, an unsorted section needs
                // 84 px, while the sorted one needs the full 100.
                const int arrow = sorted ? 0
                                         : header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header)
                                               + header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
                const int needed = header->sectionSizeHint(section) - arrow;
                // Reports the table around the header where there is one, since its object name
                // says more than the header's own.
                if (header->sectionSize(section) < needed)
                    note(cut_headers_, where, header->parentWidget() ? header->parentWidget() : header,
                         u"header \""_s + title + u"\" %1 px wide, needs %2"_s.arg(header->sectionSize(section))
                                                                                 .arg(needed));
            }
        }
    }

    // A one-line label narrower than its text shows it cut ("ɜhadow Fa:").
    void check_labels(const QString& where)
    {
        for (QLabel* label : window_->findChildren<QLabel*>()) {
            // Wrapped labels may break their text, and labels with a pixmap have no text to cut,
            // so a width comparison says nothing about them.
            if (!label->isVisible() || label->wordWrap() || label->text().isEmpty() || !label->pixmap().isNull())
                continue;
            const QString text = shown_text(label);
            // horizontalAdvance measures one line, so text with a line break is left out. So is
            // text without a letter, such as a lone glyph or number.
            if (text.contains(u'\n') || !std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); }))
                continue;
            const int needed = QFontMetrics(label->font()).horizontalAdvance(text);
            // The indent is -1 by default, meaning that Qt chooses it, and must not add to the
            // room. Contents 100 px wide with a margin of 2 and that indent leave 96.
            const int room = label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
            // One pixel of tolerance for rounding: a room of 96 accepts text of 97 px and reports
            // 98. Cut labels share the list of the cut headers.
            if (room + 1 < needed)
                note(cut_headers_, where, label, u"label \""_s + text.left(40) + u"\" %1 px wide, needs %2"_s.arg(room).arg(needed));
        }
    }

    // The text of the files, drawn: a tag that vanished was read as markup.
    void check_markup(const QString& where, const QString& page)
    {
        if (page == u"budget"_s)
            return; // the budget page's cards have their own check
        for (QLabel* label : window_->findChildren<QLabel*>()) {
            if (!label->isVisible())
                continue;
            const QString shown = shown_text(label);
            // The mark without its tag means the tag was consumed as markup. Labels without the
            // mark hold none of the written names and pass.
            if (shown.contains(kMark) && !shown.contains(kTagged))
                note(markup_, where, label, u"draws \""_s + label->text().left(60) + u"\" as markup"_s);
        }
        for (QChartView* view : window_->findChildren<QChartView*>()) {
            if (!view->isVisible() || !view->chart())
                continue;
            // The test is the reverse of the one for labels: this reads the source text and not
            // the drawn result, so here finding the bare tag is the failure. An escaped name holds
            // &lt;b&gt; and does not match.
            QStringList texts;
            for (QAbstractAxis* axis : view->chart()->axes())
                if (auto* categories = qobject_cast<QBarCategoryAxis*>(axis))
                    texts << categories->categories();
            for (QAbstractSeries* series : view->chart()->series())
                if (auto* pie = qobject_cast<QPieSeries*>(series))
                    for (QPieSlice* slice : pie->slices())
                        texts << slice->label();
            // Chart labels are rich text: a name is shown as typed only when escaped.
            for (const QString& text : std::as_const(texts))
                if (text.contains(kTagged))
                    note(markup_, where, view, u"draws chart label \""_s + text.left(60) + u"\" as markup"_s);
        }
    }

    // A button whose caption or glyph draws in the colour it stands on: all
    // that is left of it is its frame.
    void check_buttons(const QString& where)
    {
        // One grab serves all buttons of this visit. Widget positions are used directly as pixel
        // positions in it, which relies on a device pixel ratio of 1.
        const QImage image = window_->grab().toImage();
        for (QPushButton* button : window_->findChildren<QPushButton*>()) {
            if (!button->isVisible() || button->text().trimmed().isEmpty())
                continue;
            // A button partly scrolled away is skipped, because its rectangle in the image would
            // show pixels of whatever covers or clips it.
            const QRect shown = button->visibleRegion().boundingRect();
            if (shown != button->rect() || shown.width() < 16 || shown.height() < 16)
                continue;
            // Cuts 3 px from each side to leave the frame out, since a frame would count as
            // something drawn. A button of 100 by 30 is searched over 94 by 24.
            const QRect inner = QRect(button->mapTo(window_, QPoint(0, 0)), shown.size()).adjusted(3, 3, -3, -3);
            if (!drawn_in(image, inner))
                note(unseen_, where, button, u"\""_s + button->text().left(30) + u"\" unseen on "_s
                                                 + testing_support::dominant_colour(image, inner).name());
        }
    }

    // Whether anything stands out of its face inside `area` of the window image:
    // a caption, a glyph or an arrow.
    static bool drawn_in(const QImage& image, const QRect& area)
    {
        // An area that cannot be judged counts as drawn, so it is not reported.
        if (area.isEmpty() || !image.rect().contains(area))
            return true;
        const QColor face = testing_support::dominant_colour(image, area);
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (std::abs(image.pixelColor(x, y).lightness() - face.lightness()) >= 40)
                    return true;
        return false;
    }

    // Step buttons of spin boxes, and the drop-downs of combo boxes and date
    // boxes, that show no arrow.
    void check_arrows(const QString& where)
    {
        const QImage image = window_->grab().toImage();
        // Asks the box's own style where the part lies, so the place follows the style sheet. The
        // option must describe the box correctly, and callers fill it by hand because
        // initStyleOption is protected.
        const auto check = [&](QWidget* box, QStyle::ComplexControl control, QStyleOptionComplex& option,
                               QStyle::SubControl part, const QString& what) {
            // Trims 2 px of border from each side. A step button of 16 by 12 leaves 12 by 8 to
            // search; less than 4 px either way is too little to judge.
            QRect rect = box->style()->subControlRect(control, &option, part, box).adjusted(2, 2, -2, -2);
            if (rect.width() < 4 || rect.height() < 4)
                return;
            // subControlRect answers in the box's coordinates, while the image uses those of the
            // window.
            rect.translate(box->mapTo(window_, QPoint(0, 0)));
            if (!drawn_in(image, rect))
                note(unseen_, where, box, what + u" shows no arrow"_s);
        };
        for (QAbstractSpinBox* box : window_->findChildren<QAbstractSpinBox*>()) {
            if (!box->isVisible() || box->visibleRegion().boundingRect() != box->rect() || !box->isEnabled())
                continue;
            auto* date = qobject_cast<QDateTimeEdit*>(box);
            // With a calendar popup, Qt draws a date box like an editable combo box with one
            // drop-down, so the step buttons are not looked for.
            if (date && date->calendarPopup()) {
                QStyleOptionComboBox option;
                option.initFrom(box);
                option.editable = true;
                option.subControls = QStyle::SC_All;
                check(box, QStyle::CC_ComboBox, option, QStyle::SC_ComboBoxArrow, u"date drop-down"_s);
                continue;
            }
            // These boxes offer no usable steps, so a missing arrow is no failure.
            if (box->buttonSymbols() == QAbstractSpinBox::NoButtons || box->isReadOnly())
                continue;
            QStyleOptionSpinBox option;
            option.initFrom(box);
            // Symbols and frame affect where the style puts the two step buttons, so they are
            // copied from the box.
            option.buttonSymbols = box->buttonSymbols();
            option.subControls = QStyle::SC_All;
            option.frame = box->hasFrame();
            check(box, QStyle::CC_SpinBox, option, QStyle::SC_SpinBoxUp, u"step up"_s);
            check(box, QStyle::CC_SpinBox, option, QStyle::SC_SpinBoxDown, u"step down"_s);
        }
        for (QComboBox* box : window_->findChildren<QComboBox*>()) {
            if (!box->isVisible() || box->visibleRegion().boundingRect() != box->rect() || !box->isEnabled())
                continue;
            QStyleOptionComboBox option;
            option.initFrom(box);
            option.editable = box->isEditable();
            option.frame = box->hasFrame();
            option.subControls = QStyle::SC_All;
            check(box, QStyle::CC_ComboBox, option, QStyle::SC_ComboBoxArrow, u"drop-down"_s);
        }
    }

    // Panels light by design, whatever the theme: the savings target card (its
    // texts are coloured for it), and in colorwave the income page's surfaces,
    // which stand on that theme's light page.
    static bool light_by_design(const QWidget* widget, const QString& theme)
    {
        const QString name = widget->objectName();
        if (name == u"savingsTargetCard"_s)
            return true;
        // These names are exempt in colorwave alone; in dark the same frames are checked like
        // other panels.
        static const QStringList income_surfaces{u"primaryActionsFrame"_s, u"secondaryActionsFrame"_s,
                                                 u"incomeWeeklyFrame"_s, u"incomeMonthlyFrame"_s};
        return theme == u"colorwave"_s && income_surfaces.contains(name);
    }

    // A panel of some size whose face belongs to the other kind of theme.
    void check_panels(const QString& where, const QString& theme)
    {
        // Colorwave counts as a dark theme here, as would any name other than light.
        const bool dark_theme = theme != u"light"_s;
        const QImage image = window_->grab().toImage();
        for (QWidget* widget : window_->findChildren<QWidget*>()) {
            // Panels the page draws: group boxes, charts and named frames. Stacks,
            // splitters and scroll areas only hold them, and show their faces.
            const bool holder = qobject_cast<QStackedWidget*>(widget) || qobject_cast<QSplitter*>(widget)
                                || qobject_cast<QAbstractScrollArea*>(widget) || qobject_cast<QLabel*>(widget);
            // Labels and scroll areas inherit QFrame, so they have to be ruled out by name.
            // QChartView is a scroll area as well, but is accepted before that rule applies.
            // Unnamed frames and Qt's inner ones are left out.
            const bool panel = qobject_cast<QGroupBox*>(widget) || qobject_cast<QChartView*>(widget)
                               || (qobject_cast<QFrame*>(widget) && !holder && !widget->objectName().isEmpty()
                                   && !widget->objectName().startsWith(u"qt_"_s));
            if (!panel || !widget->isVisible() || light_by_design(widget, theme))
                continue;
            // Works on the visible part, so a large panel scrolled halfway out is still judged if
            // at least 160 by 90 px of it show.
            const QRect shown = widget->visibleRegion().boundingRect();
            if (shown.width() < 160 || shown.height() < 90)
                continue;
            const QRect area = QRect(widget->mapTo(window_, shown.topLeft()), shown.size()).intersected(image.rect());
            if (area.isEmpty())
                continue;
            const QColor face = testing_support::dominant_colour(image, area, 2);
            // The limits leave a wide middle range that passes in both kinds of theme. White (255)
            // fails in a dark theme and #1e1e1e (30) in the light one, while a mid grey of 128 is
            // accepted.
            const bool wrong = dark_theme ? face.lightness() > 200 : face.lightness() < 50;
            if (wrong)
                note(unthemed_, where, widget, u"face "_s + face.name() + u" in a "_s + (dark_theme ? u"dark"_s : u"light"_s)
                                        + u" theme"_s);
        }
    }

    // Owns the window's surroundings; window_ below is a plain pointer obtained from it and valid
    // no longer than it.
    std::unique_ptr<testing_support::WindowUnderWalk> under_walk_;
    MainWindow* window_ = nullptr;
    QSet<QString> seen_;
    // One list per kind of fault: cut_headers_ also takes cut labels, and unseen_ takes both
    // button captions and missing arrows.
    QStringList cut_headers_, markup_, unthemed_, unseen_;
};

TEST_P(PageWalkTest, NoHeaderIsCutNoPanelIsUnthemedAndNoNameIsMarkup)
{
    const QString theme = QString::fromLatin1(GetParam());
    // The pages built in another theme first, then switched as a user would.
    window_->change_theme(theme == u"light"_s ? u"dark"_s : u"light"_s);
    // Keeps the event loop running, so that work queued by the theme change and the repaints can
    // finish before the walk.
    QTest::qWait(400);
    // Walks without a callback: nothing is checked, the pages are just visited under the other
    // theme, so that colours fixed at that time show up after the switch.
    testing_support::walk_every_page(*window_);
    window_->change_theme(theme);
    QTest::qWait(400);
    int visits = 0;
    // The callback runs once per stop of the walk, and the checks look at whatever is visible
    // then. Those that need pixels take their own grab.
    testing_support::walk_every_page(*window_, [&](const QString& page, const QString& tab) {
        ++visits;
        const QString where = theme + u" / "_s + page + (tab.isEmpty() ? QString() : u" / "_s + tab);
        check_headers(where);
        check_labels(where);
        check_markup(where, page);
        check_panels(where, theme);
        check_buttons(where);
        check_arrows(where);
    });
    // Empty lists would also result from a walk that went nowhere, so the number of stops is
    // checked as well.
    EXPECT_GT(visits, 40) << "the walk saw too few pages and tabs";
    const auto listed = [](const QStringList& lines) { return lines.join(u'\n').toStdString(); };
    // EXPECT and not ASSERT, so that one run reports all four lists.
    EXPECT_TRUE(cut_headers_.isEmpty()) << cut_headers_.size() << " headers cut in " << theme.toStdString() << ":\n"
                                        << listed(cut_headers_);
    EXPECT_TRUE(markup_.isEmpty()) << markup_.size() << " texts from the files drawn as markup in "
                                   << theme.toStdString() << ":\n"
                                   << listed(markup_);
    EXPECT_TRUE(unthemed_.isEmpty()) << unthemed_.size() << " panels unthemed in " << theme.toStdString() << ":\n"
                                     << listed(unthemed_);
    EXPECT_TRUE(unseen_.isEmpty()) << unseen_.size() << " captions or arrows unseen in " << theme.toStdString() << ":\n"
                                   << listed(unseen_);
}

// The dark and colorwave runs start from light, and the light run starts from dark.
INSTANTIATE_TEST_SUITE_P(Themes, PageWalkTest, ::testing::Values("dark", "light", "colorwave"));

} // namespace
} // namespace kestrova
