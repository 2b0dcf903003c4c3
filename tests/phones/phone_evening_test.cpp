// A whole evening with fifty phones on loopback: some follow printed cards,
// some hold digital ones, the show plays through questions, clues, reveals,
// gaps and intermissions, and claims are verified with the V key. After
// every step each phone's marks are the card check's own, less only the
// answer the room has not yet seen revealed, and each verdict reaches the
// phone that claimed and no other. The evening is a table of named steps
// run in order, so a failure names the step it happened in.

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/folders.h"
#include "cards/verification_window.h"
#include "packs/ascii_json.h"
#include "phones/card_desk_rules.h"
#include "phones/phone_cards.h"
#include "phones/phone_client.h"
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

// A phone of the evening: its socket, and what the test knows it holds.
struct Phone {
  Phone(quint16 port, const QByteArray& code, int number)
      : socket(port, code, QStringLiteral("evening-phone-%1-token").arg(number, 2, 10, QLatin1Char('0'))),
        key(guest_key(socket.token().toLatin1())) {}
  QList<QJsonObject> cards() const { return socket.frames(QStringLiteral("cards")); }
  QStringList notes() const {
    QStringList texts;
    for (const QJsonObject& note : socket.frames(QStringLiteral("note"))) texts << note.value("text").toString();
    return texts;
  }
  QString marks() const {
    const QJsonObject last = socket.last_cards();
    return last.isEmpty() ? QStringLiteral("(no cards frame)") : marks_of(last);
  }
  PhoneClient socket;
  QByteArray key;
  QStringList held;      // its card numbers, in the order its cards frame gives them
  qsizetype synced = 0;  // its cards frames checked so far
};

// One named step of the evening.
class PhoneEveningTest;
struct Step {
  QString name;
  std::function<void(PhoneEveningTest&)> run;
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

  // The whole evening, in order: the room fills, then the show plays
  // kEvening one step at a time, then the verdicts are counted.
  std::vector<Step> evening() {
    std::vector<Step> steps = {
        {"twenty cards printed and the server started", [](PhoneEveningTest& t) { t.start_room(); }},
        {"fifty phones join", [](PhoneEveningTest& t) { t.join(); }},
        {"followers follow printed cards, the others ask", [](PhoneEveningTest& t) { t.follow_and_ask(); }},
        {"each asking phone holds a digital card of its own, saved and bound",
         [](PhoneEveningTest& t) { t.check_digital_cards(); }},
        {"every phone shows its cards' squares as the TV does", [](PhoneEveningTest& t) { t.check_squares(); }},
        {"before the show, every phone shows the check's marks", [](PhoneEveningTest& t) { t.marks_from_here(); }},
    };
    for (size_t question = 0; question < std::size(kEvening); ++question)
      for (const char* step = kEvening[question]; *step; ++step)
        steps.push_back({QStringLiteral("question %1 (%2), %3")
                             .arg(question + 1)
                             .arg(QLatin1String(kEvening[question]), show_step_name(*step)),
                         [step = *step](PhoneEveningTest& t) { t.show_step(step); }});
    steps.push_back({"the verdicts went to the phones that claimed, and only to them",
                     [](PhoneEveningTest& t) { t.check_verdicts(); }});
    return steps;
  }

  static QString show_step_name(char step) {
    switch (step) {
      case 'q': return QStringLiteral("next question");
      case '1': return QStringLiteral("clue 1");
      case '2': return QStringLiteral("clue 2");
      case 'r': return QStringLiteral("reveal");
      case 'g': return QStringLiteral("gap");
      case 'i': return QStringLiteral("intermission");
      case 'd': return QStringLiteral("double bingo");
      case 's': return QStringLiteral("single bingo");
      case 'v': return QStringLiteral("claims verified with V");
      default: return QStringLiteral("?");
    }
  }

  // ---- the steps ----

  void start_room() {
    dialogs().integer_answers.emplace_back(kPrinted);
    app().generate_cards();
    ASSERT_EQ(app().card_database.value(kPack).size(), kPrinted);
    app().phone_cards->set_offer_digital(true);
    PhoneServerLimits limits;
    limits.per_address = 2 * kPhones;
    app().phone_room->limits = limits;
    ASSERT_FALSE(app().start_phone_server(QHostAddress::LocalHost, 0).isEmpty());
  }

  void join() {
    const auto port = quint16(QUrl(app().phone_room->join_url()).port());
    for (int i = 0; i < kPhones; ++i) {
      phones.push_back(std::make_unique<Phone>(port, app().phone_room->code(), i));
      phones.back()->socket.start_open();
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (const auto& phone : phones)
            if (!phone->socket.connected()) return false;
          return app().phone_room->phones() == kPhones;
        },
        kWait));
  }

  // Followers type one printed number, every fifth a second one; the others ask.
  void follow_and_ask() {
    for (int i = 0; i < kPhones; ++i) {
      Phone& phone = *phones[i];
      phone.socket.send({{"t", "hi"}});
      if (i < kFollowers) {
        phone.held << QString::number(i % kPrinted + 1);
        if (i % 5 == 0) phone.held << QString::number((i + 7) % kPrinted + 1);
        phone.socket.follow(phone.held);
      } else {
        phone.socket.ask();
      }
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (int i = kFollowers; i < kPhones; ++i)
            if (phones[i]->socket.last_cards().value("cards").toArray().isEmpty()) return false;
          return true;
        },
        kWait));
  }

  // Each asking phone holds one card of its own, numbered on from the
  // printed ones, kept in the registry and bound to its key on disk.
  void check_digital_cards() {
    QSet<QString> digital;
    for (int i = kFollowers; i < kPhones; ++i) {
      Phone& phone = *phones[i];
      const QJsonArray cards = phone.socket.last_cards().value("cards").toArray();
      ASSERT_EQ(cards.size(), 1);
      EXPECT_EQ(cards.first().toObject().value("kind").toString(), "digital");
      phone.held << cards.first().toObject().value("card").toString();
      digital.insert(phone.held.first());
      EXPECT_TRUE(phone.notes().contains(QStringLiteral("Card %1 is yours").arg(phone.held.first())));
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
  }

  // Every phone shows its cards' squares as the TV does, in the printed order.
  void check_squares() {
    for (const auto& phone : phones) {
      const QJsonArray cards = phone->socket.last_cards().value("cards").toArray();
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
  }

  // From here on every cards frame a phone gets is checked.
  void marks_from_here() {
    for (const auto& phone : phones) phone->synced = phone->cards().size() - 1;
    (void)expect_marks();
  }

  // One step of the show, then every phone's marks.
  void show_step(char step) {
    switch (step) {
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
      case 'v': claims_round(); break;
    }
    if (QStringLiteral("12rg").contains(QLatin1Char(step))) app().set_game_state(phase);
    if (::testing::Test::HasFatalFailure()) return;
    (void)expect_marks();
  }

  void check_verdicts() {
    (void)QTest::qWaitFor(
        [&] {
          for (size_t i = 0; i < phones.size(); ++i)
            if (verdicts_of(*phones[i]) != expected_verdicts[i].join(QLatin1Char('|'))) return false;
          return true;
        },
        kWait);
    for (size_t i = 0; i < phones.size(); ++i)
      EXPECT_EQ(verdicts_of(*phones[i]), expected_verdicts[i].join(QLatin1Char('|'))) << "phone " << i;
    EXPECT_GT(confirmed, 0);
    EXPECT_GT(not_yet, 0);
  }

  // ---- what the steps share ----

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
  // over before a step returns. Not so on Windows, where the server's
  // thread may read a ping before its queued frames: expect_marks waits
  // for the marks themselves too.
  void settle() {
    const QByteArray payload = QByteArray::number(++pings);
    for (const auto& phone : phones) phone->socket.ping(payload);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (const auto& phone : phones)
            if (phone->socket.last_pong() != payload) return false;
          return true;
        },
        kWait))
        << "not every phone heard back";
  }

  // Once every frame is in: every phone shows the marks the check gives,
  // and so did every cards frame it got since the last step. Tells of the
  // first phone that does not.
  bool expect_marks() {
    settle();
    if (::testing::Test::HasFatalFailure()) return false;
    (void)QTest::qWaitFor(
        [&] {
          for (const auto& phone : phones)
            if (phone->marks() != expected_marks(*phone)) return false;
          return true;
        },
        kWait);
    for (size_t i = 0; i < phones.size(); ++i) {
      Phone& phone = *phones[i];
      const QString wanted = expected_marks(phone);
      const QList<QJsonObject> cards = phone.cards();
      QStringList shown;
      for (qsizetype f = phone.synced; f < cards.size(); ++f) shown << marks_of(cards.at(f));
      phone.synced = cards.size();
      if (phone.marks() == wanted && shown.count(wanted) == shown.size()) continue;
      ADD_FAILURE() << "phone " << i << "\n check " << wanted.toStdString() << "\n shows "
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
  void claims_round() {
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
        phone.socket.claim(card);
        break;
      }
    }
    ASSERT_FALSE(claimed.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return app().phone_cards->claims().size() == claimed.size(); }, kWait));
    for (const auto& [claimed_card, claimer] : claimer_of) {
      const QString card = claimed_card;
      const auto i = claimer;
      // A card that won in an earlier round is claimed again: the phone is told so.
      const QDateTime won = app().phone_cards->confirmed_at(card);
      const QString sent = won.isValid()
                               ? QStringLiteral("Claim sent: card %1 was %2").arg(card, already_confirmed_text(won))
                               : QStringLiteral("Claim sent: the host will check card %1").arg(card);
      EXPECT_TRUE(QTest::qWaitFor([&] { return phones[i]->notes().contains(sent); }, kWait)) << card.toStdString();
    }
    // Each claimer's card waits for the host, on that phone alone.
    settle();
    for (size_t i = 0; i < phones.size(); ++i) {
      QStringList waiting;
      for (const auto& [card, claimer] : claimer_of)
        if (claimer == i) waiting << card;
      EXPECT_EQ(phones[i]->socket.last_cards().value("claims").toVariant().toStringList(), waiting) << "phone " << i;
    }

    while (!app().phone_cards->claims().isEmpty()) {
      const CardClaim oldest = app().phone_cards->claims().first();
      SCOPED_TRACE("verifying card " + oldest.card.toStdString());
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
      if (!expect_marks()) return;
      const QString heard = expected_verdicts[claimer_of.at(oldest.card)].join(QLatin1Char('|'));
      (void)QTest::qWaitFor([&] { return verdicts_of(claimer) == heard; }, kWait);
      EXPECT_EQ(verdicts_of(claimer), heard);

      // RESUME SHOW by the center's own close key.
      QTest::keyClick(center, Qt::Key_Escape);
      EXPECT_TRUE(QTest::qWaitFor([&] { return app().bingo_menu_window.isNull(); }, kWait));
      EXPECT_FALSE(app().is_paused);
    }
  }

  static QString verdicts_of(const Phone& phone) {
    QStringList texts;
    for (const QJsonObject& verdict : phone.socket.frames(QStringLiteral("verdict")))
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
  for (const Step& step : evening()) {
    SCOPED_TRACE(step.name.toStdString());
    step.run(*this);
    // A step that failed leaves the evening where the next cannot be judged.
    if (HasFailure()) return;
  }
  // And all of it as the protocol says.
  for (size_t i = 0; i < phones.size(); ++i) EXPECT_EQ(phones[i]->socket.violations(), QStringList()) << "phone " << i;
}

}  // namespace
}  // namespace trivora::testing
