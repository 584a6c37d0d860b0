#pragma once

#include <QWidget>

namespace kestrova {

// Stands in for a module page or dashboard tab that this build does not have yet.
class PlaceholderPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlaceholderPage)

public:
    explicit PlaceholderPage(const QString& module_title, QWidget* parent = nullptr);

    QString module_title() const { return module_title_; }

private:
    QString module_title_;
};

} // namespace kestrova
