// Any bytes: reading never crashes, and a table that was read is written in a
// form that reads back to an equal table and is written again byte for byte.
#include "core/csv_codec.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace kestrova;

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
    return 0;
}
