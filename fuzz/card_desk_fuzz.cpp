// The card desk as a room of phones and a host drive it: the whole
// application in a temporary HOME, the guest server listening on 127.0.0.1
// and no phone connected. The desk is handed what the server would hand it,
// and every frame it sends is read as it leaves (PhoneRoom's test seam).
//
// The input is a list of steps, each a kind (a byte), a guest key (a byte)
// and what that kind takes. Phones of five keys join from three addresses
// (one socket more or less each time; a phone that sends something has
// one) and leave, follow printed cards (a quarter of the steps, or the whole
// room at once: the desk works out a card's face the first time a phone
// shows it, and many phones following many cards is where that bookkeeping
// is busiest), ask for digital cards (one phone, or the whole room in one
// batch) and claim BINGO. The host switches the offer and the caps, steps
// the show (next question, the clues, the reveal, the gap, the
// intermission), verifies a card or the oldest claim (V), sets a claim
// aside, resumes, changes the pattern, arms another pack, stops the show;
// the disk fills up; the event loop runs (asks are drawn there).
//
// Checked: every frame is whole JSON of its kind as Qt's compact writer
// writes it, goes to one of the keys, and a cards frame only to a phone
// connected now; each card in it is the registry's, with the registry's
// squares as the TV shows them, digital only when that phone holds it,
// printed only when no phone does, marked exactly as the card check marks
// it less every answer the room has not seen revealed; its claims are the
// phone's waiting claims. After every step each connected phone's last cards
// frame still shows the marks the show stands at.
#include <QApplication>
#include <QByteArray>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QSignalBlocker>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include "app/folders.h"
#include "app/trivora_app.h"
#include "base/verify.h"
#include "cards/card_check.h"
#include "packs/safe_file.h"
#include "phones/card_desk_rules.h"
#include "phones/phone_cards.h"
#include "phones/phone_room.h"
#include "phones/phone_snapshot.h"
#include "show/hit_context.h"
#include "show/show_texts.h"
#include "sound/cue_player.h"
#include "support/recording_audio.h"
#include "support/scripted_dialogs.h"
#include "support/temp_home.h"
#include "text/text_rules.h"

namespace {

using namespace trivora;

[[noreturn]] void fail(const char* what, const QByteArray& detail) {
  std::fprintf(stderr, "card desk: %s\n  %s\n", what, detail.constData());
  std::abort();
}

void check(bool condition, const char* what, const QByteArray& detail = {}) {
  if (!condition) fail(what, detail);
}

constexpr int KEYS = 5;
const QByteArray ADDRESSES[] = {"127.0.0.1", "127.0.0.2", "127.0.0.3"};

// Three packs: one with 60 printed cards (two of them hand-edited to 24 and
// 26 squares), one with 12, and one with too few answers for a card.
const QString PACK_NAMES[] = {QStringLiteral("Pub Night.csv"), QStringLiteral("<b>Quiz</b> \"Two\".xlsx"),
                              QStringLiteral("Short.csv")};
constexpr int PACK_SIZES[] = {36, 30, 20};
constexpr int PRINTED_CARDS[] = {60, 12, 4};

Pack make_pack(int which) {
  // Answers that escape in JSON, differ only in case or spaces around them,
  // or are not ASCII, among plain numbered ones.
  const QStringList odd = {QStringLiteral("Café"),        QStringLiteral("CAFÉ"),       QStringLiteral(" café "),
                           QStringLiteral("Straße"),      QStringLiteral("\"Quoted\""), QStringLiteral("back\\slash"),
                           QStringLiteral("<b>Bold</b>"), QStringLiteral("日本"),       QStringLiteral("tab\there")};
  Pack pack;
  for (int i = 0; i < PACK_SIZES[which]; ++i) {
    const QString n = QString::number(i);
    const QString answer = i < odd.size() && which != 2 ? odd.at(i) : QStringLiteral("Answer %1-%2").arg(which).arg(i);
    pack.append({QStringLiteral("Question ") + n, answer, QStringLiteral("First clue ") + n,
                 QStringLiteral("Second clue ") + n});
  }
  return pack;
}

PackCards make_cards(int which, const Pack& pack) {
  PackCards cards;
  for (int card = 1; card <= PRINTED_CARDS[which]; ++card) {
    QStringList squares;
    for (int square = 0; square < CARD_SQUARES; ++square)
      squares << pack.at((card * 7 + square * (1 + card % 3)) % pack.size()).a;
    cards.insert(QString::number(card), squares);
  }
  if (which == 0) {
    cards["59"].removeLast();
    cards["60"].append(pack.first().a);
  }
  return cards;
}

// The marks a phone must show on a card as the show stands: the card
// check's hits, less every answer the room has not seen revealed (the
// current one before its reveal, and any whose reveal was skipped).
class ExpectedMarks {
 public:
  explicit ExpectedMarks(const TrivoraApp& app)
      : context_(hit_context(app)), mode_(app.current_game_mode.get()), revealed_(app.revealed_answers) {}

  QList<bool> of(const QStringList& squares) const {
    const QList<bool> judged = judge_card(squares, context_, mode_).hits;
    QList<bool> marks;
    for (int i = 0; i < CARD_SQUARES; ++i) {
      bool hit = i < judged.size() && judged.at(i);
      if (hit && !revealed_.contains(normalised_answer(squares.at(i)))) hit = false;
      marks.append(hit);
    }
    return marks;
  }

 private:
  HitContext context_;
  QString mode_;
  QSet<QString> revealed_;
};

QStringList shown_squares(const QStringList& squares) {
  QStringList shown;
  for (const QString& square : overlay_squares(squares)) shown.append(upper_text(square));
  return shown;
}

// What a phone types for a card number: mostly numbers around the cards
// there are, sometimes something no card is numbered as.
QString typed(std::uint8_t byte) {
  static const QStringList odd = {QStringLiteral("07"),          QStringLiteral("0"),
                                  QStringLiteral("abc"),         QStringLiteral(" 12"),
                                  QStringLiteral("12 "),         QString(),
                                  QStringLiteral("-3"),          QStringLiteral("+4"),
                                  QStringLiteral("1e2"),         QStringLiteral("999999999"),
                                  QStringLiteral("1000000000"),  QStringLiteral("٣"),
                                  QStringLiteral("１２"),        QStringLiteral("4294967297"),
                                  QString(64, QLatin1Char('9')), QStringLiteral("12\u0000"),
                                  QStringLiteral("61"),          QStringLiteral("62")};
  if (byte < 0xE0) return QString::number(1 + byte % 72);
  return odd.at(byte % odd.size());
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool more() const { return pos_ < size_; }
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

class Room {
 public:
  Room() {
    resource_dir_ = home_.file(QStringLiteral("resources"));
    const QString sfx = resource_dir_ + QStringLiteral("/sound_effect");
    QDir().mkpath(sfx);
    QStringList cues{QStringLiteral("no_clue.wav"), INTERMISSION_MUSIC_FILE};
    for (const auto& cue : cue_table()) cues.append(cue.second);
    for (const QString& cue : cues) {
      QFile file(sfx + QLatin1Char('/') + cue);
      check(file.open(QIODevice::WriteOnly) && file.write("stand-in") == 8, "cannot write a cue");
    }
    check(!init_folders(resource_dir_), "cannot make the folders");

    AppServices services;
    auto dialogs = std::make_unique<testing::ScriptedDialogs>();
    auto audio = std::make_unique<testing::RecordingAudio>();
    dialogs_ = dialogs.get();
    audio_ = audio.get();
    services.dialogs = std::move(dialogs);
    services.audio = std::move(audio);
    services.open_file = [](const QString&) { return true; };
    app_ = std::make_unique<TrivoraApp>(&window_, std::move(services));
    app_->heartbeat_timer->stop();

    for (int which = 0; which < 3; ++which) {
      const Pack pack = make_pack(which);
      app_->library.insert(PACK_NAMES[which], pack);
      registry_.insert(PACK_NAMES[which], make_cards(which, pack));
      app_->quiz_selector->addItem(PACK_NAMES[which]);
    }
    for (int n = 0; n < KEYS; ++n) keys_.append(guest_key(QByteArray("fuzz-phone-token-") + QByteArray::number(n)));
    desk().set_clock_for_testing([this] { return now_ms_; });
    check(!app_->start_phone_server(QHostAddress::LocalHost, 0).isEmpty(), "the guest server did not start");
    app_->phone_room->on_frame_for_testing = [this](const QByteArray& key, const QByteArray& frame) {
      if (checking_) check_frame(key, frame);
    };
  }

  QString home() const { return home_.path(); }

  void run(const std::uint8_t* data, std::size_t size) {
    reset();
    checking_ = true;
    Input in(data, size);
    while (in.more())
      if (step(in)) {
        // A host's step is one event: the show feed delivers as it ends.
        app_->show_feed.deliver_now();
        check_last_frames();
      }
    events();
    check_last_frames();
    checking_ = false;
  }

 private:
  PhoneCards& desk() { return *app_->phone_cards; }

  // The same start for every input: pack 0 armed with its printed cards,
  // no phone, no digital card, no claim, the host's settings as at start-up.
  void reset() {
    checking_ = false;
    set_write_faults_for_testing({});
    now_ms_ += 3600 * 1000;  // every claim spacing of earlier inputs is over
    order_.seed(20261216);
    if (app_->bingo_menu_window) app_->resume_game();
    dialogs_->yes_no_answers = {true};
    app_->stop_game();
    desk().room_closed();
    app_->card_database = registry_;
    desk().registry_cleared();
    desk().set_offer_digital(false);
    desk().set_per_phone_cap(DEFAULT_CARDS_PER_PHONE);
    desk().set_total_cap(DEFAULT_DIGITAL_CARDS);
    app_->break_step_timer->stop();
    app_->break_timer_remaining = 0.0;
    app_->is_paused = false;
    app_->verification_active = false;
    app_->verification_cid.clear();
    app_->verification_items.clear();
    app_->prompter_phase.clear();
    app_->set_mode(MODE_SINGLE);
    arm(0);
    events();
    sockets_.clear();
    last_cards_.clear();
    dialogs_->calls.clear();
    dialogs_->yes_no_answers.clear();
    audio_->events.clear();
  }

  void arm(int which) {
    {
      const QSignalBlocker quiet(app_->quiz_selector);
      app_->quiz_selector->setCurrentIndex(app_->quiz_selector->findText(PACK_NAMES[which]));
    }
    app_->on_quiz_selected();
    // The same play order for the same input: the program's own shuffle
    // draws from the system's entropy. (Digital cards still do.)
    std::shuffle(app_->play_queue.begin(), app_->play_queue.end(), order_);
  }

  // Zero-time timers (drawing the cards asked for, the journal's write) and
  // windows closed.
  static void events() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // A socket of this key joins (the server tells on every one).
  void join(const QByteArray& key, const QByteArray& address) {
    if (sockets_.value(key) == 0) last_cards_.remove(key);
    ++sockets_[key];
    desk().phone_joined(key, address);
  }

  // One step; whether it was the host's (the show may have moved).
  bool step(Input& in) {
    // Kinds 27 to 31 are follows again, and a join.
    static constexpr std::uint8_t more[] = {2, 3, 2, 3, 0};
    std::uint8_t op = in.byte() % 32;
    if (op >= 27) op = more[op - 27];
    const QByteArray& key = keys_.at(in.byte() % KEYS);
    // What a phone sends comes over a socket: one joins first if none is open.
    if (((op >= 2 && op <= 5) || op == 25 || op == 26))
      for (const QByteArray& phone : op >= 25 ? keys_ : QList<QByteArray>{key})
        if (sockets_.value(phone) == 0) join(phone, ADDRESSES[keys_.indexOf(phone) % 3]);
    switch (op) {
      case 0: join(key, ADDRESSES[in.byte() % 3]); break;
      case 1:  // a socket goes; the desk hears when the key's last one went
        if (sockets_.value(key) == 0) break;
        if (--sockets_[key] == 0) {
          sockets_.remove(key);
          last_cards_.remove(key);
          desk().phone_left(key);
        }
        break;
      case 2: {  // follows numbers as typed
        QStringList texts;
        const int count = in.byte() % (MAX_FOLLOWED_CARDS + 1);
        for (int i = 0; i < count; ++i) texts.append(typed(in.byte()));
        desk().phone_follows(key, texts);
        break;
      }
      case 3: {  // follows a run of numbers
        QStringList texts;
        const int first = 1 + in.byte() % 64;
        const int count = 1 + in.byte() % MAX_FOLLOWED_CARDS;
        for (int i = 0; i < count; ++i) texts.append(QString::number(first + i));
        desk().phone_follows(key, texts);
        break;
      }
      case 4: desk().phone_asks(key); break;
      case 5: desk().phone_claims(key, typed(in.byte())); break;
      case 6: desk().set_offer_digital((in.byte() & 1) != 0); break;
      case 7: desk().set_per_phone_cap(in.byte() % (MAX_CARDS_PER_PHONE + 3) - 1); break;
      case 8: {
        const std::uint8_t cap = in.byte();
        desk().set_total_cap(cap < 0xF0 ? cap % 12 : 10000 + cap);
        break;
      }
      case 9: events(); break;
      case 10: now_ms_ += qint64(in.byte()) * 100; break;
      case 11: app_->next_question(); break;
      case 12: app_->set_game_state(STATE_CLUE1); break;
      case 13: app_->set_game_state(STATE_CLUE2); break;
      case 14: app_->set_game_state(STATE_REVEAL); break;
      case 15: app_->set_game_state(STATE_BETWEEN); break;
      case 16:
        app_->trigger_break();
        app_->break_step_timer->stop();  // the intermission clock is not this test's
        break;
      case 17:  // BINGO / PAUSE, a number typed, VERIFY CARD
        app_->open_bingo_menu();
        if (app_->ent_verify_menu) app_->ent_verify_menu->setText(typed(in.byte()));
        app_->verify_in_menu();
        break;
      case 18: {
        static const QString modes[] = {QString(), MODE_SINGLE, MODE_DOUBLE, MODE_BLACKOUT};
        app_->resume_game(modes[in.byte() % 4]);
        break;
      }
      case 19: {
        static const QString modes[] = {MODE_SINGLE, MODE_DOUBLE, MODE_BLACKOUT};
        app_->set_mode(modes[in.byte() % 3]);
        break;
      }
      case 20: arm(in.byte() % 3); break;
      case 21:
        dialogs_->yes_no_answers = {(in.byte() & 3) != 0};
        app_->stop_game();
        dialogs_->yes_no_answers.clear();
        break;
      case 22: app_->verify_next_claim(); break;
      case 23: desk().dismiss_claim(in.byte() % 4 - 1); break;
      case 24: {  // the disk fills up for the next write or two
        const std::uint8_t how = in.byte();
        set_write_faults_for_testing({how % 4, 1 + (how >> 2) % 2, qint64(how >> 3)});
        break;
      }
      case 25: {  // the whole room follows at once, each phone the run after the last one's
        const int first = 1 + in.byte() % 64;
        const int count = 1 + in.byte() % MAX_FOLLOWED_CARDS;
        for (int phone = 0; phone < KEYS; ++phone) {
          QStringList texts;
          for (int i = 0; i < count; ++i) texts.append(QString::number(first + phone * count + i));
          desk().phone_follows(keys_.at(phone), texts);
        }
        break;
      }
      default:  // the whole room asks for digital cards at once
        for (const QByteArray& phone : std::as_const(keys_)) desk().phone_asks(phone);
        break;
    }
    return op >= 11 && op <= 24;
  }

  void check_frame(const QByteArray& key, const QByteArray& frame) {
    check(keys_.contains(key), "a frame for a key no phone has", key);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(frame, &error);
    check(error.error == QJsonParseError::NoError && document.isObject(), "a frame that is not a JSON object", frame);
    check(document.toJson(QJsonDocument::Compact) == frame, "a frame not as Qt's compact writer writes it", frame);
    const QJsonObject object = document.object();
    const QString kind = object.value(QStringLiteral("t")).toString();
    if (kind == QStringLiteral("cards")) {
      check_cards(key, object, frame);
      last_cards_.insert(key, object);
    } else if (kind == QStringLiteral("note")) {
      check(object.size() == 2 && object.value(QStringLiteral("text")).isString() &&
                !object.value(QStringLiteral("text")).toString().isEmpty(),
            "a note without its text", frame);
    } else if (kind == QStringLiteral("verdict")) {
      const QJsonValue ok = object.value(QStringLiteral("ok"));
      check(object.size() == 4 && ok.isBool() &&
                is_plain_card_number(object.value(QStringLiteral("card")).toString()) &&
                object.value(QStringLiteral("text")).toString() == (ok.toBool() ? VERDICT_CONFIRMED : VERDICT_NOT_YET),
            "a verdict of another shape", frame);
    } else {
      fail("a frame of no known kind", frame);
    }
  }

  void check_cards(const QByteArray& key, const QJsonObject& object, const QByteArray& frame) {
    check(sockets_.value(key) > 0, "a cards frame for a phone not connected", frame);
    const bool refusals = object.contains(QStringLiteral("refused"));
    check(object.size() == (refusals ? 5 : 4) && object.value(QStringLiteral("cards")).isArray() &&
              object.value(QStringLiteral("claims")).isArray() && object.value(QStringLiteral("offer")).isBool(),
          "a cards frame of another shape", frame);
    // What the phone's last follow held that is no card for it, as it typed
    // it: never an empty list, never more than a phone may follow.
    if (refusals) {
      const QStringList refused = strings_of(object.value(QStringLiteral("refused")).toArray());
      check(!refused.isEmpty() && refused.size() <= MAX_FOLLOWED_CARDS, "a list of refused numbers of another size",
            frame);
    }
    const QString& pack = app_->current_quiz_name;
    const PhoneCards& cards_desk = desk();

    QStringList claims;
    for (const CardClaim& claim : cards_desk.claims())
      if (claim.guest == key) claims.append(claim.card);
    check(strings_of(object.value(QStringLiteral("claims")).toArray()) == claims,
          "claims that are not the phone's waiting claims", frame);

    int held = 0;
    for (const CardBinding& binding : cards_desk.bindings())
      if (binding.pack == pack && binding.guest == key) ++held;
    if (object.value(QStringLiteral("offer")).toBool())
      check(cards_desk.offer_digital() && !pack.isEmpty() && held < cards_desk.per_phone_cap() &&
                cards_desk.digital_cards_of(pack) < cards_desk.total_cap(),
            "an offer the host's settings do not allow", frame);

    const ExpectedMarks expected(*app_);
    QStringList seen;
    bool printed_yet = false;
    for (const QJsonValue value : object.value(QStringLiteral("cards")).toArray()) {
      check(value.isObject(), "a card that is not an object", frame);
      const QJsonObject card = value.toObject();
      const QString number = card.value(QStringLiteral("card")).toString();
      const QString kind = card.value(QStringLiteral("kind")).toString();
      check(card.size() == 4 && is_plain_card_number(number) && !seen.contains(number) &&
                card.value(QStringLiteral("hits")).isArray() && card.value(QStringLiteral("squares")).isArray(),
            "a card of another shape, or twice", frame);
      seen.append(number);
      const CardBinding* binding = nullptr;
      for (const CardBinding& b : cards_desk.bindings())
        if (b.pack == pack && b.card == number) binding = &b;
      if (kind == QStringLiteral("digital")) {
        check(!printed_yet && binding && binding->guest == key, "a digital card the phone does not hold", frame);
      } else {
        check(kind == QStringLiteral("printed") && !binding, "a printed card that is a phone's digital card", frame);
        printed_yet = true;
      }
      const QStringList squares = app_->card_database.value(pack).value(number);
      check(!squares.isEmpty(), "a card the registry does not hold", frame);
      check(strings_of(card.value(QStringLiteral("squares")).toArray()) == shown_squares(squares),
            "squares that are not the registry's", frame);
      check(marks_of(card) == expected.of(squares), "marks the card check does not make", frame);
    }
  }

  static QStringList strings_of(const QJsonArray& array) {
    QStringList strings;
    for (const QJsonValue value : array) {
      check(value.isString(), "a text that is not a string");
      strings.append(value.toString());
    }
    return strings;
  }

  static QList<bool> marks_of(const QJsonObject& card) {
    QList<bool> marks;
    for (const QJsonValue hit : card.value(QStringLiteral("hits")).toArray()) {
      check(hit.isDouble() && (hit.toInt() == 0 || hit.toInt() == 1), "a mark that is not 0 or 1");
      marks.append(hit.toInt() == 1);
    }
    return marks;
  }

  // No phone is left with marks the show has moved past.
  void check_last_frames() {
    if (last_cards_.isEmpty()) return;
    const ExpectedMarks expected(*app_);
    const PackCards cards = app_->card_database.value(app_->current_quiz_name);
    for (const QJsonObject& last : std::as_const(last_cards_)) {
      for (const QJsonValue value : last.value(QStringLiteral("cards")).toArray()) {
        const QJsonObject card = value.toObject();
        const QStringList squares = cards.value(card.value(QStringLiteral("card")).toString());
        if (squares.isEmpty()) continue;  // a card of another pack: the show moved on
        if (marks_of(card) != expected.of(squares))
          fail("a phone left with marks of an earlier moment", QJsonDocument(last).toJson(QJsonDocument::Compact));
      }
    }
  }

  testing::TempHome home_;
  QString resource_dir_;
  QMainWindow window_;
  std::unique_ptr<TrivoraApp> app_;
  testing::ScriptedDialogs* dialogs_ = nullptr;
  testing::RecordingAudio* audio_ = nullptr;
  CardRegistry registry_;
  QList<QByteArray> keys_;
  qint64 now_ms_ = 0;
  std::mt19937 order_;
  bool checking_ = false;
  QHash<QByteArray, int> sockets_;  // sockets open per key
  QHash<QByteArray, QJsonObject> last_cards_;
};

Room* room = nullptr;
QString home_folder;

// The application is never torn down (the server's thread runs to the
// end), but its temporary HOME goes with a run that ends normally.
void remove_home() { QDir(home_folder).removeRecursively(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
  // Every save syncs: in memory that costs nothing, on a disk milliseconds.
  if (qEnvironmentVariableIsEmpty("TMPDIR") && QFileInfo(QStringLiteral("/dev/shm")).isWritable())
    qputenv("TMPDIR", "/dev/shm");
  // The desk logs refusals and failed saves; the fuzzer makes thousands.
  QLoggingCategory::setFilterRules(QStringLiteral("trivora.*.info=false\ntrivora.*.warning=false"));
  set_verify_fatal(true);
  static int argc = 1;
  static char name[] = "fuzz_card_desk";
  static char* argv[] = {name, nullptr};
  // Both live as long as the process: the server's thread never stops.
  new QApplication(argc, argv);
  room = new Room();
  home_folder = room->home();
  std::atexit(remove_home);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  room->run(data, size);
  return 0;
}
