#pragma once

#include "modules/expenses/models/expense_test_fixture.h"
#include "modules/expenses/widgets/message_boxes.h"

namespace kestrova::expenses::testing {

// The model fixture with the widgets' message boxes caught as "title: text"
// lines and their questions answered from `answers_` (yes when it runs out).
class ExpenseWidgetFixture : public ExpenseFixture {
protected:
    void SetUp() override
    {
        ExpenseFixture::SetUp();
        set_message_hook([this](QMessageBox::Icon, const QString& title, const QString& text) {
            messages_.append(title + QStringLiteral(": ") + text);
        });
        set_question_hook([this](const QString& title, const QString&) {
            questions_.append(title);
            return answers_.isEmpty() ? true : answers_.takeFirst();
        });
    }
    void TearDown() override
    {
        set_message_hook({});
        set_question_hook({});
    }

    QStringList messages_, questions_;
    QList<bool> answers_;
};

} // namespace kestrova::expenses::testing
