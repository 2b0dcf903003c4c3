#pragma once

// What changed in the show, for whatever follows it from outside (the
// phones' room and its TV mirrors, the card desk). The show's own code says
// what it changed at the moment it changes it; followers hear once per turn
// of the event loop, with everything said during that turn, so a step that
// changes five things costs them one look, and the show never names them.

#include <QFlags>
#include <QObject>

namespace trivora {

class ShowFeed : public QObject {
  Q_OBJECT

 public:
  enum Change {
    Step = 0x01,          // a phase, the gap, an intermission, a pause or a resume
    Clock = 0x02,         // the production clock stepped: the countdown moved
    Armed = 0x04,         // a pack was armed: a new game begins
    Pattern = 0x08,       // the game mode
    Verification = 0x10,  // a card check opened, changed its card or closed
    Registry = 0x20,      // cards were added to the registry or it was emptied
    GameEnded = 0x40,     // STOP SHOW, MASTER RESET, a resume the host declined
    Room = 0x80,          // the join address or its badge on the TV
  };
  Q_DECLARE_FLAGS(Changes, Change)
  Q_FLAG(Changes)

  // Notes the changes; followers hear of them when this turn of the event
  // loop is done.
  void tell(Changes what);
  // Followers hear of what was told now rather than after the turn: before
  // the show waits on the disk or on a question to the host.
  void deliver_now();
  // Told but not yet heard.
  Changes pending() const { return pending_; }

 signals:
  void changed(trivora::ShowFeed::Changes what);

 private:
  Changes pending_;
  bool queued_ = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ShowFeed::Changes)

}  // namespace trivora
