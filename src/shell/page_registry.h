#pragma once

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace kestrova {

class DataManager;
struct AppConfig;

// Builds one page under the given parent; may throw when the page cannot be built.
using PageFactory = std::function<QWidget*(DataManager*, const AppConfig&, QWidget*)>;

struct PageEntry {
    QString id;     // "todos"
    QString name;   // "todo tracker": the progress message and the log lines
    int percent = 0;
    QString detail; // the progress detail
    bool required = false;
    PageFactory factory;
};

// The nine pages in stack and sidebar order.
QList<PageEntry> default_page_table();

template <class Page>
PageFactory page_factory()
{
    return [](DataManager* data_manager, const AppConfig& config, QWidget* parent) -> QWidget* {
        return new Page(data_manager, config, parent);
    };
}

} // namespace kestrova
