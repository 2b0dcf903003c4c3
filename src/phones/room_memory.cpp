/*
 * Saves and restores the guest server's settings and the evening's switches as a small JSON file
 * in the data folder. room_memory_json and room_memory_from_json convert a RoomMemory to and from
 * text; the loader accepts only the current version and drops each value of the wrong kind or
 * range. start_remembered_phone_server serves again where the remembered server served.
 * restore_phone_room gives back caps, confirmed cards, switches and TV placement.
 * remember_phone_room gathers the live state and rewrites the file only when its bytes differ from
 * the last write.
 */
#include "phones/room_memory.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>

#include <exception>

#include "app/folders.h"
#include "app/trivora_app.h"
#include "base/logging.h"
#include "cards/card_check.h"
#include "guest/guest_window.h"
#include "packs/safe_file.h"
#include "phones/phone_cards.h"
#include "phones/phone_room.h"

namespace trivora {

namespace {

constexpr int kMemoryVersion = 1;

QString memory_path() { return join_path(DATA_FOLDER, PHONE_EVENING_FILE); }

// An integral JSON number as int, else nothing: 3.0 gives 3, while 3.5 or a string gives nothing.
std::optional<int> whole_number(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  const double number = value.toDouble();
  if (number != double(int(number))) return std::nullopt;
  return int(number);
}

}  // namespace

QByteArray room_memory_json(const RoomMemory& memory) {
  QJsonObject switches;
  for (auto it = memory.switches.cbegin(); it != memory.switches.cend(); ++it) switches.insert(it.key(), it.value());
  // A null address is written as an empty string; the loader finds that it is not IPv4 and so
  // gives back a null address.
  QJsonObject object{{QStringLiteral("version"), kMemoryVersion},
                     {QStringLiteral("interface"), memory.interface},
                     {QStringLiteral("address"), memory.address.toString()},
                     {QStringLiteral("port"), int(memory.port)},
                     {QStringLiteral("serving"), memory.serving},
                     {QStringLiteral("switches"), switches},
                     {QStringLiteral("tv"), QJsonObject{{QStringLiteral("open"), memory.tv.open},
                                                        {QStringLiteral("full_screen"), memory.tv.full_screen},
                                                        {QStringLiteral("screen"), memory.tv.screen}}}};
  // Absent caps stay out of the file, so a load leaves them empty and restore_phone_room does not
  // touch the current values.
  if (memory.cards_per_phone) object.insert(QStringLiteral("cards_per_phone"), *memory.cards_per_phone);
  if (memory.digital_cards_total) object.insert(QStringLiteral("digital_cards_total"), *memory.digital_cards_total);
  if (!memory.confirmed.isEmpty()) {
    QJsonObject confirmed;
    for (auto it = memory.confirmed.cbegin(); it != memory.confirmed.cend(); ++it)
      confirmed.insert(it.key(), it.value().toString(Qt::ISODateWithMs));
    object.insert(QStringLiteral("confirmed"), confirmed);
  }
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

RoomMemory room_memory_from_json(const QByteArray& text) {
  const QJsonDocument document = QJsonDocument::fromJson(text);
  const QJsonObject object = document.object();
  // A missing, malformed or other-version file fails here, since toInt gives 0 for an absent
  // value, and the result is the defaults as a whole rather than a partial load.
  if (object.value(QStringLiteral("version")).toInt() != kMemoryVersion) return {};
  RoomMemory memory;
  // Strings from the file are capped at 256 characters.
  memory.interface = object.value(QStringLiteral("interface")).toString().left(256);
  const QHostAddress address(object.value(QStringLiteral("address")).toString());
  if (address.protocol() == QAbstractSocket::IPv4Protocol) memory.address = address;
  const std::optional<int> port = whole_number(object.value(QStringLiteral("port")));
  // A port outside 1 to 65535 leaves 0, which start_remembered_phone_server turns into
  // PHONE_DEFAULT_PORT.
  if (port && *port > 0 && *port <= 65535) memory.port = quint16(*port);
  memory.serving = object.value(QStringLiteral("serving")).toBool();
  const QJsonObject switches = object.value(QStringLiteral("switches")).toObject();
  // Only names listed by room_switches are read, and only boolean values, so unknown or mistyped
  // entries drop out.
  for (const RoomSwitch& row : room_switches()) {
    const QJsonValue value = switches.value(QLatin1String(row.name));
    if (value.isBool()) memory.switches.insert(QLatin1String(row.name), value.toBool());
  }
  memory.cards_per_phone = whole_number(object.value(QStringLiteral("cards_per_phone")));
  memory.digital_cards_total = whole_number(object.value(QStringLiteral("digital_cards_total")));
  const QJsonObject tv = object.value(QStringLiteral("tv")).toObject();
  memory.tv.open = tv.value(QStringLiteral("open")).toBool();
  memory.tv.full_screen = tv.value(QStringLiteral("full_screen")).toBool();
  memory.tv.screen = tv.value(QStringLiteral("screen")).toString().left(256);
  const QJsonObject confirmed = object.value(QStringLiteral("confirmed")).toObject();
  // At most 10000 confirmed cards are loaded. Entries with a key that is_plain_card_number
  // rejects, or with an unparsable time, are skipped and not counted.
  for (auto it = confirmed.constBegin(); it != confirmed.constEnd() && memory.confirmed.size() < 10000; ++it) {
    const QDateTime when = QDateTime::fromString(it.value().toString(), Qt::ISODateWithMs);
    if (is_plain_card_number(it.key()) && when.isValid()) memory.confirmed.insert(it.key(), when.toUTC());
  }
  return memory;
}

// Each row pairs a name with a reader and a writer on TrivoraApp, and the function-local static
// builds the list once. Except for code_on_tv, a plain field, readers give false and writers do
// nothing while the object they reach through is absent.
const QList<RoomSwitch>& room_switches() {
  static const QList<RoomSwitch> rows{
      {"code_on_tv", [](const TrivoraApp& app) { return app.tv_shows_join; },
       [](TrivoraApp& app, bool on) { app.tv_shows_join = on; }},
      {"digital_cards", [](const TrivoraApp& app) { return app.phone_cards && app.phone_cards->offer_digital(); },
       [](TrivoraApp& app, bool on) {
         if (app.phone_cards) app.phone_cards->set_offer_digital(on);
       }},
      {"lock_joining", [](const TrivoraApp& app) { return app.phone_room && app.phone_room->locked(); },
       [](TrivoraApp& app, bool on) {
         // set_locked is called only when the wanted value differs from the current one.
         if (app.phone_room && app.phone_room->locked() != on) app.phone_room->set_locked(on);
       }},
      {"pause_on_claim", [](const TrivoraApp& app) { return app.phone_cards && app.phone_cards->pause_on_claim(); },
       [](TrivoraApp& app, bool on) {
         if (app.phone_cards) app.phone_cards->set_pause_on_claim(on);
       }},
  };
  return rows;
}

RoomMemory read_room_memory() {
  // When read_whole_file, limited to 64 * 1024 bytes, gives nothing, the defaults are returned.
  const auto bytes = read_whole_file(memory_path(), 64 * 1024);
  if (!bytes) return {};
  return room_memory_from_json(*bytes);
}

// Among interfaces with the remembered name, an exact address match wins; otherwise the first one
// listed under that name is used, as when its address has changed.
QHostAddress remembered_address(const RoomMemory& memory, QString& note) {
  note.clear();
  if (memory.interface.isEmpty()) return {};
  const QList<PhoneInterface> interfaces = phone_interfaces();
  const PhoneInterface* same_name = nullptr;
  for (const PhoneInterface& interface : interfaces) {
    if (interface.name != memory.interface) continue;
    if (interface.address == memory.address) return interface.address;
    if (!same_name) same_name = &interface;
  }
  if (same_name) return same_name->address;
  // The note is set only when a name was remembered and no interface carries it now.
  note = QStringLiteral("%1, the network chosen last time, is not here now: the default network is chosen.")
             .arg(memory.interface);
  return {};
}

void TrivoraApp::remember_phone_room() {
  // With memory_closed set, nothing is written at all.
  if (!phone_room || phone_room->memory_closed) return;
  PhoneRoom& room = *phone_room;
  RoomMemory memory;
  // A running server records what it actually serves on; a stopped one records the host's pending
  // choice.
  if (room.running()) {
    memory.interface = room.serving_interface();
    memory.address = room.serving_address();
    memory.port = room.serving_port();
  } else {
    memory.interface = room.chosen_interface;
    memory.address = room.chosen_address;
    memory.port = room.chosen_port;
  }
  memory.serving = room.running();
  for (const RoomSwitch& row : room_switches()) memory.switches.insert(QLatin1String(row.name), row.get(*this));
  if (phone_cards) {
    memory.cards_per_phone = phone_cards->per_phone_cap();
    memory.digital_cards_total = phone_cards->total_cap();
    memory.confirmed = phone_cards->confirmed_cards();
  }
  // The TV fields keep their defaults, closed, while the second window is absent or hidden.
  if (const QWidget* window = second_window.data(); window && window->isVisible()) {
    memory.tv.open = true;
    memory.tv.full_screen = window->isFullScreen();
    if (const QScreen* screen = window->screen()) memory.tv.screen = screen->name();
  }
  const QByteArray bytes = room_memory_json(memory);
  // Unchanged bytes skip the disk. remembered_bytes is updated only after a successful write, so a
  // failed write is tried again at the next call.
  if (bytes == room.remembered_bytes) return;
  try {
    write_whole_file(memory_path(), bytes, FileAccess::OwnerOnly);
    room.remembered_bytes = bytes;
  } catch (const std::exception& failure) {
    // A failed write is logged and swallowed, so the caller carries on.
    qCWarning(log_phones) << "The guest server's settings were not saved:" << failure.what();
  }
}

bool TrivoraApp::start_remembered_phone_server() {
  if (!phone_room) phone_room = std::make_unique<PhoneRoom>(*this);
  PhoneRoom& room = *phone_room;
  // Already running counts as success; a server that was off last time is not started.
  if (room.running()) return true;
  if (!room.remembered.serving) return false;
  QString note;
  const QHostAddress address = remembered_address(room.remembered, note);
  const quint16 port = room.remembered.port == 0 ? PHONE_DEFAULT_PORT : room.remembered.port;
  // start_phone_server signals success with a non-empty result.
  const bool started = !start_phone_server(address, port).isEmpty();
  // The note about a vanished network is kept only when the server did start.
  if (started && !note.isEmpty()) room.choice_note = note;
  // changed() runs whether or not the start succeeded.
  room.changed();
  return started;
}

void TrivoraApp::restore_phone_room() {
  if (!phone_room) return;
  const RoomMemory& memory = phone_room->remembered;
  // Caps are applied only when remembered; the confirmed cards are always handed over, even when
  // empty.
  if (phone_cards) {
    if (memory.cards_per_phone) phone_cards->set_per_phone_cap(*memory.cards_per_phone);
    if (memory.digital_cards_total) phone_cards->set_total_cap(*memory.digital_cards_total);
    phone_cards->restore_confirmed(memory.confirmed);
  }
  for (const RoomSwitch& row : room_switches()) {
    const auto found = memory.switches.constFind(QLatin1String(row.name));
    if (found != memory.switches.cend()) row.set(*this, *found);
  }
  if (memory.tv.open) {
    open_tv();
    if (auto* window = qobject_cast<GuestWindow*>(second_window.data())) {
      QScreen* screen = nullptr;
      // A remembered screen name that matches no connected screen leaves the window on its own
      // screen.
      for (QScreen* candidate : QGuiApplication::screens())
        if (!memory.tv.screen.isEmpty() && candidate->name() == memory.tv.screen) screen = candidate;
      window->place(screen ? screen : window->screen(), memory.tv.full_screen);
    }
    focus_main_window();
  }
  // Writes the file back so it reflects the restored state, skipped when the bytes equal the last
  // write.
  remember_phone_room();
}

}  // namespace trivora
