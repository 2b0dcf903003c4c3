#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QTreeWidget>

#include <exception>
#include <optional>

#include "app/folders.h"
#include "app/trivora_app.h"
#include "base/logging.h"
#include "packs/ascii_json.h"
#include "packs/safe_file.h"
#include "text/text_rules.h"

namespace trivora {

namespace {

// Reads one data file into target. A missing file leaves target alone; an
// unusable one also leaves it alone and is moved aside first, so the save
// that will replace it cannot lose what the host had. Gives the kept file's
// path when one was kept.
template <typename Map, typename Parse>
std::optional<QString> load_file_into(const QString& path, Map& target, Parse parse) {
  if (!QFileInfo::exists(path)) return std::nullopt;
  std::optional<Map> parsed;
  if (const auto bytes = read_whole_file(path, MAX_DATA_FILE_BYTES)) parsed = parse(*bytes);
  if (!parsed) return keep_aside(path);
  target = std::move(*parsed);
  return std::nullopt;
}

// Names the file and its kept copy exactly, so the host can recover it.
QString kept_aside_notice(const QString& path, const QString& kept) {
  const QFileInfo file(path);
  const QFileInfo copy(kept);
  return QStringLiteral("%1 could not be read. It was kept as %2 in %3.")
      .arg(file.fileName(), copy.fileName(), QDir::toNativeSeparators(copy.absolutePath()));
}

// Refills the selector's values while its shown text stays as it was.
// Signals are held back: refilling is not a pick by the host.
void refill_selector(QComboBox* selector, const QStringList& names, const QString& shown) {
  if (!selector) return;
  const QSignalBlocker hold(selector);
  selector->clear();
  selector->addItems(names);
  selector->setCurrentIndex(shown.isEmpty() ? -1 : names.indexOf(shown));
}

QString shown_text(const QComboBox* selector) { return selector ? selector->currentText() : QString(); }

void clear_selector(QComboBox* selector, const QStringList& names) { refill_selector(selector, names, QString()); }

}  // namespace

void TrivoraApp::load_data() {
  if (const auto kept = load_file_into(LIBRARY_FILE, library, library_from_json))
    startup_notices.append(kept_aside_notice(LIBRARY_FILE, *kept));
  if (const auto kept = load_file_into(CARDS_FILE, card_database, cards_from_json))
    startup_notices.append(kept_aside_notice(CARDS_FILE, *kept));
  if (const auto kept = load_digital_cards()) startup_notices.append(kept_aside_notice(kept->first, kept->second));
  refill_selector(quiz_selector, library.keys(), shown_text(quiz_selector));
}

void TrivoraApp::save_library() { write_whole_file(LIBRARY_FILE, library_to_json(library)); }

void TrivoraApp::save_cards() { write_whole_file(CARDS_FILE, cards_to_json(card_database)); }

void TrivoraApp::add_registry_cards(const QString& pack, const PackCards& cards) {
  PackCards& held = card_database[pack];
  const QStringList numbers = cards.keys();
  for (const QString& number : numbers) held.insert(number, cards.value(number));
  try {
    save_cards();
  } catch (...) {
    for (const QString& number : numbers) card_database[pack].remove(number);
    throw;
  }
  show_feed.tell(ShowFeed::Registry);
}

void TrivoraApp::remove_registry_cards(const QString& pack, const QStringList& numbers) {
  for (const QString& number : numbers) card_database[pack].remove(number);
  try {
    save_cards();
  } catch (const std::exception& failure) {
    qCWarning(log_packs) << "The registry kept cards that were taken back:" << failure.what();
  }
  show_feed.tell(ShowFeed::Registry);
}

void TrivoraApp::update_tree() {
  if (!tree) return;
  tree->clear();
  QList<QTreeWidgetItem*> rows;
  rows.reserve(questions.size());
  for (const QuestionRecord& record : questions) rows.append(new QTreeWidgetItem(QStringList{upper_text(record.a)}));
  tree->addTopLevelItems(rows);
}

void TrivoraApp::delete_quiz() {
  const QString pack = shown_text(quiz_selector);
  if (pack.isEmpty()) return;
  if (!dialogs->ask_yes_no(QStringLiteral("Purge"), QStringLiteral("Permanently delete %1?").arg(pack))) return;
  library.remove(pack);
  try {
    save_library();
  } catch (const std::exception& failure) {
    qCWarning(log_packs) << "Saving the library after a delete failed:" << failure.what();
    // The pack is gone from memory; the file is untouched. The action ends
    // here without a message, and the selector keeps its contents.
    return;
  }
  clear_selector(quiz_selector, library.keys());
  if (tree) tree->clear();
}

void TrivoraApp::master_reset() {
  if (!dialogs->ask_yes_no(QStringLiteral("MASTER RESET"), QStringLiteral("WIPE ALL GAMES AND DATA?"))) return;
  library.clear();
  card_database.clear();
  end_show_journal();
  show_feed.tell(ShowFeed::GameEnded | ShowFeed::Registry);
  try {
    save_library();
    save_cards();
  } catch (const std::exception& failure) {
    qCWarning(log_packs) << "Saving after the master reset failed:" << failure.what();
    // Both maps are already empty; the action ends quietly at the failure.
    return;
  }
  clear_selector(quiz_selector, {});
  if (tree) tree->clear();
  dialogs->info(QStringLiteral("Reset"), QStringLiteral("Data Purge Complete."));
}

}  // namespace trivora
