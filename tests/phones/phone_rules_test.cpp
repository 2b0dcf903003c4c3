// The guest server's pure rules: the request reader, the routes, the
// snapshot the phones get and what a phone may send.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "cards/card_check.h"
#include "phones/card_desk_rules.h"
#include "phones/phone_snapshot.h"
#include "server/guest_token.h"
#include "server/http_request.h"
#include "server/phone_message.h"
#include "server/response_headers.h"
#include "server/routes.h"
#include "server/websocket_frame.h"
#include "show/show_texts.h"

namespace trivora {
namespace {

// Runs a literal request through the same reader the other tests call directly, so each case below
// is one string of bytes.
HttpRead read_text(const char* text) { return read_http_request(QByteArrayView(text)); }

TEST(HttpRequestReader, ReadsAGetAndWaitsForTheRest) {
  // The Origin value arrives with spaces on both sides and comes back stripped, and both header
  // names are found in lower case though they were sent capitalised.
  const HttpRead whole = read_text("GET /j/ACDEFGHJ HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nOrigin:  x \r\n\r\n");
  ASSERT_EQ(whole.kind, HttpRead::Kind::Done);
  EXPECT_EQ(whole.request.method, "GET");
  EXPECT_EQ(whole.request.path, "/j/ACDEFGHJ");
  EXPECT_EQ(whole.request.header("host"), "127.0.0.1:8080");
  EXPECT_EQ(whole.request.header("origin"), "x");

  const QByteArray all = "GET /ws/ACDEFGHJ?g=abcdefghijklmnop HTTP/1.1\r\nHost: h\r\n\r\n";
  // Every strict prefix, from empty up to one byte short of the closing blank line, must ask for
  // more rather than be refused or finished. A request split across socket reads is never judged
  // before its end.
  for (qsizetype cut = 0; cut < all.size(); ++cut)
    EXPECT_EQ(read_http_request(QByteArrayView(all).first(cut)).kind, HttpRead::Kind::NeedMore) << cut;
  // Only the whole text is Done, and the query is split from the path at the question mark,
  // without the mark.
  EXPECT_EQ(read_http_request(all).request.query, "g=abcdefghijklmnop");
}

TEST(HttpRequestReader, RefusesWhatTheServerDoesNotTake) {
  struct Case {
    const char* request;
    int status;
  };
  // Any method but GET draws 405. Any sign of a body, a length or chunked coding, draws 413. The
  // rest draw 400: a target that climbs out with dots, plain or percent-encoded, a backslash, an
  // absolute URL, a version other than 1.1, a Host missing or given twice, a folded header line, a
  // space inside a header name, or two spaces after the method.
  const Case cases[] = {
      {"POST /j/ACDEFGHJ HTTP/1.1\r\nHost: h\r\n\r\n", 405},
      {"PUT /j/ACDEFGHJ HTTP/1.1\r\nHost: h\r\n\r\n", 405},
      {"GET /j/ACDEFGHJ HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nhello", 413},
      {"GET /j/ACDEFGHJ HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n", 413},
      {"GET /../etc/passwd HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"GET /s/%2e%2e/x HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"GET /s/..%2fx HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"GET /s\\x HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"GET http://evil/ HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"GET /j/ACDEFGHJ HTTP/2.0\r\nHost: h\r\n\r\n", 400},
      {"GET /j/ACDEFGHJ HTTP/1.1\r\n\r\n", 400},  // no host
      {"GET /j/ACDEFGHJ HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
      {"GET /j/ACDEFGHJ HTTP/1.1\r\nHost: h\r\n folded\r\n\r\n", 400},
      {"GET /j/ACDEFGHJ HTTP/1.1\r\nHost: h\r\nBad Name: x\r\n\r\n", 400},
      {"GET  /j HTTP/1.1\r\nHost: h\r\n\r\n", 400},
      {"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 400},  // TLS hello: refused before it ends
  };
  for (const Case& c : cases) {
    const HttpRead read = read_text(c.request);
    // Refused is checked with its status together, so a case that is refused for the wrong reason
    // still fails.
    EXPECT_EQ(read.kind, HttpRead::Kind::Refused) << c.request;
    EXPECT_EQ(read.status, c.status) << c.request;
  }
}

TEST(HttpRequestReader, HeadsOverTheLimitAreRefusedWithoutTheirEnd) {
  QByteArray head = "GET /j/ACDEFGHJ HTTP/1.1\r\nHost: h\r\nX-Pad: ";
  // The padding alone is MAX_REQUEST_HEAD bytes, so the head is over the limit before any line
  // ending arrives. It must be refused with 431 both without the blank line and with it.
  head += QByteArray(MAX_REQUEST_HEAD, 'a');
  EXPECT_EQ(read_http_request(head).status, 431);
  EXPECT_EQ(read_http_request(head + "\r\n\r\n").status, 431);
  // The target is one longer than MAX_REQUEST_TARGET, counting its slash, and draws 414 rather
  // than the head's 431.
  QByteArray target = "GET /" + QByteArray(MAX_REQUEST_TARGET, 'a') + " HTTP/1.1\r\nHost: h\r\n\r\n";
  EXPECT_EQ(read_http_request(target).status, 414);
}

// Wraps a target in a minimal GET with one Host header, so each route case differs only in its
// target.
HttpRequest request_for(const char* target) {
  return read_http_request(QByteArray("GET ") + target + " HTTP/1.1\r\nHost: h\r\n\r\n").request;
}

TEST(PhoneRoutes, RoutesOnlyWhatTheServerServes) {
  EXPECT_EQ(route_for(request_for("/j/ACDEFGHJ")).kind, PhoneRoute::Kind::PhonePage);
  EXPECT_EQ(route_for(request_for("/tv/ACDEFGHJ")).kind, PhoneRoute::Kind::TvPage);
  EXPECT_EQ(route_for(request_for("/s/phone.js")).static_name, "phone.js");

  // A socket request with g= carries the guest token as given and is not a TV.
  const PhoneRoute phone = route_for(request_for("/ws/ACDEFGHJ?g=abcdefghijklmnop"));
  EXPECT_EQ(phone.kind, PhoneRoute::Kind::Socket);
  EXPECT_EQ(phone.token, "abcdefghijklmnop");
  EXPECT_FALSE(phone.tv);
  // A TV socket names tv=1 with its width and height, which come back as numbers.
  const PhoneRoute tv = route_for(request_for("/ws/ACDEFGHJ?tv=1&w=1280&h=720"));
  EXPECT_TRUE(tv.tv);
  EXPECT_EQ(tv.width, 1280);
  EXPECT_EQ(tv.height, 720);
  // A code typed in small letters is the same code.
  for (const char* target : {"/j/acdefghj", "/tv/AcDeFgHj", "/ws/acdefghj?g=abcdefghijklmnop"}) {
    // Codes in small or mixed letters still route, and the code comes back in capitals, so later
    // comparisons see one form.
    EXPECT_NE(route_for(request_for(target)).kind, PhoneRoute::Kind::NotFound) << target;
    EXPECT_EQ(route_for(request_for(target)).code, "ACDEFGHJ") << target;
  }

  // All of these are NotFound: capital route prefixes, a code with a look-alike zero or one letter
  // too many, a trailing slash or stray query, a static name outside the served set or reached
  // with dots, a socket without a token, or with a token too short or given twice, a TV with no
  // height, or a width out of range or zero-padded, a token mixed with tv, and the favicon.
  for (const char* target :
       {"/", "/j/", "/j/ACDEFGH0", "/S/phone.js", "/J/ACDEFGHJ", "/j/ACDEFGHJK", "/j/ACDEFGHJ/", "/j/ACDEFGHJ?x=1",
        "/s/phone.html", "/s/../phone.js", "/ws/ACDEFGHJ", "/ws/ACDEFGHJ?g=short",
        "/ws/ACDEFGHJ?g=abcdefghijklmnop&g=abcdefghijklmnop", "/ws/ACDEFGHJ?tv=1&w=1280",
        "/ws/ACDEFGHJ?tv=1&w=99999&h=720", "/ws/ACDEFGHJ?tv=1&w=0320&h=720",
        "/ws/ACDEFGHJ?g=abcdefghijklmnop&tv=1&w=1280&h=720", "/favicon.ico"})
    EXPECT_EQ(route_for(request_for(target)).kind, PhoneRoute::Kind::NotFound) << target;
}

// Served page files lose indentation, empty lines and comments, and nothing
// else: text on a line, and a // inside it, stay.
TEST(PhoneRoutes, PageFilesAreServedWithoutWhatOnlyTheirReadersNeed) {
  // Indentation goes, and so do the whole-line comment and the blank line. The // inside the
  // template string and the comment after code on the same line stay.
  const QByteArray script = "'use strict';\n  // a comment\n\n  const url = `${proto}//${host}`; // kept\n    x();\n";
  EXPECT_EQ(served_page_file("phone.js", script), "'use strict';\nconst url = `${proto}//${host}`; // kept\nx();\n");
  // The two-line block comment is dropped entirely. The inline one before .b goes and leaves the
  // rule, and the escaped content string is untouched.
  const QByteArray style = "/* one\n two */\n.a { content: \"\\2713\"; }\n  /* three */ .b { x: 1; }\n";
  EXPECT_EQ(served_page_file("phone.css", style), ".a { content: \"\\2713\"; }\n.b { x: 1; }\n");
  // A page keeps its // (an address), and an unfinished comment stays.
  EXPECT_EQ(served_page_file("phone.html", "<a href=\"//x\">\n   <p>Hi</p>\n"), "<a href=\"//x\">\n<p>Hi</p>\n");
  // An unclosed block comment is kept as text, and the output gains a final newline the input
  // lacked.
  EXPECT_EQ(served_page_file("phone.css", ".a {}\n/* open"), ".a {}\n/* open\n");
}

TEST(PhoneRoutes, JoinCodesAvoidLookAlikes) {
  // A fixed seed makes the 200 codes the same on every run, so a failure repeats.
  QRandomGenerator random(7);
  for (int i = 0; i < 200; ++i) {
    const QString code = make_join_code(random);
    EXPECT_TRUE(is_join_code(code.toLatin1())) << code.toStdString();
    // No generated code may hold any of these look-alike letters or digits.
    for (const QChar c : QStringLiteral("0O1IL5S2Z8B")) EXPECT_FALSE(code.contains(c));
  }
  EXPECT_TRUE(same_code("ACDEFGHJ", "ACDEFGHJ"));
  EXPECT_FALSE(same_code("ACDEFGHJ", "ACDEFGHK"));
  // An empty code does not match a real one.
  EXPECT_FALSE(same_code("", "ACDEFGHJ"));
}

TEST(PhoneRoutes, HostAndOriginMustNameThisServer) {
  // The server's own address and port. Host must name exactly these, and Origin must be an http
  // URL on them.
  const ServerName server{"127.0.0.1", 8080};
  const auto with = [](const char* headers) {
    return read_http_request(QByteArray("GET / HTTP/1.1\r\n") + headers + "\r\n").request;
  };
  EXPECT_TRUE(host_is_ours(with("Host: 127.0.0.1:8080\r\n"), server));
  EXPECT_FALSE(host_is_ours(with("Host: evil.example:8080\r\n"), server));
  EXPECT_TRUE(origin_is_ours(with("Host: h\r\nOrigin: http://127.0.0.1:8080\r\n"), server));
  EXPECT_FALSE(origin_is_ours(with("Host: h\r\nOrigin: http://evil.example\r\n"), server));
  // A request with no Origin header at all is not counted as ours.
  EXPECT_FALSE(origin_is_ours(with("Host: h\r\n"), server));
  // Upgrade is matched without regard to case, and Connection may list Upgrade among other tokens.
  // An Upgrade header with no Connection naming it is not a request to upgrade.
  EXPECT_TRUE(wants_upgrade(with("Host: h\r\nUpgrade: WebSocket\r\nConnection: keep-alive, Upgrade\r\n")));
  EXPECT_FALSE(wants_upgrade(with("Host: h\r\nUpgrade: websocket\r\n")));
}

TEST(PhoneRoutes, TextFramesCarryTheirLengthInEachOfItsThreeForms) {
  struct Case {
    qsizetype size;
    QByteArray head;
  };
  // Each size sits on an edge between the length forms: 125 is the largest short length, 126 and
  // 65535 are the ends of the two-byte form, and 65536 is the first that needs eight bytes.
  const Case cases[] = {
      {0, QByteArray("\x81\x00", 2)},
      {125, QByteArray("\x81\x7d")},
      {126, QByteArray("\x81\x7e\x00\x7e", 4)},
      {65535, QByteArray("\x81\x7e\xff\xff")},
      {65536, QByteArray("\x81\x7f\x00\x00\x00\x00\x00\x01\x00\x00", 10)},
  };
  for (const Case& c : cases) {
    const QByteArray payload(c.size, 'x');
    const QByteArray frame = websocket_text_frame(payload);
    // The head is compared byte for byte, then everything after it must be the payload unchanged.
    EXPECT_EQ(frame.left(c.head.size()), c.head) << c.size;
    EXPECT_EQ(frame.mid(c.head.size()), payload) << c.size;
  }
}

// A show on question 3 with 7.5 of 10 seconds left. The lower-case answer and the two clue texts
// let the tests see which parts of the question leave in a snapshot.
GuestShow question_show(const QString& state) {
  GuestShow show;
  show.game_state = state;
  show.game_mode = QStringLiteral("SINGLE BINGO");
  show.question = QuestionRecord{"Which fish?", "zebrafish", "It has stripes", "It swims"};
  show.question_number = 3;
  show.current_countdown = 7.5;
  show.max_countdown = 10.0;
  return show;
}

TEST(PhoneSnapshot, NothingLeavesBeforeTheTvShowsIt) {
  struct Case {
    const QString& state;
    bool clue1, clue2, answer;
  };
  const Case cases[] = {{STATE_QUESTION, false, false, false},
                        {STATE_CLUE1, true, false, false},
                        {STATE_CLUE2, true, true, false},
                        {STATE_REVEAL, true, true, true}};
  for (const Case& c : cases) {
    // With the third argument true the clock reads as running, and 7.5 and 10 seconds become 7500
    // and 10000 milliseconds.
    const QByteArray json = phone_snapshot_json(phone_snapshot(question_show(c.state), "Pub", true, false), 1);
    SCOPED_TRACE(json.toStdString());
    EXPECT_TRUE(json.contains("\"question\":\"Which fish?\""));
    EXPECT_EQ(json.contains("stripes"), c.clue1);
    EXPECT_EQ(json.contains("It swims"), c.clue2);
    EXPECT_EQ(json.contains("ZEBRAFISH"), c.answer);
    // The answer only ever goes out in capitals, never as stored, and only in the reveal.
    EXPECT_FALSE(json.contains("zebrafish"));
    EXPECT_TRUE(json.contains("\"clock\":{\"full_ms\":10000,\"left_ms\":7500,\"running\":true}"));
  }
  // Between questions and in the break the question is not shown.
  for (const QString& state : {STATE_BETWEEN, STATE_BREAK, STATE_IDLE}) {
    // In these states neither the question nor any of its texts appears, so not even part of the
    // word fish does.
    const QByteArray json = phone_snapshot_json(phone_snapshot(question_show(state), "Pub", true, true), 2);
    EXPECT_FALSE(json.contains("fish")) << json.toStdString();
  }
}

TEST(PhoneSnapshot, AVerifiedCardShowsAloneWithItsHits) {
  GuestShow show = question_show(STATE_REVEAL);
  show.verification_active = true;
  show.verification_cid = "12";
  // Twenty-five squares make the card. Only index 3 matches the played answer once both are in
  // capitals, so exactly one hit is set.
  for (int i = 0; i < 25; ++i) show.verification_items << QStringLiteral("square %1").arg(i);
  show.hits.played_answers = {QStringLiteral("SQUARE 3")};
  // A card under verification takes the place of the question: the snapshot carries the card and
  // neither question nor answer, though the state is the reveal.
  const PhoneSnapshot snapshot = phone_snapshot(show, "Pub", false, false);
  ASSERT_TRUE(snapshot.card);
  EXPECT_EQ(snapshot.card->number, "12");
  EXPECT_EQ(snapshot.card->squares.at(3), "SQUARE 3");
  EXPECT_EQ(snapshot.card->hits.count(true), 1);
  EXPECT_TRUE(snapshot.card->hits.at(3));
  EXPECT_FALSE(snapshot.question);
  EXPECT_FALSE(snapshot.answer);
}

TEST(PhoneSnapshot, ARunningClockIsNotResentAsItTicks) {
  // This is what the phones last heard. The middle argument to phones_must_hear is the
  // milliseconds since it was sent.
  PhoneSnapshot sent = phone_snapshot(question_show(STATE_QUESTION), "Pub", true, false);
  GuestShow later = question_show(STATE_QUESTION);
  later.current_countdown = 6.5;  // a second later
  // Traced: 7500 ms were left, and 1000 ms later 6500 is what the clock should show, so it is not
  // resent. After 3000 ms it should show 4500, and since it still shows 6500 the phones are told.
  EXPECT_FALSE(phones_must_hear(sent, 1000, phone_snapshot(later, "Pub", true, false)));
  // The clock fell behind (a print run held the loop): the phones are told.
  EXPECT_TRUE(phones_must_hear(sent, 3000, phone_snapshot(later, "Pub", true, false)));
  // Paused, or a new phase, or another pattern: told at once.
  EXPECT_TRUE(phones_must_hear(sent, 0, phone_snapshot(question_show(STATE_QUESTION), "Pub", false, false)));
  EXPECT_TRUE(phones_must_hear(sent, 0, phone_snapshot(question_show(STATE_CLUE1), "Pub", true, false)));
  GuestShow other = question_show(STATE_QUESTION);
  other.game_mode = QStringLiteral("BLACKOUT BINGO");
  EXPECT_TRUE(phones_must_hear(sent, 0, phone_snapshot(other, "Pub", true, false)));
  // A held clock stays as it was.
  PhoneSnapshot held = phone_snapshot(question_show(STATE_QUESTION), "Pub", false, false);
  // A held clock compared with itself is not resent even after 5000 ms, since it does not count
  // down.
  EXPECT_FALSE(phones_must_hear(held, 5000, held));
}

// The answers called so far: only those the room saw revealed (a skipped
// reveal and the question still playing are not), newest first, as JSON
// that holds any text as text.
TEST(PhoneSnapshot, TheAnswersCalledAreTheRevealedOnesNewestFirst) {
  const QStringList history{"PARIS", "<B>OSLO</B>", "ROME", "\"BERN\"", "LIMA"};
  const QSet<QString> revealed{"PARIS", "<B>OSLO</B>", "\"BERN\""};  // ROME skipped, LIMA playing
  // ROME was never revealed and LIMA is still playing, so three come back, in reverse history
  // order, with quotes and tags kept as text.
  const QStringList called = called_answers(history, revealed);
  EXPECT_EQ(called, QStringList({"\"BERN\"", "<B>OSLO</B>", "PARIS"}));
  // The frame must match Qt's compact writer byte for byte, so the escaping of quotes in answers
  // is Qt's.
  EXPECT_EQ(answers_frame_json(called),
            QJsonDocument(QJsonObject{{"t", "answers"}, {"list", QJsonArray::fromStringList(called)}})
                .toJson(QJsonDocument::Compact));
  EXPECT_TRUE(called_answers({}, revealed).isEmpty());
  // A long pack: 500 answers, all of them.
  QStringList many;
  QSet<QString> all;
  for (int i = 0; i < 500; ++i) {
    many << QStringLiteral("ANSWER %1").arg(i);
    all << many.last();
  }
  // There is no cap: all 500 answers come back, with the last in history first.
  EXPECT_EQ(called_answers(many, all).size(), 500);
  EXPECT_EQ(called_answers(many, all).first(), "ANSWER 499");
}

TEST(PhoneMessages, OnlyKnownSmallMessagesAreRead) {
  EXPECT_EQ(read_phone_message("{\"t\":\"hi\"}")->kind, PhoneMessage::Kind::Hello);
  const auto size = read_phone_message("{\"t\":\"size\",\"w\":1280,\"h\":720}");
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 1280);
  // Refused: empty text, an empty object, an array, bare text, an extra key, an unknown type, a
  // size whose width is huge, fractional or a string, and JSON cut off.
  for (const char* text :
       {"", "{}", "[]", "hi", "{\"t\":\"hi\",\"x\":1}", "{\"t\":\"claim\"}", "{\"t\":\"size\",\"w\":1e9,\"h\":720}",
        "{\"t\":\"size\",\"w\":12.5,\"h\":720}", "{\"t\":\"size\",\"w\":\"1280\",\"h\":720}", "{\"t\":\"hi\""})
    EXPECT_FALSE(read_phone_message(QByteArrayView(text))) << text;
  // A message that is valid on its own is refused once padding takes it past MAX_PHONE_MESSAGE
  // bytes.
  EXPECT_FALSE(read_phone_message(QByteArray("{\"t\":\"hi\"}") + QByteArray(MAX_PHONE_MESSAGE, ' ')));
}

TEST(PhoneMessages, CardMessagesCarryTheirTextsAsSentAndNoMore) {
  const auto follow = read_phone_message(R"({"t":"follow","cards":["12"," 40","07"]})");
  ASSERT_TRUE(follow);
  EXPECT_EQ(follow->kind, PhoneMessage::Kind::Follow);
  // Card texts keep their leading space and zero. Turning them into card numbers is
  // card_number_from_phone's job.
  EXPECT_EQ(follow->cards, QStringList({"12", " 40", "07"}));
  const auto claim = read_phone_message(R"({"t":"bingo","card":"+12"})");
  ASSERT_TRUE(claim);
  EXPECT_EQ(claim->kind, PhoneMessage::Kind::Bingo);
  EXPECT_EQ(claim->card, "+12");
  EXPECT_EQ(read_phone_message(R"({"t":"ask"})")->kind, PhoneMessage::Kind::Ask);
  const auto name = read_phone_message(R"({"t":"name","name":"<b>Quiz</b>\u0007"})");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->kind, PhoneMessage::Kind::Name);
  EXPECT_EQ(name->name, "<b>Quiz</b>\u0007");  // as sent: the desk makes it plain

  // One character over MAX_CARD_TEXT, used both as a claim's card and inside a follow list.
  const QByteArray long_number = "\"" + QByteArray(MAX_CARD_TEXT + 1, '1') + "\"";
  // Nine cards in one follow message are refused, where three were read above.
  const QByteArray nine = R"({"t":"follow","cards":["1","2","3","4","5","6","7","8","9"]})";
  // Refused: an ask with any extra key, a claim with no card, or with a number or array for it, a
  // follow whose cards are a string, numbers or objects, too many or too long card texts, and a
  // name missing, not a string or one over MAX_NAME_TEXT.
  for (const QByteArray& text :
       {QByteArray(R"({"t":"ask","n":1})"), QByteArray(R"({"t":"bingo"})"), QByteArray(R"({"t":"bingo","card":12})"),
        QByteArray(R"({"t":"bingo","card":["12"]})"), QByteArray(R"({"t":"follow","cards":"12"})"),
        QByteArray(R"({"t":"follow","cards":[12]})"), QByteArray(R"({"t":"follow","cards":[{"n":"1"}]})"), nine,
        R"({"t":"bingo","card":)" + long_number + "}", R"({"t":"follow","cards":[)" + long_number + "]}",
        QByteArray(R"({"t":"name"})"), QByteArray(R"({"t":"name","name":7})"),
        R"({"t":"name","name":")" + QByteArray(MAX_NAME_TEXT + 1, 'a') + "\"}"})
    EXPECT_FALSE(read_phone_message(text)) << text.constData();
}

// A guest's name is plain text of at most 24 characters, whatever was sent.
TEST(GuestCards, NamesArePlainShortText) {
  const QString rtl = QStringLiteral("فريق الأذكياء");
  const QString emoji = QString::fromUcs4(U"\U0001F3B2");  // one character, two UTF-16 units
  // Runs of spaces collapse and the ends are trimmed, while markup stays as text. Control
  // characters and direction or zero-width marks go, but their printable neighbours stay. The
  // limit counts characters, so an emoji at the edge is kept or dropped whole. A cut that ends on
  // a space loses the space, and a lone surrogate is dropped.
  const struct {
    QString sent;
    QString kept;
  } cases[] = {
      {"  Team   Quizzy  ", "Team Quizzy"},
      {"<b>Bold</b> & <script>", "<b>Bold</b> & <script>"},
      {QStringLiteral("Ann\u0000\u0007\u001b[31m\u007f\u0085e"), "Ann[31me"},
      {QStringLiteral("\u202eEvil\u202c \u200bname\u2066"), "Evil name"},
      {rtl, rtl},
      {QString(10000, QLatin1Char('x')), QString(24, QLatin1Char('x'))},
      {QString(23, QLatin1Char('x')) + emoji + "y", QString(23, QLatin1Char('x')) + emoji},
      {QString(22, QLatin1Char('x')) + " " + emoji, QString(22, QLatin1Char('x')) + " " + emoji},
      {QString(23, QLatin1Char('x')) + " yz", QString(23, QLatin1Char('x'))},
      {QString(QChar(0xD83C)) + "Half", "Half"},
      {" \t\n ", ""},
  };
  for (const auto& c : cases) {
    const QString kept = guest_name_from_phone(c.sent);
    EXPECT_EQ(kept, c.kept) << c.sent.left(40).toStdString();
    // The limit is in code points, so the emoji counts once though it takes two UTF-16 units.
    EXPECT_LE(kept.toUcs4().size(), MAX_GUEST_NAME);
  }
}

TEST(GuestCards, CardNumbersAreReadOnlyInTheRegistrysForm) {
  const struct {
    const char* typed;
    const char* number;  // nullptr: no card number
  } cases[] = {
      {"12", "12"},
      {" 7 ", "7"},
      {"999999999", "999999999"},
      {"07", nullptr},
      {"0", nullptr},
      {"+12", nullptr},
      {"-3", nullptr},
      {"1 2", nullptr},
      {"1e3", nullptr},
      {"", nullptr},
      {"  ", nullptr},
      {"1000000000", nullptr},
      {"１２", nullptr},  // full-width digits
      {"1234567890123456789012345678901234567890", nullptr},
  };
  for (const auto& c : cases) {
    // Only plain ASCII digits are read, trimmed of outer spaces, without a leading zero, sign,
    // inner space or exponent. 999999999 is read and 1000000000 is not.
    const auto number = card_number_from_phone(QString::fromUtf8(c.typed));
    if (c.number)
      EXPECT_EQ(number, QString::fromLatin1(c.number)) << c.typed;
    else
      EXPECT_FALSE(number) << c.typed;
  }
}

TEST(GuestCards, TheCurrentAnswerIsMarkedOnlyOnceTheRoomHasSeenIt) {
  // LION and ZEBRA have been called, and ZEBRA is the answer to the question now current.
  const HitContext check{{"LION", "ZEBRA"}, QString("ZEBRA")};
  const QStringList squares = {"Lion", "Zebra", "Tiger"};
  // Before the reveal the question's own answer stays hidden ...
  EXPECT_EQ(hit_squares(squares, phone_hit_context(check, false)), QList<bool>({true, false, false}));
  // ... and once seen the phone marks exactly what the check does.
  EXPECT_EQ(hit_squares(squares, phone_hit_context(check, true)), hit_squares(squares, check));
  // No question current: nothing to hold back.
  const HitContext none{{"LION"}, std::nullopt};
  // With no current question the phone's context marks exactly what the check's own does.
  EXPECT_EQ(hit_squares(squares, phone_hit_context(none, false)), hit_squares(squares, none));
}

TEST(GuestCards, AnAnswerIsSeenBeforeWhenAQuestionTakenEarlierHasIt) {
  // q1's answer differs from q0's only in case and spaces, so they are the same once normalised.
  // q3 repeats Lion.
  const Pack pack = {{"q0", "Lion", "", ""}, {"q1", " lion ", "", ""}, {"q2", "Zebra", "", ""}, {"q3", "Lion", "", ""}};
  // Question 1 current, 0 taken before it: the same answer, as normalised.
  EXPECT_TRUE(answer_played_before(pack, {2, 3}, 1));
  // Question 0 current, 1 and 3 still waiting.
  EXPECT_FALSE(answer_played_before(pack, {1, 2, 3}, 0));
  // Question 2 current: nothing else answers Zebra.
  EXPECT_FALSE(answer_played_before(pack, {}, 2));
  // Indexes outside the pack, below zero or at its size, give false.
  EXPECT_FALSE(answer_played_before(pack, {}, -1));
  EXPECT_FALSE(answer_played_before(pack, {}, 4));
}

TEST(GuestCards, BindingsRoundTripAndAnythingElseIsRefused) {
  // The key is derived from a token, and tokens that differ only in their last character give
  // different keys.
  const QByteArray key = guest_key("abcdefghijklmnop0123");
  EXPECT_TRUE(is_guest_key(key));
  EXPECT_NE(key, guest_key("abcdefghijklmnop0124"));
  const QList<CardBinding> bindings = {{key, "Pub Night.csv", "101"}, {key, "Quiz \"2\"", "7"}};
  // A round trip keeps pack names with spaces and quotes. An empty list survives as well.
  EXPECT_EQ(bindings_from_json(bindings_to_json(bindings)), bindings);
  EXPECT_EQ(bindings_from_json(bindings_to_json({})), QList<CardBinding>());

  const QByteArray& k = key;
  // Refused: empty text, a bare array, another version, no cards key, an extra key at the top or
  // in a card, a guest that is not a key, an empty pack, a card number with a leading zero or
  // given as a number, and a key in capitals.
  for (const QByteArray& text : {
           QByteArray(""),
           QByteArray("[]"),
           QByteArray(R"({"version":2,"cards":[]})"),
           QByteArray(R"({"version":1})"),
           QByteArray(R"({"version":1,"cards":[],"x":1})"),
           QByteArray(R"({"version":1,"cards":[{"guest":"abc","pack":"P","card":"1"}]})"),
           R"({"version":1,"cards":[{"guest":")" + k + R"(","pack":"","card":"1"}]})",
           R"({"version":1,"cards":[{"guest":")" + k + R"(","pack":"P","card":"01"}]})",
           R"({"version":1,"cards":[{"guest":")" + k + R"(","pack":"P","card":1}]})",
           R"({"version":1,"cards":[{"guest":")" + k + R"(","pack":"P","card":"1","x":0}]})",
           R"({"version":1,"cards":[{"guest":")" + k.toUpper() + R"(","pack":"P","card":"1"}]})",
       })
    EXPECT_FALSE(bindings_from_json(text)) << text.constData();
}

TEST(GuestCards, FramesSayWhatThePhoneHoldsAndHowItsClaimEnded) {
  QStringList tricky;
  for (int i = 0; i < 25; ++i) tricky << QStringLiteral("answer %1").arg(i);
  // One square packs a quote, a backslash, a tab, a closing script tag, accented letters, an emoji
  // and a control character, so that escaping is tested.
  tricky[0] = QStringLiteral("Quote \" back\\slash\ttab </script> \u00e9t\u00e9 \U0001F3AF \u0001");
  const auto face = std::make_shared<const PhoneCardFace>(phone_card_face(tricky));
  const auto short_face = std::make_shared<const PhoneCardFace>(phone_card_face({"only one"}));
  // A face keeps one normalised entry per square given, 25 for the full card and 1 for the short
  // one.
  EXPECT_EQ(face->normalised.size(), 25);
  EXPECT_EQ(short_face->normalised.size(), 1);

  // The same bytes Qt's own writer gives for the whole frame.
  const auto reference = [](bool offer, const QList<std::tuple<QString, bool, QStringList, QList<bool>>>& cards,
                            const QStringList& claims) {
    // The expected frame is built with QJsonDocument, with squares passed through overlay_squares
    // and put in capitals and hits written as 1 and 0. The hand-built frame must match Qt's bytes.
    QJsonArray list;
    for (const auto& [card, digital, squares, hits] : cards) {
      QJsonArray marks;
      for (const bool hit : hits) marks.append(hit ? 1 : 0);
      QStringList shown;
      for (const QString& square : overlay_squares(squares)) shown << square.toUpper();
      list.append(QJsonObject{{"card", card},
                              {"kind", digital ? "digital" : "printed"},
                              {"squares", QJsonArray::fromStringList(shown)},
                              {"hits", marks}});
    }
    return QJsonDocument(QJsonObject{{"t", "cards"},
                                     {"offer", offer},
                                     {"cards", list},
                                     {"claims", QJsonArray::fromStringList(claims)}})
        .toJson(QJsonDocument::Compact);
  };
  QList<bool> hits(25, false);
  hits[0] = hits[24] = true;
  EXPECT_EQ(cards_frame_json(true, {{"12", false, face, hits}, {"101", true, short_face, hits}}, {"12"}),
            reference(true, {{"12", false, tricky, hits}, {"101", true, {"only one"}, hits}}, {"12"}));
  EXPECT_EQ(cards_frame_json(false, {}, {}), reference(false, {}, {}));
  // Keys come out in sorted order, as Qt's object writer gives them.
  EXPECT_EQ(cards_frame_json(false, {}, {}), R"({"cards":[],"claims":[],"offer":false,"t":"cards"})");
  // Numbers a phone sent that are no card for it go back as it sent them.
  const QStringList refused{"99", "<b>\"x\"</b>", "日本"};
  QJsonObject with_refused{{"t", "cards"},
                           {"offer", false},
                           {"cards", QJsonArray()},
                           {"claims", QJsonArray()},
                           {"refused", QJsonArray::fromStringList(refused)}};
  // The refused list appears only when one is passed. The empty frame above has no such key.
  EXPECT_EQ(cards_frame_json(false, {}, {}, refused), QJsonDocument(with_refused).toJson(QJsonDocument::Compact));

  EXPECT_EQ(verdict_frame_json("12", true), R"({"card":"12","ok":true,"t":"verdict","text":"BINGO! Confirmed"})");
  EXPECT_EQ(winner_frame_json("7", "SINGLE BINGO"), R"({"card":"7","pattern":"SINGLE BINGO","t":"winner"})");
  // A winner's name adds its key only when given, and the name is kept as sent.
  EXPECT_EQ(winner_frame_json("7", "SINGLE BINGO", "<b>Q</b>"),
            R"({"card":"7","name":"<b>Q</b>","pattern":"SINGLE BINGO","t":"winner"})");
  EXPECT_EQ(verdict_frame_json("12", false), R"({"card":"12","ok":false,"t":"verdict","text":"Not yet"})");
  EXPECT_EQ(note_frame_json("<b>"), R"({"t":"note","text":"<b>"})");
}

TEST(PhoneRoutes, AFullServerDropsTheOldestRequestOfTheBusiestAddressForANewcomer) {
  struct Case {
    const char* what;
    QList<UnfinishedRequest> requests;
    QByteArray newcomer;
    qsizetype gives_way;
  };
  const QByteArray a = "10.0.0.2";
  const QByteArray b = "10.0.0.3";
  const QByteArray phone = "10.0.0.9";
  const QList<Case> cases = {
      {"nothing to drop", {}, phone, -1},
      {"the oldest of the address with most", {{b, 1}, {a, 9}, {a, 3}, {b, 7}, {a, 4}}, phone, 2},
      {"the oldest of the busiest when they tie", {{a, 6}, {b, 8}, {a, 7}, {b, 2}}, phone, 3},
      {"a lone request for a phone", {{a, 1}}, phone, 0},
      {"for an address with fewer", {{a, 1}, {a, 2}, {b, 3}}, b, 0},
      {"not for an address with as many", {{a, 1}, {a, 2}, {b, 3}, {b, 4}}, b, -1},
      {"not for one of its own", {{a, 1}, {a, 2}, {a, 3}}, a, -1},
  };
  // The result is the index of the request to drop, or -1 for none, and a smaller second field is
  // an older request. Traced: a holds three requests against b's two, so a's oldest, 3 at index 2,
  // goes. When a and b tie, b's 2 at index 3 is the oldest of both. A newcomer displaces only an
  // address with more requests than its own.
  for (const Case& c : cases) EXPECT_EQ(request_giving_way(c.requests, c.newcomer), c.gives_way) << c.what;
}

TEST(PhoneMessages, TheBudgetAllowsABurstThenARate) {
  // Three messages are spent at once. By 100 ms too little has come back for another, by 600 ms
  // one has, and the next at that moment is refused.
  MessageBudget budget(3, 2);
  EXPECT_TRUE(budget.spend(0));
  EXPECT_TRUE(budget.spend(0));
  EXPECT_TRUE(budget.spend(0));
  EXPECT_FALSE(budget.spend(100));
  EXPECT_TRUE(budget.spend(600));  // half a second: one more
  EXPECT_FALSE(budget.spend(600));
}

}  // namespace
}  // namespace trivora
