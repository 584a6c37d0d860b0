/*
 * Turns attendance records into coloured calendar cells. set_attendance_data works out one fill
 * colour per date and, for partly attended days, a percentage, and keeps both in days_; paintCell
 * then only looks the date up and draws it. New records or a new theme therefore show only after
 * another call of set_attendance_data.
 */
#include "modules/attendance/widgets/custom_attendance_calendar.h"

#include "kit/themes/calendar_colours.h"
#include "core/base/number_format.h"
#include "modules/attendance/models/semester_info.h"
#include "kit/themes/theme_utils.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QTextCharFormat>

namespace kestrova::attendance {

// The base class has already built its day table when view_ is initialised, so findChild can find
// it here.
CustomAttendanceCalendar::CustomAttendanceCalendar(QWidget* parent)
    : QCalendarWidget(parent)
    , theme_(get_current_theme())
    , view_(findChild<QAbstractItemView*>())
{
}

// The order decides: a holiday is a warning even with no period present, and only after that do
// the counts matter. Of 8 periods, 8 present give success, 0 give error and 3 give warning.
QString CustomAttendanceCalendar::state_for(const SimpleAttendanceRecord& record)
{
    if (record.is_holiday || record.notes.contains(QStringLiteral("holiday"), Qt::CaseInsensitive))
        return QStringLiteral("warning");
    // The total must be above zero, or a record with 0 of 0 periods would pass as full; it ends as
    // an error instead.
    if (record.total_periods > 0 && record.present_periods >= record.total_periods)
        return QStringLiteral("success");
    if (record.present_periods == 0)
        return QStringLiteral("error");
    return QStringLiteral("warning");
}

void CustomAttendanceCalendar::set_attendance_data(const QList<SimpleAttendanceRecord>& records, const QString& theme)
{
    theme_ = theme;
    QHash<QString, QColor> fills;
    for (const QString& state : {QStringLiteral("success"), QStringLiteral("warning"), QStringLiteral("error")})
        fills.insert(state, get_calendar_color_with_alpha(state, 180, theme_));
    days_.clear();
    days_.reserve(records.size());
    for (const SimpleAttendanceRecord& record : records) {
        const QDate date = parse_plain_date(record.date);
        if (!date.isValid())
            continue;
        DayLook look{fills.value(state_for(record)), -1};
        if (record.total_periods > 0) {
            const double share = double(record.present_periods) / double(record.total_periods) * 100.0;
            // At 0 and 100 percent the share stays -1 and the colour alone tells the result; 4 of
            // 8 periods write 50.
            if (share > 0.0 && share < 100.0)
                look.share = format_fixed(share, 0).toInt();
        }
        days_.insert(date, look);
    }
    themes::colour_calendar_weekends(this, theme_);
    updateCells();
}

void CustomAttendanceCalendar::paintCell(QPainter* painter, const QRect& rect, QDate date) const
{
    const auto it = days_.constFind(date);
    if (it == days_.constEnd()) {
        QCalendarWidget::paintCell(painter, rect, date);
        return;
    }
    const QRect inset = rect.adjusted(2, 2, -2, -2);
    painter->save();
    // The cell's plain background, without the normal day number: under the
    // translucent fill it would show through beside the one drawn on top.
    // The view's own palette: the style sheets colour the view, not the calendar.
    const QPalette& colours = view_ ? view_->palette() : palette();
    // The selection colour stays visible around the fill, as inset leaves 2 pixels free on each
    // side.
    painter->fillRect(rect, date == selectedDate() ? colours.highlight() : colours.base());
    painter->fillRect(inset, it->fill);
    QFont number_font = painter->font();
    number_font.setBold(true);
    painter->setFont(number_font);
    painter->setPen(Qt::white);
    const QRect upper(inset.left(), inset.top(), inset.width(), inset.height() / 2 + 2);
    painter->drawText(upper, Qt::AlignCenter, QString::number(date.day()));
    if (it->share >= 0) {
        QFont font = painter->font();
        font.setBold(false);
        font.setPointSize(8);
        painter->setFont(font);
        painter->setPen(Qt::white);
        const QRect lower(inset.left(), inset.center().y(), inset.width(), inset.bottom() - inset.center().y() + 1);
        painter->drawText(lower, Qt::AlignCenter, QString::number(it->share) + u'%');
    }
    painter->restore();
}

} // namespace kestrova::attendance
