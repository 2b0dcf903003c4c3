// Every console control reaches its operation: each press is made on a fresh
// application and judged by what that operation visibly does first.
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QTest>

#include <functional>

#include "support/app_fixture.h"
#include "ui/orvane_button.h"

namespace trivora::testing {
namespace {

// OrvaneButton derives from QLabel, so each QLabel child is tried with dynamic_cast; the first
// caption match is returned, or nullptr when there is none.
OrvaneButton* find_button(QMainWindow& window, const QString& caption) {
  for (QLabel* label : window.findChildren<QLabel*>())
    if (auto* b = dynamic_cast<OrvaneButton*>(label); b && b->text() == caption) return b;
  return nullptr;
}

// True when any recorded dialog call has both this kind and this title; order and repeats are not
// checked.
bool asked(const ScriptedDialogs& dialogs, const QString& kind, const QString& title) {
  for (const auto& call : dialogs.calls)
    if (call.kind == kind && call.title == title) return true;
  return false;
}

// Loads a two-question pack with both clues and makes the first question current, so the clue and
// reveal buttons have something to act on.
void arm_with_current_question(TrivoraApp& app) {
  app.library.insert("Quiz.csv", {{"Q1", "Paris", "c1", "c2"}, {"Q2", "Rome", "c1", "c2"}});
  app.quiz_selector->addItem("Quiz.csv");
  emit app.quiz_selector->activated(0);
  app.next_question();
}

TEST(ConsoleWiring, EachButtonCallsItsOperation) {
  const struct {
    const char* caption;
    std::function<void(TrivoraApp&)> before;
    // Judges the first visible result of the operation, from the app's state or from the calls the
    // scripted dialogs recorded.
    std::function<bool(TrivoraApp&, ScriptedDialogs&)> happened;
  } cases[] = {
      {"LOAD PACK", {}, [](auto&, auto& d) { return !d.of_kind("open_file").isEmpty(); }},
      {"DELETE",
       [](TrivoraApp& a) {
         // Gives DELETE a pack that exists in both the library and the selector, for it to offer
         // to purge.
         a.library.insert("Quiz.csv", {});
         a.quiz_selector->addItem("Quiz.csv");
       },
       [](auto&, auto& d) { return asked(d, "yes_no", "Purge"); }},
      {"MASTER RESET", {}, [](auto&, auto& d) { return asked(d, "yes_no", "MASTER RESET"); }},
      {"PRINT BINGO CARDS", {}, [](auto&, auto& d) { return asked(d, "integer", "Production"); }},
      {"TRIGGER NEXT ZORP", {}, [](auto&, auto& d) { return asked(d, "info", "End"); }},
      {"STOP SHOW", {}, [](auto&, auto& d) { return asked(d, "yes_no", "STOP SHOW"); }},
      {"INTERMISSION", {}, [](auto& a, auto&) { return a.game_state == "BREAK"; }},
      {"OPEN TV SCREEN", {}, [](auto& a, auto&) { return !a.second_window.isNull(); }},
      {"BINGO / PAUSE", {}, [](auto& a, auto&) { return !a.bingo_menu_window.isNull(); }},
      {"CLUE 1", arm_with_current_question, [](auto& a, auto&) { return a.game_state == "CLUE1"; }},
      {"CLUE 2", arm_with_current_question, [](auto& a, auto&) { return a.game_state == "CLUE2"; }},
      {"REVEAL", arm_with_current_question, [](auto& a, auto&) { return a.game_state == "REVEAL"; }},
      {"BLACKOUT", {}, [](auto& a, auto&) { return a.current_game_mode.get() == "BLACKOUT BINGO"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    // Each case gets a fresh harness, so no case sees state left by another.
    AppHarness h;
    h.window->show();
    if (c.before) c.before(*h.app);
    OrvaneButton* button = find_button(*h.window, c.caption);
    ASSERT_NE(button, nullptr);
    // Checked before the click as well, so the result is shown to come from the press and not to
    // have been true already.
    EXPECT_FALSE(c.happened(*h.app, *h.dialogs));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(c.happened(*h.app, *h.dialogs));
  }
}

}  // namespace
}  // namespace trivora::testing
