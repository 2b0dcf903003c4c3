#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

#include "packs/pack_types.h"
#include "show/hit_rule.h"

namespace trivora {

// Which point of a text block lies at its position.
enum class Anchor { TopRight, TopCentre, BottomCentre, Centre };

// One line of a laid-out text, in window pixels.
struct TextLine {
  QString text;
  QRectF rect;         // the line's ink box as drawn: natural width by line height
  qreal ascent = 0.0;  // baseline below rect.top()
};

// A text laid out: its lines, relative to the block's top-left corner.
struct TextBlock {
  QList<TextLine> lines;
  QSizeF size;
};

// What one screen's composer remembers between redraws: the texts it laid
// out lately, by text, font, width and alignment. Each screen composed (the
// TV window, the mirror's painter) keeps its own, used on its own thread.
class SceneTexts {
 public:
  const TextBlock* find(const QString& key) const;
  void keep(const QString& key, const TextBlock& block);

 private:
  static constexpr qsizetype kMaxBlocks = 256;  // a scene has a few dozen texts
  QHash<QString, TextBlock> blocks_;
};

// One thing to draw. Items are painted in list order, each over the earlier.
struct DisplayItem {
  enum class Kind { Image, Rect, Text };

  Kind kind = Kind::Rect;
  QString role;  // "background", "box", "title", "question", "cell", ... for tests and tools

  // Rect: the rectangle. Text: the bounding box of all lines. Image: where it goes.
  QRectF rect;
  QColor fill;     // invalid: not filled
  QColor outline;  // invalid: no outline
  qreal outline_width = 0.0;

  QString text;  // as shown (already upper-cased where the show wants capitals)
  QFont font;
  QColor colour;
  QPointF position;
  Anchor anchor = Anchor::Centre;
  int wrap_width = 0;  // 0: lines break only at line breaks in the text
  bool centre_lines = false;
  QList<TextLine> lines;

  QImage image;
};

using DisplayList = QList<DisplayItem>;

// Everything the audience picture depends on, read from the application.
struct GuestShow {
  QString game_state;
  QString game_mode;
  std::optional<QuestionRecord> question;  // the current question, if any
  qsizetype question_number = 0;           // distinct answers played so far
  double current_countdown = 0.0;
  double max_countdown = 1.0;
  double break_timer_remaining = 0.0;
  bool verification_active = false;
  QString verification_cid;
  QStringList verification_items;
  HitContext hits;
  QImage background;  // already at the window's size; null for none
  // The guest server's join address and its QR code (one pixel per module),
  // shown in a corner when the host asks; null for none.
  QImage join_qr;
  QString join_text;
};

// The whole audience picture for a w by h window, as a display list. With
// `texts`, the texts laid out before are taken from it and new ones kept.
DisplayList compose_guest_scene(const GuestShow& show, int w, int h, SceneTexts* texts = nullptr);

// The first item with the role, or nullptr.
const DisplayItem* find_role(const DisplayList& list, const QString& role);

}  // namespace trivora
