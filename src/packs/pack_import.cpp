#include <QComboBox>
#include <QFileInfo>

#include <exception>

#include "app/trivora_app.h"
#include "packs/csv_reader.h"
#include "packs/xlsx_reader.h"
#include "ui/busy_cursor.h"

namespace trivora {

void TrivoraApp::load_game_file() {
  const std::optional<QString> path = dialogs->ask_open_file(QStringLiteral("Sheets (*.xlsx *.csv)"));
  if (!path || path->isEmpty()) return;
  try {
    const BusyCursor busy;  // a large sheet holds the event loop while it is read
    // Only the suffix decides: anything that is not .xlsx is read as CSV.
    Pack pack = path->toLower().endsWith(QStringLiteral(".xlsx")) ? read_xlsx_pack(*path) : read_csv_pack(*path);
    const QString name = QFileInfo(*path).fileName();
    library.insert(name, pack);
    save_library();
    load_data();
    if (quiz_selector) {
      // Showing the name is not a pick by the host; the arming follows.
      const QSignalBlocker hold(quiz_selector);
      quiz_selector->setCurrentText(name);
    }
    on_quiz_selected();
  } catch (const std::exception& failure) {
    dialogs->error(QStringLiteral("Error"), QString::fromUtf8(failure.what()));
  }
}

}  // namespace trivora
