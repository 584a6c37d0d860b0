#pragma once

// Income models: records over the ten sources, goals and base-income settings, summaries. Link only the core.

#include "modules/income/models/income_records.h"
#include "modules/income/models/income_summaries.h"

#include "core/table/table.h"

#include <QDate>
#include <QDateTime>

#include <functional>
#include <optional>

namespace kestrova {
class DataManager;
}

namespace kestrova::income {

// The one door to the income files: records with a 30 s cache, goals,
// weekly targets, base income with a 300 s cache, and the summaries.
// A plain class used on one thread at a time; every holder builds its own,
// and a copy carries the caches as they stand.
class IncomeDataModel {
public:
    using Clock = std::function<QDateTime()>;

    static constexpr qint64 kRecordCacheMs = 30'000;
    static constexpr qint64 kBaseCacheMs = 300'000;

    // Seeds goal_settings.csv with the default daily goal when it is absent.
    explicit IncomeDataModel(DataManager* data_manager, Clock clock = {});

    DataManager* data_manager() const { return data_manager_; }
    void set_clock(Clock clock);
    QDateTime now() const;
    QDate today() const { return now().date(); }

    // ---- records ----
    // The cached table, shared with every caller until the cache is renewed.
    const Table& get_all_income_records();
    // One record a day: a record for a day that already has one is refused
    // (as a validation error); the day's record is edited instead.
    bool add_income_record(const IncomeRecord& record);
    bool update_income_record(std::int64_t record_id, const IncomeRecord& record);
    bool delete_income_record(std::int64_t record_id);
    std::optional<IncomeRecord> get_income_record_by_id(std::int64_t record_id);
    std::optional<IncomeRecord> get_income_record_by_date(const QDate& day);
    IncomeRecord get_or_create_today_record();
    // The id of the first other record dated `day` (any id but `except`), or nothing.
    std::optional<std::int64_t> record_id_on_date(const QDate& day, std::optional<std::int64_t> except = std::nullopt);
    // "An income record for 2026-12-25 already exists; edit that record instead."
    static QString duplicate_day_message(const QDate& day);
    Table get_income_records_by_date_range(const QDate& start, const QDate& end);
    void invalidate_caches();
    // A copy of a model may work on another thread and hand back what it read:
    // this model takes the copy's caches unless its own have been renewed or
    // dropped since the copy was made (`cache_epoch` at that moment).
    std::uint64_t cache_epoch() const { return cache_epoch_; }
    void take_caches_from(IncomeDataModel&& copy, std::uint64_t epoch_at_copy);

    // ---- goals, weekly targets, base income ----
    Table get_all_goals();
    double get_current_monthly_goal();
    // The goal of a day, the one every view measures that day by: the base
    // income of its kind of day (weekday, Saturday or Sunday).
    double get_day_goal(const QDate& day);
    // Today's goal (get_day_goal of today).
    double get_current_daily_goal();
    Table get_weekly_targets();
    bool add_weekly_target(const WeeklyGoalTarget& target);
    WeeklyGoalTarget get_current_weekly_target();
    double get_daily_target_for_date(const QDate& day);
    BaseIncomeSettings get_current_base_income_settings();
    bool update_base_income_settings(BaseIncomeSettings settings);
    void invalidate_base_income_cache();
    double get_base_income_for_date(const QDate& day);
    BonusBreakdown calculate_bonus_income(const QDate& day, double actual_earned);
    // Every day from `first` to `last`: the day's records summed, against the day's goal.
    std::vector<DayBonus> get_daily_base_vs_bonus(const QDate& first, const QDate& last);
    WeeklyBonusSummary get_weekly_base_vs_bonus_summary(std::optional<QDate> start_date = std::nullopt);

    // ---- summaries ----
    IncomeSummary get_income_summary();
    MonthlySummary get_monthly_summary(std::optional<QDate> month_date = std::nullopt);
    SourceAnalysis get_income_source_analysis(std::optional<QDate> start = std::nullopt,
                                              std::optional<QDate> end = std::nullopt);

private:
    struct WeekRow {
        bool found = false;
        WeeklyGoalTarget target;
    };
    // The last active row of weekly_targets.csv whose week_start text is `monday`.
    static WeekRow active_week_row(const Table& targets, const QDate& monday, const QDateTime& now);
    void seed_default_goal();

    DataManager* data_manager_;
    Clock clock_;
    std::optional<Table> records_cache_;
    QDateTime records_cached_at_;
    std::optional<BaseIncomeSettings> base_cache_;
    QDateTime base_cached_at_;
    std::uint64_t cache_epoch_ = 0; // counts every renewal and drop of the caches
};

// A whole-table write that tells whether it reached the disk.
bool write_table_checked(DataManager* data_manager, const QString& module, const QString& filename,
                         const Table& table, QString* error = nullptr);

} // namespace kestrova::income
