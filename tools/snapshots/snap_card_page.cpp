// card_page.png: page 1 of a real print run, rendered by poppler's pdftoppm.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <deque>

#include "app/folders.h"
#include "cards/sheet_name.h"
#include "snapshots/snapshot_app.h"
#include "snapshots/snapshot_registry.h"

namespace trivora::snapshots {
namespace {

// Answers the count dialog once; everything else stays silent.
class CountDialogs : public SilentHostDialogs {
 public:
  // Any integer prompt gets the same count back, whatever its title or text.
  explicit CountDialogs(int count) : count_(count) {}
  std::optional<int> ask_integer(const QString&, const QString&) override { return count_; }
  // Error reports are collected rather than shown, so the renderer can print them and fail.
  void error(const QString& title, const QString& text) override { errors << title + ": " + text; }
  QStringList errors;

 private:
  int count_;
};

// Answers of the shapes a square meets: short, two and three lines,
// accents from both encodings, and a sharp s.
const QStringList kAnswers = {"Paris",
                              "Pacific Ocean",
                              "The Phantom of the Opera",
                              "George Washington Carver",
                              "Marie Curie",
                              "Crème brûlée",
                              "Łódź",
                              "Straße",
                              "Mount Kilimanjaro",
                              "Jupiter",
                              "Leonardo da Vinci",
                              "Photosynthesis",
                              "The Great Gatsby",
                              "Tokyo",
                              "Mercury",
                              "Abraham Lincoln",
                              "Amazon River",
                              "Beethoven",
                              "Periodic Table",
                              "Ñandú",
                              "Pythagoras",
                              "Sahara Desert",
                              "Mona Lisa",
                              "Blue Whale",
                              "Albert Einstein"};

// Builds cards from the answer list under a throw-away home, then turns the first page of the
// resulting PDF into card_page.png.
bool render_card_page(const QString& out_dir) {
  SnapshotApp snapshot;
  TrivoraApp& app = *snapshot.app;
  // Three is the answer to whatever count generate_cards asks for.
  auto dialogs = std::make_unique<CountDialogs>(3);
  // A raw pointer is kept so the collected errors can still be read after ownership moves into
  // app.
  CountDialogs* counts = dialogs.get();
  app.dialogs = std::move(dialogs);
  app.current_quiz_name = QStringLiteral("Pub Night.xlsx");
  // Only the answers vary; the question text is a placeholder "?" and the two remaining fields are
  // empty.
  for (const QString& answer : kAnswers) app.questions.append({QStringLiteral("?"), answer, {}, {}});
  app.generate_cards();
  if (!counts->errors.isEmpty()) {
    qWarning("%s", qPrintable(counts->errors.join('\n')));
    return false;
  }
  // The PDF is looked up from the same quiz name that generate_cards was given.
  const QString pdf = join_path(get_pdf_folder(), cards::sheet_file_name(app.current_quiz_name));
  const QString stem = out_dir + QStringLiteral("/card_page");
  // pdftoppm renders only page 1 (-f 1 -l 1) at 100 dpi, and -singlefile drops the page-number
  // suffix, so the output is exactly stem + ".png".
  const int status = QProcess::execute(QStringLiteral("pdftoppm"),
                                       {"-png", "-r", "100", "-f", "1", "-l", "1", "-singlefile", pdf, stem});
  // QProcess::execute returns a negative value when pdftoppm cannot be started or crashes, so both
  // a zero status and the file itself are required.
  return status == 0 && QFile::exists(stem + QStringLiteral(".png"));
}

// This static object adds the renderer to the registry under "card_page" before main runs.
const Register registration("card_page", render_card_page);

}  // namespace
}  // namespace trivora::snapshots
