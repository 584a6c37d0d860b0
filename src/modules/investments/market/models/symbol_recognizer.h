#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace kestrova::investments {

enum class SymbolType {
    INDIAN_STOCK,
    INDIAN_MUTUAL_FUND,
    INDIAN_ETF,
    INTERNATIONAL_STOCK,
    INTERNATIONAL_ETF,
    INTERNATIONAL_MUTUAL_FUND,
    UNKNOWN,
};

enum class DataSource { YAHOO_FINANCE, AMFI_DIRECT, FUND_DATA_CLIENT, UNKNOWN };

QString symbol_type_value(SymbolType type);     // "indian_stock", ...
QString data_source_value(DataSource source);   // "yahoo_finance", ...
// "Indian Mutual Fund": the value with blanks for "_", each word capitalised.
QString title_case_name(const QString& value);

struct SymbolInfo {
    QString original_symbol;
    QString normalized_symbol;
    SymbolType symbol_type = SymbolType::UNKNOWN;
    DataSource primary_source = DataSource::UNKNOWN;
    std::vector<DataSource> fallback_sources;
    std::optional<QString> exchange;
    QString country = QStringLiteral("IN");
    double confidence = 1.0;
    QVariantMap metadata;
};

// Classifies a holding's symbol and gives the sources to ask for it, in order.
// Pure text work: one instance serves every thread.
class SymbolRecognizer {
public:
    SymbolInfo recognize_symbol(const QString& symbol) const;
    std::vector<DataSource> get_data_source_priority(const SymbolInfo& info) const;

    // Upper case, blanks to "_", only letters, digits, "_", "." and "-" kept.
    static QString normalize(const QString& symbol);
};

} // namespace kestrova::investments
