// Any bytes: reading never crashes, and a table that was read is written in a
// form that reads back to an equal table and is written again byte for byte.
// Large inputs are read and written in parallel chunks: the written rows,
// repeated past that size, must read back as the same rows repeated.
#include "core/table/csv_codec.h"

#include <QHashFunctions>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kestrova;

namespace {

constexpr qsizetype kLargeBytes = 200 << 10; // past the size read in parallel chunks

void check_large_copy(const Table& table, const QByteArray& written)
{
    if (!table.has_rows())
        return;
    const QByteArray header = write_csv_bytes(table.take_rows({}));
    const QByteArray body = written.mid(header.size());
    if (!written.startsWith(header) || body.isEmpty())
        std::abort();
    const qsizetype copies = kLargeBytes / body.size() + 1;
    QByteArray large = header;
    large.reserve(header.size() + copies * body.size());
    for (qsizetype i = 0; i < copies; ++i)
        large += body;
    const CsvReadResult read = read_csv_bytes(large);
    if (read.status != CsvStatus::Ok || read.table.row_count() != copies * table.row_count()) {
        std::fprintf(stderr, "large copy read as %d with %lld rows\n", int(read.status),
                     static_cast<long long>(read.table.row_count()));
        std::abort();
    }
    for (const qsizetype block : {qsizetype(0), copies / 2, copies - 1}) {
        std::vector<qsizetype> rows;
        for (qsizetype row = 0; row < table.row_count(); ++row)
            rows.push_back(block * table.row_count() + row);
        if (!(read.table.take_rows(rows) == table))
            std::abort();
    }
    if (write_csv_bytes(read.table) != large)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const CsvReadResult first = read_csv_bytes(input);
    if (first.status != CsvStatus::Ok) {
        if (first.error.isEmpty() && first.status != CsvStatus::NoColumns)
            std::abort(); // a failure must carry its reason
        return 0;
    }
    const QByteArray written = write_csv_bytes(first.table);
    const CsvReadResult second = read_csv_bytes(written);
    if (second.status != CsvStatus::Ok || !(second.table == first.table)) {
        std::fprintf(stderr, "round trip changed the table; written:\n%s\n", written.constData());
        std::abort();
    }
    if (write_csv_bytes(second.table) != written)
        std::abort();
    // A large copy costs as much as thousands of small reads: check about one
    // input in 256 (chosen by its content, so a failing input reproduces).
    if (qHash(input) % 256 == 0)
        check_large_copy(first.table, written);
    return 0;
}
