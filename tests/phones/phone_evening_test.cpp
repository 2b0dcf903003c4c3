// A whole evening with fifty phones on loopback: some follow printed cards,
// some hold digital ones, the show plays through questions, clues, reveals,
// gaps and intermissions, and claims are verified with the V key. After
// every step each phone's marks are the card check's own, less only the
// answer the room has not yet seen revealed, and each verdict reaches the
// phone that claimed and no other.

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWebSocket>

#include <map>
#include <memory>
#include <vector>

#include "app/folders.h"
#include "cards/verification_window.h"
#include "packs/ascii_json.h"
#include "phones/card_desk_rules.h"
#include "phones/phone_cards.h"
#include "phones/phone_room.h"
#include "show/show_fixture.h"
#include "text/text_rules.h"

namespace trivora::testing {
namespace {

constexpr int kWait = 20000;  // generous: a loaded machine is slow, never wrong
constexpr int kPhones = 50;
constexpr int kFollowers = 25;  // phones 0-24 follow printed cards, the others ask
constexpr int kPrinted = 20;
const QString kPack = QStringLiteral("Evening.csv");

// Thirty questions; the eighth has the seventh's answer, typed otherwise,
// so a question can repeat an answer the room has already seen.
Pack evening_pack() {
  Pack pack = numbered_pack(30);
  pack[7].a = QStringLiteral("  answer 6 ");
  return pack;
}

// The evening, one text per question in play order: q next question,
// 1 and 2 the clues, r reveal, g the gap, i an intermission, v claims from
// several phones verified one by one with the V key, d and s the double
// and single patterns.
const char* const kEvening[] = {
    "q12rg",  "q12rg", "q1rg",  "qrg",   "q12ri",  "q12rg", "q12rg", "q12rg", "q1i",
    "q12rgv", "qrg",   "qv12r", "qrg",   "qrg",    "qrg",   "q1rg",  "qrg",   "qrg",
    "q12ri",  "qrg",   "qrgdv", "q12rg", "q12rvg", "qrg",   "q2g",   "q2rsv", "q",
};

QString marks_text(const QList<bool>& hits) {
  QString text;
  for (const bool hit : hits) text += hit ? QLatin1Char('x') : QLatin1Char('.');
  return text;
}

// "12 x..x. ... | 40 ....." from a cards frame.
QString marks_of(const QJsonObject& frame) {
  QStringList parts;
  for (const QJsonValue card : frame.value("cards").toArray()) {
    QList<bool> hits;
    for (const QJsonValue hit : card.toObject().value("hits").toArray()) hits.append(hit.toInt() == 1);
    parts << card.toObject().value("card").toString() + QLatin1Char(' ') + marks_text(hits);
  }
  return parts.join(QStringLiteral(" | "));
}

QString verdict_line(const QString& card, bool ok, const QString& text) {
  return card + (ok ? QStringLiteral(" ok ") : QStringLiteral(" no ")) + text;
}

// A phone's socket and everything it was sent, sorted by kind.
struct Phone {
  Phone(const QString& origin, int number)
      : socket(origin), token(QStringLiteral("evening-phone-%1-token").arg(number, 2, 10, QLatin1Char('0'))) {
    key = guest_key(token.toLatin1());
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
      const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
      const QString kind = frame.value("t").toString();
      if (kind == "cards")
        cards.append(frame);
      else if (kind == "note")
        notes.append(frame.value("text").toString());
      else if (kind == "verdict")
        verdicts.append(frame);
    });
    QObject::connect(&socket, &QWebSocket::pong, [this](quint64, const QByteArray& payload) { pong = payload; });
  }
  void send(const QJsonObject& message) {
    socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
  }
  QString marks() const { return cards.isEmpty() ? QStringLiteral("(no cards frame)") : marks_of(cards.last()); }
  QWebSocket socket;
  QString token;
  QByteArray key;
  QList<QJsonObject> cards;
  QStringList notes;
  QList<QJsonObject> verdicts;
  QStringList held;      // its card numbers, in the order its cards frame gives them
  qsizetype synced = 0;  // its cards frames checked so far
  QByteArray pong;       // the payload of the last pong
};

class PhoneEveningTest : public ShowTest {
 protected:
  void SetUp() override {
    ShowTest::SetUp();
    harness->window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(harness->window.get()));
    arm(kPack, evening_pack());
    app().play_queue.clear();
    for (int i = 0; i < 30; ++i) app().play_queue.append(i);
    app().phone_cards->set_clock_for_testing([this] { return clock_ms; });
    app().phone_cards->set_tokens_are_devices_for_testing(true);  // fifty phones on 127.0.0.1
  }
  void TearDown() override {
    phones.clear();
    app().stop_phone_server();
    ShowTest::TearDown();
  }

  quint16 port() { return QUrl(app().phone_room->join_url()).port(); }

  // The marks a phone must show for a card as the show stands now: the
  // card check's hits, less every answer the room has not seen revealed
  // (the current one before its reveal, and any whose reveal was skipped).
  QString expected_marks(const QString& card) {
    const QStringList squares = app().card_database.value(kPack).value(card);
    QList<bool> hits = judge_card(squares, hit_context(app()), app().current_game_mode.get()).hits;
    for (qsizetype i = 0; i < squares.size(); ++i)
      if (!revealed.contains(normalised_answer(squares.at(i)))) hits[i] = false;
    return card + QLatin1Char(' ') + marks_text(hits);
  }
  QString expected_marks(const Phone& phone) {
    QStringList parts;
    for (const QString& card : phone.held) parts << expected_marks(card);
    return parts.join(QStringLiteral(" | "));
  }

  // Waits until every phone has had every frame sent to it so far. Each
  // pings the server; a pong comes back on the same connection after any
  // frame the server was given before it, and the show hands its frames
  // over before a step returns.
  void settle() {
    const QByteArray payload = QByteArray::number(++pings);
    for (const auto& phone : phones) phone->socket.ping(payload);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (const auto& phone : phones)
            if (phone->pong != payload) return false;
          return true;
        },
        kWait))
        << "not every phone heard back";
  }

  // Once every frame is in: every phone shows the marks the check gives,
  // and so did every cards frame it got since the last step. Tells of the
  // first phone that does not.
  bool expect_marks(const QString& where) {
    settle();
    if (::testing::Test::HasFatalFailure()) return false;
    for (size_t i = 0; i < phones.size(); ++i) {
      Phone& phone = *phones[i];
      const QString wanted = expected_marks(phone);
      QStringList shown;
      for (qsizetype f = phone.synced; f < phone.cards.size(); ++f) shown << marks_of(phone.cards.at(f));
      phone.synced = phone.cards.size();
      if (phone.marks() == wanted && shown.count(wanted) == shown.size()) continue;
      ADD_FAILURE() << where.toStdString() << ", phone " << i << "\n check " << wanted.toStdString() << "\n shows "
                    << phone.marks().toStdString() << "\n frames since the last step:\n   "
                    << shown.join(QStringLiteral("\n   ")).toStdString();
      return false;
    }
    return true;
  }

  void press_on_console(Qt::Key key) {
    harness->window->activateWindow();
    app().focus_main_window();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : harness->window.get(), key);
  }

  // Several phones claim, some with a card that wins now and some with one
  // that does not; then the host verifies every claim, oldest first, by key.
  void claims_round(const QString& where) {
    clock_ms += CLAIM_SPACING_MS;  // every phone may claim again
    const QString mode = app().current_game_mode.get();
    int winners = 0;
    int losers = 0;
    QSet<QString> claimed;
    std::map<QString, size_t> claimer_of;  // card -> phone
    for (size_t i = (round++ * 7) % phones.size(), n = 0; n < phones.size(); ++n, i = (i + 1) % phones.size()) {
      Phone& phone = *phones[i];
      for (const QString& card : phone.held) {
        if (claimed.contains(card)) continue;
        const bool wins = judge_card(app().card_database.value(kPack).value(card), hit_context(app()), mode).wins;
        int& taken = wins ? winners : losers;
        if (taken >= 3) continue;
        ++taken;
        claimed.insert(card);
        claimer_of[card] = i;
        phone.send({{"t", "bingo"}, {"card", card}});
        break;
      }
    }
    ASSERT_FALSE(claimed.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return app().phone_cards->claims().size() == claimed.size(); }, kWait))
        << where.toStdString();
    for (const auto& [claimed_card, claimer] : claimer_of) {
      const QString card = claimed_card;
      const auto i = claimer;
      // A card that won in an earlier round is claimed again: the phone is told so.
      const QDateTime won = app().phone_cards->confirmed_at(card);
      const QString sent = won.isValid()
                               ? QStringLiteral("Claim sent: card %1 was %2").arg(card, already_confirmed_text(won))
                               : QStringLiteral("Claim sent: the host will check card %1").arg(card);
      EXPECT_TRUE(QTest::qWaitFor([&] { return phones[i]->notes.contains(sent); }, kWait)) << card.toStdString();
    }
    // Each claimer's card waits for the host, on that phone alone.
    settle();
    for (size_t i = 0; i < phones.size(); ++i) {
      QStringList waiting;
      for (const auto& [card, claimer] : claimer_of)
        if (claimer == i) waiting << card;
      EXPECT_EQ(phones[i]->cards.last().value("claims").toVariant().toStringList(), waiting) << "phone " << i;
    }

    while (!app().phone_cards->claims().isEmpty()) {
      const CardClaim oldest = app().phone_cards->claims().first();
      ASSERT_TRUE(claimer_of.count(oldest.card)) << oldest.card.toStdString();
      Phone& claimer = *phones[claimer_of.at(oldest.card)];
      EXPECT_EQ(oldest.guest, claimer.key);
      EXPECT_EQ(oldest.digital, oldest.card.toInt() > kPrinted);
      const bool wins = judge_card(app().card_database.value(kPack).value(oldest.card), hit_context(app()), mode).wins;
      const qsizetype left = app().phone_cards->claims().size();

      press_on_console(Qt::Key_V);
      auto* center = dynamic_cast<VerificationWindow*>(app().bingo_menu_window.data());
      ASSERT_TRUE(center) << "V opened no verification center";
      EXPECT_TRUE(app().is_paused);
      EXPECT_EQ(center->entry()->text(), oldest.card);
      EXPECT_EQ(app().verification_cid, oldest.card);
      EXPECT_EQ(center->verdict()->text().startsWith(QStringLiteral("BINGO!")), wins)
          << center->verdict()->text().toStdString();
      EXPECT_EQ(app().phone_cards->claims().size(), left - 1);
      expected_verdicts[claimer_of.at(oldest.card)].append(
          verdict_line(oldest.card, wins, wins ? VERDICT_CONFIRMED : VERDICT_NOT_YET));
      (wins ? confirmed : not_yet)++;
      ASSERT_TRUE(expect_marks(where + QStringLiteral(", verifying card ") + oldest.card));
      EXPECT_EQ(verdicts_of(claimer), expected_verdicts[claimer_of.at(oldest.card)].join(QLatin1Char('|')));

      // RESUME SHOW by the center's own close key.
      QTest::keyClick(center, Qt::Key_Escape);
      EXPECT_TRUE(QTest::qWaitFor([&] { return app().bingo_menu_window.isNull(); }, kWait));
      EXPECT_FALSE(app().is_paused);
    }
  }

  QString verdicts_of(const Phone& phone) {
    QStringList texts;
    for (const QJsonObject& verdict : phone.verdicts)
      texts << verdict_line(verdict.value("card").toString(), verdict.value("ok").toBool(),
                            verdict.value("text").toString());
    return texts.join(QLatin1Char('|'));
  }

  std::vector<std::unique_ptr<Phone>> phones;
  int pings = 0;
  std::map<size_t, QStringList> expected_verdicts;
  QString phase;           // the last phase the show started
  QSet<QString> revealed;  // the answers the show has revealed so far
  qint64 clock_ms = 0;
  int round = 0;
  int confirmed = 0;
  int not_yet = 0;
};

TEST_F(PhoneEveningTest, FiftyPhonesShowTheChecksMarksAtEveryStepAndHearTheirOwnVerdicts) {
  dialogs().integer_answers.emplace_back(kPrinted);
  app().generate_cards();
  ASSERT_EQ(app().card_database.value(kPack).size(), kPrinted);
  app().phone_cards->set_offer_digital(true);
  PhoneServerLimits limits;
  limits.per_address = 2 * kPhones;
  app().phone_room->limits = limits;
  ASSERT_FALSE(app().start_phone_server(QHostAddress::LocalHost, 0).isEmpty());

  const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(port());
  const QString url =
      QStringLiteral("ws://127.0.0.1:%1/ws/%2?g=").arg(port()).arg(QString::fromLatin1(app().phone_room->code()));
  for (int i = 0; i < kPhones; ++i) {
    phones.push_back(std::make_unique<Phone>(origin, i));
    phones.back()->socket.open(QUrl(url + phones.back()->token));
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return app().phone_room->phones() == kPhones; }, kWait));

  // Followers type one printed number, every fifth a second one; the others ask.
  for (int i = 0; i < kPhones; ++i) {
    Phone& phone = *phones[i];
    phone.send({{"t", "hi"}});
    if (i < kFollowers) {
      phone.held << QString::number(i % kPrinted + 1);
      if (i % 5 == 0) phone.held << QString::number((i + 7) % kPrinted + 1);
      phone.send({{"t", "follow"}, {"cards", QJsonArray::fromStringList(phone.held)}});
    } else {
      phone.send({{"t", "ask"}});
    }
  }
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (int i = kFollowers; i < kPhones; ++i)
          if (phones[i]->cards.isEmpty() || phones[i]->cards.last().value("cards").toArray().isEmpty()) return false;
        return true;
      },
      kWait));

  // Each asking phone holds one card of its own, numbered on from the
  // printed ones, kept in the registry and bound to its key on disk.
  QSet<QString> digital;
  for (int i = kFollowers; i < kPhones; ++i) {
    Phone& phone = *phones[i];
    const QJsonArray cards = phone.cards.last().value("cards").toArray();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards.first().toObject().value("kind").toString(), "digital");
    phone.held << cards.first().toObject().value("card").toString();
    digital.insert(phone.held.first());
    EXPECT_TRUE(phone.notes.contains(QStringLiteral("Card %1 is yours").arg(phone.held.first())));
  }
  QSet<QString> numbered_on;
  for (int n = kPrinted + 1; n <= kPhones - kFollowers + kPrinted; ++n) numbered_on.insert(QString::number(n));
  EXPECT_EQ(digital, numbered_on);
  const auto registry = cards_from_json(read_file(CARDS_FILE));
  ASSERT_TRUE(registry);
  EXPECT_EQ(registry->value(kPack), app().card_database.value(kPack));
  const auto bindings = bindings_from_json(read_file(join_path(DATA_FOLDER, PHONE_CARDS_FILE)));
  ASSERT_TRUE(bindings);
  EXPECT_EQ(bindings->size(), kPhones - kFollowers);
  for (const CardBinding& binding : *bindings) {
    const auto holder =
        std::find_if(phones.begin(), phones.end(), [&](const auto& p) { return p->key == binding.guest; });
    ASSERT_NE(holder, phones.end());
    EXPECT_EQ((*holder)->held, QStringList{binding.card});
    EXPECT_EQ(binding.pack, kPack);
  }

  // Every phone shows its cards' squares as the TV does, in the printed order.
  for (const auto& phone : phones) {
    const QJsonArray cards = phone->cards.last().value("cards").toArray();
    ASSERT_EQ(cards.size(), phone->held.size());
    for (qsizetype c = 0; c < cards.size(); ++c) {
      const QJsonObject card = cards.at(c).toObject();
      EXPECT_EQ(card.value("card").toString(), phone->held.at(c));
      QStringList squares;
      for (const QString& square : app().card_database.value(kPack).value(phone->held.at(c)))
        squares << upper_text(square);
      EXPECT_EQ(card.value("squares").toVariant().toStringList(), squares);
    }
  }
  // From here on every cards frame a phone gets is checked.
  for (const auto& phone : phones) phone->synced = phone->cards.size() - 1;
  ASSERT_TRUE(expect_marks(QStringLiteral("before the show")));

  for (size_t question = 0; question < std::size(kEvening); ++question) {
    for (const char* step = kEvening[question]; *step; ++step) {
      const QString where = QStringLiteral("question %1, step %2").arg(question).arg(QLatin1Char(*step));
      switch (*step) {
        case 'q': {
          app().next_question();
          phase = STATE_QUESTION;
          break;
        }
        case '1': phase = STATE_CLUE1; break;
        case '2': phase = STATE_CLUE2; break;
        case 'r':
          phase = STATE_REVEAL;
          revealed.insert(normalised_answer(app().questions.at(app().current_q_index).a));
          break;
        case 'g': phase = STATE_BETWEEN; break;
        case 'i': app().trigger_break(); break;
        case 'd': app().set_mode(MODE_DOUBLE); break;
        case 's': app().set_mode(MODE_SINGLE); break;
        case 'v': claims_round(where); break;
      }
      if (QStringLiteral("12rg").contains(QLatin1Char(*step))) app().set_game_state(phase);
      if (::testing::Test::HasFatalFailure() || !expect_marks(where)) return;
    }
  }

  // The verdicts went to the phones that claimed, and only to them.
  for (size_t i = 0; i < phones.size(); ++i)
    EXPECT_EQ(verdicts_of(*phones[i]), expected_verdicts[i].join(QLatin1Char('|'))) << "phone " << i;
  EXPECT_GT(confirmed, 0);
  EXPECT_GT(not_yet, 0);
}

}  // namespace
}  // namespace trivora::testing
