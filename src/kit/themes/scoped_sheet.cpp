/*
 * Rewrites style sheet text so that its rules hold just for widgets that carry a given property
 * value. Comments are removed first, then the text is cut into rules at the braces, each selector
 * list into selectors, and each selector into compounds, the last of which gains the scope. The
 * sheet for all themes is this rewrite run once per theme and joined. Property names and values
 * are passed through without being checked.
 */
#include "kit/themes/scoped_sheet.h"

#include <QStringList>

namespace kestrova {

using namespace Qt::StringLiterals;

namespace {

// Has to run first: a brace or comma inside a comment would later be taken for sheet syntax.
QString without_comments(const QString& sheet)
{
    QString out;
    out.reserve(sheet.size());
    qsizetype at = 0;
    while (at < sheet.size()) {
        const qsizetype open = sheet.indexOf(u"/*"_s, at);
        if (open < 0) {
            out += QStringView(sheet).mid(at);
            break;
        }
        out += QStringView(sheet).mid(at, open - at);
        // The search starts past the opening pair, so its star cannot also serve to close the
        // comment. An unclosed comment takes the rest of the sheet with it.
        const qsizetype close = sheet.indexOf(u"*/"_s, open + 2);
        at = close < 0 ? sheet.size() : close + 2;
    }
    return out;
}

// Splits at `separator` outside brackets, parentheses and quotes.
QStringList split_outside(QStringView text, QChar separator)
{
    QStringList parts;
    int depth = 0;
    // Null while no quote is open, otherwise the character that will close it.
    QChar quote;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'[' || c == u'(') {
            ++depth;
        } else if (c == u']' || c == u')') {
            --depth;
        } else if (c == separator && depth == 0) {
            parts << text.mid(start, i - start).toString();
            start = i + 1;
        }
    }
    parts << text.mid(start).toString();
    return parts;
}

struct Compound {
    QString text;
    // What joins it to the compound on its left ("" for the first).
    QString combinator;
};

// "QFrame > QLabel:hover" gives "QFrame" with no combinator and "QLabel:hover" with " > ". A run
// of white space shrinks to one space.
QList<Compound> compounds_of(const QString& selector)
{
    QList<Compound> out;
    QString current;
    QString pending;
    int depth = 0;
    QChar quote;
    auto finish = [&] {
        if (current.isEmpty())
            return;
        out.append({current, out.isEmpty() ? QString() : (pending.contains(u'>') ? u" > "_s : u" "_s)});
        current.clear();
        pending.clear();
    };
    for (const QChar c : selector) {
        if (!quote.isNull()) {
            current += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (depth == 0 && (c.isSpace() || c == u'>')) {
            // finish has to run before c joins pending: until then pending holds what stood to the
            // left of current.
            if (!current.isEmpty())
                finish();
            pending += c;
            continue;
        }
        if (c == u'"' || c == u'\'')
            quote = c;
        else if (c == u'[' || c == u'(')
            ++depth;
        else if (c == u']' || c == u')')
            --depth;
        current += c;
    }
    finish();
    return out;
}

// The scope goes right after the element name, before ids, attributes,
// states and sub-controls.
QString with_scope(const QString& compound, const QString& scope)
{
    // "QPushButton#ok:hover" takes the scope right after "QPushButton". "#ok" has no element name,
    // so end stays 0 and the scope goes in front.
    qsizetype end = 0;
    if (compound.startsWith(u'*'))
        end = 1;
    else
        while (end < compound.size() && (compound[end].isLetterOrNumber() || compound[end] == u'_' || compound[end] == u'-'))
            ++end;
    return compound.left(end) + scope + compound.mid(end);
}

// The selector with the scope on the widget it styles (its last compound):
// only widgets that carry the scope's property match, whatever their ancestors.
QString scoped_selector(const QString& selector, const QString& scope)
{
    const QList<Compound> parts = compounds_of(selector);
    QString form;
    for (qsizetype i = 0; i < parts.size(); ++i)
        form += parts[i].combinator + (i == parts.size() - 1 ? with_scope(parts[i].text, scope) : parts[i].text);
    return form;
}

} // namespace

// The theme goes between the quotes as it is, so the name must not contain a double quote.
QString theme_scope(const QString& theme)
{
    return u"["_s + QLatin1StringView(kThemeScopeProperty) + u"=\""_s + theme + u"\"]"_s;
}

QString scoped_sheet(const QString& sheet, const QString& scope)
{
    QString text = without_comments(sheet);
    if (!text.contains(u'{')) {
        // Declarations alone style the widget that holds them and what is under it.
        if (text.trimmed().isEmpty())
            return {};
        text = u"* {"_s + text + u'}';
    }
    QString out;
    out.reserve(text.size() * 3);
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(u'{', at);
        if (open < 0)
            break;
        // A rule ends at the first closing brace, so blocks cannot nest. Without a closing brace
        // the rule runs to the end of the text.
        const qsizetype close = text.indexOf(u'}', open);
        QStringList selectors;
        for (const QString& selector : split_outside(QStringView(text).mid(at, open - at), u',')) {
            const QString scoped = scoped_selector(selector.trimmed(), scope);
            if (!scoped.isEmpty())
                selectors << scoped;
        }
        const qsizetype end = close < 0 ? text.size() : close + 1;
        // A rule whose selectors were all empty is dropped; otherwise its block is copied
        // unchanged, braces included.
        if (!selectors.isEmpty())
            out += selectors.join(u", "_s) + u' ' + QStringView(text).mid(open, end - open) + u'\n';
        at = end;
    }
    return out;
}

// sheet_of is called once per theme before this returns. A widget holds one value of the scope
// property at a time, so at most one theme's rules match it.
QString sheet_for_every_theme(const std::function<QString(const QString& theme)>& sheet_of)
{
    QString out;
    for (const QString& theme : {u"dark"_s, u"light"_s, u"colorwave"_s})
        out += scoped_sheet(sheet_of(theme), theme_scope(theme));
    return out;
}

} // namespace kestrova
