/*
 * Builds the application object over the given main window. It sizes and colours the window, and
 * takes the host dialogs, audio output and file opener from the services or else the real ones. It
 * then resets the show state and wires two single-shot timers. After that it builds the UI, loads
 * the data, and attaches the show keys, the host windows and a close guard. Teardown removes those
 * parts in reverse, so that parts calling back into the object stop before it goes. After the
 * console is first shown, after_console_shown reports the startup notices and then calls
 * resume_interrupted_show.
 */
#include "app/trivora_app.h"
#include "phones/phone_cards.h"
#include "phones/phone_room.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPalette>
#include <QScreen>
#include <QTimer>

#include <utility>

#include "app/folders.h"
#include "app/platform.h"
#include "show/settings_file.h"
#include "sound/sfx_factory.h"
#include "ui/host_windows.h"
#include "ui/palette.h"
#include "ui/show_keys.h"

namespace trivora {

namespace {

// A file of that name in the root folder takes precedence over the shipped resource of the same
// name.
QString root_or_resource(const QString& name) {
  const QString local = join_path(ORVANE_ROOT, name);
  return QFileInfo::exists(local) ? local : resource_path(name);
}

// Asks before the main window closes in the middle of a show; any main
// window the application is given gets it.
class CloseGuard : public QObject {
 public:
  // The QPointer lets the destructor skip removing the filter when the window is already gone.
  CloseGuard(TrivoraApp& app, QWidget* window) : app_(app), window_(window) { window_->installEventFilter(this); }
  ~CloseGuard() override {
    if (window_) window_->removeEventFilter(this);
  }
  CloseGuard(const CloseGuard&) = delete;
  CloseGuard& operator=(const CloseGuard&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Returning true swallows the close event and the window stays open. Returning false lets it
    // close as usual.
    if (watched != window_ || event->type() != QEvent::Close) return false;
    if (app_.confirm_quit()) return false;
    event->ignore();
    return true;
  }

 private:
  TrivoraApp& app_;
  QPointer<QWidget> window_;
};

QTimer* make_one_shot(QObject* owner) {
  auto* timer = new QTimer(owner);
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  // The timer fires once, 100 ms after each start, and must be started again for the next tick.
  timer->setInterval(100);
  return timer;
}

}  // namespace

// Each service left empty in services is replaced by the real one: Qt dialogs parented to the
// window, the audio from make_sdl_audio_out, or platform_open_file.
TrivoraApp::TrivoraApp(QMainWindow* main_window, AppServices services)
    : root(main_window),
      dialogs(services.dialogs ? std::move(services.dialogs) : std::make_unique<QtHostDialogs>(main_window)),
      audio(services.audio ? std::move(services.audio) : make_sdl_audio_out()),
      open_file(services.open_file ? std::move(services.open_file) : platform_open_file) {
  root->setWindowTitle(QStringLiteral("Trivora Bingo"));

  const QScreen* screen = root->screen() ? root->screen() : QGuiApplication::primaryScreen();
  // With no screen at all, a 1280x720 area is assumed.
  const QRect area = screen ? screen->geometry() : QRect(0, 0, 1280, 720);
  // On a 1920x1080 screen this gives 1824x918, placed 10 pixels in from the screen's top-left
  // corner.
  root->resize(static_cast<int>(area.width() * 0.95), static_cast<int>(area.height() * 0.85));
  root->move(area.x() + 10, area.y() + 10);

  platform_set_app_id();
  platform_set_window_icon(root, root_or_resource(QStringLiteral("logo.ico")));

  QPalette navy = root->palette();
  navy.setColor(QPalette::Window, QColor(ORVANE_NAVY));
  root->setPalette(navy);
  root->setAutoFillBackground(true);

  tv_raw_image.reset();
  tv_bg_image_ref.reset();
  last_tv_w = last_tv_h = 0;
  logo_path = root_or_resource(QStringLiteral("logo.png"));
  tv_bg_path = resource_path(QStringLiteral("tv_background.jpg"));

  SFXFactory::generate_all();
  open_audio();

  library.clear();
  card_database.clear();
  current_quiz_name.clear();
  questions.clear();
  play_queue.clear();
  played_answers.clear();
  revealed_answers.clear();
  history_list.clear();
  game_state = QStringLiteral("IDLE");
  is_paused = false;
  current_q_index = -1;

  const int delay = read_saved_delay(SETTINGS_FILE);
  total_timer_input.set(DEFAULT_TOTAL_PACE);
  auto_interval.set(delay);
  t_question.set(0);
  t_clue1.set(0);
  t_clue2.set(0);
  t_reveal.set(0);
  auto_calculate_timers();

  current_countdown = 0.0;
  max_countdown = 1.0;
  auto_advance.set(true);
  auto_run_active.set(false);
  sounds_muted.set(false);
  break_timer_remaining = 0.0;
  second_window = nullptr;
  tv_canvas = nullptr;
  bingo_menu_window = nullptr;
  current_game_mode.set(QStringLiteral("SINGLE BINGO"));
  verification_active = false;
  verification_cid.clear();
  verification_items.clear();
  verification_wins = false;

  // Both timers are parented to the root window, so Qt deletes them with it. The destructor still
  // stops them, because their handlers call into this object.
  heartbeat_timer = make_one_shot(root);
  QObject::connect(heartbeat_timer, &QTimer::timeout, root, [this] { timer_heartbeat(); });
  break_step_timer = make_one_shot(root);
  QObject::connect(break_step_timer, &QTimer::timeout, root, [this] { break_step(); });

  phone_cards = std::make_unique<PhoneCards>(*this);
  setup_scroll_container();
  setup_ui();
  load_data();
  // These three are made only after the UI and the data exist, and the destructor removes them
  // first.
  show_keys = std::make_unique<ShowKeys>(*this);
  host_windows = std::make_unique<HostWindows>(*this);
  close_guard = std::make_unique<CloseGuard>(*this, root);
}

TrivoraApp::~TrivoraApp() {
  // The guard goes first, so a close during teardown no longer asks the host.
  close_guard.reset();
  host_windows.reset();
  show_keys.reset();
  // The server's threads end first: they hold frames of this show.
  phone_room.reset();
  phone_cards.reset();
  // The guest window's redraw and its background reader call back into
  // this object: they end with it.
  if (second_window) delete second_window.data();
  if (heartbeat_timer) heartbeat_timer->stop();
  if (break_step_timer) break_step_timer->stop();
  // Loaded sounds belong to the mixer: free them before it closes.
  sounds.clear();
  audio.reset();
}

void TrivoraApp::after_console_shown() {
  // std::exchange empties the list before any warning opens. A notice added while a warning is
  // showing stays in startup_notices instead of being shown twice.
  const QStringList notices = std::exchange(startup_notices, {});
  for (const QString& notice : notices) dialogs->warning(QStringLiteral("Warning"), notice);
  resume_interrupted_show();
}

void TrivoraApp::focus_main_window() {
  if (!root) return;
  QWidget* guest = second_window.data();
  // The guest window covers the console only when it is visible, full screen, and on the main
  // window's screen.
  const bool guest_covers_console =
      guest && guest->isVisible() && guest->isFullScreen() && guest->screen() == root->screen();
  if (guest_covers_console && show_keys && show_keys->host_on_guest_window()) {
    // Raising the console here would put it in front of the room's picture.
    guest->activateWindow();
    return;
  }
  root->activateWindow();
  root->setFocus(Qt::OtherFocusReason);
}

// A show is in progress when a question is current or history holds anything. An idle console with
// empty history quits without asking.
bool TrivoraApp::show_in_progress() const { return current_q_index >= 0 || !history_list.isEmpty(); }

bool TrivoraApp::confirm_quit() {
  if (QWidget* modal = QApplication::activeModalWidget()) {
    // The open dialog waits for an answer (it may be this very question):
    // the close request is refused and the dialog comes to the front.
    modal->raise();
    modal->activateWindow();
    return false;
  }
  if (!show_in_progress()) return true;
  // While this modal question is open, a second close request finds it as the active modal widget,
  // which is then raised instead of asked again.
  return dialogs->ask_yes_no(QStringLiteral("Quit"), QStringLiteral("A show is running. Quit Trivora Bingo?"));
}

}  // namespace trivora
