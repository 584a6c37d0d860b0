/*
 * Works out how many CPUs the process may use as the smaller of two limits: its affinity mask and
 * the quota of its control group. The quota is looked for in the cgroup v2 files first and in the
 * v1 files after them. A file that cannot be read or holds no usable numbers counts as no limit.
 */
#include "core/base/usable_cpus.h"

#include <QFile>

#include <algorithm>
#include <thread>

#include <sched.h>

namespace kestrova::usable_cpus {

namespace {

// Rounds up, so that part of a CPU counts as one: 150000 of 100000 gives 249999 / 100000 = 2.
std::optional<int> whole_cpus(qint64 quota, qint64 period)
{
    if (quota <= 0 || period <= 0)
        return std::nullopt;
    return int(std::max<qint64>(1, (quota + period - 1) / period));
}

QByteArray read_small_file(const QString& path)
{
    // An empty result stands for an unreadable file; both parsers turn it into "no quota".
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(4096).trimmed() : QByteArray();
}

// The v2 group of this process ("0::/path" in /proc/self/cgroup).
QString unified_group()
{
    for (const QByteArray& line : read_small_file(QStringLiteral("/proc/self/cgroup")).split('\n')) {
        if (line.startsWith("0::"))
            return QString::fromUtf8(line.mid(3));
    }
    return {};
}

std::optional<int> cgroup_quota()
{
    const QString group = unified_group();
    // The second root is where systems that run v1 and v2 side by side mount the v2 tree.
    for (const QString& root : {QStringLiteral("/sys/fs/cgroup"), QStringLiteral("/sys/fs/cgroup/unified")}) {
        if (auto quota = quota_from_cpu_max(read_small_file(root + group + QStringLiteral("/cpu.max"))))
            return quota;
    }
    return quota_from_cfs(read_small_file(QStringLiteral("/sys/fs/cgroup/cpu/cpu.cfs_quota_us")),
                          read_small_file(QStringLiteral("/sys/fs/cgroup/cpu/cpu.cfs_period_us")));
}

int affinity_count()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    // hardware_concurrency() may return 0 when the number is unknown, hence the floor of 1.
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace

std::optional<int> quota_from_cpu_max(const QByteArray& cpu_max)
{
    const QList<QByteArray> parts = cpu_max.simplified().split(' ');
    if (parts.size() != 2 || parts[0] == "max")
        return std::nullopt;
    bool quota_ok = false, period_ok = false;
    const qint64 quota = parts[0].toLongLong(&quota_ok);
    const qint64 period = parts[1].toLongLong(&period_ok);
    return quota_ok && period_ok ? whole_cpus(quota, period) : std::nullopt;
}

std::optional<int> quota_from_cfs(const QByteArray& quota_us, const QByteArray& period_us)
{
    bool quota_ok = false, period_ok = false;
    const qint64 quota = quota_us.trimmed().toLongLong(&quota_ok);
    const qint64 period = period_us.trimmed().toLongLong(&period_ok);
    return quota_ok && period_ok ? whole_cpus(quota, period) : std::nullopt;
}

int count()
{
    const int cpus = affinity_count();
    const auto quota = cgroup_quota();
    return quota ? std::min(cpus, *quota) : cpus;
}

} // namespace kestrova::usable_cpus
