/*
 * Builds the text of an expenses CSV in memory from a seeded random generator and writes it to
 * disk in one go. Each row draws its date, category, amount, type, payment mode, note and time
 * from the small tables below, and the notes pass through CSV quoting. All draws share one
 * generator, so adding, dropping or moving one changes the values after it.
 */
#include "expense_file_generator.h"

#include <QDate>
#include <QFile>

#include <random>

namespace kestrova::bench {

namespace {

// Column 0 is the category, columns 1 to 3 its sub-categories. The row loop picks with fixed
// bounds, so a table's size and its pick() argument must change together.
const char* const kCategories[][4] = {
    {"Food", "Groceries", "Restaurants", "Snacks"},
    {"Transport", "Fuel", "Cab", "Metro"},
    {"Shopping", "Clothes", "Electronics", "Home"},
    {"Bills", "Electricity", "Internet", "Mobile"},
    {"Health", "Medicine", "Doctor", "Gym"},
    {"Entertainment", "Movies", "Subscriptions", "Games"},
};

const char* const kNotes[] = {
    "",
    "Weekly groceries",
    "Lunch with team, split 3 ways",
    "Cab to airport",
    "\"Big Bazaar\" sale",
    "Monthly electricity bill for the flat",
    "Fuel",
    "Birthday gift, wrapped",
    "Medicine for cold",
    "Netflix subscription",
};

const char* const kModes[] = {"UPI", "Cash", "Credit Card", "Debit Card", "Net Banking"};

// A field as CSV text: quoted when it holds a comma or a quote.
void append_field(QByteArray& out, const char* text)
{
    // Inner quotes are doubled before wrapping: "Big" sale becomes """Big"" sale".
    const QByteArray field(text);
    if (field.contains(',') || field.contains('"')) {
        QByteArray quoted = field;
        quoted.replace("\"", "\"\"");
        out += '"' + quoted + '"';
    } else {
        out += field;
    }
}

} // namespace

QByteArray generate_expense_csv(int rows, unsigned seed)
{
    std::mt19937 random(seed);
    // n must be above zero; the result runs from 0 to n - 1.
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    QByteArray out;
    out.reserve(qsizetype(rows) * 140);
    out += "id,date,amount,category,sub_category,type,payment_mode,notes,created_at,updated_at\n";
    const QDate first(2023, 1, 1);
    for (int id = 1; id <= rows; ++id) {
        const QByteArray date = first.addDays(pick(730)).toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
        const auto& category = kCategories[pick(6)];
        const int paise = 1000 + pick(500000);
        out += QByteArray::number(id) + ',' + date + ',';
        // Padding keeps the two decimals: 1005 gives 10.05, not 10.5.
        out += QByteArray::number(paise / 100) + '.' + QByteArray::number(paise % 100).rightJustified(2, '0') + ',';
        out += QByteArray(category[0]) + ',' + category[1 + pick(3)] + ',';
        out += (pick(20) == 0 ? "Refund," : "Expense,");
        out += QByteArray(kModes[pick(5)]) + ',';
        append_field(out, kNotes[pick(10)]);
        // Starting at 10 keeps each part two digits wide without padding.
        const QByteArray time = QByteArray::number(10 + pick(12)) + ':' + QByteArray::number(10 + pick(50)) + ':'
                                + QByteArray::number(10 + pick(50));
        out += ',' + date + ' ' + time + ',' + date + ' ' + time + '\n';
    }
    return out;
}

bool write_expense_file(const QString& path, int rows, unsigned seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = generate_expense_csv(rows, seed);
    // A short write also counts as failure.
    return file.write(bytes) == bytes.size();
}

int user_path_expense_rows()
{
    // Unset, non-numeric, zero or negative values fall back to 100,000.
    const int rows = qEnvironmentVariableIntValue("KESTROVA_BENCH_ROWS");
    return rows > 0 ? rows : 100000;
}

} // namespace kestrova::bench
