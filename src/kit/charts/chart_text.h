#pragma once

#include <QString>

// Both chart engines read the texts they are given as markup: Qt Charts takes
// legend, slice and tick texts as HTML, plotly.js takes trace names, labels,
// categories and hover texts through its own HTML-like reader. A name the
// user typed ("<b>Food</b>", "<a href=...>") goes through chart_text so it
// shows exactly as typed and never becomes a tag or a link. Header-only, so
// every chart family (static, interactive, tracker) uses this one function.
namespace kestrova::charts {

inline QString chart_text(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace kestrova::charts
