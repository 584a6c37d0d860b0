#pragma once

#include <QEvent>
#include <QHeaderView>
#include <QObject>
#include <QTableView>

#include <algorithm>
#include <vector>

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

// Keeps every header of `table` whole as the table is filled and resized: the
// other columns are widened as above, and the stretching columns (the last one
// too, when it stretches) stretch only while the table is wide enough for
// their titles; below that they keep their titles' width and the table scrolls
// sideways. Install it once, after the resize modes are set.
class HeaderKeeper final : public QObject {
public:
    explicit HeaderKeeper(QTableView* table) : QObject(table), table_(table)
    {
        QHeaderView* header = table->horizontalHeader();
        table->installEventFilter(this);
        table->viewport()->installEventFilter(this); // resized after the table's own event
        // A theme's bold, padded header needs more than the width measured
        // when the table was made: the header's own restyle counts too.
        header->installEventFilter(this);
        connect(header, &QHeaderView::sectionResized, this, [this] { fit(); });
        connect(header, &QHeaderView::sectionCountChanged, this, [this] { fit(); });
    }

    void fit()
    {
        if (fitting_)
            return;
        fitting_ = true;
        QHeaderView* header = table_->horizontalHeader();
        header->ensurePolished();
        if (stretching_) { // the modes as the table set them
            stretch_last_ = header->stretchLastSection();
            stretched_.clear();
            for (int column = 0; column < header->count(); ++column)
                if (header->sectionResizeMode(column) == QHeaderView::Stretch)
                    stretched_.push_back(column);
        }
        const int last = header->count() - 1;
        const auto flexible = [&](int column) {
            return std::find(stretched_.begin(), stretched_.end(), column) != stretched_.end()
                   || (stretch_last_ && column == last);
        };
        int needed = 0;
        for (int column = 0; column < header->count(); ++column) {
            if (header->isSectionHidden(column))
                continue;
            const int hint = header->sectionSizeHint(column);
            if (flexible(column)) {
                needed += hint;
                continue;
            }
            if (header->sectionResizeMode(column) != QHeaderView::ResizeToContents && header->sectionSize(column) < hint)
                header->resizeSection(column, hint);
            needed += header->sectionSize(column);
        }
        const bool fits = table_->viewport()->width() >= needed;
        if (fits != stretching_) {
            stretching_ = fits;
            for (const int column : stretched_)
                if (column <= last)
                    header->setSectionResizeMode(column, fits ? QHeaderView::Stretch : QHeaderView::Interactive);
            header->setStretchLastSection(stretch_last_ && fits);
        }
        if (!stretching_)
            for (int column = 0; column <= last; ++column)
                if (flexible(column) && !header->isSectionHidden(column)
                    && header->sectionSize(column) < header->sectionSizeHint(column))
                    header->resizeSection(column, header->sectionSizeHint(column));
        fitting_ = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool viewport_resized = watched == table_->viewport() && event->type() == QEvent::Resize;
        const bool restyled = event->type() == QEvent::Show || event->type() == QEvent::StyleChange
                              || event->type() == QEvent::FontChange;
        if (viewport_resized || (restyled && (watched == table_ || watched == table_->horizontalHeader())))
            fit();
        return QObject::eventFilter(watched, event);
    }

private:
    QTableView* table_;
    std::vector<int> stretched_;
    bool stretch_last_ = false;
    bool stretching_ = true;
    bool fitting_ = false;
};

inline HeaderKeeper* keep_headers_whole(QTableView* table)
{
    return new HeaderKeeper(table);
}

} // namespace kestrova
