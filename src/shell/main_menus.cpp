/*
 * Each builder appends one menu to the bar and stores the actions it creates in a shared struct,
 * which goes back to the caller by value. Nothing is connected here, so an entry does nothing
 * until the caller hooks up its triggered signal. The menus own the actions, and the returned
 * pointers are valid only as long as those menus live.
 */
#include "shell/main_menus.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

using namespace Qt::StringLiterals;

namespace kestrova {
namespace {

QAction* add(QMenu* menu, const QString& text, const QKeySequence& shortcut = {})
{
    QAction* action = menu->addAction(text);
    // Entries added without a key skip this and keep only their mnemonic, the letter after the
    // ampersand.
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

void build_file_menu(QMenuBar* bar, MainMenuActions& a)
{
    QMenu* menu = bar->addMenu(u"&File"_s);
    a.new_entry = add(menu, u"&New Entry"_s, QKeySequence(u"Ctrl+N"_s));
    menu->addSeparator();
    a.import_data = add(menu, u"&Import Data"_s);
    a.export_data = add(menu, u"&Export Data"_s);
    menu->addSeparator();
    a.create_backup = add(menu, u"Create &Backup"_s);
    menu->addSeparator();
    // The mnemonic is x because E already belongs to Export Data; letters need to differ only
    // within one menu.
    a.exit = add(menu, u"E&xit"_s, QKeySequence(u"Ctrl+Q"_s));
}

void build_view_menu(QMenuBar* bar, MainMenuActions& a)
{
    QMenu* menu = bar->addMenu(u"&View"_s);
    QMenu* theme = menu->addMenu(u"&Theme"_s);
    a.theme_light = add(theme, u"&Light"_s);
    a.theme_dark = add(theme, u"&Dark"_s);
    a.theme_colorwave = add(theme, u"&Colorwave"_s);
    menu->addSeparator();
    a.toggle_sidebar = add(menu, u"Toggle &Sidebar"_s, QKeySequence(u"Ctrl+B"_s));
}

void build_tools_menu(QMenuBar* bar, MainMenuActions& a)
{
    QMenu* menu = bar->addMenu(u"&Tools"_s);
    a.global_search = add(menu, u"&Global Search"_s, QKeySequence(u"Ctrl+F"_s));
    menu->addSeparator();
    a.settings = add(menu, u"&Settings"_s);
}

void build_help_menu(QMenuBar* bar, MainMenuActions& a)
{
    QMenu* menu = bar->addMenu(u"&Help"_s);
    a.check_updates = add(menu, u"Check for &Updates"_s);
    a.update_settings = add(menu, u"Update &Settings"_s);
    a.update_history = add(menu, u"Update &History"_s);
    menu->addSeparator();
    a.about = add(menu, u"&About"_s);
}

} // namespace

// Call order sets the left-to-right order of the menus. The bar must not be null, and a second
// call would append all four again.
MainMenuActions build_main_menus(QMenuBar* menu_bar)
{
    MainMenuActions actions;
    build_file_menu(menu_bar, actions);
    build_view_menu(menu_bar, actions);
    build_tools_menu(menu_bar, actions);
    build_help_menu(menu_bar, actions);
    return actions;
}

} // namespace kestrova
