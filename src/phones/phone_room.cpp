/*
 * Runs the guest server for the host: lists the IPv4 networks it may listen on, keeps the join
 * code in a file in the data folder, and starts a PhoneServer on its own QThread. Work for the
 * server is posted to that thread through on_server, or run through run_and_wait where start and
 * stop need to wait for it. While running, each change of the show feed calls publish, which
 * builds the phone snapshot and the called answers and posts only frames that differ from what was
 * sent, and feeds the TV mirror at most ten times a second. What the console shows is refreshed
 * through changed() and on_change, and settings are saved through remember().
 */
#include "phones/phone_room.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>

#include "app/folders.h"
#include "app/trivora_app.h"
#include "base/logging.h"
#include "guest/guest_show.h"
#include "guest/qr_code.h"
#include "packs/safe_file.h"
#include "phones/card_desk_rules.h"
#include "phones/phone_cards.h"
#include "server/routes.h"
#include "server/server_thread.h"
#include "server/tv_mirror.h"
#include "show/show_texts.h"

namespace trivora {

namespace {

// A function-local static, empty until a test sets it; while set, phone_interfaces returns its
// list instead of asking the system.
std::function<QList<PhoneInterface>()>& interfaces_for_testing() {
  static std::function<QList<PhoneInterface>()> list;
  return list;
}

}  // namespace

// Interfaces that are not both up and running are skipped, as are IPv6 addresses; loopback
// addresses go after all others, so a machine with wlan0 and lo lists wlan0 first and the first
// entry is a real network whenever one exists.
QList<PhoneInterface> phone_interfaces() {
  if (interfaces_for_testing()) return interfaces_for_testing()();
  QList<PhoneInterface> found;
  QList<PhoneInterface> loopback;
  for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
    const auto flags = interface.flags();
    if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)) continue;
    for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
      const QHostAddress address = entry.ip();
      if (address.protocol() != QAbstractSocket::IPv4Protocol) continue;
      (address.isLoopback() ? loopback : found).append({interface.humanReadableName(), address});
    }
  }
  return found + loopback;
}

void set_phone_interfaces_for_testing(std::function<QList<PhoneInterface>()> list) {
  interfaces_for_testing() = std::move(list);
}

QList<QHostAddress> phone_addresses() {
  QList<QHostAddress> addresses;
  for (const PhoneInterface& interface : phone_interfaces()) addresses.append(interface.address);
  return addresses;
}

QString interface_text(const PhoneInterface& interface) {
  return interface.name + QStringLiteral(" \u00b7 ") + interface.address.toString();
}

// The remembered settings are read before anything else; publish returns at once while the server
// is off, so the feed connection costs nothing then.
PhoneRoom::PhoneRoom(TrivoraApp& app) : remembered(read_room_memory()), app_(app) {
  thread_.setObjectName(QStringLiteral("guest server"));
  // Every change of the show, the clock's steps included, is one look at
  // it: the phones and screens hear only what changed for them.
  connect(&app.show_feed, &ShowFeed::changed, this, [this] { publish(); });
}

PhoneRoom::~PhoneRoom() {
  // Set before stop() so that stop's remember() leaves the saved settings as they were while the
  // program ends.
  memory_closed = true;
  stop();
}

template <typename F>
void PhoneRoom::on_server(F&& work) {
  // With no server this does nothing, so callers need no check of their own.
  if (server_) server_->post(std::forward<F>(work));
}

namespace {

// Anyone who reads the code file can join the room: only its owner may. A
// file written before the room kept it so, or copied with wider permissions,
// is narrowed to its owner as it is read.
void keep_code_file_private(QFile& file) {
#ifndef Q_OS_WIN  // Windows has no such mode bits; Qt shows every file as readable by all there
  constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                              QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  // A file already limited to its owner is left alone.
  if (!(file.permissions() & others)) return;
  // setPermissions replaces every bit, leaving owner read and write only.
  if (file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    qCInfo(log_phones) << "The join code file could be read by other users; it is now its owner's alone";
  else
    qCWarning(log_phones) << "The join code file can be read by other users and could not be made private:"
                          << file.errorString();
#else
  Q_UNUSED(file);
#endif
}

}  // namespace

void PhoneRoom::load_or_make_code() {
  const QString path = join_path(DATA_FOLDER, PHONE_ROOM_FILE);
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) {
    keep_code_file_private(file);
    // At most 4096 bytes are read; a file that is not valid JSON gives an empty object and its
    // code then goes to the is_join_code check.
    const QJsonObject object = QJsonDocument::fromJson(read_at_most(file, 4096)).object();
    const QByteArray code = object.value(QStringLiteral("code")).toString().toLatin1();
    if (is_join_code(code)) {
      code_ = code;
      return;
    }
    qCWarning(log_phones) << "The join code file could not be read; a new code is made";
  }
  // A missing, unreadable or rejected file all end here with a new code from the system random
  // generator, which is then written for the owner only.
  code_ = make_join_code(*QRandomGenerator::system()).toLatin1();
  try {
    write_whole_file(
        path,
        QJsonDocument(QJsonObject{{QStringLiteral("code"), QString::fromLatin1(code_)}}).toJson(QJsonDocument::Compact),
        FileAccess::OwnerOnly);
  } catch (...) {
    // The code still works for this run; a restart makes another one.
    qCWarning(log_phones) << "The join code could not be saved:" << current_exception_text().c_str();
  }
}

QString PhoneRoom::start(const QHostAddress& address, quint16 port, QString& failure) {
  // Any server already running is closed first, so start also serves as a restart.
  stop();
  last_problem.clear();
  QHostAddress chosen = address;
  // With no address given, the first non-loopback one is taken; a machine with only loopback stays
  // null and fails with NO_NETWORK.
  if (chosen.isNull()) {
    const QList<QHostAddress> addresses = phone_addresses();
    for (const QHostAddress& candidate : addresses)
      if (!candidate.isLoopback()) {
        chosen = candidate;
        break;
      }
  }
  if (chosen.isNull() || chosen.protocol() != QAbstractSocket::IPv4Protocol) {
    failure = NO_NETWORK;
    last_problem = QStringLiteral("OFF: ") + failure;
    changed();
    return {};
  }
  // The code is read or made on the first start and kept for later restarts.
  if (code_.isEmpty()) load_or_make_code();

  // A new server each start; once the thread finishes, deleteLater removes it on its thread.
  server_ = new PhoneServer(limits);
  give_plain_event_loop(thread_);
  server_->moveToThread(&thread_);
  connect(&thread_, &QThread::finished, server_, &QObject::deleteLater);
  thread_.start();
  quint16 listened = 0;
  // The code and lock state are copied so the work on the server thread reads locals, not members;
  // run_and_wait blocks, so the locals captured by reference outlive it.
  const QByteArray code = code_;
  const bool locked = locked_;
  server_->run_and_wait([&, server = server_] {
    server->set_code(code, false);
    server->set_locked(locked);
    // listen returns the port it got, or 0 on failure with the reason in failure.
    listened = server->listen(chosen, port, port == PHONE_DEFAULT_PORT, failure);
  });
  if (listened == 0) {
    last_problem = QStringLiteral("OFF: ") + failure;
    // Quitting and waiting lets the finished signal delete the server before the pointer is
    // dropped.
    thread_.quit();
    thread_.wait();
    server_ = nullptr;
    return {};
  }
  connect(server_, &PhoneServer::counts_changed, this, [this](int phones, int mirrors) {
    phones_ = phones;
    mirrors_ = mirrors;
    // A screen joined or changed its size: it gets the picture as it is.
    mirrored_.clear();
    if (mirrors_ > 0) publish();
    changed();
  });
  // The desk hears phones only if it exists when the server starts.
  if (PhoneCards* desk = app_.phone_cards.get()) {
    connect(server_, &PhoneServer::phone_joined, desk, &PhoneCards::phone_joined);
    connect(server_, &PhoneServer::phone_left, desk, &PhoneCards::phone_left);
    connect(server_, &PhoneServer::phone_follows, desk, &PhoneCards::phone_follows);
    connect(server_, &PhoneServer::phone_asks, desk, &PhoneCards::phone_asks);
    connect(server_, &PhoneServer::phone_claims, desk, &PhoneCards::phone_claims);
    connect(server_, &PhoneServer::phone_named, desk, &PhoneCards::phone_named);
  }
  connect(server_, &PhoneServer::address_lost, this, [this] {
    // A loss reported after stop is ignored.
    if (!running_) return;
    qCWarning(log_phones) << "The guest server's network address went away";
    stop();
    last_problem = QStringLiteral(
        "OFF: the network the phones used went away. Pick another and press "
        "PHONES ON / OFF.");
    changed();
  });
  address_ = chosen;
  interface_.clear();
  // The interface name is found by matching the address; it stays empty when no listed interface
  // has it.
  for (const PhoneInterface& interface : phone_interfaces())
    if (interface.address == chosen) {
      interface_ = interface.name;
      break;
    }
  port_ = listened;
  running_ = true;
  // running_ is set first because join_url() is empty while the room is off.
  qr_ = qr_image(join_url().toLatin1());
  show_join_address();
  mirror_ = std::make_unique<TvMirror>(server_, app_.tv_raw_image.value_or(QImage()), app_.tv_bg_path);
  // Resetting the sent state makes the first publish send a full snapshot and the answer list.
  has_sent_ = false;
  answers_sent_.reset();
  mirrored_.clear();
  publish();
  changed();
  remember();
  return join_url();
}

void PhoneRoom::stop() {
  // changed() and remember() run only when a server was really running, so the stop at the top of
  // start stays quiet on an idle room.
  const bool was_running = running_;
  running_ = false;
  // The mirror was built on server_, so it is dropped before the server is closed.
  mirror_.reset();
  if (server_) {
    server_->run_and_wait([server = server_] { server->close_all(); });
    thread_.quit();
    thread_.wait();
    server_ = nullptr;
  }
  phones_ = 0;
  mirrors_ = 0;
  // With running_ false, join_url() is empty, so the TV loses the join address and QR code.
  show_join_address();
  renewed_while_locked_ = false;  // the server forgot its phones
  if (app_.phone_cards) app_.phone_cards->room_closed();
  if (was_running) {
    changed();
    remember();
  }
}

void PhoneRoom::publish() {
  if (!running_) return;
  GuestShow show = guest_show(app_);
  // The background is cleared before the snapshot is built, so neither the phones nor the mirror
  // get it from here; the mirror got the TV image when it was made.
  show.background = QImage();
  const bool clock_running = !app_.is_paused;
  const bool break_running = app_.game_state == STATE_BREAK && app_.break_timer_remaining > 0.0;
  // The card being checked, as the TV shows it but for the current answer,
  // which no phone sees marked before its reveal.
  GuestShow seen = show;
  const std::optional<QString>& current = show.hits.current_answer;
  // The current answer shows as marked only once it is in the revealed answers.
  seen.hits = phone_hit_context(show.hits, current && app_.revealed_answers.contains(*current));
  PhoneSnapshot now = phone_snapshot(seen, app_.current_quiz_name, clock_running, break_running);
  // No gap counts down to a question that will not come.
  now.last = now.state == STATE_BETWEEN && !now.card && app_.play_queue.isEmpty();
  QByteArray frame;
  // The first publish after start always sends; later ones send when phones_must_hear judges the
  // change and time since the last frame enough, and only then does the sequence grow.
  if (!has_sent_ || phones_must_hear(sent_, since_sent_.elapsed(), now)) {
    sent_ = now;
    has_sent_ = true;
    since_sent_.start();
    frame = phone_snapshot_json(now, ++seq_);
  }
  // The answers called so far are a frame of their own: they change once a
  // question, and a long pack's list is not sent again with every phase.
  // The 100 ms heartbeat publishes too: the list is worked out again only
  // when the played or revealed answers grew or were emptied.
  QByteArray answers;
  // The two list sizes are a cheap stamp: an unchanged stamp skips working the list out again.
  const std::pair<qsizetype, qsizetype> stamp{app_.history_list.size(), app_.revealed_answers.size()};
  if (!answers_sent_ || stamp != answers_stamp_) {
    answers_stamp_ = stamp;
    const QStringList called = called_answers(app_.history_list, app_.revealed_answers);
    // The answers frame is sent only if the list itself differs from what phones already have.
    if (answers_sent_ != called) {
      answers_sent_ = called;
      answers = answers_frame_json(called);
    }
  }
  // Nothing is posted when neither frame changed.
  if (!frame.isEmpty() || !answers.isEmpty())
    on_server([server = server_, frame, answers] { server->publish(frame, answers); });
  // The mirror gets the show with the current answer as the TV marks it, not the phones' filtered
  // copy.
  if (mirrors_ > 0 && mirror_) mirror(show, now);
  if (app_.phone_cards) app_.phone_cards->show_changed();
}

void PhoneRoom::send_to(const QByteArray& key, const QByteArray& frame) {
  // The test hook hears every frame, even when no server is running.
  if (on_frame_for_testing) on_frame_for_testing(key, frame);
  on_server([server = server_, key, frame] { server->send_to(key, frame); });
}

void PhoneRoom::send_each(const QList<std::pair<QByteArray, QByteArray>>& frames) {
  if (on_frame_for_testing)
    for (const auto& [key, frame] : frames) on_frame_for_testing(key, frame);
  on_server([server = server_, frames] { server->send_each(frames); });
}

void PhoneRoom::tell_all(const QByteArray& frame) {
  if (!running_) return;
  on_server([server = server_, frame] { server->tell_all(frame); });
}

void PhoneRoom::mirror(const GuestShow& show, const PhoneSnapshot& snapshot) {
  // A new frame only when the picture changed, and at most ten a second:
  // a change held back goes out with a later step.
  QByteArray picture = phone_snapshot_json(snapshot, 0);
  picture += ' ' + QByteArray::number(qRound(show.current_countdown * 10));
  picture += ' ' + QByteArray::number(qRound(show.break_timer_remaining * 10));
  picture += show.join_qr.isNull() ? " -" : " J";
  if (picture == mirrored_) return;
  // A change within 100 ms returns without storing the picture, so it still differs next time and
  // goes out with a later step.
  if (since_mirrored_.isValid() && since_mirrored_.elapsed() < 100) return;
  mirrored_ = picture;
  since_mirrored_.start();
  mirror_->show(show);
}

QString PhoneRoom::address_text() const {
  if (!running_) return {};
  return address_.toString() + QLatin1Char(':') + QString::number(port_);
}

QString PhoneRoom::join_url() const {
  if (!running_) return {};
  return QStringLiteral("http://") + address_text() + QStringLiteral("/j/") + QString::fromLatin1(code_);
}

QString PhoneRoom::tv_url() const {
  if (!running_) return {};
  return QStringLiteral("http://") + address_text() + QStringLiteral("/tv/") + QString::fromLatin1(code_);
}

void PhoneRoom::set_locked(bool locked) {
  locked_ = locked;
  // Any lock change ends the renewed-while-locked state, and the lock is saved with the other
  // settings.
  renewed_while_locked_ = false;
  on_server([server = server_, locked] { server->set_locked(locked); });
  changed();
  remember();
}

void PhoneRoom::new_code() {
  const QString path = join_path(DATA_FOLDER, PHONE_ROOM_FILE);
  // The old file is removed so load_or_make_code cannot read the old code back and writes the new
  // one.
  QFile::remove(path);
  code_.clear();
  load_or_make_code();
  const QByteArray code = code_;
  on_server([server = server_, code] { server->set_code(code, true); });
  renewed_while_locked_ = running_ && locked_;
  // The QR code is rebuilt only while running; start builds it otherwise.
  if (running_) qr_ = qr_image(join_url().toLatin1());
  show_join_address();
  changed();
}

void PhoneRoom::show_join_address() {
  app_.join_url = join_url();
  app_.join_qr = running_ ? qr_ : QImage();
  app_.show_feed.tell(ShowFeed::Room);
}

void PhoneRoom::changed() {
  if (on_change) on_change();
}

void PhoneRoom::remember() {
  // Once memory_closed is set, changes are no longer saved.
  if (!memory_closed) app_.remember_phone_room();
}

}  // namespace trivora
