#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace kestrova::investments {

struct AmfiScheme;

// The AMFI cache file amfi_nav_data.csv: UTF-8 CSV with a header row, the
// columns scheme_code, scheme_name, amc_name, nav, nav_date, isin_div_payout,
// isin_div_reinvest, last_updated; fields quoted only where they hold a comma,
// a quote or a line break; the NAV in the shortest form that reads back.
QByteArray amfi_cache_bytes(const std::vector<AmfiScheme>& schemes);

// The schemes of a cache file, in file order. Columns are found by the header
// (the ISIN columns may be missing); a row whose NAV does not read is passed
// over. A file without the scheme_code or nav column, or with a quote left
// open, gives no schemes and the reason in `error`.
std::vector<AmfiScheme> read_amfi_cache(QByteArrayView bytes, QString* error);

} // namespace kestrova::investments
