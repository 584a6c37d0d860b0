#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace kestrova {

// Runs an action on Return or Enter in one widget and consumes the key, so
// the dialog's default button does not run a second action for the same key.
class ReturnKeyFilter final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReturnKeyFilter)

public:
    static void install(QWidget* widget, std::function<void()> action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ReturnKeyFilter(QWidget* widget, std::function<void()> action);
    std::function<void()> action_;
};

} // namespace kestrova
