#pragma once

// What the guest server and the evening's switches were, kept in the data
// folder so that a crash gives the room back its screens: the network and
// port served, whether the server ran, the switches of the PHONES frame and
// where the TV window stood. Written whenever one of them changes, never on
// a clock step; read once as the program starts.

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QMap>
#include <QString>

#include <optional>

namespace trivora {

class TrivoraApp;

// Owner-only: it names the network the room plays on.
inline const QString PHONE_EVENING_FILE = QStringLiteral("phone_evening.json");

struct TvPlacement {
  bool open = false;
  bool full_screen = false;
  QString screen;  // the screen's name; empty: where the window puts itself

  bool operator==(const TvPlacement&) const = default;
};

struct RoomMemory {
  QString interface;             // the chosen network's interface; empty: the default choice
  QHostAddress address;          // the address served or chosen on it
  quint16 port = 0;              // 0: none remembered
  bool serving = false;          // the server was on
  QMap<QString, bool> switches;  // by the names of room_switches()
  std::optional<int> cards_per_phone;
  std::optional<int> digital_cards_total;
  TvPlacement tv;
  // The cards confirmed in the game that played, and when (UTC): a claim
  // for one of them after a restart is still marked as already confirmed.
  QMap<QString, QDateTime> confirmed;

  bool operator==(const RoomMemory&) const = default;
};

QByteArray room_memory_json(const RoomMemory& memory);
// A file that cannot be read gives the defaults: nothing is remembered.
RoomMemory room_memory_from_json(const QByteArray& text);

// The evening's on/off switches, one row each: how a resumed show reads and
// sets it. A new switch of the evening is one more row here; it is then
// kept and given back like the others.
struct RoomSwitch {
  const char* name;
  bool (*get)(const TrivoraApp& app);
  void (*set)(TrivoraApp& app, bool on);
};
const QList<RoomSwitch>& room_switches();

// The file in the data folder; the defaults when it is absent or unreadable.
RoomMemory read_room_memory();
// The address to serve on for what was remembered: the remembered address
// while its interface still has it, else that interface's first address;
// null (the default choice) with a note for the host when the interface is
// gone, and without one when none was remembered.
QHostAddress remembered_address(const RoomMemory& memory, QString& note);

}  // namespace trivora
