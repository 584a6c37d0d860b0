#include "modules/investments/market/models/amfi_cache_file.h"

#include "modules/investments/common/models/portfolio_values.h"
#include "modules/investments/market/models/amfi_data_fetcher.h"

#include <QStringEncoder>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace kestrova::investments {
namespace {

constexpr int kColumns = 8;
constexpr int kMaxFields = 64; // fields of a record that are looked at
constexpr const char* kColumnNames[kColumns] = {"scheme_code", "scheme_name",     "amc_name",          "nav",
                                                "nav_date",    "isin_div_payout", "isin_div_reinvest", "last_updated"};
enum Column { Code, Name, Amc, Nav, NavDate, Payout, Reinvest, Updated };

// A field's UTF-8 bytes, converted straight into the file's buffer; written
// again quoted only when it holds a comma, a quote or a line break.
void append_field(QByteArray& out, const QString& field, QStringEncoder& utf8)
{
    const qsizetype start = out.size();
    out.resize(start + field.size() * 3);
    char* const begin = out.data() + start;
    char* const end = utf8.appendToBuffer(begin, field);
    bool quote = false;
    // The four characters that need quotes all sort at or below ','.
    for (const char* p = begin; p < end; ++p)
        if (uchar(*p) <= ',' && (*p == ',' || *p == '"' || *p == '\n' || *p == '\r')) {
            quote = true;
            break;
        }
    if (!quote) {
        out.resize(end - out.data());
        return;
    }
    const QByteArray bytes(begin, end - begin);
    out.resize(start);
    append_csv_field(out, bytes);
}

void append_number(QByteArray& out, double value)
{
    char digits[32];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    const qsizetype size = error == std::errc() ? end - digits : 0;
    out.append(digits, size);
    if (std::isfinite(value) && !std::memchr(digits, '.', size_t(size)) && !std::memchr(digits, 'e', size_t(size)))
        out += ".0";
}

// One CSV record's fields as views; a quoted field with doubled quotes is
// unescaped into `spill`.
struct RecordReader {
    QByteArrayView bytes;
    qsizetype at = 0;
    bool broken = false;

    bool done() const { return at >= bytes.size(); }

    // Reads the fields of one record into `fields` (at most `max`); the count of fields.
    int next(QByteArrayView* fields, int max, std::array<QByteArray, kMaxFields>& spill)
    {
        int count = 0;
        while (true) {
            QByteArrayView field;
            if (at < bytes.size() && bytes[at] == '"') {
                const qsizetype start = ++at;
                bool doubled = false;
                while (true) {
                    const char* quote = static_cast<const char*>(
                        std::memchr(bytes.data() + at, '"', size_t(bytes.size() - at)));
                    if (!quote) {
                        broken = true;
                        at = bytes.size();
                        return count;
                    }
                    at = quote - bytes.data() + 1;
                    if (at < bytes.size() && bytes[at] == '"') {
                        doubled = true;
                        ++at;
                        continue;
                    }
                    break;
                }
                field = bytes.sliced(start, at - 1 - start);
                if (doubled && count < max) {
                    QByteArray& plain = spill[size_t(count)];
                    plain = field.toByteArray();
                    plain.replace("\"\"", "\"");
                    field = plain;
                }
            } else {
                const qsizetype start = at;
                const char* p = bytes.data() + at;
                const char* const end = bytes.data() + bytes.size();
                while (p < end && (uchar(*p) > ',' || (*p != ',' && *p != '\n' && *p != '\r')))
                    ++p;
                at = p - bytes.data();
                field = bytes.sliced(start, at - start);
            }
            if (count < max)
                fields[count] = field;
            ++count;
            if (at >= bytes.size())
                return count;
            const char sep = bytes[at++];
            if (sep == ',')
                continue;
            if (sep == '\r' && at < bytes.size() && bytes[at] == '\n')
                ++at;
            return count;
        }
    }
};

// Repeated cells (fund house, NAV date, parse time) share one text. The
// bytes seen last are a view into the file, which outlives the reading.
struct SharedText {
    QByteArrayView file;
    QByteArrayView last;
    QString text;
    bool set = false;
    const QString& of(QByteArrayView bytes)
    {
        if (!set || bytes != last) {
            text = QString::fromUtf8(bytes);
            // An unescaped field lives in a buffer that the next record reuses: not kept.
            const bool in_file = bytes.data() >= file.data() && bytes.data() + bytes.size() <= file.data() + file.size();
            last = bytes;
            set = in_file;
        }
        return text;
    }
};

} // namespace

QByteArray amfi_cache_bytes(const std::vector<AmfiScheme>& schemes)
{
    QByteArray out;
    out.reserve(qsizetype(schemes.size()) * 160 + 128);
    QStringEncoder utf8(QStringEncoder::Utf8);
    for (int c = 0; c < kColumns; ++c) {
        if (c)
            out += ',';
        out += kColumnNames[c];
    }
    out += '\n';
    for (const AmfiScheme& s : schemes) {
        // In the order of kColumnNames; the NAV (fourth) is the one number.
        const QString* texts[] = {&s.scheme_code, &s.scheme_name,       &s.amc_name,          nullptr,
                                  &s.nav_date,    &s.isin_div_payout,   &s.isin_div_reinvest, &s.last_updated};
        for (int c = 0; c < kColumns; ++c) {
            if (c)
                out += ',';
            if (texts[c])
                append_field(out, *texts[c], utf8);
            else
                append_number(out, s.nav);
        }
        out += '\n';
    }
    return out;
}

std::vector<AmfiScheme> read_amfi_cache(QByteArrayView bytes, QString* error)
{
    error->clear();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    RecordReader reader{bytes};
    std::array<QByteArray, kMaxFields> spill;
    std::array<QByteArrayView, kMaxFields> header{};
    const int header_count = std::min(reader.next(header.data(), kMaxFields, spill), kMaxFields);
    // Where each of the cache's columns sits in the file; -1 when it is not there.
    std::array<int, kColumns> where;
    where.fill(-1);
    int highest = -1;
    for (int i = 0; i < header_count; ++i)
        for (int c = 0; c < kColumns; ++c)
            if (where[size_t(c)] < 0 && header[size_t(i)].trimmed() == kColumnNames[c]) {
                where[size_t(c)] = i;
                highest = std::max(highest, i);
            }
    if (where[Code] < 0 || where[Nav] < 0) {
        *error = u"the file has no scheme_code or nav column"_s;
        return {};
    }
    std::vector<AmfiScheme> schemes;
    schemes.reserve(size_t(bytes.size() / 120));
    std::array<QByteArrayView, kMaxFields> fields{};
    SharedText amc{bytes}, date{bytes}, updated{bytes}, payout{bytes}, reinvest{bytes};
    const int wanted = highest + 1;
    while (!reader.done()) {
        for (auto& f : fields)
            f = {};
        const int count = reader.next(fields.data(), wanted, spill);
        if (reader.broken) {
            *error = u"a quoted field is not closed"_s;
            return {};
        }
        if (count == 1 && fields[0].isEmpty())
            continue; // a blank line
        auto cell = [&](Column c) { return where[size_t(c)] >= 0 ? fields[size_t(where[size_t(c)])] : QByteArrayView(); };
        const auto nav = read_nav_number(cell(Nav));
        if (!nav)
            continue;
        AmfiScheme s;
        s.scheme_code = QString::fromUtf8(cell(Code));
        s.scheme_name = QString::fromUtf8(cell(Name));
        s.amc_name = amc.of(cell(Amc));
        s.nav = *nav;
        s.nav_date = date.of(cell(NavDate));
        // Most schemes have no reinvestment ISIN ("-"): shared, like the fund house.
        s.isin_div_payout = cell(Payout).size() > 1 ? QString::fromUtf8(cell(Payout)) : payout.of(cell(Payout));
        s.isin_div_reinvest = cell(Reinvest).size() > 1 ? QString::fromUtf8(cell(Reinvest)) : reinvest.of(cell(Reinvest));
        s.last_updated = updated.of(cell(Updated));
        schemes.push_back(std::move(s));
    }
    return schemes;
}

} // namespace kestrova::investments
