#pragma once

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStringList>

#include "cards/card_check.h"
#include "show/hit_context.h"
#include "show/hit_rule.h"
#include "show/show_texts.h"
#include "support/app_fixture.h"
#include "ui/widget_colours.h"

namespace trivora::testing {

inline QuestionRecord numbered_question(int i) {
  const QString n = QString::number(i);
  return {"Question " + n, "Answer " + n, "First clue " + n, "Second clue " + n};
}

inline Pack numbered_pack(int size) {
  Pack pack;
  for (int i = 0; i < size; ++i) pack.append(numbered_question(i));
  return pack;
}

// Cards of 25 different answers of a numbered pack, each starting at
// another question, keyed "1", "2", ... as a print run keys them.
inline PackCards numbered_cards(const Pack& pack, int count) {
  PackCards cards;
  for (int card = 1; card <= count; ++card) {
    QStringList squares;
    for (int square = 0; square < 25; ++square) squares << pack.at((card * 7 + square) % pack.size()).a;
    cards.insert(QString::number(card), squares);
  }
  return cards;
}

// How the card check judges each card as the show stands: its hit squares
// and whether it wins under the active pattern, one text per card.
inline QStringList card_verdicts(const PackCards& cards, const HitContext& hits, const QString& mode) {
  QStringList verdicts;
  for (const QString& number : cards.keys()) {
    const CardVerdict verdict = judge_card(cards.value(number), hits, mode);
    QString flags;
    for (const bool hit : verdict.hits) flags += hit ? QLatin1Char('x') : QLatin1Char('.');
    verdicts << number + QLatin1Char(' ') + flags + (verdict.wins ? QStringLiteral(" WINS") : QStringLiteral(" loses"));
  }
  return verdicts;
}

inline QStringList card_verdicts(const TrivoraApp& app, const PackCards& cards) {
  return card_verdicts(cards, hit_context(app), app.current_game_mode.get());
}

// A whole application with helpers to arm packs and step the clocks.
class ShowTest : public AppTest {
 protected:
  // As the host does it: the pack is in the library and shown by the selector.
  void arm(const QString& name, const Pack& pack) {
    app().library.insert(name, pack);
    select(name);
  }
  void select(const QString& name) {
    {
      // Arm exactly once, whether or not the console listens to the selector.
      const QSignalBlocker quiet(app().quiz_selector);
      if (app().quiz_selector->findText(name) < 0) app().quiz_selector->addItem(name);
      app().quiz_selector->setCurrentIndex(app().quiz_selector->findText(name));
    }
    app().on_quiz_selected();
  }
  void steps(int count) {
    for (int i = 0; i < count; ++i) app().heartbeat_step();
  }
  QString prompter() const { return harness->app->display_box->text(); }
  QColor prompter_colour() const { return text_colour(harness->app->display_box); }
  QString display() const { return harness->app->lbl_countdown_main->text(); }
  QStringList log_lines() const {
    QStringList lines;
    for (int row = 0; row < harness->app->host_log->count(); ++row) lines << harness->app->host_log->item(row)->text();
    return lines;
  }
  const QuestionRecord& current() { return app().questions.at(app().current_q_index); }
  // Forgets what was played so far, to look at what comes next.
  void clear_audio() { audio().events.clear(); }
};

}  // namespace trivora::testing
