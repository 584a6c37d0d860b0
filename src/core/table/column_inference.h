#pragma once

#include "core/table/table_column.h"
#include "core/table/table_value_parse.h"

#include <cmath>
#include <cstring>
#include <string_view>

// The one rule that tells a column's kind from its values, used by the CSV
// reader, by Table::set_column_kind_inferred and for typed columns.
namespace kestrova::inference {

// What one value is, as far as the column's kind is concerned.
enum FieldClass : std::uint8_t {
    Empty,   // an empty field or a missing cell
    Marker,  // a missing-value word: "NA", "N/A", "null", "nan", ... (see value_parse::is_na)
    Int,     // a whole number that fits 64 bits
    BigInt,  // a whole number beyond 64 bits
    Float,   // a number with a point, an exponent or an infinity
    Bool,    // True or False
    Text,    // anything else
    DateTime // a typed date-time (never read from text here)
};
using ClassSet = std::uint16_t;
constexpr ClassSet bit(FieldClass c)
{
    return ClassSet(1u << c);
}

// A field's class from its UTF-8 text. Digits with a leading zero ("08123",
// "007") are texts, so codes and account numbers keep their zeros; "0" and
// "0.5" are numbers. So are values with a leading plus ("+911234567890"),
// which a number could not give back as written.
FieldClass classify_text(const char* text, std::size_t size);
// The same, keeping the number it parsed: `whole` for Int, `decimal` for
// Float and BigInt (left as they were for other classes).
FieldClass classify_text(const char* text, std::size_t size, std::int64_t& whole, double& decimal);
FieldClass classify_cell(CellKind kind);

// The kind of a column holding values of the classes in `seen`:
// - numbers (with missing-value words and empty fields as gaps): Int when
//   every value is a 64-bit whole number and there is no gap, else Float;
//   whole numbers beyond 64 bits without any decimal or gap stay Text;
// - only True/False: Bool, or Mixed when there are gaps;
// - nothing but gaps: Float; no value at all: Text;
// - typed values of one other kind: that kind; several kinds: Mixed.
// From texts, everything else is Text, and a missing-value word outside a
// number column is the user's text.
ColumnKind column_kind(ClassSet seen, bool from_texts);

// True once no further value can make the column anything but Text.
inline bool settled_as_text(ClassSet seen)
{
    const ClassSet numbers = bit(Int) | bit(BigInt) | bit(Float);
    return (seen & bit(Text)) || ((seen & bit(Bool)) && (seen & (numbers | bit(Marker))));
}

// Builds a typed column from text fields. `Fields` gives size(), view(i)
// (the field's bytes as written, for telling its class) and
// append_text(i, std::string&) (its text, unescaped). Numbers are parsed
// once, while their class is told: the reading the column's kind needs stays.
template <typename Fields>
TableColumn build_from_texts(const QString& name, const Fields& fields)
{
    TableColumn column;
    column.name = name;
    const std::size_t n = fields.size();
    // A Float column's values of rows [0, to): whole numbers from `ints`,
    // gaps NaN (the rows before its first decimal hold nothing else).
    const auto fill_floats = [&](std::size_t to) {
        column.floats.resize(n);
        for (std::size_t k = 0; k < to; ++k) {
            const std::string_view text = fields.view(k);
            column.floats[k] = classify_text(text.data(), text.size()) == Int ? double(column.ints[k]) : std::nan("");
        }
    };
    ClassSet seen = 0;
    bool decimals = false; // a decimal seen: `floats` is kept along with `ints`
    for (std::size_t i = 0; i < n && !settled_as_text(seen); ++i) {
        const std::string_view text = fields.view(i);
        std::int64_t whole = 0;
        double decimal = 0;
        const FieldClass c = classify_text(text.data(), text.size(), whole, decimal);
        seen |= bit(c);
        if (c == Int) {
            if (column.ints.empty())
                column.ints.resize(n);
            column.ints[i] = whole;
            if (decimals)
                column.floats[i] = double(whole);
        } else if (c == Float || c == BigInt) {
            if (!decimals)
                fill_floats(i);
            decimals = true;
            column.floats[i] = decimal;
        } else if (decimals) {
            column.floats[i] = std::nan(""); // a gap, or the column ends as Text
        }
    }
    column.kind = n == 0 ? ColumnKind::Text : column_kind(seen, true);
    if (column.kind == ColumnKind::Float && !decimals)
        fill_floats(n); // whole numbers with gaps, or gaps only
    else if (column.kind != ColumnKind::Float)
        std::vector<double>().swap(column.floats);
    switch (column.kind) {
    case ColumnKind::Int: return column;
    case ColumnKind::Float: break; // filled by the first pass, which saw every row
    case ColumnKind::Bool:
    case ColumnKind::Mixed: // True/False with gaps
        column.bools.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const std::string_view text = fields.view(i);
            const int flag = text.empty() ? -1 : value_parse::parse_bool(text.data(), text.size());
            if (column.kind == ColumnKind::Bool)
                column.bools.push_back(std::uint8_t(flag == 1));
            else
                column.cells.push_back(flag < 0 ? Cell() : Cell(flag == 1));
        }
        break;
    case ColumnKind::Text:
    case ColumnKind::DateTime:
        column.kind = ColumnKind::Text;
        column.spans.resize(n);
        {
            std::size_t bytes = 0;
            for (std::size_t i = 0; i < n; ++i)
                bytes += fields.view(i).size();
            column.arena.reserve(bytes);
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (fields.view(i).empty())
                continue;
            const auto start = std::uint32_t(column.arena.size());
            fields.append_text(i, column.arena);
            column.spans[i] = {start, std::uint32_t(column.arena.size()) - start};
        }
        break;
    }
    std::vector<std::int64_t>().swap(column.ints);
    return column;
}

} // namespace kestrova::inference
