#pragma once

#include <QApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

// Keeps the mean real time (ms) of every run by name, so a benchmark can print
// its figure against a reference measured in the same run.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                ms[run.benchmark_name()] = run.real_accumulated_time * 1000.0 / double(run.iterations);
        }
    }
    double get(const std::string& name) const
    {
        // Names carry their arguments ("BM_x/min_time:1.000").
        for (const auto& [key, value] : ms) {
            if (key == name || key.rfind(name + "/", 0) == 0)
                return value;
        }
        return 0.0;
    }
    static void print(const char* what, double figure, double reference, double target)
    {
        const double ratio = reference > 0 ? figure / reference : 0.0;
        std::printf("%-58s %9.3f ms  reference %9.3f ms  ratio %.2f  target <= %.2f  %s\n", what, figure, reference,
                    ratio, target, ratio <= target ? "OK" : "OVER");
    }

    std::map<std::string, double> ms;
};

// Runs the registered benchmarks offscreen with the store's logging off, then
// hands their times to `ratios` to print.
inline int run_widget_benchmarks(int argc, char** argv, const std::function<void(const RatioReporter&)>& ratios)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("src.*=false"));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    ratios(reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
