#pragma once

#include <QHostAddress>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "app/bound_values.h"
#include "app/host_dialogs.h"
#include "app/show_feed.h"
#include "packs/pack_types.h"
#include "sound/audio_out.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMainWindow;
class QScrollArea;
class QScrollBar;
class QTimer;
class QTreeWidget;
class QWidget;

namespace trivora {

namespace cards {
class AnswerWraps;
}

struct CardClaim;
class GuestWindow;
class OrvaneButton;
class PhoneCards;
class PhoneRoom;
class HostWindows;
class PdfDocument;
class ShowKeys;

// Replaceable services; tests install scripted and recording ones.
struct AppServices {
  std::unique_ptr<HostDialogs> dialogs;  // default: Qt's modal dialogs
  std::unique_ptr<AudioOut> audio;       // default: SDL2_mixer
  // Opens a written file with the desktop's viewer; false when none is
  // registered. Default: platform_open_file.
  std::function<bool(const QString& path)> open_file;
};

// The one application object: it owns every piece of the running show's
// state. Method bodies live with the subsystem they belong to; each group
// below names the file that holds its bodies.
class TrivoraApp {
 public:
  // ---- construction: app/trivora_app.cpp ----
  explicit TrivoraApp(QMainWindow* root, AppServices services = {});
  ~TrivoraApp();
  TrivoraApp(const TrivoraApp&) = delete;
  TrivoraApp& operator=(const TrivoraApp&) = delete;

  // ---- fields, in the order they are created ----
  QMainWindow* root = nullptr;
  std::optional<QImage> tv_raw_image;
  std::optional<QImage> tv_bg_image_ref;
  int last_tv_w = 0;
  int last_tv_h = 0;
  QString logo_path;
  QString tv_bg_path;
  bool audio_ok = false;
  QMap<QString, std::shared_ptr<LoadedSound>> sounds;
  PackLibrary library;
  CardRegistry card_database;
  QString current_quiz_name;
  Pack questions;
  QList<int> play_queue;
  QSet<QString> played_answers;
  // The played answers the room has been shown: each question's answer from
  // its reveal on. A question whose reveal the host skipped (straight to the
  // gap, or on to an intermission) played its answer without showing it.
  QSet<QString> revealed_answers;
  QStringList history_list;
  QString game_state = QStringLiteral("IDLE");
  bool is_paused = false;
  int current_q_index = -1;
  BoundInt total_timer_input{40};
  BoundInt auto_interval{3};
  BoundInt t_question{0};
  BoundInt t_clue1{0};
  BoundInt t_clue2{0};
  BoundInt t_reveal{0};
  double current_countdown = 0.0;
  double max_countdown = 1.0;
  BoundBool auto_advance{true};
  BoundBool auto_run_active{false};
  BoundBool sounds_muted{false};
  double break_timer_remaining = 0.0;
  QPointer<QWidget> second_window;
  QPointer<QWidget> tv_canvas;
  QPointer<QWidget> bingo_menu_window;
  BoundText current_game_mode{QStringLiteral("SINGLE BINGO")};
  bool verification_active = false;
  QString verification_cid;
  QStringList verification_items;
  // The verification center's verdict on that card, as the host heard it:
  // it wins under the pattern.
  bool verification_wins = false;

  // What the show journal keeps between its writes (show/show_resume.cpp):
  // the phase whose texts the prompter shows, which an intermission hides
  // from game_state; the intermission second last written; the write that
  // follows a change of where the show stands once the event that made it
  // is done.
  QString prompter_phase;
  int journaled_break_second = -1;
  std::unique_ptr<QTimer> journal_soon_timer;
  // The host is being asked whether to resume: the phones see the show
  // where it stood, and the journal is left as the crash left it.
  bool asking_to_resume = false;

  // Things start-up found that the host must hear of (a data file kept
  // aside, say), shown once by after_console_shown().
  QStringList startup_notices;

  // ---- console widgets, created by setup_scroll_container / setup_ui ----
  QScrollArea* main_canvas = nullptr;
  QScrollBar* main_scrollbar = nullptr;
  QWidget* scrollable_frame = nullptr;
  QPixmap logo_photo;
  OrderedMap<QString, OrvaneButton*> mode_buttons;
  QComboBox* quiz_selector = nullptr;
  QTreeWidget* tree = nullptr;
  QLabel* lbl_countdown_main = nullptr;
  QLabel* lbl_break_clock = nullptr;  // beside the countdown, in an intermission
  QLabel* lbl_claims = nullptr;       // the phones' claims, always in view
  QLabel* display_box = nullptr;
  QListWidget* host_log = nullptr;
  QPointer<QLineEdit> ent_verify_menu;

  // ---- services and timers ----
  std::unique_ptr<HostDialogs> dialogs;
  std::unique_ptr<AudioOut> audio;
  QTimer* heartbeat_timer = nullptr;   // the production clock's one-shot
  QTimer* break_step_timer = nullptr;  // the intermission clock's one-shot
  std::function<bool(const QString& path)> open_file;
  std::unique_ptr<ShowKeys> show_keys;  // the clicker and keyboard keys
  // Keeps the host's windows and dialogs on the console's screen.
  std::unique_ptr<HostWindows> host_windows;
  // Watches the main window's close requests (see confirm_quit).
  std::unique_ptr<QObject> close_guard;
  // What changed in the show, for the rooms that follow it (the phones, their
  // TV mirrors, the card desk): the show's code tells it, and never names them.
  ShowFeed show_feed;
  std::unique_ptr<PhoneRoom> phone_room;    // the guest server, off until the host starts it
  std::unique_ptr<PhoneCards> phone_cards;  // the phones' cards and claims
  bool tv_shows_join = false;               // the join address and its QR code on the TV
  // The address phones join at and its QR code (one pixel per module) while
  // the guest server runs; empty while it is off.
  QString join_url;
  QImage join_qr;

  // ---- host console: ui/console.cpp ----
  void setup_scroll_container();
  void setup_ui();
  void set_mode(const QString& mode);
  void show_manual();
  // The break clock beside the countdown: shown as the TV shows it during an
  // intermission, hidden otherwise.
  void show_break_clock();

  // ---- show engine: show/show_machine.cpp ----
  void on_quiz_selected();
  void next_question();
  void set_game_state(const QString& state);
  void trigger_break();
  void break_step();
  void stop_game();
  // Holds the show where it stands, as the verification center does: a
  // phone's claim while the host wants PAUSE ON CLAIM.
  void pause_show();
  // ---- production clock: show/production_clock.cpp ----
  void timer_heartbeat();  // one step, then re-arm
  void heartbeat_step();   // the step alone
  // ---- phase timing: show/phase_timing.cpp ----
  void auto_calculate_timers();

  // ---- pack import: packs/pack_import.cpp ----
  void load_game_file();
  // ---- pack library: packs/pack_library.cpp ----
  void load_data();
  void save_library();
  void save_cards();
  // Adds cards to a pack's registry and saves it (digital cards phones asked
  // for); when it cannot be saved they leave it again and the failure is
  // thrown.
  void add_registry_cards(const QString& pack, const PackCards& cards);
  // Takes such cards out again and saves, as far as the disk lets it: the
  // file may keep cards nobody was shown, which like spare printed cards are
  // never claimed from a phone.
  void remove_registry_cards(const QString& pack, const QStringList& numbers);
  void update_tree();
  void delete_quiz();
  void master_reset();

  // ---- card printing: cards/card_printing.cpp, cards/card_sheet.cpp (draw_card) ----
  void generate_cards();
  // With `wraps`, the run's answers are wrapped once (cards/card_layout.h).
  void draw_card(PdfDocument& c, long long num, const QStringList& layout, cards::AnswerWraps* wraps = nullptr);
  // ---- verification center: cards/verification_center.cpp ----
  void open_bingo_menu();
  void verify_in_menu();
  void resume_game(const QString& mode = QString());

  // ---- guest view: guest/guest_view.cpp ----
  void open_tv();
  void update_tv_loop();
  void read_large_background(GuestWindow* window);

  // ---- sound: sound/cue_player.cpp ----
  void open_audio();
  void play_sfx(const QString& key);
  void start_break_music();
  void stop_music_for_next_question();

  // ---- show journal: show/show_resume.cpp ----
  // Records what a card check depends on and where the show stands, at each
  // change of it.
  void journal_show();
  // A phase or the gap has started: records it (a question at once, the
  // other phases once the event is done), and lets the countdown a resume
  // held run from here on.
  void journal_phase_change();
  // One intermission step: records the intermission clock, once the step is
  // done, when its whole second changes.
  void journal_break_clock();
  // Ends the journal: a clean exit, STOP SHOW, MASTER RESET.
  void end_show_journal();
  // Offers once to resume what the journal holds; discards what cannot be.
  void resume_interrupted_show();

  // ---- guest server: phones/phone_ops.cpp ----
  // Starts serving the show to phones and screens on the address (null: the
  // first interface that is up) and port. Gives the join address, or tells
  // the host why it could not start and gives an empty text.
  QString start_phone_server(const QHostAddress& address = QHostAddress(), quint16 port = 8080);
  // Closes every connection and the listening socket.
  void stop_phone_server();
  // ---- what the room had, across a crash: phones/room_memory.cpp ----
  // Keeps the server's network, port and state and the evening's switches
  // in phone_evening.json when one of them changed.
  void remember_phone_room();
  // After a crash, before the host is asked to resume: the server starts
  // again where it served, if it was on. Gives whether it runs.
  bool start_remembered_phone_server();
  // A resumed show's switches, caps and TV window as they were.
  void restore_phone_room();
  // Stops a running server, or starts one where the console says.
  void toggle_phone_server();
  // Shows or hides the join address and its QR code on the TV.
  void toggle_join_on_tv();
  // The BINGO claims from phones that wait for the host, oldest first, as
  // the show journal keeps them; and a resumed show's claims put back.
  QList<CardClaim> waiting_claims() const;
  void restore_waiting_claims(const QList<CardClaim>& claims);
  // Reads who holds which digital card (start-up, and with the registry
  // after an import). Gives the file and the copy kept aside when it could
  // not be read.
  std::optional<std::pair<QString, QString>> load_digital_cards();
  // Pauses the show and verifies the oldest BINGO claim from a phone in the
  // verification center, as if the host had typed its number; the phone
  // hears the verdict. Nothing without a claim.
  void verify_next_claim();
  // ---- the console's phone parts: phones/phone_panel.cpp ----
  // The PHONES frame: the server's switch, address, state, join code, lock.
  QWidget* build_phones_frame(QWidget* parent);
  // The claims line beside the clock (lbl_claims), after the claims changed.
  void refresh_claims_line();

  // ---- start-up and focus: app/trivora_app.cpp ----
  // Runs once, after the console is first shown: tells the host what start-up
  // found and offers to resume a show a crash interrupted. main() calls it;
  // tests call it directly.
  void after_console_shown();

  // Moves the keyboard focus back to the main window; while the host drives
  // the show from a full-screen TV window on the console's own screen, back
  // to that window instead, so the console never comes up over it.
  void focus_main_window();

  // True from the first question played until the next arming or STOP SHOW.
  bool show_in_progress() const;
  // Whether a close request of the main window may go through: at once
  // without a show in progress, else only when the host says Yes. Refused
  // while a modal dialog is open, which the host answers first.
  bool confirm_quit();
};

}  // namespace trivora
