#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// A JSON text made safe to stand inside a page's <script> element: '<', '>'
// and '&' and the two Unicode line separators become \u escapes, so no name in
// the data can close the element or start markup, and the JSON reads the same.
std::string script_safe_text(std::string_view json);

} // namespace kestrova
