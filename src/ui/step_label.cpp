/*
 * Caches the label's size measurements. Each size query first calls check_measures, which drops
 * the cached values if anything they depend on has changed, and then measures through QLabel only
 * when no value is held.
 */
#include "ui/step_label.h"

#include <QMargins>

namespace kestrova {

StepLabel::StepLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
}

void StepLabel::check_measures() const
{
    const QMargins m = contentsMargins();
    // The text comes last, so a separator inside it cannot be mistaken for one between the fields
    // before it.
    const QString key = font().key() + u'|'
        + QString::number(m.left()) + u',' + QString::number(m.top()) + u',' + QString::number(m.right())
        + u',' + QString::number(m.bottom()) + u'|' + QString::number(margin()) + u',' + QString::number(indent())
        + u',' + QString::number(int(alignment())) + u',' + QString::number(int(wordWrap())) + u'|' + text();
    if (key == measured_for_)
        return;
    measured_for_ = key;
    // A default QSize is invalid, which the size queries read as "not measured yet".
    size_hint_ = {};
    minimum_size_hint_ = {};
    heights_.clear();
}

QSize StepLabel::sizeHint() const
{
    check_measures();
    if (!size_hint_.isValid())
        size_hint_ = QLabel::sizeHint();
    return size_hint_;
}

QSize StepLabel::minimumSizeHint() const
{
    check_measures();
    if (!minimum_size_hint_.isValid())
        minimum_size_hint_ = QLabel::minimumSizeHint();
    return minimum_size_hint_;
}

int StepLabel::heightForWidth(int width) const
{
    check_measures();
    // Heights are kept per width, since wrapping gives each width its own.
    const auto known = heights_.constFind(width);
    if (known != heights_.constEnd())
        return *known;
    const int height = QLabel::heightForWidth(width);
    heights_.insert(width, height);
    return height;
}

} // namespace kestrova
