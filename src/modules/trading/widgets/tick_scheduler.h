#pragma once

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kestrova::trading {

// The refresh tick's four view groups: which are due at a moment, and which
// still wait for the broker's answer to their last turn (those skip the tick).
class TickScheduler {
public:
    TickScheduler();

    // orders, market, portfolio, analytics: the order in which a tick runs them.
    static const QStringList& groups();

    // Due at `now` (never refreshed, or at least its interval since the last
    // refresh) and not still out, in the groups' order.
    QStringList due(const QDateTime& now) const;
    void started(const QString& group, const QDateTime& now);
    void finished(const QString& group) { out_.remove(group); }
    bool is_out(const QString& group) const { return out_.contains(group); }
    bool any_out() const { return !out_.isEmpty(); }
    // Cancel and Disconnect: nothing is out any more.
    void forget_out() { out_.clear(); }

    int interval_s(const QString& group) const { return intervals_.value(group, 30); }
    const QHash<QString, QDateTime>& last_refresh() const { return last_; }

private:
    bool is_due(const QString& group, const QDateTime& now) const;

    QHash<QString, int> intervals_;
    QHash<QString, QDateTime> last_;
    QSet<QString> out_;
};

} // namespace kestrova::trading
