#pragma once

// The host's side of the guest server: starts and stops it on its own
// thread, keeps the join code, and hands each change of the show to it as
// one finished frame. Lives on the GUI thread.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "phones/phone_snapshot.h"
#include "phones/phones_option.h"
#include "phones/room_memory.h"
#include "server/phone_server.h"

namespace trivora {

class TrivoraApp;
class TvMirror;

// The join code's file in the data folder: a restart keeps the same code,
// so every phone comes back by itself.
inline const QString PHONE_ROOM_FILE = QStringLiteral("phone_room.json");

// A network the server can listen on: an interface that is up and running
// and one of its IPv4 addresses.
struct PhoneInterface {
  QString name;  // "wlan0"
  QHostAddress address;
};
// The interfaces the server can listen on, loopback last; the first is the
// default. Tests give their own list: they cannot make or remove interfaces.
QList<PhoneInterface> phone_interfaces();
void set_phone_interfaces_for_testing(std::function<QList<PhoneInterface>()> list);
// Their addresses, in the same order.
QList<QHostAddress> phone_addresses();
// "wlan0 · 192.168.1.20", as the console lists it.
QString interface_text(const PhoneInterface& interface);

class PhoneRoom : public QObject {
  Q_OBJECT

 public:
  explicit PhoneRoom(TrivoraApp& app);
  ~PhoneRoom() override;

  // Listens on the address (null: the default) and port (with the default
  // port, the next free one when it is taken). Gives the join address, or
  // an empty text and the reason ("port in use", "no network") in `failure`.
  QString start(const QHostAddress& address, quint16 port, QString& failure);
  void stop();
  bool running() const { return running_; }

  // Checks the show and sends it to the phones when it changed.
  void publish();
  // A frame for the phones of one guest key, or for several keys each.
  void send_to(const QByteArray& key, const QByteArray& frame);
  void send_each(const QList<std::pair<QByteArray, QByteArray>>& frames);
  // A frame for every phone connected now.
  void tell_all(const QByteArray& frame);

  QString join_url() const;
  QString tv_url() const;
  QString address_text() const;  // "192.168.1.20:8080"
  QByteArray code() const { return code_; }
  // The join address's QR code, one pixel per module.
  QImage qr_modules() const { return qr_; }
  int phones() const { return phones_; }
  int mirrors() const { return mirrors_; }
  bool locked() const { return locked_; }
  void set_locked(bool locked);
  // A fresh code: every phone and screen is disconnected and must scan again.
  // While joining is locked, only the phones already in may join with it.
  void new_code();
  // A new code was made while joining was locked, and it still is.
  bool renewed_while_locked() const { return renewed_while_locked_; }

  // Where it serves while it runs.
  QHostAddress serving_address() const { return address_; }
  quint16 serving_port() const { return port_; }
  QString serving_interface() const { return interface_; }

  // Set before start(); tests and benchmarks widen the per-address cap.
  PhoneServerLimits limits;
  // The host's choice in the console, which the key P starts with.
  QHostAddress chosen_address;
  QString chosen_interface;
  quint16 chosen_port = PHONE_DEFAULT_PORT;
  // Said beside the address list: a network chosen last time is gone.
  QString choice_note;
  // What phone_evening.json held as the program started (room_memory.h),
  // the last bytes written to it, and whether it is still written to (not
  // as the program ends: what a crash leaves must stay as it was).
  RoomMemory remembered;
  QByteArray remembered_bytes;
  bool memory_closed = false;
  // Why the server is off when it did not stop at the host's word; the
  // console shows it until the next start.
  QString last_problem;
  // Told whenever what the console shows of the room changes.
  std::function<void()> on_change;
  void changed();

  // The frames sent so far; for tests and benchmarks.
  quint64 sequence() const { return seq_; }
  // Test seam: hears each frame sent to the phones of one key, as it goes.
  std::function<void(const QByteArray& key, const QByteArray& frame)> on_frame_for_testing;

 private:
  void load_or_make_code();
  // The join address and its QR code where the TV reads them.
  void show_join_address();
  void mirror(const GuestShow& show, const PhoneSnapshot& snapshot);
  void remember();
  template <typename F>
  void on_server(F&& work);

  TrivoraApp& app_;
  QThread thread_;
  PhoneServer* server_ = nullptr;  // lives on thread_
  std::unique_ptr<TvMirror> mirror_;
  bool running_ = false;
  bool locked_ = false;
  bool renewed_while_locked_ = false;
  QByteArray code_;
  QHostAddress address_;
  QString interface_;
  quint16 port_ = 0;
  QImage qr_;
  int phones_ = 0;
  int mirrors_ = 0;
  PhoneSnapshot sent_;
  bool has_sent_ = false;
  std::optional<QStringList> answers_sent_;        // the called answers the phones have
  std::pair<qsizetype, qsizetype> answers_stamp_;  // played and revealed answers then
  QElapsedTimer since_sent_;
  quint64 seq_ = 0;
  QByteArray mirrored_;  // the picture the TV mirrors last got
  QElapsedTimer since_mirrored_;
};

}  // namespace trivora
