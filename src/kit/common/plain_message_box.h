#pragma once

#include <QMessageBox>

namespace kestrova {

// A modal message box whose text is shown as typed: names and notes from the
// files are never read as markup ("<b>Food</b>" stays those eleven letters).
QMessageBox::StandardButton show_plain_message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                               const QString& text,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                               QMessageBox::StandardButton default_button = QMessageBox::NoButton);

// A Yes / No question in plain text; true for Yes.
bool ask_plain_question(QWidget* parent, const QString& title, const QString& text,
                        QMessageBox::StandardButton default_button = QMessageBox::No);

} // namespace kestrova
