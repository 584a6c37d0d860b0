#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// How many CPUs this process may keep busy: its affinity mask, capped by the
// CPU quota of its control group (a container's limit), at least 1.
namespace kestrova::usable_cpus {

int count();

// The quota as whole CPUs (rounded up), or nothing when unlimited or unreadable.
// cgroup v2 `cpu.max`: "max 100000" or "150000 100000".
std::optional<int> quota_from_cpu_max(const QByteArray& cpu_max);
// cgroup v1: cpu.cfs_quota_us (-1 when unlimited) and cpu.cfs_period_us.
std::optional<int> quota_from_cfs(const QByteArray& quota_us, const QByteArray& period_us);

} // namespace kestrova::usable_cpus
