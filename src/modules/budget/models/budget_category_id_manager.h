#pragma once

#include "core/store/data_manager.h"

#include <QMap>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <utility>
#include <vector>

namespace kestrova::budget {

struct IdRepairResult {
    bool success = false;
    qsizetype categories_processed = 0;
    qsizetype ids_assigned = 0;
    QMap<QString, std::int64_t> id_mapping; // old id text to new id (compacting)
    QString message;
};

struct IdStatistics {
    qsizetype total_categories = 0;
    qsizetype valid_ids = 0;
    qsizetype invalid_ids = 0;
    std::int64_t max_id = 0;
    std::vector<std::int64_t> id_gaps;
    std::vector<std::int64_t> duplicate_ids;
    std::int64_t next_available_id = 0; // 0 for an empty file
    QString error;
};

// Keeps the ids of budget_categories.csv whole and unique; reads the file afresh each time.
class BudgetCategoryIDManager {
public:
    explicit BudgetCategoryIDManager(DataManager* data_manager);

    static bool validate_id(const QVariant& id);
    std::int64_t get_next_available_id();
    IdRepairResult assign_missing_ids();
    IdRepairResult compact_id_sequence();
    RowData ensure_category_has_valid_id(RowData row);
    std::pair<bool, QString> validate_category_for_database(const RowData& row);
    IdStatistics get_id_statistics();

private:
    Table read();

    DataManager* data_manager_;
};

} // namespace kestrova::budget
