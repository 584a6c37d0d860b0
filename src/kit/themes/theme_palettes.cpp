/*
 * Builds a Qt palette from a constant table picked by theme name. The tables pair roles with
 * colour text, which is turned into QColor on each call, and the disabled text colour is laid over
 * the result. The colours are literals of their own, so an edit to the design tokens does not
 * reach them.
 */
#include "kit/themes/theme_palettes.h"

#include <QColor>

#include <array>
#include <utility>

namespace kestrova {
namespace {

struct PaletteTable {
    // The size has to equal the number of rows: more rows do not compile, while fewer leave
    // entries with a null colour name.
    std::array<std::pair<QPalette::ColorRole, const char*>, 13> roles;
    const char* disabled_text;
};

// The three opening braces after the first belong to the std::array, the array inside it and the
// first pair's row list.
constexpr PaletteTable kDark{{{
    {QPalette::Window, "#1e1e1e"},
    {QPalette::WindowText, "#ffffff"},
    {QPalette::Base, "#252526"},
    {QPalette::AlternateBase, "#2d2d30"},
    {QPalette::ToolTipBase, "#3e3e42"},
    {QPalette::ToolTipText, "#ffffff"},
    {QPalette::Text, "#ffffff"},
    {QPalette::Button, "#3e3e42"},
    {QPalette::ButtonText, "#ffffff"},
    {QPalette::BrightText, "#ff0000"},
    {QPalette::Link, "#0e639c"},
    {QPalette::Highlight, "#0e639c"},
    {QPalette::HighlightedText, "#ffffff"},
}}, "#999999"};

constexpr PaletteTable kLight{{{
    {QPalette::Window, "#ffffff"},
    {QPalette::WindowText, "#000000"},
    {QPalette::Base, "#ffffff"},
    {QPalette::AlternateBase, "#f9f9f9"},
    {QPalette::ToolTipBase, "#ffffcc"},
    {QPalette::ToolTipText, "#000000"},
    {QPalette::Text, "#000000"},
    {QPalette::Button, "#f0f0f0"},
    {QPalette::ButtonText, "#000000"},
    {QPalette::BrightText, "#ff0000"},
    {QPalette::Link, "#0078d4"},
    {QPalette::Highlight, "#0078d4"},
    {QPalette::HighlightedText, "#ffffff"},
}}, "#666666"};

constexpr PaletteTable kColorwave{{{
    {QPalette::Window, "#0a0a1a"},
    {QPalette::WindowText, "#ffffff"},
    {QPalette::Base, "#1a1a2e"},
    {QPalette::AlternateBase, "#2d1b3d"},
    {QPalette::ToolTipBase, "#2d1b3d"},
    {QPalette::ToolTipText, "#ffffff"},
    {QPalette::Text, "#ffffff"},
    {QPalette::Button, "#2d1b3d"},
    {QPalette::ButtonText, "#ffffff"},
    {QPalette::BrightText, "#f44336"},
    {QPalette::Link, "#c2185b"},
    {QPalette::Highlight, "#c2185b"},
    {QPalette::HighlightedText, "#ffffff"},
}}, "#888888"};

// Names match exactly, and an unknown or empty one gives colorwave, where get_tokens gives the
// dark record.
const PaletteTable& table_for(const QString& theme)
{
    if (theme == u"dark")
        return kDark;
    if (theme == u"light")
        return kLight;
    return kColorwave;
}

} // namespace

QPalette theme_palette(const QString& theme)
{
    const PaletteTable& table = table_for(theme);
    QPalette palette;
    for (const auto& [role, colour] : table.roles)
        palette.setColor(role, QColor(QLatin1StringView(colour)));
    // Has to follow the loop: setColor without a group sets every group and would overwrite an
    // earlier disabled colour. In the dark theme Text ends up #ffffff, but #999999 when disabled.
    const QColor disabled(QLatin1StringView(table.disabled_text));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled);
    return palette;
}

} // namespace kestrova
