#include "guest/guest_scene.h"

#include <QHash>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <limits>

#include "guest/qr_code.h"
#include "show/show_texts.h"
#include "text/text_rules.h"
#include "ui/palette.h"

namespace trivora {
namespace {

const QColor kPink(ORVANE_PINK);
const QColor kYellow(ORVANE_YELLOW);
const QColor kCyan(ORVANE_CYAN);
const QColor kNavy(ORVANE_NAVY);
const QColor kSlate(ORVANE_SLATE);
const QColor kClueWhite(ORVANE_CLUE_WHITE);
const QColor kWhite(Qt::white);
const QColor kBlack(Qt::black);
const QColor kHitGreen(QStringLiteral("#15803d"));

// Nothing readable fits on a TV beyond this; a hand-edited pack with a
// runaway cell must not stall the 100 ms redraw while it is laid out.
constexpr qsizetype kMaxShownChars = 10000;

// Cuts toward zero like the geometry rules expect, without undefined
// behaviour for values no int can hold.
int trunc_int(double value) {
  if (!std::isfinite(value)) return 0;
  constexpr double lo = std::numeric_limits<int>::min();
  constexpr double hi = std::numeric_limits<int>::max();
  return int(std::clamp(std::trunc(value), lo, hi));
}

qsizetype char_count(const QString& text) {
  qsizetype count = 0;
  for (QChar c : text)
    if (!c.isLowSurrogate()) ++count;
  return count;
}

QFont arial(int points, bool bold, bool italic = false) {
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(std::max(points, 1));
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

// Fonts are measured at 96 dpi whatever the screens say, so the numbers of
// the layout do not depend on the machine; the painter draws at that scale.
const QPaintDevice* measuring_device() {
  static QImage device = [] {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    return image;
  }();
  return &device;
}

QString shown_text(const QString& text) {
  QString shown = text.size() > kMaxShownChars ? text.left(kMaxShownChars) : text;
  if (!shown.isEmpty() && shown.back().isHighSurrogate()) shown.chop(1);
  shown.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
  shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
  shown.replace(QLatin1Char('\r'), QChar::LineSeparator);
  return shown;
}

TextBlock lay_out(const QString& text, const QFont& font, int wrap_width, bool centre_lines) {
  TextBlock block;
  const QString shown = shown_text(text);
  if (shown.isEmpty()) return block;
  QTextLayout layout(shown, font, const_cast<QPaintDevice*>(measuring_device()));
  QTextOption option;
  option.setWrapMode(wrap_width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  layout.setTextOption(option);
  const qreal line_width = wrap_width > 0 ? qreal(wrap_width) : 1e7;
  qreal y = 0.0;
  qreal widest = 0.0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(line_width);
    QString part = shown.mid(line.textStart(), line.textLength());
    while (!part.isEmpty() && (part.back() == QChar::LineSeparator || part.back().isSpace())) part.chop(1);
    const qreal width = line.naturalTextWidth();
    block.lines.append({part, QRectF(0.0, y, width, line.height()), line.ascent()});
    widest = std::max(widest, width);
    y += line.height();
  }
  layout.endLayout();
  block.size = QSizeF(widest, y);
  if (centre_lines)
    for (TextLine& line : block.lines) line.rect.moveLeft((widest - line.rect.width()) / 2.0);
  return block;
}

// The redraw lays out the same few texts ten times a second: the screen's
// own memory keeps them, when it has one.
TextBlock cached_layout(SceneTexts* texts, const QString& text, const QFont& font, int wrap_width, bool centre_lines) {
  if (!texts) return lay_out(text, font, wrap_width, centre_lines);
  const QString key = font.key() + QChar(0x1f) + QString::number(wrap_width) + QChar(0x1f) +
                      QChar(centre_lines ? '1' : '0') + QChar(0x1f) + text;
  if (const TextBlock* found = texts->find(key)) return *found;
  TextBlock block = lay_out(text, font, wrap_width, centre_lines);
  texts->keep(key, block);
  return block;
}

DisplayItem text_item(SceneTexts* texts, const QString& role, const QString& text, const QFont& font,
                      const QColor& colour, QPointF position, Anchor anchor, int wrap_width = 0,
                      bool centre_lines = false) {
  DisplayItem item;
  item.kind = DisplayItem::Kind::Text;
  item.role = role;
  item.text = text;
  item.font = font;
  item.colour = colour;
  item.position = position;
  item.anchor = anchor;
  item.wrap_width = wrap_width;
  item.centre_lines = centre_lines;

  const TextBlock block = cached_layout(texts, text, font, wrap_width, centre_lines);
  const qreal bw = block.size.width();
  const qreal bh = block.size.height();
  QPointF top_left;
  switch (anchor) {
    case Anchor::TopRight: top_left = {position.x() - bw, position.y()}; break;
    case Anchor::TopCentre: top_left = {position.x() - bw / 2.0, position.y()}; break;
    case Anchor::BottomCentre: top_left = {position.x() - bw / 2.0, position.y() - bh}; break;
    case Anchor::Centre: top_left = {position.x() - bw / 2.0, position.y() - bh / 2.0}; break;
  }
  item.rect = QRectF(top_left, block.size);
  item.lines = block.lines;
  for (TextLine& line : item.lines) line.rect.translate(top_left);
  return item;
}

DisplayItem rect_item(const QString& role, const QRectF& rect, const QColor& fill, const QColor& outline = {},
                      qreal outline_width = 0.0) {
  DisplayItem item;
  item.kind = DisplayItem::Kind::Rect;
  item.role = role;
  item.rect = rect;
  item.fill = fill;
  item.outline = outline;
  item.outline_width = outline.isValid() ? outline_width : 0.0;
  return item;
}

QRectF corners(double left, double top, double right, double bottom) {
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

void add_gap_scene(DisplayList& list, SceneTexts* texts, const GuestShow& show, int w, int h) {
  const QString text = QStringLiteral("NEXT ZORP IN\n%1").arg(trunc_int(show.current_countdown) + 1);
  list.append(text_item(texts, QStringLiteral("gap"), text, arial(trunc_int(0.12 * h), true), kYellow,
                        {w / 2.0, h / 2.0}, Anchor::Centre, 0, true));
}

void add_intermission_scene(DisplayList& list, SceneTexts* texts, const GuestShow& show, int w, int h) {
  // The break clock may dip a hair below zero on its last step; never show
  // a negative time.
  const int seconds = std::max(trunc_int(show.break_timer_remaining), 0);
  const QString text = QStringLiteral("INTERMISSION\n%1:%2")
                           .arg(seconds / 60, 2, 10, QLatin1Char('0'))
                           .arg(seconds % 60, 2, 10, QLatin1Char('0'));
  list.append(text_item(texts, QStringLiteral("intermission"), text, arial(trunc_int(0.1 * h), true), kPink,
                        {w / 2.0, h / 2.0}, Anchor::Centre, 0, true));
}

void add_question_scene(DisplayList& list, SceneTexts* texts, const GuestShow& show, int w, int h) {
  const QuestionRecord& q = *show.question;
  const QString& state = show.game_state;
  const double x1 = 0.05 * w, y1 = 0.12 * h, x2 = 0.95 * w, y2 = 0.88 * h;
  const int wrap = trunc_int(x2 - x1 - 60);

  const qsizetype q_len = char_count(q.q);
  const int q_size = q_len > 120 ? trunc_int(0.035 * h) : q_len > 60 ? trunc_int(0.045 * h) : trunc_int(0.055 * h);
  const double hy = y1 + trunc_int(0.02 * h);
  const double qy = hy + trunc_int(0.05 * h);

  list.append(text_item(texts, QStringLiteral("heading"), QStringLiteral("QUESTION %1").arg(show.question_number),
                        arial(trunc_int(0.035 * h), true), kYellow, {w / 2.0, hy}, Anchor::TopCentre));
  const DisplayItem question = text_item(texts, QStringLiteral("question"), q.q, arial(q_size, true), kWhite,
                                         {w / 2.0, qy}, Anchor::TopCentre, wrap, true);
  list.append(question);
  // An empty question has no box as drawn; fall back to a fixed depth.
  const double qb = question.lines.isEmpty() ? qy + trunc_int(0.15 * h) : question.rect.bottom();

  const double c2y = y2 - trunc_int(0.02 * h);
  const double c1y = c2y - trunc_int(0.05 * h);
  const bool first_clue = state == STATE_CLUE1 || state == STATE_CLUE2 || state == STATE_REVEAL;
  const bool second_clue = state == STATE_CLUE2 || state == STATE_REVEAL;
  const double ct = first_clue ? c1y : y2;
  const QFont clue_font = arial(trunc_int(0.035 * h), false, true);
  if (second_clue)
    list.append(text_item(texts, QStringLiteral("clue2"), QStringLiteral("⏰ CLUE 2: ") + q.c2, clue_font, kClueWhite,
                          {w / 2.0, c2y}, Anchor::BottomCentre, wrap, true));
  if (first_clue)
    list.append(text_item(texts, QStringLiteral("clue1"), QStringLiteral("💡 CLUE 1: ") + q.c1, clue_font, kClueWhite,
                          {w / 2.0, c1y}, Anchor::BottomCentre, wrap, true));

  if (state == STATE_REVEAL) {
    const QString answer_text = upper_text(q.a);
    const qsizetype a_len = char_count(answer_text);
    const int a_size = a_len > 30 ? trunc_int(0.05 * h) : a_len > 15 ? trunc_int(0.07 * h) : trunc_int(0.09 * h);
    const DisplayItem answer =
        text_item(texts, QStringLiteral("answer"), answer_text, arial(a_size, true), kPink,
                  {w / 2.0, qb + (ct - qb) / 2.0}, Anchor::Centre, trunc_int(x2 - x1 - 80), true);
    // An empty answer has no box to frame.
    if (!answer.lines.isEmpty()) {
      const QRectF& box = answer.rect;
      list.append(rect_item(QStringLiteral("answer_box"),
                            corners(box.left() - 30, box.top() - 15, box.right() + 30, box.bottom() + 15), kBlack,
                            kPink, 6));
    }
    list.append(answer);
  }

  if (show.current_countdown > 0) {
    const double full = x2 - x1 - 120;
    // A zero or broken maximum must not blow the bar off the screen.
    double fraction = show.max_countdown > 0 ? show.current_countdown / show.max_countdown : 1.0;
    if (!std::isfinite(fraction)) fraction = 1.0;
    const double length = std::clamp(fraction, 0.0, 1.0) * full;
    list.append(rect_item(QStringLiteral("bar_frame"), corners(x1 + 60, y2 + 15, x2 - 60, y2 + 30), {}, kCyan, 1));
    list.append(rect_item(QStringLiteral("bar"), corners(x1 + 60, y2 + 15, x1 + 60 + length, y2 + 30), kCyan));
  }
}

void add_verification_overlay(DisplayList& list, SceneTexts* texts, const GuestShow& show, int w, int h) {
  list.append(rect_item(QStringLiteral("overlay_cover"), corners(0, 0, w, h), kBlack));
  const int pw = trunc_int(0.7 * w);
  const int ph = trunc_int(0.75 * h);
  const double ox = (w - pw) / 2.0;
  const double oy = (h - ph) / 2.0;
  list.append(
      rect_item(QStringLiteral("panel"), corners(ox - 10, oy - 80, ox + pw + 10, oy + ph + 10), kNavy, kWhite, 3));
  list.append(text_item(texts, QStringLiteral("overlay_heading"),
                        QStringLiteral("VERIFYING CARD #") + show.verification_cid, arial(trunc_int(0.055 * h), true),
                        kPink, {w / 2.0, oy - 40}, Anchor::Centre));

  const double cw = pw / 5.0;
  const double ch = ph / 5.0;
  const QFont cell_font = arial(trunc_int(0.18 * ch), true);
  const int cell_wrap = trunc_int(cw - 8);
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 5; ++c) {
      // A hand-edited card file may hold fewer or more than 25 squares:
      // missing squares show empty and unmarked, extra ones are ignored.
      const qsizetype index = 5 * r + c;
      const bool present = index < show.verification_items.size();
      const QString square = present ? show.verification_items.at(index) : QString();
      const bool hit = present && is_hit(square, show.hits);
      const QRectF cell = corners(ox + c * cw, oy + r * ch, ox + (c + 1) * cw, oy + (r + 1) * ch);
      list.append(rect_item(QStringLiteral("cell"), cell, hit ? kHitGreen : kSlate, kWhite, 1));
      list.append(text_item(texts, QStringLiteral("cell_text"), upper_text(square), cell_font, kWhite, cell.center(),
                            Anchor::Centre, cell_wrap, false));
    }
  }
}

// Where the join badge must not go: everything the scene has drawn, as
// painted (an outline's pen reaches past its rectangle, italic letters lean
// past their line). The question box, its clue lines, the countdown bar and
// the title lines are never covered; the rest only if nothing else fits.
struct Obstacle {
  QRectF rect;
  bool kept = false;
};

QList<Obstacle> badge_obstacles(const DisplayList& list) {
  static const QStringList kept_roles = {QStringLiteral("box"),       QStringLiteral("clue1"), QStringLiteral("clue2"),
                                         QStringLiteral("bar_frame"), QStringLiteral("bar"),   QStringLiteral("title"),
                                         QStringLiteral("pattern")};
  QList<Obstacle> obstacles;
  for (const DisplayItem& item : list) {
    if (item.role == QStringLiteral("background")) continue;
    const bool kept = kept_roles.contains(item.role);
    switch (item.kind) {
      case DisplayItem::Kind::Rect: {
        const qreal reach = item.outline_width / 2.0 + 1.0;
        obstacles.append({item.rect.adjusted(-reach, -reach, reach, reach), kept});
        break;
      }
      case DisplayItem::Kind::Text:
        for (const TextLine& line : item.lines) {
          const qreal lean = item.font.italic() ? 0.25 * line.rect.height() : 1.0;
          obstacles.append({line.rect.adjusted(-lean, -1.0, lean, 1.0), kept});
        }
        break;
      case DisplayItem::Kind::Image: obstacles.append({item.rect, kept}); break;
    }
  }
  return obstacles;
}

// Inside the window, a pixel clear of every obstacle (of the kept ones only
// when kept_only).
bool badge_fits(const QRectF& panel, const QList<Obstacle>& obstacles, bool kept_only, int w, int h) {
  if (panel.left() < 0 || panel.top() < 0 || panel.right() > w || panel.bottom() > h) return false;
  const QRectF clear = panel.adjusted(-1.0, -1.0, 1.0, 1.0);
  return std::none_of(obstacles.cbegin(), obstacles.cend(), [&](const Obstacle& obstacle) {
    return (obstacle.kept || !kept_only) && obstacle.rect.intersects(clear);
  });
}

// A panel of the size in a corner of the window (0 or 1 for left or right,
// top or bottom), the large badge's distance from the edges or none.
QRectF corner_panel(QPointF corner, QSizeF size, bool margin, int w, int h) {
  const qreal mx = margin ? trunc_int(0.02 * w) : 0;
  const qreal my = margin ? trunc_int(0.02 * h) : 0;
  const qreal left = corner.x() > 0 ? w - mx - size.width() : mx;
  const qreal top = corner.y() > 0 ? h - my - size.height() : my;
  return {QPointF(left, top), size};
}

void append_badge(DisplayList& list, SceneTexts* texts, const QString& text, const QRectF& panel, const QImage& code,
                  QPointF code_at, const QFont& font, QPointF label_at, Anchor label_anchor) {
  list.append(rect_item(QStringLiteral("join panel"), panel, QColor(Qt::white)));
  DisplayItem image;
  image.kind = DisplayItem::Kind::Image;
  image.role = QStringLiteral("join code");
  image.rect = QRectF(code_at, QSizeF(code.size()));
  image.image = code;
  list.append(image);
  if (label_at.x() >= 0)
    list.append(text_item(texts, QStringLiteral("join address"), text, font, QColor(Qt::black), label_at, label_anchor,
                          0, true));
}

// The join address and its code in the bottom left corner, on white, large
// enough to scan from across a room: the code is a third of the height.
// Where that would cover part of the scene (a question on screen), the
// badge shrinks into a corner the scene leaves free: whole pixels per
// module, at least four at 1080 lines while the question box, clues, bar and
// titles leave room for that, the address beside the code when it fits, and
// as little as one module of white border. No room at all: no badge.
void add_join_badge(DisplayList& list, SceneTexts* texts, const GuestShow& show, int w, int h) {
  const int pad = std::max(8, trunc_int(0.012 * h));
  const QImage code = qr_scaled(show.join_qr, trunc_int(0.33 * h));
  if (code.isNull()) return;
  const QFont font = arial(std::max(8, trunc_int(0.026 * h)), true);
  const TextBlock label = cached_layout(texts, show.join_text, font, 0, true);
  const QList<Obstacle> obstacles = badge_obstacles(list);
  {
    const qreal panel_w = std::max<qreal>(code.width(), label.size.width()) + 2 * pad;
    const qreal panel_h = code.height() + label.size.height() + 3 * pad;
    const qreal left = trunc_int(0.02 * w);
    const qreal top = h - trunc_int(0.02 * h) - panel_h;
    const QRectF panel(left, top, panel_w, panel_h);
    if (badge_fits(panel, obstacles, false, w, h)) {
      append_badge(list, texts, show.join_text, panel, code, {left + (panel_w - code.width()) / 2.0, top + pad}, font,
                   {left + panel_w / 2.0, top + 2 * pad + code.height()}, Anchor::TopCentre);
      return;
    }
  }

  const int modules = show.join_qr.width() - 2 * QR_QUIET_MODULES;
  if (modules <= 0) return;
  const int largest = code.width() / show.join_qr.width();
  const int smallest_clear = std::max(1, h / 270);  // four pixels a module at 1080 lines
  const qreal label_w = std::ceil(label.size.width());
  const qreal label_h = std::ceil(label.size.height());
  for (const bool kept_only : {false, true}) {
    for (int scale = largest; scale >= (kept_only ? 1 : smallest_clear); --scale) {
      for (const bool labelled : {true, false}) {
        for (int quiet = QR_QUIET_MODULES; quiet >= 1; --quiet) {
          for (const bool margin : {true, false}) {
            const int side = (modules + 2 * quiet) * scale;
            const qreal panel_w = labelled ? side + label_w + 2 * pad : side;
            const qreal panel_h = labelled ? std::max<qreal>(side, label_h + 2 * pad) : side;
            for (const QPointF corner : {QPointF(0, 1), QPointF(0, 0), QPointF(1, 1), QPointF(1, 0)}) {
              // Away from the edges as the large badge is where that fits.
              const QRectF panel = corner_panel(corner, {panel_w, panel_h}, margin, w, h);
              if (!badge_fits(panel, obstacles, kept_only, w, h)) continue;
              const QPointF code_at(panel.left(), panel.top() + trunc_int((panel_h - side) / 2.0));
              const QPointF label_at = labelled ? QPointF(panel.left() + side + pad + label_w / 2.0, panel.center().y())
                                                : QPointF(-1.0, -1.0);
              append_badge(list, texts, show.join_text, panel, qr_trimmed(show.join_qr, scale, quiet), code_at, font,
                           label_at, Anchor::Centre);
              return;
            }
          }
        }
      }
    }
  }
}

}  // namespace

DisplayList compose_guest_scene(const GuestShow& show, int w, int h, SceneTexts* texts) {
  DisplayList list;
  if (!show.background.isNull()) {
    DisplayItem background;
    background.kind = DisplayItem::Kind::Image;
    background.role = QStringLiteral("background");
    background.rect = QRectF(QPointF(0, 0), QSizeF(show.background.size()));
    background.image = show.background;
    list.append(background);
  }

  const QString& state = show.game_state;
  const bool question_current = show.question.has_value();
  if (question_current && state != STATE_IDLE && state != STATE_BREAK && state != STATE_BETWEEN)
    list.append(rect_item(QStringLiteral("box"), corners(0.05 * w, 0.12 * h, 0.95 * w, 0.88 * h), kNavy, kCyan, 4));

  const int mx = trunc_int(0.03 * w);
  const int my = trunc_int(0.04 * h);
  list.append(text_item(texts, QStringLiteral("title"), QStringLiteral("TRIVORA BINGO"),
                        arial(trunc_int(0.045 * h), true, true), kPink, QPointF(w - mx, my), Anchor::TopRight));
  list.append(text_item(texts, QStringLiteral("pattern"), show.game_mode, arial(trunc_int(0.035 * h), true), kWhite,
                        QPointF(w - mx, my + trunc_int(0.05 * h)), Anchor::TopRight));

  if (state == STATE_BETWEEN)
    add_gap_scene(list, texts, show, w, h);
  else if (state == STATE_BREAK)
    add_intermission_scene(list, texts, show, w, h);
  else if (question_current)
    add_question_scene(list, texts, show, w, h);

  if (!show.join_qr.isNull()) add_join_badge(list, texts, show, w, h);
  if (show.verification_active) add_verification_overlay(list, texts, show, w, h);
  return list;
}

const DisplayItem* find_role(const DisplayList& list, const QString& role) {
  for (const DisplayItem& item : list)
    if (item.role == role) return &item;
  return nullptr;
}

const TextBlock* SceneTexts::find(const QString& key) const {
  const auto found = blocks_.constFind(key);
  return found == blocks_.constEnd() ? nullptr : &*found;
}

void SceneTexts::keep(const QString& key, const TextBlock& block) {
  if (blocks_.size() >= kMaxBlocks) blocks_.clear();
  blocks_.insert(key, block);
}

}  // namespace trivora
