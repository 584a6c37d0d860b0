#pragma once

#include <QEvent>
#include <QHeaderView>
#include <QObject>
#include <QTableView>

#include <algorithm>

namespace kestrova {

// Widens every visible column of `table` that is narrower than its header
// text (with the sort indicator's room) needs in the header's font, so no
// title reads "Academic Yea" or "ercentage". Wider columns keep their width.
// Call it after the widths are set and again after a font or theme change.
inline void widen_columns_to_headers(QTableView* table)
{
    QHeaderView* header = table->horizontalHeader();
    header->ensurePolished();
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column) || header->sectionResizeMode(column) == QHeaderView::Stretch)
            continue;
        const int needed = header->sectionSizeHint(column);
        if (header->sectionSize(column) < needed)
            header->resizeSection(column, needed);
    }
}

namespace detail {

// Widens the table's columns again each time its header is shown or restyled.
class HeaderFitter final : public QObject {
public:
    explicit HeaderFitter(QTableView* table) : QObject(table->horizontalHeader()), table_(table) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show || type == QEvent::StyleChange || type == QEvent::FontChange)
            widen_columns_to_headers(table_);
        return QObject::eventFilter(watched, event);
    }

private:
    QTableView* table_;
};

} // namespace detail

// Keeps the columns of `table` as wide as their titles whenever the header is
// shown or the theme restyles it (a bold, padded header needs more than the
// width measured when the table was made).
inline void keep_columns_fitted(QTableView* table)
{
    widen_columns_to_headers(table);
    table->horizontalHeader()->installEventFilter(new detail::HeaderFitter(table));
}

} // namespace kestrova
