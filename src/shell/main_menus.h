#pragma once

class QAction;
class QMenuBar;

namespace kestrova {

// The entries of the window's menu bar; the window connects them.
struct MainMenuActions {
    QAction* new_entry = nullptr;
    QAction* import_data = nullptr;
    QAction* export_data = nullptr;
    QAction* create_backup = nullptr;
    QAction* exit = nullptr;
    QAction* theme_light = nullptr;
    QAction* theme_dark = nullptr;
    QAction* theme_colorwave = nullptr;
    QAction* toggle_sidebar = nullptr;
    QAction* global_search = nullptr;
    QAction* settings = nullptr;
    QAction* check_updates = nullptr;
    QAction* update_settings = nullptr;
    QAction* update_history = nullptr;
    QAction* about = nullptr;
};

// Fills the menu bar with the File, View, Tools and Help menus.
MainMenuActions build_main_menus(QMenuBar* menu_bar);

} // namespace kestrova
