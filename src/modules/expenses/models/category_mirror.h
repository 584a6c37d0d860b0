#pragma once

#include <QString>

#include <memory>

namespace kestrova::expenses {

struct MirrorResult {
    bool ok = true;
    QString message;
};

// Where a new category pair is copied besides categories.csv (the bank-statement
// analyser's category files). Without one attached, nothing is mirrored.
class CategoryMirror {
public:
    virtual ~CategoryMirror() = default;
    // May throw when the mirror cannot run at all.
    virtual MirrorResult add_category_to_both(const QString& category, const QString& sub_category) = 0;
};

// The mirror into the bank-statement analyser's files beside the working folder.
std::shared_ptr<CategoryMirror> analyser_category_mirror();

} // namespace kestrova::expenses
