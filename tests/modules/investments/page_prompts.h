#pragma once

#include "core/store/data_manager.h"
#include "modules/investments/page/widgets/investment_tracker_widget.h"
#include "modules/investments/common/widgets/widget_support.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

namespace kestrova::investments {

// Prompts that record what they were asked and told, for the tests of the
// investments page and its dialogs. Questions and messages read "title: text"
// and "title\ntext".
struct RecordedPrompts {
    QStringList questions, told;
    bool answer_yes = true;
    std::function<bool(QDialog&)> dialog_answer = [](QDialog&) { return false; };

    UserPrompts prompts()
    {
        UserPrompts p;
        p.ask_yes_no = [this](QWidget*, const QString& title, const QString& text) {
            questions << title + QStringLiteral(": ") + text;
            return answer_yes;
        };
        p.tell = [this](QWidget*, QMessageBox::Icon, const QString& title, const QString& text) {
            told << title + QLatin1Char('\n') + text;
        };
        p.run_dialog = [this](QDialog& d) { return dialog_answer(d); };
        return p;
    }

    // The page over `data` with these prompts, the given extensions and no market services.
    std::unique_ptr<InvestmentTrackerWidget> open_page(DataManager* data,
                                                       std::unique_ptr<InvestmentPageExtensions> extensions)
    {
        InvestmentPageOptions options;
        options.extensions = std::move(extensions);
        options.prompts = prompts();
        options.services = MarketServiceSettings{};
        return std::make_unique<InvestmentTrackerWidget>(data, AppConfig{}, nullptr, std::move(options));
    }
};

} // namespace kestrova::investments
