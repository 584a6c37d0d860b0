#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

namespace kestrova::analyser {

// Copies a category pair the user adds into the bank-statement analyser's
// category table and category tree, so the analyser labels statement rows
// with the application's categories. It only writes the analyser's files; it
// never starts the analyser.
class CategorySynchronizer {
public:
    using Clock = std::function<QDateTime()>;

    // Creates the data folder and {analyser}/data/expenses when missing.
    CategorySynchronizer(const QString& data_folder, const QString& analyser_folder, Clock clock = {});

    QString categories_file() const;    // {analyser}/data/expenses/categories.csv
    QString ml_categories_file() const; // {analyser}/bank_analyzer_config/ml_data/ml_categories.json

    // (success, message). A pair already in the table adds no row; a failed
    // write of the table is a failure. The tree's own failures are logged only.
    std::pair<bool, QString> add_category_to_both(const QString& category, const QString& sub_category);

    // The name's key: lower case, blanks to "_", "&" to "and".
    static QString name_key(const QString& name);

private:
    QString add_to_table(const QString& category, const QString& sub_category);
    void add_to_tree(const QString& category, const QString& sub_category);
    QDateTime now() const;

    QString analyser_folder_;
    Clock clock_;
};

std::unique_ptr<CategorySynchronizer> create_category_synchronizer(
    const QString& data_folder = QStringLiteral("data"),
    const QString& analyser_folder = QStringLiteral("bank_statement_analyzer"));

} // namespace kestrova::analyser
