#include "modules/expenses/models/category_mirror.h"

#include "core/analyser/category_synchronizer.h"

namespace kestrova::expenses {

namespace {

// One synchroniser per added pair, as the analyser's files are read whole each time.
class AnalyserCategoryMirror final : public CategoryMirror {
public:
    MirrorResult add_category_to_both(const QString& category, const QString& sub_category) override
    {
        const auto [ok, message] = analyser::create_category_synchronizer()->add_category_to_both(category, sub_category);
        return {ok, message};
    }
};

} // namespace

std::shared_ptr<CategoryMirror> analyser_category_mirror()
{
    return std::make_shared<AnalyserCategoryMirror>();
}

} // namespace kestrova::expenses
