// A whole evening as the host runs it, through the console's own buttons:
// import a workbook, arm it, print cards, open the guest view, play
// questions on the stepping clock, check a winning card, resume, take an
// intermission and stop. At the end every file the program wrote is read
// back and checked, and a fresh start in the same home loads the same data.
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <utility>

#include "app/folders.h"
#include "cards/pdf_readback.h"
#include "guest/guest_scene.h"
#include "guest/guest_window.h"
#include "show/show_texts.h"
#include "support/app_fixture.h"
#include "ui/orvane_button.h"

namespace trivora {
namespace {

using testing::AppTest;

const QString kPackName = QStringLiteral("Quiz Night.xlsx");

// The workbook's rows after its heading row: question, answer, two clues.
const QList<std::array<const char*, 4>> kWorkbook = {
    {"Capital of France?", "Paris", "City of light", "On the Seine"},
    {"Largest planet?", "Jupiter", "A gas giant", "Fifth from the Sun"},
    {"Gas we breathe to live?", "Oxygen", "Symbol O", "About a fifth of air"},
    {"Composer of The Magic Flute?", "Mozart", "Born in Salzburg", "Wolfgang Amadeus"},
    {"Longest river in Africa?", "Nile", "Flows north", "Ends in Egypt"},
    {"Highest mountain?", "Everest", "In the Himalaya", "8,849 metres"},
    {"Capital of Japan?", "Tokyo", "Once called Edo", "Largest metro area"},
    {"Physicist of relativity?", "Einstein", "E = mc2", "Born in Ulm"},
    {"Metal of pennies, symbol Cu?", "Copper", "Turns green", "Good conductor"},
    {"Painter of Guernica?", "Picasso", "Cubism", "Spanish"},
    {"Closest planet to the Sun?", "Mercury", "Smallest planet", "Also a metal"},
    {"Capital of Egypt?", "Cairo", "Near the pyramids", "On the Nile"},
    {"Prince of Denmark in a play?", "Hamlet", "To be or not", "Shakespeare"},
    {"King of the Greek gods?", "Zeus", "Thunderbolt", "Mount Olympus"},
    {"Largest rainforest river?", "Amazon", "South America", "Also a shop"},
    {"Second planet from the Sun?", "Venus", "Morning star", "Hottest planet"},
    {"Capital of Peru?", "Lima", "On the Pacific", "City of Kings"},
    {"Astronomer tried by the Inquisition?", "Galileo", "Moons of Jupiter", "Pisa"},
    {"Metal of symbol Fe?", "Iron", "Rusts", "In blood"},
    {"Largest hot desert?", "Sahara", "North Africa", "Sand sea"},
    {"Capital of Norway?", "Oslo", "Fjord city", "Nobel peace prize"},
    {"Poet of the Divine Comedy?", "Dante", "Inferno", "Florence"},
    {"Eighth planet from the Sun?", "Neptune", "Blue giant", "God of the sea"},
    {"Eternal city?", "Rome", "Colosseum", "Seven hills"},
    {"Red planet?", "Mars", "Olympus Mons", "Two moons"},
    {"Capital of Italy's north, fashion city?", "Milan", "Duomo", "La Scala"},
    {"Author of Don Quixote?", "Cervantes", "Windmills", "Spanish"},
    {"Smallest prime number?", "2", "Even", "Only even prime"},
    {"Frozen water?", "Ice", "Cold", "Floats"},
    {"Capital of Canada?", "Ottawa", "Ontario", "Parliament Hill"},
};

QString json_string(const QString& text) { return "\"" + text + "\""; }  // the fixture is plain ASCII

QString expected_library_file() {
  QStringList records;
  for (const auto& row : kWorkbook)
    records << QStringLiteral("{\"q\": %1, \"a\": %2, \"c1\": %3, \"c2\": %4}")
                   .arg(json_string(row[0]), json_string(row[1]), json_string(row[2]), json_string(row[3]));
  return "{" + json_string(kPackName) + ": [" + records.join(QStringLiteral(", ")) + "]}";
}

QString expected_cards_file(const PackCards& cards) {
  QStringList members;
  for (const auto& number : cards.keys()) {
    QStringList squares;
    for (const auto& square : cards.value(number)) squares << json_string(square);
    members << json_string(number) + ": [" + squares.join(QStringLiteral(", ")) + "]";
  }
  return "{" + json_string(kPackName) + ": {" + members.join(QStringLiteral(", ")) + "}}";
}

// Every file under a folder, as paths relative to it.
QStringList files_under(const QString& folder) {
  QStringList found;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) found << QDir(folder).relativeFilePath(it.next());
  found.sort();
  return found;
}

class EveningTest : public AppTest {
 protected:
  void press(QWidget* window, const QString& caption) {
    for (auto* button : window->findChildren<OrvaneButton*>()) {
      if (button->text() != caption) continue;
      QTest::mouseClick(button, Qt::LeftButton);
      return;
    }
    FAIL() << "no button " << caption.toStdString();
  }
  void press(const QString& caption) { press(app().root, caption); }

  // Steps the production clock until the show reaches `state` (or gives up
  // after two minutes of show time), recording each state it passes.
  void step_until(const QString& state, QStringList& passed) {
    for (int step = 0; step < 1200 && app().game_state != state; ++step) {
      app().heartbeat_step();
      if (passed.isEmpty() || passed.last() != app().game_state) passed << app().game_state;
    }
    ASSERT_EQ(app().game_state, state);
  }

  const DisplayList& guest_picture() {
    app().update_tv_loop();
    return qobject_cast<GuestCanvas*>(app().tv_canvas.data())->display_list();
  }

  // VERIFY CARD in the open center, as the host types it: whether the win
  // cue sounded, and the overlay's square colours on the TV.
  std::pair<bool, QStringList> verify(const QString& card) {
    const qsizetype wins_before = audio().plays().count(QStringLiteral("win.wav"));
    app().ent_verify_menu->clear();
    QTest::keyClicks(app().ent_verify_menu, card);
    press(app().bingo_menu_window, QStringLiteral("VERIFY CARD"));
    QStringList squares;
    for (const DisplayItem& item : guest_picture())
      if (item.role == QStringLiteral("cell")) squares << item.fill.name();
    return {audio().plays().count(QStringLiteral("win.wav")) > wins_before, squares};
  }
};

TEST_F(EveningTest, AWholeEveningFromWorkbookToStop) {
  app().root->show();
  const QStringList files_before = files_under(harness->home.path());

  // 1. LOAD PACK: the workbook becomes the pack named after its file and arms the show.
  dialogs().file_answers.push_back(QStringLiteral(TRIVORA_FIXTURES_DIR) + "/e2e/" + kPackName);
  press(QStringLiteral("LOAD PACK"));
  ASSERT_TRUE(dialogs().of_kind("error").isEmpty()) << dialogs().of_kind("error").first().text.toStdString();
  ASSERT_EQ(app().library.keys(), QStringList{kPackName});
  EXPECT_EQ(app().current_quiz_name, kPackName);
  ASSERT_EQ(app().questions.size(), kWorkbook.size());
  EXPECT_EQ(app().play_queue.size(), kWorkbook.size());
  EXPECT_EQ(audio().plays().last(), QStringLiteral("start.wav"));

  // 2. PRINT BINGO CARDS: three cards of 25 different answers of the pack.
  dialogs().integer_answers.push_back(3);
  press(QStringLiteral("PRINT BINGO CARDS"));
  ASSERT_TRUE(dialogs().of_kind("error").isEmpty()) << dialogs().of_kind("error").first().text.toStdString();
  const PackCards cards = app().card_database.value(kPackName);
  ASSERT_EQ(cards.keys(), (QStringList{"1", "2", "3"}));
  QStringList pack_answers;
  for (const auto& row : kWorkbook) pack_answers << QString::fromUtf8(row[1]);
  for (const auto& number : cards.keys()) {
    const QStringList card = cards.value(number);
    EXPECT_EQ(card.size(), 25);
    EXPECT_EQ(QSet<QString>(card.begin(), card.end()).size(), 25);
    for (const auto& square : card) EXPECT_TRUE(pack_answers.contains(square)) << square.toStdString();
  }

  // 3. OPEN TV SCREEN.
  press(QStringLiteral("OPEN TV SCREEN"));
  ASSERT_NE(app().tv_canvas, nullptr);
  app().second_window->resize(1280, 720);

  // The player with card 1 will win on its top row: the play order takes
  // those five questions first.
  const QStringList top_row = cards.value(QStringLiteral("1")).mid(0, 5);
  QList<int> order;
  for (const auto& answer : top_row) order << pack_answers.indexOf(answer);
  for (const int index : app().play_queue)
    if (!order.contains(index)) order << index;
  app().play_queue = order;

  // 4. The first question runs through its phases on the clock alone, and
  //    auto-run takes the second after the gap.
  app().auto_run_active.set(true);
  press(QStringLiteral("TRIGGER NEXT ZORP"));
  EXPECT_EQ(app().game_state, STATE_QUESTION);
  const DisplayItem* question = find_role(guest_picture(), QStringLiteral("question"));
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->text, QString::fromUtf8(kWorkbook[order[0]][0]));
  QStringList passed{app().game_state};
  step_until(STATE_BETWEEN, passed);
  step_until(STATE_QUESTION, passed);
  EXPECT_EQ(passed,
            (QStringList{STATE_QUESTION, STATE_CLUE1, STATE_CLUE2, STATE_REVEAL, STATE_BETWEEN, STATE_QUESTION}));
  EXPECT_EQ(app().current_q_index, order[1]);
  for (const char* cue : {"question.wav", "clue.wav", "tick.wav", "reveal.wav"})
    EXPECT_TRUE(audio().plays().contains(QString::fromLatin1(cue))) << cue;

  // 5. The host takes the next three by hand, mid-phase.
  app().auto_run_active.set(false);
  for (int i = 0; i < 3; ++i) {
    for (int step = 0; step < 30; ++step) app().heartbeat_step();
    press(QStringLiteral("TRIGGER NEXT ZORP"));
  }
  EXPECT_EQ(app().current_q_index, order[4]);
  EXPECT_EQ(app().history_list.size(), 5);
  for (int step = 0; step < 20; ++step) app().heartbeat_step();

  // 6. Bingo on card 1: the clock stands still while the center is open.
  press(QStringLiteral("BINGO / PAUSE"));
  ASSERT_NE(app().bingo_menu_window, nullptr);
  const double paused_at = app().current_countdown;
  const QString paused_state = app().game_state;
  ASSERT_GT(paused_at, 0.0);
  for (int step = 0; step < 50; ++step) app().heartbeat_step();
  EXPECT_EQ(app().current_countdown, paused_at);
  EXPECT_EQ(app().game_state, paused_state);

  const qsizetype wins_before = audio().plays().count(QStringLiteral("win.wav"));
  QTest::keyClicks(app().ent_verify_menu, QStringLiteral("01"));
  press(app().bingo_menu_window, QStringLiteral("VERIFY CARD"));
  ASSERT_EQ(dialogs().of_kind("warning").size(), 1);
  EXPECT_EQ(dialogs().of_kind("warning").first().text, QStringLiteral("ID Not Recognized"));

  app().ent_verify_menu->clear();
  QTest::keyClicks(app().ent_verify_menu, QStringLiteral(" 1 "));
  press(app().bingo_menu_window, QStringLiteral("VERIFY CARD"));
  EXPECT_EQ(audio().plays().count(QStringLiteral("win.wav")), wins_before + 1);
  const DisplayItem* heading = find_role(guest_picture(), QStringLiteral("overlay_heading"));
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->text, QStringLiteral("VERIFYING CARD #1"));

  // 7. RESUME SHOW: the overlay goes and the clock counts on.
  press(app().bingo_menu_window, QStringLiteral("RESUME SHOW"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(app().bingo_menu_window, nullptr);
  EXPECT_EQ(find_role(guest_picture(), QStringLiteral("overlay_heading")), nullptr);
  app().heartbeat_step();
  EXPECT_LT(app().current_countdown, paused_at);

  // 8. INTERMISSION with its music; the next question ends it.
  press(QStringLiteral("INTERMISSION"));
  EXPECT_EQ(app().game_state, STATE_BREAK);
  EXPECT_TRUE(audio().music_is_playing);
  EXPECT_NE(find_role(guest_picture(), QStringLiteral("intermission")), nullptr);
  app().break_step();
  EXPECT_LT(app().break_timer_remaining, 600.0);
  press(QStringLiteral("TRIGGER NEXT ZORP"));
  EXPECT_EQ(app().game_state, STATE_QUESTION);
  EXPECT_FALSE(audio().music_is_playing);
  EXPECT_EQ(app().history_list.size(), 6);

  // 9. STOP SHOW, confirmed.
  dialogs().yes_no_answers.push_back(true);
  press(QStringLiteral("STOP SHOW"));
  EXPECT_EQ(app().game_state, STATE_IDLE);
  EXPECT_TRUE(app().played_answers.isEmpty());
  EXPECT_EQ(app().current_q_index, -1);
  EXPECT_EQ(app().play_queue.size(), kWorkbook.size() - 6);
  EXPECT_EQ(dialogs().of_kind("error").size(), 0);

  // Every file the program wrote.
  QStringList written = files_under(harness->home.path());
  for (const auto& file : files_before) written.removeOne(file);
  const QString home = harness->home.path();
  const QString data = QDir(home).relativeFilePath(DATA_FOLDER);
  const QString sheet = QStringLiteral("Desktop/PRINTED_CARDS/Trivora_Quiz Night.pdf");
  EXPECT_EQ(written, (QStringList{sheet, data + "/quiz_active_cards.json", data + "/quiz_library.json"}));
  EXPECT_TRUE(files_before.contains(data + "/settings.json"));

  EXPECT_EQ(testing::read_file(LIBRARY_FILE), expected_library_file().toLatin1());
  EXPECT_EQ(testing::read_file(CARDS_FILE), expected_cards_file(cards).toLatin1());
  EXPECT_EQ(testing::read_file(SETTINGS_FILE), QByteArray(R"({"total_timer": 40, "auto_interval": 3})"));

  const QString pdf = QDir(home).filePath(sheet);
  EXPECT_TRUE(testing::read_file(pdf).startsWith("%PDF-"));

  // A fresh start in the same home finds the pack and the cards again.
  QMainWindow window;
  AppServices services;
  services.dialogs = std::make_unique<testing::ScriptedDialogs>();
  services.audio = std::make_unique<testing::RecordingAudio>();
  TrivoraApp again(&window, std::move(services));
  again.heartbeat_timer->stop();
  EXPECT_EQ(again.library, app().library);
  EXPECT_EQ(again.card_database, app().card_database);

  // A PDF reader finds the three cards, the first with its squares.
  TRIVORA_SKIP_WITHOUT_PDF_READER();
  EXPECT_EQ(testing::page_count(pdf), 3);
  QStringList first_page;
  for (const auto& line : testing::read_lines(pdf))
    if (line.page == 0) first_page << line.text;
  for (const auto& answer : cards.value(QStringLiteral("1")))
    EXPECT_TRUE(first_page.join('\n').contains(answer, Qt::CaseInsensitive)) << answer.toStdString();
}

// The power goes in the middle of an evening, with the verification center
// open on a called card. At the next start the host accepts the offer to
// resume: the same card wins, the same card loses, each square lights as it
// did, and the show goes on with the same play order.
TEST_F(EveningTest, ACrashMidShowResumesWithTheSameWinnerAndLoser) {
  app().root->show();
  dialogs().file_answers.push_back(QStringLiteral(TRIVORA_FIXTURES_DIR) + "/e2e/" + kPackName);
  press(QStringLiteral("LOAD PACK"));
  dialogs().integer_answers.push_back(4);
  press(QStringLiteral("PRINT BINGO CARDS"));
  ASSERT_TRUE(dialogs().of_kind("error").isEmpty());
  const PackCards cards = app().card_database.value(kPackName);
  ASSERT_EQ(cards.size(), 4);
  press(QStringLiteral("OPEN TV SCREEN"));
  app().second_window->resize(1280, 720);

  // Card 1 has two lines, its left column and its top row, once these nine are played.
  QStringList pack_answers;
  for (const auto& row : kWorkbook) pack_answers << QString::fromUtf8(row[1]);
  QList<int> order;
  for (const int square : {0, 5, 10, 15, 20, 1, 2, 3, 4})
    order << pack_answers.indexOf(cards.value(QStringLiteral("1")).at(square));
  for (const int index : app().play_queue)
    if (!order.contains(index)) order << index;
  app().play_queue = order;

  for (int question = 0; question < 10; ++question) {
    press(QStringLiteral("TRIGGER NEXT ZORP"));
    for (int step = 0; step < 120; ++step) app().heartbeat_step();
  }
  ASSERT_EQ(app().history_list.size(), 10);
  press(QStringLiteral("DOUBLE"));

  press(QStringLiteral("BINGO / PAUSE"));
  const auto winner = verify(QStringLiteral("1"));
  ASSERT_TRUE(winner.first);
  ASSERT_EQ(winner.second.size(), 25);
  QString loser_number;
  std::pair<bool, QStringList> loser;
  for (const QString& number : {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}) {
    loser = verify(number);
    if (!loser.first) {
      loser_number = number;
      break;
    }
  }
  ASSERT_FALSE(loser_number.isEmpty()) << "every card has two lines after ten questions";
  const QStringList log_before = [this] {
    QStringList lines;
    for (int row = 0; row < app().host_log->count(); ++row) lines << app().host_log->item(row)->text();
    return lines;
  }();
  const int next_before = app().play_queue.first();

  harness->relaunch();
  app().root->show();
  dialogs().yes_no_answers.push_back(true);
  app().after_console_shown();
  ASSERT_EQ(dialogs().of_kind("yes_no").size(), 1);
  EXPECT_EQ(dialogs().of_kind("yes_no").first().text,
            QStringLiteral("Resume the interrupted show? Pack: Quiz Night.xlsx, question 10 of 30."));
  EXPECT_EQ(app().current_game_mode.get(), QStringLiteral("DOUBLE BINGO"));
  QStringList log_after;
  for (int row = 0; row < app().host_log->count(); ++row) log_after << app().host_log->item(row)->text();
  EXPECT_EQ(log_after, log_before);

  press(QStringLiteral("OPEN TV SCREEN"));
  app().second_window->resize(1280, 720);
  press(QStringLiteral("BINGO / PAUSE"));
  EXPECT_EQ(verify(QStringLiteral("1")), winner);
  EXPECT_EQ(verify(loser_number), loser);
  press(app().bingo_menu_window, QStringLiteral("RESUME SHOW"));

  press(QStringLiteral("TRIGGER NEXT ZORP"));
  EXPECT_EQ(app().current_q_index, next_before);
  EXPECT_EQ(app().history_list.size(), 11);
}

}  // namespace
}  // namespace trivora
