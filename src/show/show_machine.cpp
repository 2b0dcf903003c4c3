#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <numeric>
#include <optional>

#include "app/trivora_app.h"
#include "show/prompter_texts.h"
#include "show/show_texts.h"
#include "text/text_rules.h"
#include "ui/palette.h"
#include "ui/widget_colours.h"

namespace trivora {

namespace {

const QColor PROMPTER_WHITE(QStringLiteral("white"));

void show_on_prompter(QLabel* prompter, const QString& text, std::optional<QColor> colour) {
  if (!prompter) return;
  // Questions come from outside: a "<b>" in one must show as typed, not as markup.
  prompter->setTextFormat(Qt::PlainText);
  prompter->setText(text);
  if (colour) set_text_colour(prompter, *colour);
}

BoundInt& duration_entry(TrivoraApp& app, const QString& state) {
  if (state == STATE_CLUE1) return app.t_clue1;
  if (state == STATE_CLUE2) return app.t_clue2;
  if (state == STATE_REVEAL) return app.t_reveal;
  return app.t_question;
}

bool is_phase(const QString& state) {
  return state == STATE_QUESTION || state == STATE_CLUE1 || state == STATE_CLUE2 || state == STATE_REVEAL;
}

// The host may be retyping an entry at the very moment a phase starts. By
// then the state has changed (and a question may have been taken), so the
// phase still starts, prompter and cue included, but with a length of 0: a
// countdown that is not above zero does not count and never moves on by
// itself, so the phase rests until the host presses the next button. No
// guessed duration runs the show on without the host, and the clock keeps
// stepping. Only the starting phase's own entry (or the delay, for the gap)
// is read, so a half-typed reveal length does not upset the question.
double duration_or_rest(const BoundInt& entry) { return entry.read().value_or(0); }

}  // namespace

void TrivoraApp::on_quiz_selected() {
  if (!quiz_selector) return;
  const QString name = quiz_selector->currentText();
  if (!library.contains(name)) return;
  current_quiz_name = name;
  questions = library.value(name);

  QList<int> order(questions.size());
  std::iota(order.begin(), order.end(), 0);
  // The global generator is seeded from the system's entropy source.
  std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
  play_queue = order;

  played_answers.clear();
  revealed_answers.clear();
  history_list.clear();
  current_q_index = -1;
  update_tree();
  show_on_prompter(display_box, active_pack_text(name), std::nullopt);
  play_sfx(CUE_START);
  journal_show();
  show_feed.tell(ShowFeed::Armed);
}

void TrivoraApp::next_question() {
  if (play_queue.isEmpty()) {
    auto_run_active.set(false);
    dialogs->info(QStringLiteral("End"), QStringLiteral("Pack exhausted."));
    return;
  }
  stop_music_for_next_question();
  current_q_index = play_queue.takeFirst();
  set_game_state(STATE_QUESTION);
}

void TrivoraApp::set_game_state(const QString& state) {
  // An index outside the armed pack cannot come from the play order, but a
  // phase must never read past the questions: treat it as no question.
  if (current_q_index < 0 || current_q_index >= questions.size()) return;
  if (state != STATE_BETWEEN && !is_phase(state)) return;
  const QuestionRecord question = questions.at(current_q_index);
  game_state = state;

  if (state == STATE_BETWEEN) {
    max_countdown = duration_or_rest(auto_interval);
    current_countdown = max_countdown;
    show_on_prompter(display_box, gap_prompter_text(current_countdown), QColor(ORVANE_YELLOW));
  } else {
    max_countdown = duration_or_rest(duration_entry(*this, state));
    current_countdown = max_countdown;
    const QString text = phase_prompter_text(state, question);
    if (state == STATE_QUESTION) {
      const QString answer = normalised_answer(question.a);
      if (!played_answers.contains(answer)) {
        played_answers.insert(answer);
        history_list.append(answer);
        if (host_log) host_log->insertItem(0, log_line(history_list.size(), answer));
      }
      play_sfx(CUE_QUESTION);
    } else if (state == STATE_REVEAL) {
      revealed_answers.insert(normalised_answer(question.a));
      play_sfx(CUE_REVEAL);
    } else {
      play_sfx(CUE_CLUE);
    }
    show_on_prompter(display_box, text, PROMPTER_WHITE);
  }
  // The rooms hear first: the journal's write waits for the disk.
  show_feed.tell(ShowFeed::Step);
  show_feed.deliver_now();
  journal_phase_change();
  focus_main_window();
}

void TrivoraApp::trigger_break() {
  game_state = STATE_BREAK;
  break_timer_remaining = 600.0;
  start_break_music();
  break_step_timer->stop();
  break_step();
  show_feed.tell(ShowFeed::Step);
}

void TrivoraApp::break_step() {
  if (game_state != STATE_BREAK || !(break_timer_remaining > 0.0)) return;
  break_timer_remaining -= 0.1;
  show_break_clock();
  journal_break_clock();
  // One timer object, re-armed: a pending step is replaced, never doubled.
  break_step_timer->start();
}

void TrivoraApp::pause_show() {
  is_paused = true;
  show_feed.tell(ShowFeed::Step);
}

void TrivoraApp::stop_game() {
  if (!dialogs->ask_yes_no(QStringLiteral("STOP SHOW"), QStringLiteral("End session?"))) return;
  game_state = STATE_IDLE;
  current_countdown = 0.0;
  current_q_index = -1;
  played_answers.clear();
  revealed_answers.clear();
  history_list.clear();
  if (host_log) host_log->clear();
  show_on_prompter(display_box, QStringLiteral("GAME STOPPED"), PROMPTER_WHITE);
  end_show_journal();
  show_feed.tell(ShowFeed::GameEnded);
}

}  // namespace trivora
