/*
 * Implements the host dialogs with Qt's modal boxes, each parented to the stored window. The
 * questions turn Cancel, No or closing the box into false or an empty optional.
 */
#include "app/host_dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include <limits>

namespace trivora {

void QtHostDialogs::info(const QString& title, const QString& text) { QMessageBox::information(parent_, title, text); }

void QtHostDialogs::warning(const QString& title, const QString& text) { QMessageBox::warning(parent_, title, text); }

void QtHostDialogs::error(const QString& title, const QString& text) { QMessageBox::critical(parent_, title, text); }

bool QtHostDialogs::ask_yes_no(const QString& title, const QString& text) {
  return QMessageBox::question(parent_, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

std::optional<int> QtHostDialogs::ask_integer(const QString& title, const QString& prompt) {
  // A text entry rather than a spin box: it starts empty and refuses
  // anything that is not a whole number on its own.
  QInputDialog dialog(parent_);
  dialog.setWindowTitle(title);
  dialog.setLabelText(prompt);
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setTextValue(QString());
  for (;;) {
    // Cancelling or closing the box ends the loop with no value. An accepted entry that is not a
    // whole number brings a warning, and then this same dialog opens again.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    bool ok = false;
    // toInt refuses decimals such as "2.5" and values outside int. Surrounding spaces are removed
    // first, so " 7 " gives 7.
    const int value = dialog.textValue().trimmed().toInt(&ok);
    if (ok) return value;
    QMessageBox::warning(&dialog, title, QStringLiteral("Please enter a whole number."));
  }
}

std::optional<QString> QtHostDialogs::ask_open_file(const QString& filter) {
  const QString path = QFileDialog::getOpenFileName(parent_, QString(), QString(), filter);
  // getOpenFileName returns an empty string when the user cancels.
  if (path.isEmpty()) return std::nullopt;
  return path;
}

}  // namespace trivora
