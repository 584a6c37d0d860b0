/*
 * Declares how a missing category of market data is put into words: a reason, a severity and
 * display texts gathered in one plain struct. analyze_unavailability takes the symbol, its type,
 * the category and what the fetch left behind, and hands the struct back by value. It is const and
 * the class declares no data members, so an analyzer object holds nothing between calls.
 */
#pragma once

#include "modules/investments/market/models/symbol_recognizer.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrova::investments {

enum class UnavailabilityReason {
    symbol_type_incompatible,
    data_source_limitation,
    network_issue,
    symbol_recognition_issue,
    rate_limiting,
    regional_restriction,
    api_error,
    temporary_unavailable,
    not_supported,
    unknown,
};

enum class SeverityLevel { info, warning, error };

QString severity_value(SeverityLevel level); // "info", "warning", "error"
QString severity_colour(SeverityLevel level);

struct UnavailabilityInfo {
    UnavailabilityReason reason = UnavailabilityReason::unknown;
    SeverityLevel severity = SeverityLevel::error;
    QString title;
    QString description;
    QString icon;
    QStringList actionable_guidance;
    QStringList alternative_sources;
    std::optional<QString> retry_suggestion;
    std::optional<QString> expected_availability;
    std::optional<QString> last_successful_fetch;
    QStringList data_sources_attempted;
    QStringList symbol_suggestions;
};

// Explains why a category of a holding's market data is missing, from fixed tables.
class DataAvailabilityAnalyzer {
public:
    static bool is_supported(SymbolType type, const QString& category);

    // The defaulted arguments are evidence from the attempt; leaving them out means no sources
    // tried, no error text, no earlier success and a working network.
    UnavailabilityInfo analyze_unavailability(const QString& symbol, SymbolType type, const QString& category,
                                              const QStringList& sources_attempted = {},
                                              const std::optional<QString>& last_error = std::nullopt,
                                              const std::optional<QString>& last_successful_fetch = std::nullopt,
                                              bool network_available = true) const;

    static QStringList symbol_suggestions(const QString& symbol);
};

} // namespace kestrova::investments
