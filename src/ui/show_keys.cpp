/*
 * Turns the host's key presses into show operations. One application-wide event filter notes which
 * of the console and the TV window came to the front last, sends Enter or Escape in a console
 * entry back to the console, and passes plain show keys to run(). It drops a show key while a
 * dialog, popup or entry has the keyboard. run() calls the same app operation as the matching
 * button, and guarded() keeps a failing operation from escaping the filter. The Keys page rows and
 * the button tooltips come from here too, so their wording stays in step.
 */
#include "ui/show_keys.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <exception>

#include "app/trivora_app.h"
#include "base/logging.h"
#include "guest/guest_window.h"
#include "show/show_texts.h"

namespace trivora {

namespace {

// One wording for the step keys, shared by the Keys page row and four tooltips.
const QString kStepKeys = QStringLiteral("Space, Page Down or Right arrow");

// Like a button press: a host action that fails ends where it failed.
template <typename Action>
void guarded(Action&& action) {
  // An exception derived from std::exception is logged and swallowed, so the filter still returns
  // and the press still counts as handled; any other exception type is not caught here.
  try {
    action();
  } catch (const std::exception& failure) {
    qCWarning(log_app) << "Host action by key failed:" << failure.what();
  }
}

// Return is the main key and Enter the keypad one; either one, or Escape, ends typing in an entry.
bool ends_typing(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape; }

// Page Up and Left arrow are in no list here, so a clicker's back key falls through to the widgets
// and never steps the show.
bool is_step_key(int key) { return key == Qt::Key_Space || key == Qt::Key_PageDown || key == Qt::Key_Right; }

// The show's whole key set; every other key returns false from the filter and reaches the widgets.
// F and F11 have no branch of their own in run() and land in its final else.
bool is_show_key(int key) {
  switch (key) {
    case Qt::Key_B:
    case Qt::Key_I:
    case Qt::Key_M:
    case Qt::Key_F:
    case Qt::Key_F11:
    case Qt::Key_P:
    case Qt::Key_J:
    case Qt::Key_V: return true;
    default: return is_step_key(key);
  }
}

// Clickers send plain keys; a chord such as Ctrl+F is left to the widgets.
bool plain(const QKeyEvent* event) { return (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier; }

}  // namespace

// For example, with a current question and state CLUE1 the step is clue2; with state REVEAL, or
// any state other than the three named, it is next_question.
StepAction advance_action(const QString& game_state, bool question_current) {
  if (!question_current) return StepAction::next_question;
  if (game_state == STATE_QUESTION) return StepAction::clue1;
  if (game_state == STATE_CLUE1) return StepAction::clue2;
  if (game_state == STATE_CLUE2) return StepAction::reveal;
  return StepAction::next_question;
}

// Built once on the first call; the returned reference stays valid for the rest of the program.
const QList<KeyHelp>& key_help() {
  static const QList<KeyHelp> rows = {
      {kStepKeys, QStringLiteral("One step on: TRIGGER NEXT ZORP when idle, after REVEAL, in the gap or in the "
                                 "intermission; CLUE 1 in a question; CLUE 2 after CLUE 1; REVEAL after CLUE 2")},
      {QStringLiteral("Page Up or Left arrow"),
       QStringLiteral("Nothing: a clicker's back key never skips or repeats a question")},
      {QStringLiteral("B"), QStringLiteral("BINGO / PAUSE")},
      {QStringLiteral("I"), QStringLiteral("INTERMISSION")},
      {QStringLiteral("M"), QStringLiteral("MUTE SOUND EFFECTS on / off")},
      {QStringLiteral("F11 or F"), QStringLiteral("TV window full screen on / off")},
      {QStringLiteral("Double-click on the TV"), QStringLiteral("TV window full screen on / off")},
      {QStringLiteral("P"), QStringLiteral("PHONES ON / OFF: the guest server for phones and other screens")},
      {QStringLiteral("J"),
       QStringLiteral("CODE ON TV: the join address and its QR code in a corner of the TV, on / off")},
      {QStringLiteral("V"),
       QStringLiteral("VERIFY CLAIM: pauses the show and checks the oldest BINGO claim from a phone in the "
                      "verification center; the phone hears the verdict")},
      {QStringLiteral("Escape on the TV"), QStringLiteral("TV window out of full screen")},
      {QStringLiteral("Enter or Escape in an entry"),
       QStringLiteral("Keeps what you typed and gives the keys back to the show: the next Space steps it")},
      {QStringLiteral("B, the card number, Enter"),
       QStringLiteral("BINGO / PAUSE, then VERIFY CARD: the verification center says BINGO! or NOT YET")},
      {QStringLiteral("Tab in the verification center"),
       QStringLiteral("From the card number to VERIFY CARD, the pattern buttons and RESUME SHOW; Space or "
                      "Enter presses the button")},
      {QStringLiteral("Escape in the verification center"), QStringLiteral("RESUME SHOW")},
      {QStringLiteral("No key"), QStringLiteral("STOP SHOW and MASTER RESET: they ask first and end things")},
      {QStringLiteral("Where"),
       QStringLiteral("The keys work while the console or the TV window is in front, not while you type "
                      "in an entry or a dialog is open")},
  };
  return rows;
}

// Looked up by exact, case-sensitive caption text, so a caption spelt differently from these keys
// gets "No key".
QString key_tooltip(const QString& caption) {
  static const QHash<QString, QString> tips = {
      {QStringLiteral("TRIGGER NEXT ZORP"),
       QStringLiteral("Key: %1 (when idle, after REVEAL or in the gap)").arg(kStepKeys)},
      {QStringLiteral("CLUE 1"), QStringLiteral("Key: %1 (in a question)").arg(kStepKeys)},
      {QStringLiteral("CLUE 2"), QStringLiteral("Key: %1 (after CLUE 1)").arg(kStepKeys)},
      {QStringLiteral("REVEAL"), QStringLiteral("Key: %1 (after CLUE 2)").arg(kStepKeys)},
      {QStringLiteral("BINGO / PAUSE"), QStringLiteral("Key: B")},
      {QStringLiteral("INTERMISSION"), QStringLiteral("Key: I")},
      {QStringLiteral("MUTE SOUND EFFECTS"), QStringLiteral("Key: M")},
      {QStringLiteral("OPEN TV SCREEN"), QStringLiteral("No key to open; F11 or F: TV window full screen on / off")},
      {QStringLiteral("STOP SHOW"), QStringLiteral("No key: it asks before it ends the show")},
      {QStringLiteral("MASTER RESET"), QStringLiteral("No key: it asks before it wipes the data")},
      {QStringLiteral("RESUME SHOW"), QStringLiteral("Key: Escape")},
      {QStringLiteral("PHONES ON / OFF"), QStringLiteral("Key: P")},
      {QStringLiteral("CODE ON TV"), QStringLiteral("Key: J")},
      {QStringLiteral("VERIFY CLAIM"), QStringLiteral("Key: V (the oldest claim first)")},
      {QStringLiteral("VERIFY CARD"), QStringLiteral("Key: Enter in the card number")},
  };
  return tips.value(caption, QStringLiteral("No key"));
}

// Null is not a typing widget. Line edits and spin boxes always count; text views count only when
// writable, and combo boxes only when editable.
bool takes_typing(const QWidget* widget) {
  if (!widget) return false;
  if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)) return true;
  if (const auto* text = qobject_cast<const QPlainTextEdit*>(widget)) return !text->isReadOnly();
  if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
  if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable();
  return false;
}

// Removed in the destructor only while qApp still exists, since the application object may be gone
// by then.
ShowKeys::ShowKeys(TrivoraApp& app) : app_(app) { qApp->installEventFilter(this); }

ShowKeys::~ShowKeys() {
  if (qApp) qApp->removeEventFilter(this);
}

// Three checks in order: no modal dialog or popup, neither the target nor the focused widget takes
// typing, and the target lies in the console or the TV window.
bool ShowKeys::for_the_show(const QWidget* target) const {
  if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
  // A press the entry did not want climbs to its parents: the entry holding
  // the keyboard still means the host is typing.
  if (takes_typing(target) || takes_typing(QApplication::focusWidget())) return false;
  const QWidget* window = target->window();
  return window == app_.root || (app_.second_window && window == app_.second_window.data());
}

// Only the console's entries qualify; an entry in any other window keeps its Enter and Escape.
bool ShowKeys::console_entry(const QWidget* target) const {
  if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
  return takes_typing(target) && target->window() == app_.root;
}

// front_ is a QPointer, so a destroyed window reads as null and gives false.
bool ShowKeys::host_on_guest_window() const {
  return front_ && app_.second_window && front_.data() == app_.second_window.data();
}

bool ShowKeys::eventFilter(QObject* watched, QEvent* event) {
  // Activation is only noted, never consumed. A window other than the console or the TV window
  // leaves front_ as it was.
  if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
    auto* window = static_cast<QWidget*>(watched);
    if (window == app_.root || (app_.second_window && window == app_.second_window.data())) front_ = window;
    return false;
  }
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (!plain(key)) return false;
  // Returning true keeps the key from the entry itself, so Escape does nothing there beyond moving
  // the keyboard.
  if (ends_typing(key->key()) && console_entry(static_cast<QWidget*>(watched))) {
    // The entry's text is already the bound value; only the keyboard moves.
    app_.focus_main_window();
    return true;
  }
  if (!is_show_key(key->key())) return false;
  if (!for_the_show(static_cast<QWidget*>(watched))) return false;
  // A held key steps once: its repeats are swallowed.
  if (key->isAutoRepeat()) return true;
  return run(key->key());
}

// Every branch ends in true: a show key never reaches a widget after this point. M flips the muted
// flag by reading it and writing back the opposite.
bool ShowKeys::run(int key) {
  if (is_step_key(key)) {
    advance();
  } else if (key == Qt::Key_B) {
    guarded([this] { app_.open_bingo_menu(); });
  } else if (key == Qt::Key_I) {
    guarded([this] { app_.trigger_break(); });
  } else if (key == Qt::Key_M) {
    app_.sounds_muted.set(!app_.sounds_muted.get());
  } else if (key == Qt::Key_P) {
    guarded([this] { app_.toggle_phone_server(); });
  } else if (key == Qt::Key_J) {
    app_.toggle_join_on_tv();
  } else if (key == Qt::Key_V) {
    guarded([this] { app_.verify_next_claim(); });
  } else {
    toggle_guest_full_screen();
  }
  return true;
}

// Any negative current_q_index means no current question. For example, index 4 in CLUE2 gives
// reveal, which sets STATE_REVEAL.
void ShowKeys::advance() {
  switch (advance_action(app_.game_state, app_.current_q_index >= 0)) {
    case StepAction::next_question: guarded([this] { app_.next_question(); }); break;
    case StepAction::clue1: guarded([this] { app_.set_game_state(STATE_CLUE1); }); break;
    case StepAction::clue2: guarded([this] { app_.set_game_state(STATE_CLUE2); }); break;
    case StepAction::reveal: guarded([this] { app_.set_game_state(STATE_REVEAL); }); break;
  }
}

void ShowKeys::toggle_guest_full_screen() {
  // Without a TV window, or with one that is not a GuestWindow, the cast gives null and the key
  // does nothing.
  if (auto* window = qobject_cast<GuestWindow*>(app_.second_window.data())) window->toggle_full_screen();
}

}  // namespace trivora
