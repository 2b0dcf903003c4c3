/*
 * Builds the console's PHONES frame and keeps it in step with the guest server's room and the
 * digital-card desk. build_phones_frame creates the room on first use and lays out the address
 * list, port box, switch, status text and QR code, then the lock and new-code buttons, the cards
 * part from build_cards_part, and a reach hint. Every edit of address or port runs one choose step
 * that writes the room's chosen fields and saves them. The room and the desk each call back
 * through a single on_change closure that redraws the widgets, with QPointer guards so a destroyed
 * widget is skipped. refresh_claims_line redraws the separate claims label and is called from the
 * cards refresh.
 */
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/trivora_app.h"
#include "cards/print_run.h"
#include "guest/qr_code.h"
#include "phones/phone_cards.h"
#include "phones/phone_room.h"
#include "ui/console_parts.h"
#include "ui/orvane_button.h"
#include "ui/palette.h"
#include "ui/widget_colours.h"

namespace trivora {

namespace {

const QString NEW_CODE_QUESTION = QStringLiteral("Every phone and screen will have to scan again. Make a new code?");
const char* const CLAIMS_CALM_TEXT = "#94a3b8";
// addItem stores the address string under Qt::UserRole, which findData searches by default, so the
// interface name needs a role of its own next to it.
constexpr int kInterfaceRole = Qt::UserRole + 1;  // an address item's interface name

// What keeps phones out, most often: on Windows the firewall comes first.
QString reach_hint() {
  // The Windows sentence is compiled only on Windows; the Wi-Fi sentence is always added after it.
  QString hint = QStringLiteral("Phones cannot reach the laptop? ");
#ifdef Q_OS_WIN
  hint += QStringLiteral(
      "The Windows firewall must let Trivora accept connections: the installer allows it on private "
      "networks, so mark the venue's Wi-Fi as private. ");
#endif
  return hint + QStringLiteral(
                    "Guest Wi-Fi networks often keep devices from seeing each other: a small router of your own "
                    "fixes it.");
}

// Fonts are asked for by family name at a given point size, so every widget in the frame shares
// one face.
QFont arial(int points, bool bold = false) {
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(points);
  font.setBold(bold);
  return font;
}

// Plain-text format keeps guest names and problem texts from being read as rich text, and word
// wrap lets long notes grow downward instead of widening the frame.
QLabel* panel_label(QWidget* parent, const QFont& font, const char* fg) {
  auto* label = new QLabel(parent);
  label->setFont(font);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  set_text_colour(label, QColor(QString::fromLatin1(fg)));
  set_background_colour(label, QColor(QString::fromLatin1(ORVANE_NAVY)));
  return label;
}

OrvaneButton* panel_button(QWidget* parent, const QString& caption, std::function<void()> command, const char* bg) {
  return host_button(parent, caption, std::move(command), QString::fromLatin1(bg), QStringLiteral("white"),
                     arial(10, true), 6);
}

// Only exactly 1 takes the singular: 0 gives "0 phones connected".
QString phones_text(int phones) {
  return phones == 1 ? QStringLiteral("1 phone connected") : QStringLiteral("%1 phones connected").arg(phones);
}

// A row of the frame: its widget, laid out left to right without margins.
QHBoxLayout* panel_row(QWidget* parent, QWidget*& row) {
  row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  return layout;
}

// The range is set before the value, so a value above top is clamped to top, and no slot is
// connected yet to hear it.
QSpinBox* cap_box(QWidget* parent, const char* name, int top, int value, const QString& tip) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setRange(0, top);
  box->setValue(value);
  box->setToolTip(tip);
  return box;
}

// Built as "Card" and the card, the guest's name when the desk has one, digital or printed, the
// local time of the claim, and whether the card completes now; a confirmation time is appended
// when the card was confirmed before.
QString claim_line(const PhoneCards& desk, const CardClaim& claim) {
  // A guest's name is their own text: the list shows it as plain text.
  const QString name = desk.name_of(claim.guest);
  QString line = QStringLiteral("Card %1%2  %3  %4  %5")
                     .arg(claim.card, name.isEmpty() ? QString() : QStringLiteral("  ") + name,
                          claim.digital ? QStringLiteral("digital") : QStringLiteral("printed: ask to see the card"),
                          claim.when.toLocalTime().toString(QStringLiteral("HH:mm:ss")),
                          desk.claim_complete(claim) ? QStringLiteral("COMPLETE NOW") : QStringLiteral("not complete"));
  // confirmed_at gives an invalid time for a card never confirmed, and then nothing is added.
  const QDateTime confirmed = desk.confirmed_at(claim.card);
  if (confirmed.isValid()) line += QStringLiteral("  ") + already_confirmed_text(confirmed);
  return line;
}

QString pause_caption(bool on) {
  return on ? QStringLiteral("PAUSE ON CLAIM: ON") : QStringLiteral("PAUSE ON CLAIM: OFF");
}

// Digital cards on offer or not, their caps, and the claims from phones
// that wait for the host, oldest first.
QWidget* build_cards_part(TrivoraApp& app, QWidget* parent) {
  // phone_cards must already exist here; every lambda below keeps references to the desk and to
  // app, so both must outlive this part.
  PhoneCards& desk = *app.phone_cards;
  auto* part = new QWidget(parent);
  auto* stack = new QVBoxLayout(part);
  stack->setContentsMargins(0, 4, 0, 0);
  stack->setSpacing(4);

  // The caption starts at OFF and the button only flips the desk's setting; the caption follows
  // when the desk calls refresh through on_change.
  auto* offer = panel_button(
      part, QStringLiteral("DIGITAL CARDS: OFF"), [&desk] { desk.set_offer_digital(!desk.offer_digital()); },
      ORVANE_SLATE);
  offer->setObjectName(QStringLiteral("digital_cards"));
  offer->setToolTip(QStringLiteral("Lets phones ask for a card of their own, drawn like a printed one"));
  stack->addWidget(offer);

  QWidget* caps = nullptr;
  QHBoxLayout* caps_row = panel_row(part, caps);
  auto* per_phone = cap_box(caps, "cards_per_phone", MAX_CARDS_PER_PHONE, desk.per_phone_cap(),
                            QStringLiteral("Digital cards one phone may ask for"));
  auto* total = cap_box(caps, "digital_cards_total", cards::MAX_CARDS_PER_RUN, desk.total_cap(),
                        QStringLiteral("Digital cards given out in all, for the armed pack"));
  auto* given = panel_label(caps, arial(10), "white");
  given->setObjectName(QStringLiteral("digital_given"));
  // Each caption label is placed just before its box, so the row reads label, box, label, box,
  // then the given-out count.
  for (auto [caption, box] : {std::pair{"per phone", per_phone}, std::pair{"in all", total}}) {
    QLabel* label = panel_label(caps, arial(10), "white");
    label->setText(QString::fromLatin1(caption));
    caps_row->addWidget(label);
    caps_row->addWidget(box);
  }
  // Stretch 1 gives the count all the width the boxes and labels leave.
  caps_row->addWidget(given, 1);
  stack->addWidget(caps);
  // Each spin box writes its value straight into the desk; refresh blocks these signals when it
  // writes the desk's value back.
  QObject::connect(per_phone, &QSpinBox::valueChanged, part, [&desk](int cap) { desk.set_per_phone_cap(cap); });
  QObject::connect(total, &QSpinBox::valueChanged, part, [&desk](int cap) { desk.set_total_cap(cap); });

  auto* title = panel_label(part, arial(10, true), ORVANE_CYAN);
  title->setObjectName(QStringLiteral("claims_title"));
  stack->addWidget(title);
  auto* list = new QListWidget(part);
  list->setObjectName(QStringLiteral("phone_claims"));
  list->setFont(arial(10, true));
  list->setMaximumHeight(110);
  list->setFocusPolicy(Qt::ClickFocus);
  stack->addWidget(list);

  QWidget* buttons = nullptr;
  QHBoxLayout* buttons_row = panel_row(part, buttons);
  auto* verify = panel_button(
      buttons, QStringLiteral("VERIFY CLAIM"), [&app] { app.verify_next_claim(); }, ORVANE_PINK);
  auto* dismiss = panel_button(
      buttons, QStringLiteral("DISMISS"), [&desk, list] { desk.dismiss_claim(std::max(0, list->currentRow())); },
      ORVANE_SLATE);
  dismiss->setToolTip(QStringLiteral("Sets the selected claim aside (the oldest when none is selected)"));
  buttons_row->addWidget(verify);
  buttons_row->addWidget(dismiss);
  stack->addWidget(buttons);

  // Like the offer button, its caption is corrected by the first refresh.
  auto* pause = panel_button(
      part, pause_caption(false), [&desk] { desk.set_pause_on_claim(!desk.pause_on_claim()); }, ORVANE_SLATE);
  pause->setObjectName(QStringLiteral("pause_on_claim"));
  pause->setToolTip(QStringLiteral("Pauses the show when a phone claims BINGO, so auto-run plays nothing past it"));
  stack->addWidget(pause);

  // The refresh stays stored in the desk after the part may be gone; the guard turns null with the
  // list, and the other widgets captured below share the part as their ancestor.
  QPointer<QListWidget> list_guard(list);
  const auto refresh = [&app, &desk, list_guard, title, offer, given, pause, per_phone, total] {
    // The claims line lives outside this part, so it is redrawn before the guard check and even
    // when the part is gone.
    app.refresh_claims_line();
    if (!list_guard) return;
    // The caps as the desk holds them, however they were set.
    for (auto [box, cap] : {std::pair{per_phone, desk.per_phone_cap()}, std::pair{total, desk.total_cap()}}) {
      // Without the blocker, setValue would emit valueChanged and write the cap back into the
      // desk, which could call on_change and this refresh again.
      const QSignalBlocker quiet(box);
      box->setValue(cap);
    }
    offer->setText(desk.offer_digital() ? QStringLiteral("DIGITAL CARDS: ON") : QStringLiteral("DIGITAL CARDS: OFF"));
    pause->setText(pause_caption(desk.pause_on_claim()));
    given->setText(QStringLiteral("%1 given out").arg(desk.digital_cards_of(app.current_quiz_name)));
    const QList<CardClaim>& claims = desk.claims();
    // Refilling the whole list drops the selection, so after any change DISMISS falls back to the
    // oldest claim until the host selects again.
    list_guard->clear();
    for (const CardClaim& claim : claims) list_guard->addItem(claim_line(desk, claim));
    // A claim waiting catches the eye: no sound, the room has its own.
    const bool waiting = !claims.isEmpty();
    // With two claims the title reads "CLAIMS: 2 WAITING (V)" and turns yellow, and the list's
    // colours switch with it.
    title->setText(waiting ? QStringLiteral("CLAIMS: %1 WAITING (V)").arg(claims.size()) : QStringLiteral("CLAIMS"));
    set_text_colour(title, QColor(QString::fromLatin1(waiting ? ORVANE_YELLOW : ORVANE_CYAN)));
    set_background_colour(list_guard, QColor(QString::fromLatin1(waiting ? ORVANE_YELLOW : ORVANE_SLATE)));
    set_text_colour(list_guard, QColor(QString::fromLatin1(waiting ? ORVANE_NAVY : "white")));
  };
  // Assigning replaces any earlier callback, so only the most recently built part is redrawn by
  // the desk.
  desk.on_change = refresh;
  // The first call sets the real captions, caps, count and list in place of the placeholders
  // above.
  refresh();
  return part;
}

}  // namespace

// Does nothing without the label or the desk. With claims waiting, the first claim in the desk's
// list is named: three claims with card 17 first read "CLAIMS: 3 WAITING (V)", a separator, then
// "oldest: card 17", plus the confirmation time if that card had one.
void TrivoraApp::refresh_claims_line() {
  QLabel* line = lbl_claims;
  if (!line || !phone_cards) return;
  const PhoneCards& desk = *phone_cards;
  const QList<CardClaim>& claims = desk.claims();
  if (claims.isEmpty()) {
    line->setText(QStringLiteral("CLAIMS: NONE WAITING"));
    set_text_colour(line, QColor(QString::fromLatin1(CLAIMS_CALM_TEXT)));
    set_background_colour(line, QColor(QString::fromLatin1(ORVANE_SLATE)));
    return;
  }
  const CardClaim& oldest = claims.first();
  QString text = QStringLiteral("CLAIMS: %1 WAITING (V)  %2  oldest: card %3")
                     .arg(QString::number(claims.size()), QString(QChar(0xB7)), oldest.card);
  const QDateTime confirmed = desk.confirmed_at(oldest.card);
  if (confirmed.isValid()) text += QStringLiteral(", ") + already_confirmed_text(confirmed);
  line->setText(text);
  set_text_colour(line, QColor(QString::fromLatin1(ORVANE_NAVY)));
  set_background_colour(line, QColor(QString::fromLatin1(ORVANE_YELLOW)));
}

QWidget* TrivoraApp::build_phones_frame(QWidget* parent) {
  TrivoraApp& app = *this;
  // The room is made on the first build and reused after, so a rebuilt frame keeps the running
  // server and its code.
  if (!app.phone_room) app.phone_room = std::make_unique<PhoneRoom>(app);
  PhoneRoom& room = *app.phone_room;

  auto* frame = new QGroupBox(QStringLiteral("PHONES"), parent);
  frame->setObjectName(QStringLiteral("phones_panel"));
  frame->setFont(arial(10, true));
  set_background_colour(frame, QColor(QString::fromLatin1(ORVANE_NAVY)));
  set_text_colour(frame, QColor(QString::fromLatin1(ORVANE_CYAN)));
  auto* stack = new QVBoxLayout(frame);
  stack->setContentsMargins(10, 6, 10, 6);
  stack->setSpacing(4);

  // Where the server listens: the machine's addresses and a port.
  QWidget* where = nullptr;
  QHBoxLayout* where_row = panel_row(frame, where);
  auto* addresses = new QComboBox(where);
  addresses->setObjectName(QStringLiteral("phone_address"));
  addresses->setToolTip(QStringLiteral("The network the phones join: pick the venue's Wi-Fi"));
  auto* port =
      new QLineEdit(QString::number(room.remembered.port == 0 ? PHONE_DEFAULT_PORT : room.remembered.port), where);
  port->setObjectName(QStringLiteral("phone_port"));
  // The validator accepts 1 to 65535 but still lets an empty text through while typing, which
  // choose falls back from.
  port->setValidator(new QIntValidator(1, 65535, port));
  // Wide enough for six zeros in the box's own font plus 12 pixels of padding.
  port->setFixedWidth(port->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
  port->setToolTip(QStringLiteral("Port (8080: the next free one is taken when it is in use)"));
  where_row->addWidget(addresses, 1);
  where_row->addWidget(port);
  stack->addWidget(where);
  auto* note = panel_label(frame, arial(10), ORVANE_YELLOW);
  note->setObjectName(QStringLiteral("phone_address_note"));
  stack->addWidget(note);

  // Each network by its interface's name and address; the item's data is
  // the address.
  const auto fill_addresses = [addresses] {
    // The selection is kept by address across the refill; when that address is gone, the combo box
    // is left on its first entry, the first non-loopback network when there is one.
    const QVariant kept = addresses->currentData();
    addresses->clear();
    for (const PhoneInterface& interface : phone_interfaces()) {
      addresses->addItem(interface_text(interface), interface.address.toString());
      addresses->setItemData(addresses->count() - 1, interface.name, kInterfaceRole);
    }
    const int index = addresses->findData(kept);
    if (index >= 0) addresses->setCurrentIndex(index);
  };
  fill_addresses();
  // The network chosen last time, by its interface's name; when it is gone
  // the default stays chosen and the note says so.
  {
    // A null remembered address or one no longer listed leaves the selection where the refill put
    // it.
    const QHostAddress remembered = remembered_address(room.remembered, room.choice_note);
    const int index = remembered.isNull() ? -1 : addresses->findData(remembered.toString());
    if (index >= 0) addresses->setCurrentIndex(index);
  }

  auto* toggle = panel_button(
      frame, QStringLiteral("PHONES ON / OFF"), [&app] { app.toggle_phone_server(); }, ORVANE_PURPLE);
  stack->addWidget(toggle);

  auto* status = panel_label(frame, arial(10, true), "white");
  status->setObjectName(QStringLiteral("phone_status"));
  status->setTextInteractionFlags(Qt::TextSelectableByMouse);
  stack->addWidget(status);
  auto* qr = new QLabel(frame);
  qr->setObjectName(QStringLiteral("phone_qr"));
  qr->setAlignment(Qt::AlignCenter);
  stack->addWidget(qr);

  QWidget* controls = nullptr;
  QHBoxLayout* controls_row = panel_row(frame, controls);
  auto* lock = panel_button(
      controls, QStringLiteral("LOCK JOINING"), [&room] { room.set_locked(!room.locked()); }, ORVANE_SLATE);
  auto* badge = panel_button(
      controls, QStringLiteral("CODE ON TV"), [&app] { app.toggle_join_on_tv(); }, ORVANE_SLATE);
  // Sends every phone and screen away: it asks first, and stands apart in
  // the colour of the other buttons that end things.
  auto* fresh = panel_button(
      controls, QStringLiteral("NEW CODE"),
      [&app, &room] {
        // Focus returns to the main window whether the host said yes or no.
        if (app.dialogs->ask_yes_no(QStringLiteral("NEW CODE"), NEW_CODE_QUESTION)) room.new_code();
        app.focus_main_window();
      },
      ORVANE_RED);
  fresh->setObjectName(QStringLiteral("new_code"));
  controls_row->addWidget(lock);
  controls_row->addWidget(badge);
  controls_row->addSpacing(16);
  controls_row->addWidget(fresh);
  stack->addWidget(controls);

  stack->addWidget(build_cards_part(app, frame));

  auto* hint = panel_label(frame, arial(10), "#94a3b8");
  hint->setText(reach_hint());
  stack->addWidget(hint);

  // The host's choice of address and port is what P and the button use,
  // and what the next start offers again.
  const auto choose = [&app, &room, addresses, port] {
    // With an empty list currentData is invalid, which gives a null address and an empty interface
    // name.
    room.chosen_address = QHostAddress(addresses->currentData().toString());
    room.chosen_interface = addresses->currentData(kInterfaceRole).toString();
    bool ok = false;
    const int value = port->text().toInt(&ok);
    // Text that is empty, not a number, or 0 yields the default port; "8081" yields 8081.
    room.chosen_port = ok && value > 0 && value <= 65535 ? quint16(value) : PHONE_DEFAULT_PORT;
    // Every change is saved at once, so the next start offers the same network and port.
    app.remember_phone_room();
  };
  // Running it once stores the initial selection before any signal has fired.
  choose();
  // currentTextChanged also fires on changes made in code, the refill and the refresh's pick of
  // the serving address, so the choice follows them.
  QObject::connect(addresses, &QComboBox::currentTextChanged, frame, choose);
  // The host picked a network: the note about last time's is done.
  QObject::connect(addresses, &QComboBox::activated, frame, [&room] {
    room.choice_note.clear();
    room.changed();
  });
  QObject::connect(port, &QLineEdit::textChanged, frame, choose);

  QPointer<QLabel> status_guard(status);
  QPointer<QLabel> qr_guard(qr);
  QPointer<OrvaneButton> lock_guard(lock);
  QPointer<QComboBox> addresses_guard(addresses);
  QPointer<QLineEdit> port_guard(port);
  QPointer<QLabel> note_guard(note);
  const auto refresh = [&room, status_guard, qr_guard, lock_guard, addresses_guard, port_guard, note_guard,
                        fill_addresses] {
    // Status and QR code are needed for any redraw; the note, list, port box and lock button are
    // each checked where used.
    if (!status_guard || !qr_guard) return;
    if (note_guard) {
      note_guard->setText(room.choice_note);
      note_guard->setVisible(!room.choice_note.isEmpty());
    }
    // Starting from a key or elsewhere may use an address the list lacks: it is added under its
    // interface's name so the list can show what really serves.
    if (room.running() && addresses_guard && port_guard) {
      // The address and port that serve, however the server was started.
      const QString serving = room.serving_address().toString();
      if (addresses_guard->findData(serving) < 0) {
        addresses_guard->addItem(interface_text({room.serving_interface(), room.serving_address()}), serving);
        addresses_guard->setItemData(addresses_guard->count() - 1, room.serving_interface(), kInterfaceRole);
      }
      // Selecting it goes through choose via currentTextChanged, so the chosen address becomes the
      // serving one.
      addresses_guard->setCurrentIndex(addresses_guard->findData(serving));
      const QString serving_port = QString::number(room.serving_port());
      // Compared first so textChanged, and with it choose, fires only when the port really
      // differs.
      if (port_guard->text() != serving_port) port_guard->setText(serving_port);
    }
    if (room.running()) {
      // Reads "ON", the join URL, then a line such as "2 phones connected, 1 TV screen(s)", with a
      // lock sentence after when joining is locked.
      QString text = QStringLiteral("ON  ") + room.join_url() + QLatin1Char('\n') + phones_text(room.phones());
      if (room.mirrors() > 0) text += QStringLiteral(", %1 TV screen(s)").arg(room.mirrors());
      if (room.locked())
        text += room.renewed_while_locked()
                    ? QStringLiteral("\nJoining is locked: only phones already in may join with the new code.")
                    : QStringLiteral("\nJoining is locked: phones already in stay.");
      status_guard->setText(text);
      set_text_colour(status_guard, QColor(QStringLiteral("white")));
      qr_guard->setPixmap(QPixmap::fromImage(qr_scaled(room.qr_modules(), 150)));
      qr_guard->show();
    } else {
      status_guard->setText(room.last_problem.isEmpty() ? QStringLiteral("OFF") : room.last_problem);
      set_text_colour(status_guard, QColor(QString::fromLatin1(room.last_problem.isEmpty() ? "white" : ORVANE_RED)));
      qr_guard->clear();
      qr_guard->hide();
      // Only while off is the list refilled, so networks that came up since appear; while running
      // it stays pinned to the serving address.
      if (addresses_guard) fill_addresses();
    }
    if (lock_guard)
      lock_guard->setText(room.locked() ? QStringLiteral("UNLOCK JOINING") : QStringLiteral("LOCK JOINING"));
  };
  // Replaces any earlier callback, so only the latest frame is redrawn by the room.
  room.on_change = refresh;
  refresh();
  return frame;
}

}  // namespace trivora
