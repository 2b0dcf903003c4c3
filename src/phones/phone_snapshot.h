#pragma once

// What the phones see of the show: one snapshot of the guest picture's
// content, made on the GUI thread whenever the show changes, serialised once
// and sent to every phone. It holds nothing the TV does not show at that
// moment: no answer before the reveal, no clue before its phase.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "guest/guest_scene.h"

namespace trivora {

struct PhoneClock {
  qint64 left_ms = 0;
  qint64 full_ms = 0;
  bool running = false;
  bool operator==(const PhoneClock&) const = default;
};

struct PhoneCard {
  QString number;
  QStringList squares;  // as the TV shows them: upper-cased
  QList<bool> hits;
  bool operator==(const PhoneCard&) const = default;
};

struct PhoneSnapshot {
  QString pack;
  QString mode;
  QString state;
  std::optional<qsizetype> number;  // the question heading's number
  std::optional<QString> question;
  std::optional<QString> clue1;
  std::optional<QString> clue2;
  std::optional<QString> answer;
  std::optional<PhoneClock> clock;  // the phase countdown, or the gap's
  std::optional<PhoneClock> pause;  // the intermission clock
  std::optional<PhoneCard> card;    // the card being verified
  bool last = false;                // the gap after the pack's last question

  bool operator==(const PhoneSnapshot&) const = default;
};

// The snapshot of a guest picture. `clock_running` says whether the show's
// clock is counting down now (not paused), `break_running` whether the
// intermission clock is.
PhoneSnapshot phone_snapshot(const GuestShow& show, const QString& pack, bool clock_running, bool break_running);

// Whether the phones must hear of `now`, having last been sent `sent`
// `elapsed_ms` ago: anything but a running clock changed, or a clock
// differs by more than `tolerance_ms` from what the phones have counted
// down by themselves since.
bool phones_must_hear(const PhoneSnapshot& sent, qint64 elapsed_ms, const PhoneSnapshot& now,
                      qint64 tolerance_ms = 400);

// One text frame: {"t":"show","seq":N,...}, UTF-8 JSON.
QByteArray phone_snapshot_json(const PhoneSnapshot& snapshot, quint64 seq);

// The answers the room has seen revealed in this game, newest first: the
// played answers (`history`, in the order their questions came, normalised)
// that are in `revealed`.
QStringList called_answers(const QStringList& history, const QSet<QString>& revealed);
// {"t":"answers","list":[...]}: sent when the list changes and to each phone
// that joins.
QByteArray answers_frame_json(const QStringList& answers);

}  // namespace trivora
