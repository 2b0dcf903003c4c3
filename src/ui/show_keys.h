#pragma once

// The show's keys: what a presentation clicker or the host's keyboard does
// while the console or the TV window is in front.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QKeyEvent;
class QWidget;

namespace trivora {

class TrivoraApp;

// The button whose operation one step forward takes.
enum class StepAction { next_question, clue1, clue2, reveal };

// One step forward from `game_state`. Without a current question the only
// step that does anything is the next question, whatever the state's name.
StepAction advance_action(const QString& game_state, bool question_current);

// A row of the Keys page: the keys and what they do.
struct KeyHelp {
  QString keys;
  QString does;
};
const QList<KeyHelp>& key_help();

// The tooltip of a console button or switch, naming its key ("No key" when
// it has none).
QString key_tooltip(const QString& caption);

// True for a widget the host types into: the keys leave it alone.
bool takes_typing(const QWidget* widget);

// Application-wide event filter. It acts only on presses that reach the main
// window or the guest window, never while a modal dialog, a popup or a text
// entry has the keyboard, and at most once per press (auto-repeat is
// swallowed). Each key runs the same operation as its button. Enter or
// Escape in one of the console's entries ends the typing: the entry keeps
// its text (already taken, as every keystroke is) and the keyboard goes back
// to the console, so the next key steps the show.
class ShowKeys : public QObject {
 public:
  explicit ShowKeys(TrivoraApp& app);
  ~ShowKeys() override;

  // True when, of the console and the TV window, the TV window was the last
  // to come to the front: the host is driving the show from there.
  bool host_on_guest_window() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool for_the_show(const QWidget* target) const;
  bool console_entry(const QWidget* target) const;
  bool run(int key);
  void advance();
  void toggle_guest_full_screen();

  TrivoraApp& app_;
  QPointer<QWidget> front_;  // the console or the TV window, whichever came to the front last
};

}  // namespace trivora
