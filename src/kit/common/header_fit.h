#pragma once

#include <QHeaderView>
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

} // namespace kestrova
