#include "core/base/usable_cpus.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kestrova;

namespace {

TEST(UsableCpusTest, QuotaReadsAsWholeCpusRoundedUp)
{
    EXPECT_EQ(usable_cpus::quota_from_cpu_max("max 100000\n"), std::nullopt);
    EXPECT_EQ(usable_cpus::quota_from_cpu_max("200000 100000\n"), 2);
    EXPECT_EQ(usable_cpus::quota_from_cpu_max("150000 100000"), 2);
    EXPECT_EQ(usable_cpus::quota_from_cpu_max("50000 100000"), 1);
    EXPECT_EQ(usable_cpus::quota_from_cpu_max(""), std::nullopt);
    EXPECT_EQ(usable_cpus::quota_from_cpu_max("garbage"), std::nullopt);
    EXPECT_EQ(usable_cpus::quota_from_cfs("-1\n", "100000\n"), std::nullopt);
    EXPECT_EQ(usable_cpus::quota_from_cfs("400000", "100000"), 4);
    EXPECT_EQ(usable_cpus::quota_from_cfs("", ""), std::nullopt);
}

TEST(UsableCpusTest, CountIsWithinTheMachine)
{
    const int cpus = usable_cpus::count();
    EXPECT_GE(cpus, 1);
    EXPECT_LE(unsigned(cpus), std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace
