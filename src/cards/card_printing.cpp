#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QStringList>

#include <exception>

#include "app/folders.h"
#include "app/platform.h"
#include "app/trivora_app.h"
#include "base/logging.h"
#include "cards/pdf_document.h"
#include "cards/print_run.h"
#include "cards/sheet_name.h"
#include "ui/busy_cursor.h"

namespace trivora {

void TrivoraApp::generate_cards() {
  const std::optional<int> count =
      dialogs->ask_integer(QStringLiteral("Production"), QStringLiteral("How many cards?"));
  if (!count || *count == 0) return;

  const auto report = [this](const std::exception& failure) {
    dialogs->error(QStringLiteral("Error"), QString::fromUtf8(failure.what()));
  };
  if (*count > cards::MAX_CARDS_PER_RUN) {
    dialogs->error(QStringLiteral("Error"), QStringLiteral("A print run takes at most %1 cards; %2 were asked for.")
                                                .arg(cards::MAX_CARDS_PER_RUN)
                                                .arg(*count));
    return;
  }

  QString sheet_path;
  try {
    sheet_path = join_path(get_pdf_folder(), cards::sheet_file_name(current_quiz_name));
  } catch (const std::exception& failure) {
    report(failure);
    return;
  }

  if (!card_database.contains(current_quiz_name)) card_database.insert(current_quiz_name, PackCards());
  const long long first = cards::first_card_number(card_database.value(current_quiz_name));

  bool opened = true;
  try {
    // The run holds the event loop: the console is painted once more and
    // the wait cursor shows until the sheet is written and opened.
    const BusyCursor busy;
    if (root) root->repaint();
    PdfDocument sheet;
    QStringList pool;
    pool.reserve(questions.size());
    for (const QuestionRecord& question : questions) pool.append(question.a);

    if (*count > 0) {
      cards::AnswerSampler sampler(pool);
      cards::AnswerWraps wraps;
      for (int i = 0; i < *count; ++i) {
        draw_card(sheet, first + i, sampler.draw(), &wraps);
        sheet.end_page();
      }
    }
    sheet.save(sheet_path);
    save_cards();
    // The run is done once the sheet and the registry are written: a sheet
    // that cannot be opened is still printed.
    try {
      opened = open_file(sheet_path);
    } catch (const std::exception& failure) {
      qCWarning(log_app) << "The card sheet could not be opened:" << failure.what();
      opened = false;
    }
  } catch (const std::exception& failure) {
    report(failure);
    return;
  }
  // With no viewer to open it, the host is told where the sheet is.
  if (!opened)
    dialogs->info(QStringLiteral("Cards Printed"),
                  QStringLiteral("The cards are printed, but no PDF viewer could open the sheet. Open it from "
                                 "its folder:\n%1\n\nThe sheet:\n%2")
                      .arg(QDir::toNativeSeparators(QFileInfo(sheet_path).absolutePath()),
                           QDir::toNativeSeparators(sheet_path)));
}

}  // namespace trivora
