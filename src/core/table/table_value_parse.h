#pragma once

#include <cstddef>
#include <cstdint>

// How the reader tells a field's value: the missing-value words, the number
// syntax and the true/false words.
namespace kestrova::value_parse {

// The default missing markers: "", "NA", "N/A", "NaN", "null", "#N/A", ...
bool is_na(const char* text, std::size_t size);

enum class IntResult { Ok, NotInt, Overflow };
// Optional surrounding white space, optional sign, digits.
IntResult parse_int(const char* text, std::size_t size, std::int64_t& value);

// Optional surrounding white space, sign, digits with an optional point and
// exponent, or inf/infinity. False also for a finite literal beyond the range.
bool parse_float(const char* text, std::size_t size, double& value);

// True/False in any case, no white space: 1 or 0; -1 for anything else.
int parse_bool(const char* text, std::size_t size);

} // namespace kestrova::value_parse
