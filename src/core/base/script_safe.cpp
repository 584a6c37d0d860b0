#include "core/base/script_safe.h"

namespace kestrova {

std::string script_safe_text(std::string_view json)
{
    std::string out;
    out.reserve(json.size() + json.size() / 16);
    for (size_t i = 0; i < json.size(); ++i) {
        const char ch = json[i];
        if (ch == '<')
            out += "\\u003c";
        else if (ch == '>')
            out += "\\u003e";
        else if (ch == '&')
            out += "\\u0026";
        else if (ch == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80'
                 && (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
            out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            // Each separator is three UTF-8 bytes, E2 80 A8 or E2 80 A9; the loop's own step
            // passes the third.
            i += 2;
        } else {
            out += ch;
        }
    }
    return out;
}

} // namespace kestrova
