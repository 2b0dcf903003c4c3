#pragma once

// What a phone may send, read strictly, and how often.

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

namespace trivora {

// What a phone may send. Nothing a phone sends changes the show.
// A phone may also follow printed cards, ask for a digital card and claim
// BINGO; those reach the card desk, which answers them, and never the show.
struct PhoneMessage {
  enum class Kind { Hello, Size, Follow, Ask, Bingo, Name };
  Kind kind = Kind::Hello;
  int width = 0;  // Size: a TV mirror's new size, within the mirror's limits
  int height = 0;
  QStringList cards;  // Follow: the printed card numbers as typed, each as sent
  QString card;       // Bingo: the card number claimed, as sent
  QString name;       // Name: the guest's name or team, as sent
};

// The most printed cards one phone follows, and the longest number text a
// phone may send (a longer one is no card, and the answer says so).
inline constexpr int MAX_FOLLOWED_CARDS = 8;
inline constexpr qsizetype MAX_CARD_TEXT = 64;
// The longest name text a phone may send (the desk keeps far less of it).
inline constexpr qsizetype MAX_NAME_TEXT = 200;

inline constexpr qsizetype MAX_PHONE_MESSAGE = 4 * 1024;

// Reads one incoming text message strictly: at most MAX_PHONE_MESSAGE
// bytes, one JSON object with a known "t" and exactly its members.
// Anything else gives nothing.
std::optional<PhoneMessage> read_phone_message(QByteArrayView text);

// A budget of incoming messages per socket: `burst` at once, refilled at
// `per_second`. Pure: the caller passes a monotonic time in milliseconds.
class MessageBudget {
 public:
  MessageBudget(int burst, int per_second) : burst_(burst), per_second_(per_second), tokens_(burst * 1000) {}
  // Spends one message; false when the budget is spent.
  bool spend(qint64 now_ms);

 private:
  int burst_;
  int per_second_;
  qint64 tokens_;  // thousandths of a message
  qint64 last_ms_ = -1;
};

}  // namespace trivora
