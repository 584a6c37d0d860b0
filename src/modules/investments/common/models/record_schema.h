/*
 * Ties each struct member to a named cell through a pair of function pointers.
 * field<&R::member>("name") builds a descriptor whose functions call the cell_io overload for the
 * member's type, and those pass the work to the cell functions of portfolio_values.h. A member of
 * a new type therefore needs a write and a read overload here.
 */
#pragma once

#include "modules/investments/common/models/portfolio_values.h"

#include <QByteArray>
#include <QString>

#include <charconv>
#include <string_view>
#include <vector>

// How a record kind's fields map to the cells of its file: one descriptor per
// field, in file order, each writing and reading its member.
namespace kestrova::investments {

template <class R>
struct FieldDesc {
    const char* name;
    void (*write)(const R&, QByteArray& out);
    bool (*read)(R&, std::string_view cell, QString& error); // non-empty cells only
};

namespace cell_io {
inline void write(qint64 v, QByteArray& out)
{
    // The longest qint64 text has 20 characters, so the conversion cannot run out of room.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    out.append(buffer, end - buffer);
}
inline void write(double v, QByteArray& out)
{
    char buffer[48];
    out.append(buffer, write_decimal(buffer, v));
}
inline void write(const QString& v, QByteArray& out) { append_text_cell(out, v); }
inline void write(const OptStamp& v, QByteArray& out)
{
    if (v) {
        char buffer[48];
        out.append(buffer, write_stamp(buffer, *v));
    }
}
// An unset date and an invalid one both leave the cell empty.
inline void write(const OptDate& v, QByteArray& out) { if (v && v->isValid()) out += date_cell(*v); }

inline bool read(std::string_view c, qint64& v, QString& e) { return read_whole(c, v, e); }
inline bool read(std::string_view c, double& v, QString& e) { return read_decimal(c, v, e); }
inline bool read(std::string_view c, QString& v, QString&)
{
    v = text_cell(c);
    return true;
}
inline bool read(std::string_view c, OptStamp& v, QString& e)
{
    // Parsed into a local first, so the member keeps its old value when the cell is refused.
    Stamp s;
    if (!read_stamp(c, s, e))
        return false;
    v = s;
    return true;
}
inline bool read(std::string_view c, OptDate& v, QString& e)
{
    QDate d;
    if (!read_date(c, d, e))
        return false;
    v = d;
    return true;
}
} // namespace cell_io

// Left undefined, so field() compiles only for pointers to data members.
template <class T>
struct member_of;
template <class C, class V>
struct member_of<V C::*> {
    using record = C;
};

template <auto Member>
constexpr FieldDesc<typename member_of<decltype(Member)>::record> field(const char* name)
{
    using R = typename member_of<decltype(Member)>::record;
    // Member is a template argument, so the lambdas capture nothing and can convert to plain
    // function pointers.
    return {name, [](const R& r, QByteArray& out) { cell_io::write(r.*Member, out); },
            [](R& r, std::string_view cell, QString& error) { return cell_io::read(cell, r.*Member, error); }};
}

template <class R>
QStringList field_names()
{
    QStringList names;
    for (const auto& f : R::fields())
        names << QString::fromLatin1(f.name);
    return names;
}

} // namespace kestrova::investments
