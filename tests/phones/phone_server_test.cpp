// The guest server on loopback with real clients: what a phone reads, and
// everything the server must refuse without the show noticing.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif
#ifdef Q_OS_LINUX
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include "app/folders.h"
#include "phones/phone_client.h"
#include "phones/phone_room.h"
#include "server/phone_server.h"
#include "show/show_fixture.h"

namespace trivora::testing {
namespace {

constexpr int kWait = 10000;  // generous: a loaded machine is slow, never wrong

// The server alone on the test's thread: it reads only when the test lets
// the event loop run, so the test decides what arrives together.
struct LoneServer {
  static constexpr char kCode[] = "ACDEFGHJ";
  explicit LoneServer(const PhoneServerLimits& limits) : server(limits) {
    QString failure;
    port = server.listen(QHostAddress::LocalHost, 0, false, failure);
    EXPECT_NE(port, 0) << failure.toStdString();
    server.set_code(kCode, false);
    QObject::connect(&server, &PhoneServer::counts_changed, [this](int now_phones, int now_mirrors) {
      phones = now_phones;
      mirrors = now_mirrors;
    });
  }
  QByteArray here() const { return "127.0.0.1:" + QByteArray::number(port); }
  PhoneServer server;
  quint16 port = 0;
  int phones = -1;
  int mirrors = -1;
};

// The texts a phone heard that tell the show: every one but the cards and
// the answers called, which a phone also hears as it joins.
QStringList shows_of(const PhoneClient& phone) {
  QStringList shows;
  for (const QString& text : phone.texts()) {
    const QJsonValue kind = QJsonDocument::fromJson(text.toUtf8()).object().value("t");
    if (kind != "cards" && kind != "answers") shows << text;
  }
  return shows;
}
QJsonObject last_show(const PhoneClient& phone) {
  const QStringList shows = shows_of(phone);
  return shows.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(shows.last().toUtf8()).object();
}
bool wait_for_state(const PhoneClient& phone, const QString& state) {
  return QTest::qWaitFor([&] { return last_show(phone).value("state").toString() == state; }, kWait);
}

// Slow requests from many loopback addresses: each socket sends the start
// of a request and never the rest, and opens again whenever the server
// drops it, as long as the flood lasts and its reopenings are not spent.
class SlowFlood {
 public:
  SlowFlood(quint16 port, int addresses, int per_address, int reopenings) : port_(port), reopenings_(reopenings) {
    for (int a = 0; a < addresses; ++a)
      for (int i = 0; i < per_address; ++i) add(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + a)));
  }
  SlowFlood(const SlowFlood&) = delete;
  SlowFlood& operator=(const SlowFlood&) = delete;
  ~SlowFlood() {
    over_ = true;
    for (const auto& socket : sockets_) socket->abort();
  }
  int sockets() const { return int(sockets_.size()); }
  // Sockets that connected at least once.
  int opened() const { return int(opened_.size()); }
  // Connections that ended, most of them hung up by the server.
  int dropped() const { return dropped_; }

 private:
  void add(const QHostAddress& from) {
    sockets_.push_back(std::make_unique<QTcpSocket>());
    QTcpSocket* socket = sockets_.back().get();
    QObject::connect(socket, &QTcpSocket::connected, [this, socket] {
      opened_.insert(socket);
      socket->write("GET /j/");
    });
    QObject::connect(socket, &QTcpSocket::stateChanged, [this, socket, from](QAbstractSocket::SocketState state) {
      if (state != QAbstractSocket::UnconnectedState || over_) return;
      ++dropped_;
      if (reopenings_ <= 0) return;
      --reopenings_;
      QMetaObject::invokeMethod(
          socket, [this, socket, from] { open(socket, from); }, Qt::QueuedConnection);
    });
    open(socket, from);
  }
  void open(QTcpSocket* socket, const QHostAddress& from) const {
    if (over_) return;
    socket->bind(from);
    socket->connectToHost(QHostAddress::LocalHost, port_);
  }

  quint16 port_;
  int reopenings_;
  bool over_ = false;
  QSet<const QTcpSocket*> opened_;
  int dropped_ = 0;
  std::vector<std::unique_ptr<QTcpSocket>> sockets_;
};

// Room for this many more open files, raising the soft limit if need be.
// Windows has no such limit on sockets.
bool room_for_files(int files) {
#ifdef Q_OS_WIN
  Q_UNUSED(files);
  return true;
#else
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  const rlim_t wanted = rlim_t(files) + 256;  // the program's own files besides
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return true;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) return false;
  limit.rlim_cur = wanted;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
#endif
}

class PhoneServerTest : public ShowTest {
 protected:
  void SetUp() override {
    ShowTest::SetUp();
    Pack pack;
    pack.append({"Which fish has stripes?", "Zebrafish", "It is a fish", "Its name is an animal"});
    pack.append({"Second question", "Second answer", "c1", "c2"});
    arm(QStringLiteral("Pub Night.csv"), pack);
  }
  void TearDown() override {
    app().stop_phone_server();
    ShowTest::TearDown();
  }
  QString start(PhoneServerLimits limits = {}) {
    // The console made the room; only its limits change.
    app().phone_room->limits = limits;
    const QString url = app().start_phone_server(QHostAddress::LocalHost, 0);
    EXPECT_FALSE(url.isEmpty());
    return url;
  }
  PhoneRoom& room() { return *app().phone_room; }
  quint16 port() { return QUrl(room().join_url()).port(); }
  static QString socket_path(const QString& code, const QString& token = QStringLiteral("abcdefghijklmnop0123")) {
    return QStringLiteral("/ws/%1?g=%2").arg(code, token);
  }
  QString code() { return QString::fromLatin1(room().code()); }
  QByteArray get(const QByteArray& target, const QByteArray& extra = {}) {
    PhoneClient client(port());
    EXPECT_TRUE(client.connect_only());
    client.send_raw("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port()) + "\r\n" + extra +
                    "\r\n");
    return client.answer();
  }
};

TEST_F(PhoneServerTest, APhoneReadsAWholeQuestionAndNothingBeforeItsPhase) {
  const QString url = start();
  EXPECT_EQ(url, QStringLiteral("http://127.0.0.1:%1/j/%2").arg(port()).arg(code()));
  PhoneClient phone(port());
  ASSERT_TRUE(phone.open(socket_path(code())));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shows_of(phone).isEmpty(); }, kWait));
  EXPECT_EQ(last_show(phone).value("pack").toString(), "Pub Night.csv");
  EXPECT_TRUE(QTest::qWaitFor([&] { return room().phones() == 1; }, kWait));

  // Played in pack order for a readable test.
  app().play_queue = {0, 1};
  app().next_question();
  ASSERT_TRUE(wait_for_state(phone, "QUESTION"));
  app().set_game_state(STATE_CLUE1);
  ASSERT_TRUE(wait_for_state(phone, "CLUE1"));
  app().set_game_state(STATE_CLUE2);
  ASSERT_TRUE(wait_for_state(phone, "CLUE2"));
  app().set_game_state(STATE_REVEAL);
  ASSERT_TRUE(wait_for_state(phone, "REVEAL"));
  app().set_game_state(STATE_BETWEEN);
  ASSERT_TRUE(wait_for_state(phone, "BETWEEN_QUESTIONS"));

  // Read raw, as anyone on the Wi-Fi could: the answer and each clue are in
  // no message before their phase.
  // Other frames hold no clue, and the answer only once its reveal came
  // (the answers called so far).
  bool revealed = false;
  for (const QString& raw : phone.texts()) {
    const QJsonObject frame = QJsonDocument::fromJson(raw.toUtf8()).object();
    const QString state = frame.value("state").toString();
    const bool show = frame.value("t") == "show";
    revealed = revealed || state == "REVEAL";
    const bool clue1 = show && (state == "CLUE1" || state == "CLUE2" || state == "REVEAL");
    const bool clue2 = show && (state == "CLUE2" || state == "REVEAL");
    EXPECT_EQ(raw.contains("It is a fish"), clue1) << raw.toStdString();
    EXPECT_EQ(raw.contains("Its name is an animal"), clue2) << raw.toStdString();
    if (show)
      EXPECT_EQ(raw.contains("ZEBRAFISH", Qt::CaseInsensitive), state == "REVEAL") << raw.toStdString();
    else
      EXPECT_TRUE(revealed || !raw.contains("ZEBRAFISH", Qt::CaseInsensitive)) << raw.toStdString();
  }
  const QStringList shows = shows_of(phone);
  const QJsonObject question = QJsonDocument::fromJson(shows.at(1).toUtf8()).object();
  EXPECT_EQ(question.value("question").toString(), "Which fish has stripes?");
  EXPECT_EQ(question.value("number").toInt(), 1);
  EXPECT_TRUE(question.value("clock").toObject().value("running").toBool());
  // Each frame has a larger sequence number than the one before.
  int last_seq = 0;
  for (const QString& raw : shows) {
    const int seq = QJsonDocument::fromJson(raw.toUtf8()).object().value("seq").toInt();
    EXPECT_GT(seq, last_seq);
    last_seq = seq;
  }
  // And all of it as the protocol says.
  EXPECT_EQ(phone.violations(), QStringList());
}

TEST_F(PhoneServerTest, AVerifiedCardAndTheBreakReachThePhone) {
  start();
  PhoneClient phone(port());
  ASSERT_TRUE(phone.open(socket_path(code())));
  app().card_database.insert("Pub Night.csv", numbered_cards(numbered_pack(30), 1));
  app().open_bingo_menu();
  app().ent_verify_menu->setText("1");
  app().verify_in_menu();
  ASSERT_TRUE(QTest::qWaitFor([&] { return last_show(phone).contains("card"); }, kWait));
  EXPECT_EQ(last_show(phone).value("card").toObject().value("number").toString(), "1");
  EXPECT_EQ(last_show(phone).value("card").toObject().value("squares").toArray().size(), 25);
  app().resume_game();
  app().trigger_break();
  ASSERT_TRUE(wait_for_state(phone, "BREAK"));
  EXPECT_EQ(last_show(phone).value("break").toObject().value("left_ms").toInt(), 600000 - 100);
}

TEST_F(PhoneServerTest, PagesCarryTheirGuardsAndOnlyKnownPathsAreServed) {
  start();
  const QByteArray page = get("/j/" + code().toLatin1());
  EXPECT_TRUE(page.startsWith("HTTP/1.1 200 OK\r\n")) << page.left(200).toStdString();
  for (const char* header : {"Content-Security-Policy: default-src 'none'", "X-Content-Type-Options: nosniff",
                             "Cache-Control: no-store", "X-Frame-Options: DENY", "Content-Type: text/html"})
    EXPECT_TRUE(page.contains(header)) << header;
  EXPECT_TRUE(page.contains("<html"));
  EXPECT_TRUE(get("/tv/" + code().toLatin1()).startsWith("HTTP/1.1 200 OK"));
  EXPECT_TRUE(get("/s/phone.js").contains("Content-Type: text/javascript"));

  PhoneClient head(port());
  ASSERT_TRUE(head.connect_only());
  head.send_raw("HEAD /j/" + code().toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port()) +
                "\r\n\r\n");
  const QByteArray head_answer = head.answer();
  EXPECT_TRUE(head_answer.startsWith("HTTP/1.1 200 OK"));
  EXPECT_TRUE(head_answer.endsWith("\r\n\r\n"));  // no body

  // The phone page as served, its own files all told, stays within 30 KB.
  qsizetype served = 0;
  for (const QByteArray& target :
       {"/j/" + code().toLatin1(), QByteArray("/s/phone.css"), QByteArray("/s/phone.js"), QByteArray("/s/icon.svg")}) {
    const QByteArray answer = get(target);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK")) << target.constData();
    served += answer.size() - answer.indexOf("\r\n\r\n") - 4;
  }
  EXPECT_LE(served, 30 * 1024);
}

TEST_F(PhoneServerTest, RequestsThatBreakTheRulesAreRefusedAndTheShowGoesOn) {
  start();
  app().play_queue = {0, 1};
  app().next_question();
  const QByteArray library_before = read_file(LIBRARY_FILE);
  const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(port()) + "\r\n";
  const QByteArray good = code().toLatin1();
  const QByteArray wrong = good == "ACDEFGHJ" ? "ACDEFGHK" : "ACDEFGHJ";
  struct Case {
    QByteArray request;
    QByteArray status;
  };
  const QList<Case> cases = {
      {"GET / HTTP/1.1\r\n" + host + "\r\n", "404"},
      {"GET /j/ HTTP/1.1\r\n" + host + "\r\n", "404"},
      {"GET /j/" + wrong + " HTTP/1.1\r\n" + host + "\r\n", "404"},
      {"GET /tv/" + wrong + " HTTP/1.1\r\n" + host + "\r\n", "404"},
      {"POST /j/" + good + " HTTP/1.1\r\n" + host + "Content-Length: 2\r\n\r\nhi", "405"},
      {"GET /j/" + good + " HTTP/1.1\r\n" + host + "Content-Length: 2\r\n\r\nhi", "413"},
      {"GET /s/../../etc/passwd HTTP/1.1\r\n" + host + "\r\n", "400"},
      {"GET /s/%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\n" + host + "\r\n", "400"},
      {"GET /j/" + good + " HTTP/1.1\r\nHost: evil.example\r\n\r\n", "400"},
      {"GET /j/" + good + " HTTP/1.1\r\n" + host + "X-Pad: " + QByteArray(9000, 'a') + "\r\n\r\n", "431"},
      {QByteArray(3000, '\0'), "400"},
  };
  for (const Case& c : cases) {
    PhoneClient client(port());
    ASSERT_TRUE(client.connect_only());
    client.send_raw(c.request);
    const QByteArray answer = client.answer();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + c.status))
        << c.request.left(80).toStdString() << " -> " << answer.left(40).toStdString();
  }

  // Sockets: no code, a wrong one, a foreign origin, no origin.
  for (const QString& path : {QStringLiteral("/ws/?g=abcdefghijklmnop"), socket_path(QString::fromLatin1(wrong))}) {
    PhoneClient phone(port());
    phone.start_open(path);
    EXPECT_TRUE(phone.refused()) << path.toStdString();
  }
  for (const QString& foreign : {QStringLiteral("http://evil.example"), QString()}) {
    PhoneClient phone(port());
    phone.set_origin(foreign);
    phone.start_open(socket_path(code()));
    EXPECT_TRUE(phone.refused()) << foreign.toStdString();
  }

  EXPECT_EQ(app().game_state, STATE_QUESTION);
  EXPECT_EQ(app().current_q_index, 0);
  EXPECT_EQ(read_file(LIBRARY_FILE), library_before);
  EXPECT_EQ(room().phones(), 0);
}

TEST_F(PhoneServerTest, OversizedFramesAndFloodsCloseTheSocket) {
  start();
  PhoneClient big(port());
  ASSERT_TRUE(big.open(socket_path(code(), "bigbigbigbigbigbig")));
  big.send_text(QByteArray(5000, 'x'));
  EXPECT_TRUE(big.closed_by_server());

  PhoneClient flood(port());
  ASSERT_TRUE(flood.open(socket_path(code(), "floodfloodfloodflood")));
  for (int i = 0; i < 50; ++i) flood.send_text("{\"t\":\"hi\"}");
  EXPECT_TRUE(flood.closed_by_server());

  PhoneClient garbage(port());
  ASSERT_TRUE(garbage.open(socket_path(code(), "garbagegarbagegarbage")));
  garbage.send_text("{\"t\":\"next_question\"}");
  EXPECT_TRUE(garbage.closed_by_server());
  EXPECT_EQ(app().game_state, STATE_IDLE);
}

TEST_F(PhoneServerTest, ASlowClientIsCutOffAndTheCapHolds) {
  PhoneServerLimits limits;
  limits.request_ms = 300;
  limits.max_connections = 3;
  start(limits);
  PhoneClient slow(port());
  ASSERT_TRUE(slow.connect_only());
  slow.send_raw("GET /j/");  // and never more
  EXPECT_TRUE(slow.closed_by_server());

  std::vector<std::unique_ptr<PhoneClient>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<PhoneClient>(port()));
    ASSERT_TRUE(held.back()->connect_only());
  }
  // Connections are taken in the order they came: the fourth is one too many.
  PhoneClient over(port());
  over.connect_only();
  EXPECT_TRUE(over.closed_by_server());
  EXPECT_TRUE(over.received().isEmpty());
  for (const auto& client : held) EXPECT_TRUE(client->linked());
}

TEST_F(PhoneServerTest, APhoneThatStopsReadingIsCutOffAndTheOthersGoOn) {
  // The server alone, on this thread, so the test can send far more than a
  // show ever would.
  PhoneServerLimits limits;
  limits.max_backlog = 64 * 1024;
  PhoneServer server(limits);
  QString failure;
  const quint16 port = server.listen(QHostAddress::LocalHost, 0, false, failure);
  ASSERT_NE(port, 0) << failure.toStdString();
  server.set_code("ACDEFGHJ", false);
  int phones = -1;
  QObject::connect(&server, &PhoneServer::counts_changed, [&](int now, int) { phones = now; });

  PhoneClient reader(port);
  ASSERT_TRUE(reader.open(QStringLiteral("/ws/ACDEFGHJ?g=readerreaderreader1234")));
  // A phone that joins properly and then never reads again: its own buffer
  // holds 1 KiB, so the rest piles up in the system and then in the server.
  PhoneClient stalled(port);
  ASSERT_TRUE(stalled.open(QStringLiteral("/ws/ACDEFGHJ?g=stalledstalledstalled")));
  stalled.pause_reading(1024);
  ASSERT_TRUE(QTest::qWaitFor([&] { return phones == 2; }, kWait));

  const QByteArray padding(16 * 1024, 'x');
  // Bounded: 64 MiB at most, far beyond what the system buffers for one
  // socket on loopback.
  for (int i = 0; i < 4096 && phones != 1; ++i) {
    server.publish("{\"seq\":" + QByteArray::number(i) + ",\"pad\":\"" + padding + "\"}");
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return phones == 1; }, kWait));
  server.publish("{\"seq\":-1}");
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return !reader.texts().isEmpty() && reader.texts().last() == "{\"seq\":-1}"; }, kWait));
  EXPECT_TRUE(reader.connected());
}

TEST_F(PhoneServerTest, ASocketFloodingControlFramesIsCutOff) {
  // Pings, which the socket answers on its own, from a phone or a screen
  // that reads nothing; and pongs the server never asked for.
  struct Case {
    const char* name;
    quint8 kind;
    const char* query;
  };
  const QList<Case> cases = {
      {"a phone's pings", opcode::kPing, "?g=floodfloodflood1234"},
      {"a phone's pongs", opcode::kPong, "?g=floodfloodflood1234"},
      {"a screen's pings", opcode::kPing, "?tv=1&w=640&h=360"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhoneServerLimits limits;
    limits.max_backlog = 64 * 1024;
    // The server sends nothing of its own during the test: only what the
    // flood makes it answer queues up.
    limits.ping_ms = limits.silent_ms = limits.alive_ms = 600000;
    LoneServer lone(limits);
    const auto joined = [&] { return lone.phones + lone.mirrors; };
    PhoneClient flood(lone.port);
    ASSERT_TRUE(flood.open(QString::fromLatin1(LoneServer::kCode).prepend("/ws/") + QLatin1String(c.query)));
    flood.pause_reading(1024);
    ASSERT_TRUE(QTest::qWaitFor([&] { return joined() == 1; }, kWait));

    // Masked, as a client's frames are, each with the largest payload a
    // control frame may carry.
    QByteArray batch;
    for (int i = 0; i < 64; ++i) batch += PhoneClient::frame(c.kind, QByteArray(125, 'x'));
    // Bounded: 64 MiB at most, far beyond what the system buffers for one
    // socket on loopback and a screen's picture on top.
    for (int i = 0; i < 8192 && joined() != 0 && flood.linked(); ++i) {
      flood.send_raw(batch);
      QCoreApplication::processEvents();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return joined() == 0; }, kWait));
  }
}

TEST_F(PhoneServerTest, APhoneGetsInWhileSlowRequestsCrowdTheServer) {
  // Both ends of every connection are in this process.
  ASSERT_TRUE(room_for_files(2 * 600 + 64));
  PhoneServerLimits limits;
  // The flood's requests never run out their usual time during the test.
  limits.request_ms = 600000;
  LoneServer lone(limits);
  // The server notes every request it turns away or drops: thousands here.
  QLoggingCategory::setFilterRules(QStringLiteral("trivora.phones.warning=false"));
  const auto noted = qScopeGuard([] { QLoggingCategory::setFilterRules({}); });

  // 40 addresses with 15 requests each, one under the cap per address: 600
  // requests for 500 places. Once each has connected and a hundred have been
  // turned away or made room, the server is full.
  SlowFlood flood(lone.port, 40, 15, 100 * 600);
  ASSERT_EQ(flood.sockets(), 600);
  ASSERT_TRUE(QTest::qWaitFor([&] { return flood.opened() == 600 && flood.dropped() >= 100; }, 3 * kWait));

  const QByteArray here = lone.here();
  int loaded = 0;
  for (int i = 0; i < 10; ++i) {
    PhoneClient page(lone.port);
    if (!page.connect_only()) continue;
    page.send_raw(QByteArray("GET /j/") + LoneServer::kCode + " HTTP/1.1\r\nHost: " + here + "\r\n\r\n");
    if (!page.answer().startsWith("HTTP/1.1 200 OK")) continue;
    PhoneClient phone(lone.port);
    if (phone.open(QStringLiteral("/ws/%1?g=crowdedcrowdedcrowded").arg(QLatin1String(LoneServer::kCode)))) ++loaded;
    phone.close();
  }
  EXPECT_GE(loaded, 9);
}

TEST_F(PhoneServerTest, ANewCodeSendsEveryPhoneAwayAndALockKeepsNewOnesOut) {
  start();
  const QString old_code = code();
  PhoneClient phone(port());
  ASSERT_TRUE(phone.open(socket_path(old_code)));

  room().new_code();
  EXPECT_NE(code(), old_code);
  ASSERT_TRUE(phone.closed_by_server());
  EXPECT_EQ(phone.close_code(), 4001);
  ASSERT_FALSE(phone.texts().isEmpty());
  EXPECT_TRUE(phone.texts().last().contains("\"bye\""));
  PhoneClient again(port());
  again.start_open(socket_path(old_code));
  EXPECT_TRUE(again.refused());

  // Locked: a phone already in comes back, a new one does not.
  PhoneClient in(port());
  ASSERT_TRUE(in.open(socket_path(code(), "alreadyinalreadyin")));
  room().set_locked(true);
  in.close();
  PhoneClient back(port());
  EXPECT_TRUE(back.open(socket_path(code(), "alreadyinalreadyin")));
  PhoneClient newcomer(port());
  newcomer.start_open(socket_path(code(), "newcomernewcomernew"));
  EXPECT_TRUE(newcomer.refused());
}

TEST_F(PhoneServerTest, ALockedRoomTurnsNewScreensAwayAndLetsItsOwnTvBack) {
  start();
  const auto screen_from = [&](const char* address) {
    auto screen = std::make_unique<PhoneClient>(port(), QHostAddress(QString::fromLatin1(address)));
    screen->start_open(QStringLiteral("/ws/%1?tv=1&w=640&h=360").arg(code()));
    return screen;
  };
  auto tv_screen = screen_from("127.0.0.1");
  ASSERT_EQ(tv_screen->status(), 101);
  ASSERT_TRUE(QTest::qWaitFor([&] { return room().mirrors() == 1; }, kWait));

  room().set_locked(true);
  // A new screen is turned away as a new phone is; the one in stays.
  EXPECT_EQ(screen_from("127.0.0.2")->status(), 403);
  EXPECT_TRUE(tv_screen->connected());
  // The TV's link drops and it comes back from its address.
  tv_screen->abort();
  tv_screen.reset();
  ASSERT_TRUE(QTest::qWaitFor([&] { return room().mirrors() == 0; }, kWait));
  tv_screen = screen_from("127.0.0.1");
  EXPECT_EQ(tv_screen->status(), 101);
  ASSERT_TRUE(QTest::qWaitFor([&] { return room().mirrors() == 1; }, kWait));
  // A new code while locked keeps the room's own screens, as its phones:
  // the TV comes back with the new code, a stranger still may not.
  room().new_code();
  ASSERT_TRUE(tv_screen->closed_by_server());
  EXPECT_EQ(screen_from("127.0.0.1")->status(), 101);
  EXPECT_EQ(screen_from("127.0.0.2")->status(), 403);

  // Open, a new code forgets who was in, screens as phones.
  room().set_locked(false);
  room().new_code();
  room().set_locked(true);
  EXPECT_EQ(screen_from("127.0.0.1")->status(), 403);
  room().set_locked(false);
  EXPECT_EQ(screen_from("127.0.0.2")->status(), 101);
}

TEST_F(PhoneServerTest, TheCodeOutlivesARestartOfTheServerAndOfTheProgram) {
  start();
  const QString first = code();
  app().stop_phone_server();
  EXPECT_FALSE(room().running());
  start();
  EXPECT_EQ(code(), first);
  app().play_queue = {0, 1};
  app().next_question();
  PhoneClient phone(port());
  ASSERT_TRUE(phone.open(socket_path(first)));
  EXPECT_TRUE(wait_for_state(phone, "QUESTION"));

  app().stop_phone_server();
  harness->relaunch();
  start();
  EXPECT_EQ(code(), first);
}

TEST_F(PhoneServerTest, TheTvMirrorSendsFramesOfTheAskedSize) {
  start();
  PhoneClient tv(port());
  ASSERT_TRUE(tv.open(QStringLiteral("/ws/%1?tv=1&w=640&h=360").arg(code())));
  ASSERT_TRUE(QTest::qWaitFor([&] { return room().mirrors() == 1; }, kWait));
  app().play_queue = {0, 1};
  app().next_question();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !tv.binaries().isEmpty(); }, kWait));
  const QImage image = QImage::fromData(tv.binaries().last(), "JPEG");
  EXPECT_EQ(image.size(), QSize(640, 360));
}

TEST_F(PhoneServerTest, ScreensStillInTheirHandshakeCountAgainstTheMirrorCap) {
  PhoneServerLimits limits;
  limits.max_mirrors = 2;
  LoneServer lone(limits);
  const QString tv = QStringLiteral("/ws/%1?tv=1&w=640&h=360").arg(QLatin1String(LoneServer::kCode));
  std::vector<std::unique_ptr<PhoneClient>> screens;
  for (int i = 0; i < 6; ++i) {
    screens.push_back(std::make_unique<PhoneClient>(lone.port));
    ASSERT_TRUE(screens.back()->connect_only());
  }
  // Every request is there before the server reads any, so all six are in
  // their handshake at once, none joined yet.
  for (const auto& screen : screens) screen->start_open(tv);
  int opened = 0;
  int turned_away = 0;
  for (const auto& screen : screens) {
    const int status = screen->status();
    opened += status == 101;
    turned_away += status == 503;
  }
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(turned_away, 4);
  ASSERT_TRUE(QTest::qWaitFor([&] { return lone.mirrors == 2; }, kWait));

  // The places come back when the screens go.
  screens.clear();
  ASSERT_TRUE(QTest::qWaitFor([&] { return lone.mirrors == 0; }, kWait));
  for (int i = 0; i < 2; ++i) {
    screens.push_back(std::make_unique<PhoneClient>(lone.port));
    screens.back()->start_open(tv);
    EXPECT_EQ(screens.back()->status(), 101);
  }
}

TEST_F(PhoneServerTest, APortInUseIsToldToTheHost) {
  start();
  const quint16 taken = port();
  TrivoraApp& host = app();
  PhoneRoom second(host);
  QString failure;
  EXPECT_TRUE(second.start(QHostAddress::LocalHost, taken, failure).isEmpty());
  EXPECT_EQ(failure, PORT_IN_USE);
  // Through the operation, the host sees why.
  app().stop_phone_server();
  QTcpServer squatter;
  ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
  EXPECT_TRUE(app().start_phone_server(QHostAddress::LocalHost, squatter.serverPort()).isEmpty());
  ASSERT_FALSE(dialogs().calls.isEmpty());
  EXPECT_EQ(dialogs().calls.last().title, "Phones");
  EXPECT_TRUE(dialogs().calls.last().text.startsWith("port in use"));
}

TEST_F(PhoneServerTest, AScreenThatStopsReadingGetsNoSecondFrameUntilItsFirstArrivesThenTheNewest) {
#ifndef Q_OS_LINUX
  // Elsewhere the server sees only what Qt still holds for a screen, not what
  // waits in the system, so how far a stalled screen falls behind is the
  // system's buffers' to say (under Wine, Linux's, which take megabytes).
  GTEST_SKIP() << "the system's send queue is read on Linux only";
#endif
  // Frames far larger than what waits in the system for the screen; and,
  // where the server sees what its system has not had acknowledged, frames
  // its system takes whole, left unacknowledged there by the screen's small
  // receive buffer.
  std::vector<qsizetype> frame_sizes{512 * 1024};
#ifdef Q_OS_LINUX
  frame_sizes.push_back(40 * 1024);
#endif
  for (const qsizetype frame_bytes : frame_sizes) {
    SCOPED_TRACE(frame_bytes);
    // The server alone, on this thread, as for the phone that stops reading.
    PhoneServer server(PhoneServerLimits{});
    QString failure;
    const quint16 port = server.listen(QHostAddress::LocalHost, 0, false, failure);
    ASSERT_NE(port, 0) << failure.toStdString();
    server.set_code("ACDEFGHJ", false);
    int screens = -1;
    QObject::connect(&server, &PhoneServer::counts_changed, [&](int, int now) { screens = now; });

    // A mirror that joins and then reads nothing past its first kilobyte.
    const QString tv = QStringLiteral("/ws/ACDEFGHJ?tv=1&w=640&h=360");
    PhoneClient screen(port);
#ifdef Q_OS_LINUX
    // Its system takes a few kilobytes for it, whatever the machine's
    // defaults.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    const int receive_buffer = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(screen.open_on(fd, tv));
#else
    ASSERT_TRUE(screen.open(tv));
#endif
    screen.pause_reading(1024);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screens == 1; }, kWait));

    // Frames each filled with its own letter.
    const auto frame = [frame_bytes](char letter) { return QByteArray(frame_bytes, letter); };
    server.send_mirror_frame(QSize(640, 360), frame('A'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.buffered() >= 1024; }, kWait));
    for (const char letter : {'B', 'C', 'D', 'E', 'F'}) {
      server.send_mirror_frame(QSize(640, 360), frame(letter));
      QCoreApplication::processEvents();
    }

    // The screen reads again: the first frame, then the newest, and nothing
    // in between.
    screen.resume_reading();
    const QByteArray newest = frame('F');
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !screen.binaries().isEmpty() && screen.binaries().last() == newest; }, kWait));
    ASSERT_EQ(screen.binaries().size(), 2);
    EXPECT_EQ(screen.binaries().first(), frame('A'));
    EXPECT_EQ(screen.violations(), QStringList());
  }
}

}  // namespace
}  // namespace trivora::testing
