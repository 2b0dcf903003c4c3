// The host console: one scrollable page of settings, library, show controls
// and the production log, plus the pattern highlight and the manual window.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <exception>
#include <functional>

#include "app/trivora_app.h"
#include "base/logging.h"
#include "guest/lanczos.h"
#include "show/show_texts.h"
#include "ui/console_parts.h"
#include "ui/manual_text.h"
#include "ui/orvane_button.h"
#include "ui/palette.h"
#include "ui/show_keys.h"
#include "ui/spare_share_layout.h"
#include "ui/widget_colours.h"

namespace trivora {

namespace {

// Side of the header logo in pixels; `resize_logo` passes it as both the target width and the
// target height.
constexpr int kLogoSize = 60;

QImage resize_logo(const QImage& image) { return lanczos_resize(image, kLogoSize, kLogoSize); }

// Builds a font by family name only. If no Arial is installed, Qt substitutes its own match, so
// sizes and boldness hold but the face may differ.
QFont arial(int points, bool bold = false) {
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(points);
  font.setBold(bold);
  return font;
}

// The toolkit's default face, pinned so that a bold or larger frame title
// around the widget is not inherited.
QFont default_face() {
  // A fresh QFont takes only the family and point size from the application font. Every other
  // attribute starts from its default and is not picked up from the parent.
  const QFont app = QApplication::font();
  QFont font(app.family(), app.pointSize());
  font.setBold(false);
  font.setItalic(false);
  return font;
}

// Accepts a colour name or a "#rrggbb" string read as Latin-1. A string QColor cannot parse gives
// an invalid colour.
QColor colour(const char* text) { return QColor(QString::fromLatin1(text)); }

// The layout is installed on `owner`, which then owns it. Spacing is zero, so widgets are
// separated only by the spacings that `stack` adds.
QVBoxLayout* column_layout(QWidget* owner, int left, int top, int right, int bottom) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(left, top, right, bottom);
  layout->setSpacing(0);
  return layout;
}

// Stacks a widget with its own space above and below, the way a packed
// control keeps its padding (neighbouring paddings add up).
void stack(QBoxLayout* layout, QWidget* widget, int above, int below, int stretch = 0, Qt::Alignment alignment = {}) {
  // Zero or negative padding adds nothing. Two widgets each stacked with 5 above and 5 below end
  // up 10 px apart, because the first one's 5 below is followed by the second one's 5 above.
  if (above > 0) layout->addSpacing(above);
  layout->addWidget(widget, stretch, alignment);
  if (below > 0) layout->addSpacing(below);
}

QWidget* plain_box(QWidget* parent, const char* background) {
  auto* box = new QWidget(parent);
  set_background_colour(box, colour(background));
  return box;
}

QLabel* make_label(QWidget* parent, const QString& text, const QFont& font, const char* fg, const char* bg) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  set_text_colour(label, colour(fg));
  set_background_colour(label, colour(bg));
  return label;
}

// The frame's column layout has `pad_x` at left and right and `pad_y` at top and bottom. Callers
// fetch it through `frame->layout()` and rely on it being a QVBoxLayout.
QGroupBox* titled_frame(QWidget* parent, const QString& title, const char* title_colour, int pad_x, int pad_y) {
  auto* frame = new QGroupBox(title, parent);
  frame->setFont(arial(10, true));
  set_background_colour(frame, colour(ORVANE_NAVY));
  set_text_colour(frame, colour(title_colour));
  column_layout(frame, pad_x, pad_y, pad_x, pad_y);
  return frame;
}

// Goes through `host_button`, which wraps the command so that a std::exception it throws is logged
// instead of escaping. Text is white unless `fg` is given.
OrvaneButton* make_button(QWidget* parent, const QString& caption, std::function<void()> command, const char* bg,
                          const QFont& font, int pady, const char* fg = "white") {
  return host_button(parent, caption, std::move(command), QString::fromLatin1(bg), QString::fromLatin1(fg), font, pady);
}

// Each button is moved onto the row and given share 1, so spare width is split evenly. Spacing is
// twice the edge padding, so the gap equals two neighbouring paddings. With `pad_x` 5 there is 5
// px at each end and 10 px between buttons.
QWidget* button_row(QWidget* parent, const char* background, int pad_x, const QList<OrvaneButton*>& buttons) {
  auto* row = plain_box(parent, background);
  auto* layout = new SpareShareLayout(row);
  layout->setContentsMargins(pad_x, 0, pad_x, 0);
  layout->setSpacing(2 * pad_x);
  for (auto* button : buttons) {
    button->setParent(row);
    layout->add_widget(button, 1);
  }
  return row;
}

// Entry <-> bound whole number, both ways. The widget may outlive the value
// or the reverse during teardown; each side checks the other still exists.
void bind_entry(QLineEdit* entry, BoundInt& value) {
  // The entry gets its text before the connection exists. Filling it in therefore does not send a
  // textChanged back into the value.
  entry->setText(value.text());
  // The entry is the connection's context, so the connection ends when the entry is destroyed. The
  // lambda holds `value` by reference.
  QObject::connect(entry, &QLineEdit::textChanged, entry, [&value](const QString& text) { value.set_text(text); });
  QPointer<QLineEdit> guard(entry);
  // The listener writes only when the texts differ, which ends the round trip. A keystroke sets
  // the value, the value notifies, and if the entry already shows the value's text it is left
  // alone, so setText does not move the cursor while typing.
  value.add_listener([guard, &value] {
    if (guard && guard->text() != value.text()) guard->setText(value.text());
  });
}

// Same two-way binding as `bind_entry`, for a check box. The comparison in the listener stops
// toggled and the listener from feeding each other.
void bind_check(QCheckBox* box, BoundBool& value) {
  box->setChecked(value.get());
  QObject::connect(box, &QCheckBox::toggled, box, [&value](bool on) { value.set(on); });
  QPointer<QCheckBox> guard(box);
  value.add_listener([guard, &value] {
    if (guard && guard->isChecked() != value.get()) guard->setChecked(value.get());
  });
}

// The pack selector and table keep the toolkit's light look: dark text on a
// light field reads best for long pack names, as on any desktop.
void use_light_field(QWidget* widget) {
  // Uses the current style's stock palette instead of the navy colours the widget would take from
  // its parent. Auto-fill makes the widget paint that palette's background itself.
  QPalette palette = QApplication::style()->standardPalette();
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

QLineEdit* timing_entry(QWidget* parent, BoundInt& value) {
  auto* entry = new QLineEdit(parent);
  entry->setFont(arial(12));
  entry->setAlignment(Qt::AlignCenter);
  set_text_colour(entry, colour("white"));
  set_background_colour(entry, colour(ORVANE_SLATE));
  bind_entry(entry, value);
  return entry;
}

// Caption at the left, a stretch, and a small entry at the right. Every phase entry therefore
// lines up at the frame's right edge, whatever its caption's length.
QWidget* phase_row(QWidget* parent, const QString& caption, BoundInt& value) {
  auto* row = plain_box(parent, ORVANE_NAVY);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(make_label(row, caption, arial(8), "white", ORVANE_NAVY));
  layout->addStretch(1);
  auto* entry = new QLineEdit(row);
  // The caption becomes the entry's object name, so the entry can be looked up by its visible
  // caption.
  entry->setObjectName(caption);
  entry->setFont(default_face());
  entry->setFrame(false);
  entry->setAlignment(Qt::AlignCenter);
  // Room for five digits plus 8 px for the line edit's inner margins. If a digit is 7 px wide, the
  // entry is 35 + 8 = 43 px.
  const int five_chars = entry->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 5;
  entry->setFixedWidth(five_chars + 8);
  set_text_colour(entry, colour("white"));
  set_background_colour(entry, colour(ORVANE_SLATE));
  bind_entry(entry, value);
  layout->addWidget(entry);
  return row;
}

QCheckBox* switch_box(QWidget* parent, const QString& text, const char* fg, BoundBool& value) {
  auto* box = new QCheckBox(text, parent);
  box->setFont(arial(9, true));
  // Navy behind the text, inside the indicator and under the pointer alike.
  // The background is painted from Base so that Window, from which the style
  // derives the indicator's outline, can stay light enough to see on navy;
  // the tick is white for the same reason.
  QPalette palette = box->palette();
  palette.setColor(QPalette::Base, colour(ORVANE_NAVY));
  palette.setColor(QPalette::Button, colour(ORVANE_NAVY));
  palette.setColor(QPalette::Window, QColor(0xcb, 0xd5, 0xe1));
  palette.setColor(QPalette::WindowText, colour(fg));
  palette.setColor(QPalette::Text, colour("white"));
  box->setPalette(palette);
  // With the role set to Base, auto-fill paints the box with the navy set just above and leaves
  // Window free to serve as the light outline colour.
  box->setBackgroundRole(QPalette::Base);
  box->setAutoFillBackground(true);
  bind_check(box, value);
  // The tooltip is looked up from the check box's visible text, the same way console buttons look
  // up theirs from their captions.
  box->setToolTip(key_tooltip(text));
  return box;
}

// The Keys page beside the manual: each key and what it does, read-only.
QTableWidget* keys_page(QWidget* parent) {
  // One row per entry in `key_help()`: the keys in bold yellow in the first column, what they do
  // in the second.
  const QList<KeyHelp>& rows = key_help();
  auto* table = new QTableWidget(static_cast<int>(rows.size()), 2, parent);
  table->setObjectName(QStringLiteral("keys"));
  table->setHorizontalHeaderLabels({QStringLiteral("KEY"), QStringLiteral("WHAT IT DOES")});
  // No row header, no editing, no selection and no focus. The page is for reading, and clicking it
  // does not take the keyboard.
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->setFocusPolicy(Qt::NoFocus);
  table->setWordWrap(true);
  table->setShowGrid(false);
  QPalette palette = table->palette();
  palette.setColor(QPalette::Base, colour(ORVANE_NAVY));
  palette.setColor(QPalette::Text, colour("white"));
  table->setPalette(palette);
  QFont key_font = default_face();
  key_font.setBold(true);
  for (int row = 0; row < rows.size(); ++row) {
    auto* key = new QTableWidgetItem(rows[row].keys);
    key->setFont(key_font);
    key->setForeground(colour(ORVANE_YELLOW));
    table->setItem(row, 0, key);
    table->setItem(row, 1, new QTableWidgetItem(rows[row].does));
  }
  // Rows are measured at the final column widths, and the page is tall
  // enough to show every row without scrolling.
  table->setColumnWidth(0, 250);
  table->setColumnWidth(1, 480);
  table->horizontalHeader()->setStretchLastSection(true);
  table->resizeRowsToContents();
  // The natural height is the header plus both frame edges plus every row. With a 30 px header, a
  // 1 px frame and ten rows of 40 px, that is 30 + 2 + 400 = 432.
  int height = table->horizontalHeader()->sizeHint().height() + 2 * table->frameWidth();
  for (int row = 0; row < table->rowCount(); ++row) height += table->rowHeight(row);
  // The minimum width is the two fixed column widths plus the frame. The last section stretches
  // beyond that when the window is wider.
  table->setMinimumSize(250 + 480 + 2 * table->frameWidth(), height);
  table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return table;
}

}  // namespace

// The scroll area becomes the main window's central widget. `main_canvas` and `main_scrollbar`
// keep the view and its vertical bar for use elsewhere in the application.
void TrivoraApp::setup_scroll_container() {
  auto* view = new QScrollArea(root);
  main_canvas = view;
  view->setFrameShape(QFrame::NoFrame);
  view->setFocusPolicy(Qt::NoFocus);
  // Keeping the bar always shown fixes the viewport's width whatever the content's height.
  // ConsoleFitter's target width therefore does not change when the content grows taller than the
  // window.
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  set_background_colour(view, colour(ORVANE_NAVY));
  set_background_colour(view->viewport(), colour(ORVANE_NAVY));
  root->setCentralWidget(view);
  main_scrollbar = view->verticalScrollBar();

  scrollable_frame = new QWidget;
  set_background_colour(scrollable_frame, colour(ORVANE_NAVY));
  // Sized by hand: the width follows the view, the height stays natural.
  view->setWidgetResizable(false);
  view->setWidget(scrollable_frame);
  // ConsoleFitter is parented to the view and is deleted with it. It watches the viewport and the
  // inner widget from then on.
  new ConsoleFitter(view, scrollable_frame);
  // The wheel filter is installed on the whole application, not just this view, so wheel turns
  // over any widget also move the console.
  install_console_wheel(view);
}

namespace {

// The console page, frame by frame. Each builder makes one frame, fills the
// application's fields for the widgets it owns and wires their commands.

QWidget* build_header(TrivoraApp& app) {
  // A single row: optional logo, the title, then a stretch that keeps both at the left.
  auto* header = plain_box(app.scrollable_frame, ORVANE_NAVY);
  auto* header_row = new QHBoxLayout(header);
  header_row->setContentsMargins(20, 10, 20, 10);
  header_row->setSpacing(0);
  // The logo is optional. A missing file, an image that fails to load, or a null result from the
  // resize all leave a header with just the title.
  if (QFileInfo::exists(app.logo_path)) {
    const QImage logo(app.logo_path);
    const QImage small = logo.isNull() ? QImage() : resize_logo(logo);
    if (!small.isNull()) {
      // The pixmap is kept in `app.logo_photo` as well as shown in the label.
      app.logo_photo = QPixmap::fromImage(small);
      auto* logo_label = new QLabel(header);
      logo_label->setObjectName(QStringLiteral("logo"));
      logo_label->setPixmap(app.logo_photo);
      set_background_colour(logo_label, colour(ORVANE_NAVY));
      header_row->addSpacing(10);
      header_row->addWidget(logo_label);
      header_row->addSpacing(10);
    }
  }
  QFont title_font(QStringLiteral("Helvetica"));
  title_font.setPointSize(24);
  title_font.setBold(true);
  title_font.setItalic(true);
  auto* title = make_label(header, QStringLiteral("Trivora Bingo"), title_font, ORVANE_PINK, ORVANE_NAVY);
  title->setObjectName(QStringLiteral("title"));
  header_row->addWidget(title);
  header_row->addStretch(1);
  return header;
}

// What `build_main_area` hands back: the area to add to the page, and the two empty columns for
// the column builders to fill.
struct MainArea {
  QWidget* area;
  QWidget* left;
  QFrame* right;
};

// Two columns sharing spare width 1 : 3.
MainArea build_main_area(TrivoraApp& app) {
  auto* main_area = plain_box(app.scrollable_frame, ORVANE_NAVY);
  main_area->setObjectName(QStringLiteral("main_area"));
  auto* columns = new SpareShareLayout(main_area);
  // Left column padding 10 | 10, right column 10 | 0, inside the area's 20 | 20.
  columns->setContentsMargins(20 + 10, 5, 20, 5);
  // The gap is the left column's right padding plus the right column's left padding, 10 + 10. The
  // right column's right padding is 0, so the area's right margin stays 20.
  columns->setSpacing(10 + 10);
  auto* left = plain_box(main_area, ORVANE_NAVY);
  left->setObjectName(QStringLiteral("left_column"));
  auto* right = new QFrame(main_area);
  right->setObjectName(QStringLiteral("right_column"));
  right->setFrameStyle(QFrame::Box | QFrame::Plain);
  right->setLineWidth(1);
  set_background_colour(right, colour(ORVANE_SLATE));
  set_text_colour(right, colour("black"));  // the one-pixel border
  // Shares 1 and 3: by the rule above, 400 px of spare width gives the left column 100 px and the
  // right column 300 px.
  columns->add_widget(left, 1);
  columns->add_widget(right, 3);
  return {main_area, left, right};
}

QGroupBox* build_settings_frame(TrivoraApp& app, QWidget* left) {
  auto* settings = titled_frame(left, QStringLiteral("PRODUCTION SETTINGS"), ORVANE_CYAN, 10, 10);
  // `titled_frame` always installs a QVBoxLayout, and this cast relies on that.
  auto* settings_stack = static_cast<QVBoxLayout*>(settings->layout());
  settings_stack->addWidget(
      make_label(settings, QStringLiteral("TOTAL ROUND PACE (s):"), arial(8, true), ORVANE_YELLOW, ORVANE_NAVY));
  auto* pace_entry = timing_entry(settings, app.total_timer_input);
  pace_entry->setObjectName(QStringLiteral("total_pace"));
  stack(settings_stack, pace_entry, 0, 5);
  settings_stack->addWidget(
      make_label(settings, QStringLiteral("AUTO-NEXT DELAY (s):"), arial(8, true), ORVANE_PINK, ORVANE_NAVY));
  auto* delay_entry = timing_entry(settings, app.auto_interval);
  delay_entry->setObjectName(QStringLiteral("auto_delay"));
  stack(settings_stack, delay_entry, 0, 5);
  // The rows hold references to the application's own bound values, so each phase entry edits that
  // field directly.
  const struct {
    const char* caption;
    BoundInt& value;
  } phases[] = {{"Q-Reveal Step:", app.t_question},
                {"Hint 1 delay:", app.t_clue1},
                {"Hint 2 delay:", app.t_clue2},
                {"Reveal phase:", app.t_reveal}};
  for (const auto& phase : phases)
    stack(settings_stack, phase_row(settings, QString::fromLatin1(phase.caption), phase.value), 1, 1);
  // Every keystroke in the total pace re-splits the phases.
  app.total_timer_input.add_listener([&app] { app.auto_calculate_timers(); });
  const struct {
    const char* text;
    const char* fg;
    BoundBool& value;
  } switches[] = {{"AUTO-ADVANCE PRODUCTION", "white", app.auto_advance},
                  {"AUTO-RUN NEXT QUESTION", ORVANE_PINK, app.auto_run_active},
                  {"MUTE SOUND EFFECTS", ORVANE_YELLOW, app.sounds_muted}};
  for (const auto& item : switches)
    stack(settings_stack, switch_box(settings, QString::fromLatin1(item.text), item.fg, item.value), 4, 4);
  return settings;
}

QGroupBox* build_pattern_frame(TrivoraApp& app, QWidget* left) {
  auto* pattern = titled_frame(left, QStringLiteral("GAME PATTERN"), ORVANE_PINK, 10, 5);
  QList<OrvaneButton*> pattern_buttons;
  // The map key and button caption are the bare word, while the mode passed on is the word plus "
  // BINGO", for example "DOUBLE BINGO". `set_mode` matches the two with startsWith.
  for (const char* word : {"SINGLE", "DOUBLE", "BLACKOUT"}) {
    const QString key = QString::fromLatin1(word);
    auto* button = make_button(
        pattern, key, [&app, key] { app.set_mode(key + QStringLiteral(" BINGO")); }, ORVANE_CYAN, arial(9, true), 10);
    app.mode_buttons.insert(key, button);
    pattern_buttons.append(button);
  }
  // Row padding 1, so the three pattern buttons are 2 px apart.
  pattern->layout()->addWidget(button_row(pattern, ORVANE_NAVY, 1, pattern_buttons));
  return pattern;
}

// The library's title, the pack selector, its buttons and the pack's contents.
void build_library(TrivoraApp& app, QWidget* left, QVBoxLayout* left_stack) {
  stack(left_stack, make_label(left, QStringLiteral("LIBRARY"), arial(10, true), "white", ORVANE_NAVY), 10, 0);

  app.quiz_selector = new QComboBox(left);
  app.quiz_selector->setEditable(false);
  app.quiz_selector->setFont(arial(12));
  use_light_field(app.quiz_selector);
  // activated, not currentIndexChanged: picking the entry already shown
  // must arm the pack afresh.
  QObject::connect(app.quiz_selector, &QComboBox::activated, app.root, [&app](int) {
    // An exception must not leave a Qt slot. A failed arm is logged under the packs category, and
    // the console stays usable.
    try {
      app.on_quiz_selected();
    } catch (const std::exception& failure) {
      qCWarning(log_packs) << "Arming the selected pack failed:" << failure.what();
    }
  });
  stack(left_stack, app.quiz_selector, 5, 5);

  const QFont library_font = arial(11, true);
  // Padding 2, so these three buttons sit 4 px apart with 2 px at each end.
  stack(left_stack,
        button_row(
            left, ORVANE_NAVY, 2,
            {make_button(
                 left, QStringLiteral("LOAD PACK"), [&app] { app.load_game_file(); }, ORVANE_PURPLE, library_font, 10),
             make_button(
                 left, QStringLiteral("DELETE"), [&app] { app.delete_quiz(); }, ORVANE_RED, library_font, 10),
             make_button(
                 left, QStringLiteral("MASTER RESET"), [&app] { app.master_reset(); }, "#7f1d1d", library_font, 10)}),
        5, 5);

  // The natural height is eight rows. Stretch 1 makes the tree the part of the left column that
  // takes any extra height.
  app.tree = new RowsTallTree(left, 8);
  app.tree->setColumnCount(1);
  app.tree->setHeaderLabels({QStringLiteral("Active Pack Contents")});
  app.tree->setRootIsDecorated(false);
  app.tree->setItemsExpandable(false);
  use_light_field(app.tree);
  stack(left_stack, app.tree, 10, 10, 1);
}

// Top to bottom: settings, pattern, library, the card and TV buttons, then the phones frame that
// `build_phones_frame` supplies.
void build_left_column(TrivoraApp& app, QWidget* left) {
  auto* left_stack = column_layout(left, 0, 0, 0, 0);
  stack(left_stack, build_settings_frame(app, left), 5, 5);
  stack(left_stack, build_pattern_frame(app, left), 5, 5);
  build_library(app, left, left_stack);
  stack(left_stack,
        make_button(
            left, QStringLiteral("PRINT BINGO CARDS"), [&app] { app.generate_cards(); }, ORVANE_PINK, arial(12, true),
            12),
        5, 5);
  // Added with no padding of its own, so it sits 5 px under the print button, the space left by
  // that button's padding below.
  left_stack->addWidget(make_button(
      left, QStringLiteral("OPEN TV SCREEN"), [&app] { app.open_tv(); }, ORVANE_CYAN, arial(12, true), 12));
  stack(left_stack, app.build_phones_frame(left), 10, 5);
}

QGroupBox* build_prompter(TrivoraApp& app, QWidget* right) {
  auto* prompter = titled_frame(right, QStringLiteral("PROMPTER"), ORVANE_CYAN, 20, 10);
  // Text wraps at 600 px and is centred in whatever width the prompter frame gets.
  app.display_box = new WrapLabel(prompter, 600);
  // Shown until a pack is chosen and the prompter is given other text.
  app.display_box->setText(QStringLiteral("SELECT A GAME PACK"));
  app.display_box->setFont(arial(20, true));
  app.display_box->setAlignment(Qt::AlignCenter);
  app.display_box->setWordWrap(true);
  set_text_colour(app.display_box, colour("white"));
  set_background_colour(app.display_box, colour(ORVANE_NAVY));
  prompter->layout()->addWidget(app.display_box);
  return prompter;
}

QWidget* build_phase_buttons(TrivoraApp& app, QWidget* right) {
  const QFont step_font = arial(11, true);
  // Each button moves the show to a named phase through `set_game_state`: "CLUE1", "CLUE2" or
  // "REVEAL".
  return button_row(right, ORVANE_SLATE, 5,
                    {make_button(
                         right, QStringLiteral("CLUE 1"), [&app] { app.set_game_state(QStringLiteral("CLUE1")); },
                         ORVANE_CYAN, step_font, 10),
                     make_button(
                         right, QStringLiteral("CLUE 2"), [&app] { app.set_game_state(QStringLiteral("CLUE2")); },
                         ORVANE_CYAN, step_font, 10),
                     make_button(
                         right, QStringLiteral("REVEAL"), [&app] { app.set_game_state(QStringLiteral("REVEAL")); },
                         ORVANE_PINK, step_font, 10)});
}

QGroupBox* build_log_frame(TrivoraApp& app, QWidget* lower) {
  auto* log_frame = titled_frame(lower, QStringLiteral("PRODUCTION LOG"), ORVANE_YELLOW, 10, 10);
  // The natural height is eight lines of the list's font. The list takes spare height through the
  // lower row's stretch.
  app.host_log = new RowsTallList(log_frame, 8);
  app.host_log->setFont(arial(11, true));
  app.host_log->setFrameShape(QFrame::NoFrame);
  set_text_colour(app.host_log, colour("white"));
  set_background_colour(app.host_log, colour(ORVANE_SLATE));
  log_frame->layout()->addWidget(app.host_log);
  return log_frame;
}

QWidget* build_tools_column(TrivoraApp& app, QWidget* lower) {
  auto* tools = plain_box(lower, ORVANE_SLATE);
  tools->setObjectName(QStringLiteral("tools_column"));
  auto* tools_stack = column_layout(tools, 15, 0, 15, 0);
  const QFont tool_font = arial(11, true);
  stack(tools_stack,
        make_button(
            tools, QStringLiteral("BINGO / PAUSE"), [&app] { app.open_bingo_menu(); }, ORVANE_YELLOW, arial(14, true),
            25, "black"),
        5, 5);
  stack(tools_stack,
        make_button(
            tools, QStringLiteral("STOP SHOW"), [&app] { app.stop_game(); }, ORVANE_RED, tool_font, 10),
        2, 2);
  stack(tools_stack,
        make_button(
            tools, QStringLiteral("INTERMISSION"), [&app] { app.trigger_break(); }, ORVANE_PINK, tool_font, 10),
        2, 2);
  stack(tools_stack,
        make_button(
            tools, QStringLiteral("MANUAL"), [&app] { app.show_manual(); }, "#64748b", tool_font, 10),
        2, 2);
  // The stretch keeps the tools at the top of their column when the log beside them is taller.
  tools_stack->addStretch(1);
  return tools;
}

// The production log beside the tools column.
QWidget* build_lower_row(TrivoraApp& app, QWidget* right) {
  auto* lower = plain_box(right, ORVANE_SLATE);
  auto* lower_row = new QHBoxLayout(lower);
  lower_row->setContentsMargins(0, 0, 0, 0);
  lower_row->setSpacing(0);
  // The log takes all spare width with stretch 1. The tools column keeps its natural width.
  lower_row->addWidget(build_log_frame(app, lower), 1);
  lower_row->addWidget(build_tools_column(app, lower));
  return lower;
}

// The countdown, with the break clock beside it during an intermission, and
// the claims line below: the part of the console always in view.
QWidget* build_clock_row(TrivoraApp& app, QWidget* right) {
  auto* row = plain_box(right, ORVANE_SLATE);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  // Stretches on both sides centre the countdown, and the break clock when shown, as a pair. The
  // 30 px spacing separates them.
  layout->setSpacing(30);
  app.lbl_countdown_main = make_label(row, QStringLiteral("00:00.0"), arial(70, true), ORVANE_YELLOW, ORVANE_SLATE);
  app.lbl_break_clock = make_label(row, QString(), arial(22, true), ORVANE_PINK, ORVANE_SLATE);
  app.lbl_break_clock->setObjectName(QStringLiteral("break_clock"));
  app.lbl_break_clock->setAlignment(Qt::AlignCenter);
  // Hidden until `show_break_clock` finds the show in its break state.
  app.lbl_break_clock->hide();
  layout->addStretch(1);
  layout->addWidget(app.lbl_countdown_main);
  layout->addWidget(app.lbl_break_clock);
  layout->addStretch(1);
  return row;
}

QLabel* build_claims_line(TrivoraApp& app, QWidget* right) {
  app.lbl_claims = make_label(right, QString(), arial(15, true), ORVANE_YELLOW, ORVANE_SLATE);
  app.lbl_claims->setObjectName(QStringLiteral("claims_line"));
  app.lbl_claims->setAlignment(Qt::AlignCenter);
  // Plain text, so a claim line built from phone input is shown as typed and never read as markup.
  app.lbl_claims->setTextFormat(Qt::PlainText);
  app.lbl_claims->setContentsMargins(8, 3, 8, 3);
  app.lbl_claims->setToolTip(QStringLiteral("Claims from phones: V or VERIFY CLAIM checks the oldest"));
  // Filled in at build time so the line is current from the first paint.
  app.refresh_claims_line();
  return app.lbl_claims;
}

void build_right_column(TrivoraApp& app, QWidget* right) {
  auto* right_stack = column_layout(right, 20, 10, 20, 10);
  right_stack->addWidget(build_clock_row(app, right));
  stack(right_stack, build_claims_line(app, right), 4, 0);
  // The prompter and the lower row both have stretch 1, so they share any extra height in the
  // right column.
  stack(right_stack, build_prompter(app, right), 10, 10, 1);
  stack(right_stack,
        make_button(
            right, QStringLiteral("TRIGGER NEXT ZORP"), [&app] { app.next_question(); }, ORVANE_PURPLE, arial(26, true),
            20),
        10, 10);
  right_stack->addWidget(build_phase_buttons(app, right));
  stack(right_stack, build_lower_row(app, right), 10, 10, 1);
}

}  // namespace

// Uses `scrollable_frame`, so `setup_scroll_container` must run first. The main area goes onto the
// page before its columns are filled.
void TrivoraApp::setup_ui() {
  auto* page = column_layout(scrollable_frame, 0, 0, 0, 0);
  page->addWidget(build_header(*this));
  const MainArea main_area = build_main_area(*this);
  page->addWidget(main_area.area, 1);
  build_left_column(*this, main_area.left);
  build_right_column(*this, main_area.right);

  // The console, not its first entry, holds the keyboard when the window
  // first shows, and a click anywhere on it takes the keyboard back from an
  // entry, so the show's keys answer.
  scrollable_frame->setFocusPolicy(Qt::ClickFocus);
  scrollable_frame->setFocus(Qt::OtherFocusReason);

  // The production clock runs from here on.
  timer_heartbeat();
}

void TrivoraApp::set_mode(const QString& mode) {
  current_game_mode.set(mode);
  // Each button lights up pink with white text when the mode begins with its word, and turns cyan
  // with black text otherwise. "BLACKOUT BINGO" lights only BLACKOUT. A mode that begins with no
  // button's word leaves all three cyan.
  for (const QString& word : mode_buttons.keys()) {
    OrvaneButton* button = mode_buttons.value(word);
    if (!button) continue;
    if (mode.startsWith(word))
      button->set_colours(QString::fromLatin1(ORVANE_PINK), QStringLiteral("white"));
    else
      button->set_colours(QString::fromLatin1(ORVANE_CYAN), QStringLiteral("black"));
  }
  // Runs after the mode is stored and the buttons are recoloured.
  journal_show();
  show_feed.tell(ShowFeed::Pattern);
}

void TrivoraApp::show_break_clock() {
  // Returns early while the label has not been built yet, so this can be called before `setup_ui`.
  if (!lbl_break_clock) return;
  if (game_state != STATE_BREAK) {
    lbl_break_clock->hide();
    return;
  }
  // As the TV counts: whole seconds, never below zero.
  const int seconds = std::max(static_cast<int>(break_timer_remaining), 0);
  lbl_break_clock->setText(QStringLiteral("INTERMISSION\n%1:%2")
                               .arg(seconds / 60, 2, 10, QLatin1Char('0'))
                               .arg(seconds % 60, 2, 10, QLatin1Char('0')));
  lbl_break_clock->show();
}

// Each call opens a new manual window. WA_DeleteOnClose frees it when closed, and as a child of
// `root` it goes when the main window does.
void TrivoraApp::show_manual() {
  // A window of the main window: independent on screen, gone with the show.
  auto* window = new QWidget(root, Qt::Window);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setObjectName(QStringLiteral("manual"));
  window->setWindowTitle(QStringLiteral("Manual"));
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  // The manual's own text stays whole on its page; the keys have theirs.
  auto* pages = new QTabWidget(window);
  pages->setObjectName(QStringLiteral("manual_pages"));
  // ManualView asks for 80 digit-widths by 24 lines when nothing else sets the window's size.
  auto* view = new ManualView(pages);
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  set_background_colour(view, colour(ORVANE_NAVY));
  set_background_colour(view->viewport(), colour(ORVANE_NAVY));
  set_text_colour(view, colour("white"));
  view->setPlainText(QUIZ_MANUAL_TEXT);
  view->setReadOnly(true);
  pages->addTab(view, QStringLiteral("Manual"));
  // The Keys page is sized to show every row, so it sets the window's minimum size while that tab
  // exists.
  pages->addTab(keys_page(pages), QStringLiteral("Keys"));
  // Its own kind of view, so the guide stays the window's one plain-text view.
  auto* phones = new QTextEdit(pages);
  phones->setAcceptRichText(false);
  phones->setObjectName(QStringLiteral("manual_phones"));
  phones->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  set_background_colour(phones, colour(ORVANE_NAVY));
  set_background_colour(phones->viewport(), colour(ORVANE_NAVY));
  set_text_colour(phones, colour("white"));
  phones->setPlainText(PHONES_MANUAL_TEXT);
  phones->setReadOnly(true);
  pages->addTab(phones, QStringLiteral("Phones"));
  layout->addWidget(pages);
  // Shown with no fixed size, so the window opens at the size its tabs' hints ask for.
  window->show();
}

}  // namespace trivora
