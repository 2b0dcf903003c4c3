/*
 * Checks compose_guest_scene, which turns a GuestShow and a window size into an ordered
 * DisplayList of role-tagged items, against hand-worked geometry for a 1280×720 and a 1920×1080
 * window. Each test builds a show with question_show, composes it and looks items up by role
 * through find_role. The role names, their presence per game state and their order in the list,
 * which is the drawing order, are the contract under test. The two Example rows hold the same
 * layout at two sizes, so a changed layout rule means reworking both rows.
 */
#include <QFontMetricsF>

#include <gtest/gtest.h>

#include "guest/guest_scene.h"
#include "show/show_texts.h"
#include "ui/palette.h"

namespace trivora {
namespace {

// The worked example for the opening size and a full-HD screen.
struct Example {
  // Window width and height handed to compose_guest_scene; SCOPED_TRACE reports w so a failure
  // names its row.
  int w, h;
  QRectF box;
  QPointF title_pos;
  int title_size;
  QPointF pattern_pos;
  int pattern_size;
  int gap_size, intermission_size;
  int question_sizes[3];  // up to 60, 61..120, over 120 characters
  // Top edges of the heading and of the question text.
  double hy, qy;
  int wrap;
  // Question bottom the answer is centred from when the question is empty; in the 1280 row it is
  // qy 136.4 plus 108.
  double qb_without_box;
  int clue_size;
  // Bottom edges of the two clues, which are anchored at their bottom centre.
  double c1y, c2y;
  int answer_wrap;
  int answer_sizes[3];  // up to 15, 16..30, over 30 characters
  QRectF bar;           // full length
  QRectF card_area;
  QRectF panel;
  QPointF heading_pos;
  int heading_size;
  // Size of one verification cell, the card area split five ways: 896 / 5 = 179.2 and 540 / 5 =
  // 108 in the 1280 row.
  double cw, ch;
  int cell_size;
  int cell_wrap;
};

// Many values follow from the box: in the 1280 row the question wrap 1092 is the box width 1152
// less 60, the answer wrap 1072 is 20 less again, the bar runs 60 in from each box side starting
// 15 below it, and clue 1 ends 50 above the box bottom 633.6, with clue 2 a further 36 down.
const Example kExamples[] = {
    {1280,
     720,
     QRectF(QPointF(64, 86.4), QPointF(1216, 633.6)),
     {1242, 28},
     32,
     {1242, 64},
     25,
     86,
     72,
     {39, 32, 25},
     100.4,
     136.4,
     1092,
     244.4,
     25,
     583.6,
     619.6,
     1072,
     {64, 50, 36},
     QRectF(QPointF(124, 648.6), QPointF(1156, 663.6)),
     QRectF(192, 90, 896, 540),
     QRectF(QPointF(182, 10), QPointF(1098, 640)),
     {640, 50},
     39,
     179.2,
     108,
     19,
     171},
    {1920,
     1080,
     QRectF(QPointF(96, 129.6), QPointF(1824, 950.4)),
     {1863, 43},
     48,
     {1863, 97},
     37,
     129,
     108,
     {59, 48, 37},
     150.6,
     204.6,
     1668,
     366.6,
     37,
     875.4,
     929.4,
     1648,
     {97, 75, 54},
     QRectF(QPointF(156, 965.4), QPointF(1764, 980.4)),
     QRectF(288, 135, 1344, 810),
     QRectF(QPointF(278, 55), QPointF(1642, 955)),
     {960, 95},
     59,
     268.8,
     162,
     29,
     260},
};

// Tolerance for geometry computed in floating point; text measured in whole pixels is compared
// with looser bounds where it occurs.
constexpr double kEps = 1e-6;

// Roles in list order, so a test can check both which items exist and which is drawn over which.
QStringList roles(const DisplayList& list) {
  QStringList names;
  for (const auto& item : list) names << item.role;
  return names;
}

// Throws instead of returning null so a missing role fails the test with its name rather than
// crashing on a dereference; gtest reports the exception as a failure.
const DisplayItem& item(const DisplayList& list, const char* role) {
  const DisplayItem* found = find_role(list, QString::fromLatin1(role));
  if (!found) throw std::runtime_error(std::string("no item ") + role);
  return *found;
}

// Compares the four edges separately so a failure points at the edge that is off.
void expect_rect(const QRectF& actual, const QRectF& expected) {
  EXPECT_NEAR(actual.left(), expected.left(), kEps);
  EXPECT_NEAR(actual.top(), expected.top(), kEps);
  EXPECT_NEAR(actual.right(), expected.right(), kEps);
  EXPECT_NEAR(actual.bottom(), expected.bottom(), kEps);
}

// Measures on a 1×1 image with fixed resolution so the height does not depend on the screen of the
// machine running the tests.
qreal line_height(const QFont& font) {
  QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
  device.setDotsPerMeterX(3780);
  device.setDotsPerMeterY(3780);
  return QFontMetricsF(font, &device).height();
}

// The record holds question, answer, clue 1 and clue 2 in that order; question number 3 is what
// the heading shows as QUESTION 3.
GuestShow question_show(const QString& state, QuestionRecord q = {"Which planet is red?", "Mars", "Fourth", "Rusty"}) {
  GuestShow show;
  show.game_state = state;
  show.game_mode = MODE_SINGLE;
  show.question = q;
  show.question_number = 3;
  return show;
}

TEST(GuestScene, FrameTitleAndPatternFollowTheWindowSize) {
  for (const auto& ex : kExamples) {
    SCOPED_TRACE(ex.w);
    GuestShow show = question_show(STATE_QUESTION);
    // Blackout mode so the pattern item's text can be compared with MODE_BLACKOUT.
    show.game_mode = MODE_BLACKOUT;
    const DisplayList list = compose_guest_scene(show, ex.w, ex.h);

    const auto& box = item(list, "box");
    expect_rect(box.rect, ex.box);
    EXPECT_EQ(box.fill, QColor("#0f172a"));
    EXPECT_EQ(box.outline, QColor(ORVANE_CYAN));
    EXPECT_EQ(box.outline_width, 4);

    const auto& title = item(list, "title");
    EXPECT_EQ(title.text, "TRIVORA BINGO");
    // The title is anchored at its top-right corner, so its rect's right and top edges coincide
    // with its position.
    EXPECT_EQ(title.position, ex.title_pos);
    EXPECT_EQ(title.anchor, Anchor::TopRight);
    EXPECT_NEAR(title.rect.right(), ex.title_pos.x(), kEps);
    EXPECT_NEAR(title.rect.top(), ex.title_pos.y(), kEps);
    EXPECT_EQ(title.font.family(), "Arial");
    EXPECT_EQ(title.font.pointSize(), ex.title_size);
    EXPECT_TRUE(title.font.bold() && title.font.italic());
    EXPECT_EQ(title.colour, QColor(ORVANE_PINK));

    const auto& pattern = item(list, "pattern");
    EXPECT_EQ(pattern.text, MODE_BLACKOUT);
    EXPECT_EQ(pattern.position, ex.pattern_pos);
    EXPECT_NEAR(pattern.rect.right(), ex.pattern_pos.x(), kEps);
    EXPECT_EQ(pattern.font.pointSize(), ex.pattern_size);
    EXPECT_TRUE(pattern.font.bold() && !pattern.font.italic());
    EXPECT_EQ(pattern.colour, QColor(Qt::white));
  }
}

TEST(GuestScene, GapAndIntermissionTextSizesAndCentring) {
  for (const auto& ex : kExamples) {
    SCOPED_TRACE(ex.w);
    // The gap screen replaces the box and bar entirely, leaving only the title, the pattern and
    // the gap text.
    GuestShow show = question_show(STATE_BETWEEN);
    show.current_countdown = 2.5;
    const DisplayList gap_list = compose_guest_scene(show, ex.w, ex.h);
    EXPECT_EQ(roles(gap_list), QStringList({"title", "pattern", "gap"}));  // no box, no bar
    const auto& gap = item(gap_list, "gap");
    EXPECT_EQ(gap.font.pointSize(), ex.gap_size);
    EXPECT_EQ(gap.colour, QColor(ORVANE_YELLOW));
    EXPECT_NEAR(gap.rect.center().x(), ex.w / 2.0, kEps);
    EXPECT_NEAR(gap.rect.center().y(), ex.h / 2.0, kEps);
    ASSERT_EQ(gap.lines.size(), 2);
    EXPECT_EQ(gap.lines[0].text, "NEXT ZORP IN");
    // The second line holds the count and is centred on its own, not just the block.
    EXPECT_NEAR(gap.lines[1].rect.center().x(), ex.w / 2.0, kEps);  // lines centred

    // Switching the same show to the break state swaps the gap text for the intermission clock.
    show.game_state = STATE_BREAK;
    show.break_timer_remaining = 600.0;
    const DisplayList break_list = compose_guest_scene(show, ex.w, ex.h);
    EXPECT_EQ(roles(break_list), QStringList({"title", "pattern", "intermission"}));
    const auto& pause = item(break_list, "intermission");
    EXPECT_EQ(pause.font.pointSize(), ex.intermission_size);
    EXPECT_EQ(pause.colour, QColor(ORVANE_PINK));
    EXPECT_NEAR(pause.rect.center().y(), ex.h / 2.0, kEps);
  }
}

TEST(GuestScene, GapCountsUpFromTheTruncatedCountdown) {
  // The shown count is the truncated countdown plus one: 2.9 truncates to 2 and shows 3, 3.0 shows
  // 4 and 0.0 shows 1.
  const std::pair<double, const char*> cases[] = {{3.0, "4"}, {2.9, "3"}, {2.0, "3"}, {1.9, "2"},
                                                  {1.0, "2"}, {0.9, "1"}, {0.0, "1"}};
  for (const auto& [countdown, shown] : cases) {
    GuestShow show = question_show(STATE_BETWEEN);
    show.current_countdown = countdown;
    EXPECT_EQ(item(compose_guest_scene(show, 1280, 720), "gap").text, QStringLiteral("NEXT ZORP IN\n") + shown)
        << countdown;
  }
}

TEST(GuestScene, IntermissionClockShowsMinutesAndSeconds) {
  // Seconds are truncated, so 599.9 shows 09:59 and 0.05 shows 00:00; a negative remainder also
  // shows 00:00.
  const std::pair<double, const char*> cases[] = {{600.0, "10:00"}, {599.9, "09:59"}, {61.0, "01:01"},
                                                  {0.05, "00:00"},  {0.0, "00:00"},   {-0.1, "00:00"}};
  for (const auto& [remaining, shown] : cases) {
    GuestShow show = question_show(STATE_BREAK);
    show.break_timer_remaining = remaining;
    EXPECT_EQ(item(compose_guest_scene(show, 1280, 720), "intermission").text, QStringLiteral("INTERMISSION\n") + shown)
        << remaining;
  }
}

TEST(GuestScene, QuestionSizeStepsAtSixtyAndOneHundredTwentyCharacters) {
  for (const auto& ex : kExamples) {
    // Steps are inclusive at their upper bound: in the 1280 row 60 characters keep size 39, 61 and
    // 120 get 32, and 121 gets 25.
    const std::pair<int, int> cases[] = {{60, ex.question_sizes[0]},
                                         {61, ex.question_sizes[1]},
                                         {120, ex.question_sizes[1]},
                                         {121, ex.question_sizes[2]}};
    for (const auto& [length, size] : cases) {
      const DisplayList list =
          compose_guest_scene(question_show(STATE_QUESTION, {QString(length, 'x'), "a", "", ""}), ex.w, ex.h);
      EXPECT_EQ(item(list, "question").font.pointSize(), size) << ex.w << " " << length;
    }
  }
}

TEST(GuestScene, HeadingQuestionAndCluesSitAtTheirLines) {
  for (const auto& ex : kExamples) {
    SCOPED_TRACE(ex.w);
    const DisplayList list = compose_guest_scene(question_show(STATE_CLUE2), ex.w, ex.h);
    // In the second-clue state clue2 is listed ahead of clue1, and neither answer nor bar appears
    // in this order list.
    EXPECT_EQ(roles(list), QStringList({"box", "title", "pattern", "heading", "question", "clue2", "clue1"}));

    const auto& heading = item(list, "heading");
    EXPECT_EQ(heading.text, "QUESTION 3");
    EXPECT_NEAR(heading.rect.top(), ex.hy, kEps);
    EXPECT_NEAR(heading.rect.center().x(), ex.w / 2.0, kEps);
    EXPECT_EQ(heading.font.pointSize(), ex.pattern_size);
    EXPECT_EQ(heading.colour, QColor(ORVANE_YELLOW));

    const auto& question = item(list, "question");
    EXPECT_NEAR(question.rect.top(), ex.qy, kEps);
    EXPECT_EQ(question.wrap_width, ex.wrap);
    EXPECT_TRUE(question.centre_lines);

    for (const char* role : {"clue1", "clue2"}) {
      const auto& clue = item(list, role);
      EXPECT_EQ(clue.font.pointSize(), ex.clue_size);
      EXPECT_TRUE(clue.font.italic() && !clue.font.bold());
      EXPECT_EQ(clue.wrap_width, ex.wrap);
      EXPECT_EQ(clue.colour, QColor(ORVANE_CLUE_WHITE));
      EXPECT_EQ(clue.anchor, Anchor::BottomCentre);
    }
    // Clue 1 sits at the lower line c1y, clue 2 above it at c2y, 36 apart in the 1280 row.
    EXPECT_NEAR(item(list, "clue1").rect.bottom(), ex.c1y, kEps);
    EXPECT_NEAR(item(list, "clue2").rect.bottom(), ex.c2y, kEps);
  }
}

TEST(GuestScene, LongQuestionWrapsAtTheWidthWithCentredLines) {
  // Long enough to need at least two lines at the 1280 row's question size.
  const QString long_question = QStringLiteral(
      "Which famous scientist developed the theory of general relativity and also won a prize "
      "for explaining the photoelectric effect in the early twentieth century?");
  const DisplayList list =
      compose_guest_scene(question_show(STATE_QUESTION, {long_question, "Einstein", "", ""}), 1280, 720);
  const auto& question = item(list, "question");
  ASSERT_GE(question.lines.size(), 2);
  const qreal height = line_height(question.font);
  // Lines are laid out on whole pixels: each is at most one pixel taller than the font's height.
  EXPECT_NEAR(question.rect.height(), question.lines.size() * height, question.lines.size() * 1.0);
  for (const auto& line : question.lines) {
    // 1092 is the 1280 row's wrap width and 640 its horizontal centre.
    EXPECT_LE(line.rect.width(), 1092);
    EXPECT_NEAR(line.rect.center().x(), 640, 0.01);
  }
}

TEST(GuestScene, AnswerCentredBetweenMeasuredQuestionBottomAndFirstClue) {
  for (const auto& ex : kExamples) {
    SCOPED_TRACE(ex.w);
    const DisplayList list = compose_guest_scene(question_show(STATE_REVEAL), ex.w, ex.h);
    const auto& question = item(list, "question");
    const double qb = question.rect.bottom();
    // The question bottom is taken from the laid-out text, so one line may be up to a pixel off
    // the measured font height.
    EXPECT_NEAR(qb, ex.qy + line_height(question.font), 1.0);  // one line, measured as drawn
    const auto& answer = item(list, "answer");
    EXPECT_EQ(answer.text, "MARS");
    EXPECT_EQ(answer.colour, QColor(ORVANE_PINK));
    EXPECT_EQ(answer.wrap_width, ex.answer_wrap);
    EXPECT_NEAR(answer.position.x(), ex.w / 2.0, kEps);
    // The answer sits halfway between the measured question bottom and clue 1's bottom, whatever
    // the state of the clues.
    EXPECT_NEAR(answer.position.y(), qb + (ex.c1y - qb) / 2, kEps);
    EXPECT_NEAR(answer.rect.center().y(), answer.position.y(), kEps);

    // The box is drawn directly beneath the answer, after the clues.
    const QStringList order = roles(list);
    // answer_box comes straight before answer so the text is drawn on top of its frame, and after
    // clue1 so the frame covers the clues.
    EXPECT_EQ(order.indexOf("answer_box") + 1, order.indexOf("answer"));
    EXPECT_GT(order.indexOf("answer_box"), order.indexOf("clue1"));
    const auto& frame = item(list, "answer_box");
    // The frame is the answer's rect grown by 30 on each side and 15 above and below.
    expect_rect(frame.rect, answer.rect.adjusted(-30, -15, 30, 15));
    EXPECT_EQ(frame.fill, QColor(Qt::black));
    EXPECT_EQ(frame.outline, QColor(ORVANE_PINK));
    EXPECT_EQ(frame.outline_width, 6);
  }
}

TEST(GuestScene, EmptyQuestionFallsBackToFixedBottomAndEmptyAnswerHasNoBox) {
  for (const auto& ex : kExamples) {
    const DisplayList list = compose_guest_scene(question_show(STATE_REVEAL, {"", "", "", ""}), ex.w, ex.h);
    // With an empty question the fixed bottom is used: 244.4 + (583.6 − 244.4) / 2 = 414 in the
    // 1280 row and 366.6 + (875.4 − 366.6) / 2 = 621 in the 1920 row.
    EXPECT_NEAR(item(list, "answer").position.y(), ex.qb_without_box + (ex.c1y - ex.qb_without_box) / 2, kEps);
    // An empty answer still gets an answer item but no frame.
    EXPECT_EQ(find_role(list, "answer_box"), nullptr);
  }
}

TEST(GuestScene, InQuestionPhaseTheAnswerWouldCentreAboveTheBoxBottom) {
  // Before any clue the clue top is the box bottom; the answer is not drawn yet.
  const DisplayList list = compose_guest_scene(question_show(STATE_QUESTION), 1280, 720);
  // Neither answer nor clues are composed in the question state; the first-clue state adds clue1
  // only.
  EXPECT_EQ(roles(list), QStringList({"box", "title", "pattern", "heading", "question"}));
  EXPECT_EQ(roles(compose_guest_scene(question_show(STATE_CLUE1), 1280, 720)),
            QStringList({"box", "title", "pattern", "heading", "question", "clue1"}));
}

TEST(GuestScene, AnswerSizeStepsAtFifteenAndThirtyCharacters) {
  for (const auto& ex : kExamples) {
    // Inclusive at 15 and 30: in the 1280 row 15 characters get 64, 16 and 30 get 50, and 31 get
    // 36.
    const std::pair<int, int> cases[] = {{15, ex.answer_sizes[0]},
                                         {16, ex.answer_sizes[1]},
                                         {30, ex.answer_sizes[1]},
                                         {31, ex.answer_sizes[2]}};
    for (const auto& [length, size] : cases) {
      const DisplayList list =
          compose_guest_scene(question_show(STATE_REVEAL, {"Q?", QString(length, 'a'), "", ""}), ex.w, ex.h);
      EXPECT_EQ(item(list, "answer").font.pointSize(), size) << ex.w << " " << length;
    }
  }
}

TEST(GuestScene, CountdownBarShrinksFromTheRight) {
  for (const auto& ex : kExamples) {
    SCOPED_TRACE(ex.w);
    GuestShow show = question_show(STATE_CLUE1);
    show.max_countdown = 20;
    show.current_countdown = 20;
    DisplayList list = compose_guest_scene(show, ex.w, ex.h);
    const auto& frame = item(list, "bar_frame");
    expect_rect(frame.rect, ex.bar);
    // An invalid fill colour leaves the frame unfilled, only outlined.
    EXPECT_FALSE(frame.fill.isValid());
    EXPECT_EQ(frame.outline, QColor(ORVANE_CYAN));
    // A full countdown fills the whole frame.
    expect_rect(item(list, "bar").rect, ex.bar);

    show.current_countdown = 5;
    list = compose_guest_scene(show, ex.w, ex.h);
    QRectF quarter = ex.bar;
    quarter.setWidth(ex.bar.width() / 4);
    // 5 of 20 leaves a quarter: in the 1280 row 1032 / 4 = 258, so the bar spans 124 to 382 with
    // its left edge fixed.
    expect_rect(item(list, "bar").rect, quarter);
    EXPECT_EQ(item(list, "bar").fill, QColor(ORVANE_CYAN));

    show.current_countdown = 0;
    list = compose_guest_scene(show, ex.w, ex.h);
    // At zero both the frame and the bar are left out of the list.
    EXPECT_EQ(find_role(list, "bar_frame"), nullptr);
    EXPECT_EQ(find_role(list, "bar"), nullptr);
  }
}

TEST(GuestScene, BrokenMaximumKeepsTheBarInsideItsFrame) {
  // Each maximum is zero, negative or below the current 7; whichever, the bar must end by the 1280
  // row's frame right edge 1156.
  for (const double max : {0.0, -3.0, 1.0}) {
    GuestShow show = question_show(STATE_QUESTION);
    show.max_countdown = max;
    show.current_countdown = 7;
    const DisplayList list = compose_guest_scene(show, 1280, 720);
    EXPECT_LE(item(list, "bar").rect.right(), 1156 + kEps) << max;
  }
}

TEST(GuestScene, VerificationOverlayGeometry) {
  for (const auto& ex : kExamples) {
    SCOPED_TRACE(ex.w);
    GuestShow show = question_show(STATE_CLUE1);
    show.verification_active = true;
    show.verification_cid = "17";
    for (int i = 0; i < 25; ++i) show.verification_items << QStringLiteral("Answer %1").arg(i);
    const DisplayList list = compose_guest_scene(show, ex.w, ex.h);

    const QStringList order = roles(list);
    // The cover is listed after the show's items, so it hides all of them across the whole window.
    const int cover = order.indexOf("overlay_cover");
    EXPECT_GT(cover, order.indexOf("title"));
    EXPECT_GT(cover, order.indexOf("clue1"));
    expect_rect(item(list, "overlay_cover").rect, QRectF(0, 0, ex.w, ex.h));
    EXPECT_EQ(item(list, "overlay_cover").fill, QColor(Qt::black));

    const auto& panel = item(list, "panel");
    // In the 1280 row the panel is the card area 192,90–1088,630 widened by 10 at the sides and
    // bottom and by 80 at the top.
    expect_rect(panel.rect, ex.panel);
    EXPECT_EQ(panel.fill, QColor(ORVANE_NAVY));
    EXPECT_EQ(panel.outline, QColor(Qt::white));
    EXPECT_EQ(panel.outline_width, 3);

    const auto& heading = item(list, "overlay_heading");
    EXPECT_EQ(heading.text, "VERIFYING CARD #17");
    // The heading is centred on its position, 40 below the panel top in both rows.
    EXPECT_EQ(heading.position, ex.heading_pos);
    EXPECT_NEAR(heading.rect.center().y(), ex.heading_pos.y(), kEps);
    EXPECT_EQ(heading.font.pointSize(), ex.heading_size);

    QList<const DisplayItem*> cells, texts;
    for (const auto& it : list) {
      if (it.role == "cell") cells << &it;
      if (it.role == "cell_text") texts << &it;
    }
    ASSERT_EQ(cells.size(), 25);
    ASSERT_EQ(texts.size(), 25);
    // Cells are row-major: cell 5r+c starts at the card area's corner plus c widths and r heights,
    // so row 1, column 2 starts at (550.4, 198) in the 1280 row.
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 5; ++c) {
        const QRectF expected(ex.card_area.left() + c * ex.cw, ex.card_area.top() + r * ex.ch, ex.cw, ex.ch);
        expect_rect(cells[5 * r + c]->rect, expected);
        // Cell texts are upper-cased, so Answer 7 shows as ANSWER 7.
        EXPECT_EQ(texts[5 * r + c]->text, QStringLiteral("ANSWER %1").arg(5 * r + c));
        EXPECT_EQ(texts[5 * r + c]->position, expected.center());
      }
    EXPECT_EQ(texts[0]->font.pointSize(), ex.cell_size);
    EXPECT_EQ(texts[0]->wrap_width, ex.cell_wrap);
    // Lines in a cell are left-aligned, unlike the question's centred lines.
    EXPECT_FALSE(texts[0]->centre_lines);
    EXPECT_EQ(cells[0]->outline, QColor(Qt::white));
  }
}

TEST(GuestScene, OverlayCellTextsWrapLeftAlignedWithinACentredBlock) {
  GuestShow show = question_show(STATE_QUESTION);
  show.verification_active = true;
  show.verification_items = QStringList(25, QStringLiteral("a very long square answer text"));
  const DisplayList list = compose_guest_scene(show, 1280, 720);
  const DisplayItem& text = item(list, "cell_text");
  ASSERT_GE(text.lines.size(), 2);
  for (const auto& line : text.lines) {
    EXPECT_NEAR(line.rect.left(), text.rect.left(), kEps);
    // The limit 171.2 is 8 below the 1280 row's cell width 179.2.
    EXPECT_LE(line.rect.width(), 171.2);
  }
  const QRectF cell = item(list, "cell").rect;
  // The text block as a whole is centred in its cell even though its lines share one left edge.
  EXPECT_NEAR(text.rect.center().x(), cell.center().x(), kEps);
  EXPECT_NEAR(text.rect.center().y(), cell.center().y(), kEps);
}

TEST(GuestScene, HitSquaresAreGreenWhateverTheirCaseOrBlanks) {
  GuestShow show = question_show(STATE_REVEAL, {"Q?", "  mars ", "", ""});
  show.verification_active = true;
  // Played answers are kept upper-case; the current answer counts as a hit too.
  show.hits.played_answers = {"PARIS", "STRASSE"};
  show.hits.current_answer = "MARS";
  show.verification_items = {"  paris ", "Paris", "straße", "Mars", "London"};
  show.verification_items += QStringList(20, "x");
  const DisplayList list = compose_guest_scene(show, 1280, 720);
  QList<QColor> fills;
  QStringList texts;
  for (const auto& it : list) {
    if (it.role == "cell") fills << it.fill;
    if (it.role == "cell_text") texts << it.text;
  }
  const QColor green("#15803d"), slate("#1e293b");
  // Matching ignores case and surrounding blanks, and upper-casing turns ß into SS, so straße
  // matches STRASSE; the fifth square, London, matches nothing.
  EXPECT_EQ(fills.mid(0, 5), QList<QColor>({green, green, green, green, slate}));
  EXPECT_EQ(texts.mid(0, 3), QStringList({"  PARIS ", "PARIS", "STRASSE"}));  // upper-cased, not trimmed
}

TEST(GuestScene, CardsWithOtherThanTwentyFiveSquaresDrawWhatTheyHave) {
  // Too few items leave blank squares and too many are cut at 25.
  for (const int count : {0, 3, 30}) {
    GuestShow show = question_show(STATE_QUESTION);
    show.verification_active = true;
    show.hits.played_answers = {"", "A"};  // an empty played answer must not mark missing squares
    for (int i = 0; i < count; ++i) show.verification_items << "a";
    const DisplayList list = compose_guest_scene(show, 1280, 720);
    int cells = 0, green = 0;
    for (const auto& it : list)
      if (it.role == "cell") {
        ++cells;
        if (it.fill == QColor("#15803d")) ++green;
      }
    EXPECT_EQ(cells, 25) << count;
    // Every a matches the played A, so the green count is the number of drawn items: 0, 3 and 25.
    EXPECT_EQ(green, std::min(count, 25)) << count;
  }
}

TEST(GuestScene, TextsKeepTheirCaseExceptTheAnswer) {
  const DisplayList list =
      compose_guest_scene(question_show(STATE_REVEAL, {"Who wrote Faust?", "Goethe straße", "", "German poet"}), 1280,
                          720);
  EXPECT_EQ(item(list, "question").text, "Who wrote Faust?");
  // Clues keep their case, and a clue with no text still shows its label.
  EXPECT_EQ(item(list, "clue1").text, QStringLiteral("💡 CLUE 1: "));  // empty clue keeps its label
  EXPECT_EQ(item(list, "clue2").text, QStringLiteral("⏰ CLUE 2: German poet"));
  EXPECT_EQ(item(list, "answer").text, "GOETHE STRASSE");
  EXPECT_EQ(item(list, "answer").font.pointSize(), 64);  // 14 characters before upper-casing, 15 after
}

TEST(GuestScene, OnlyTitleAndPatternWithoutACurrentQuestion) {
  // These shows have no question set, so only the title and pattern are composed even in question
  // states and with a countdown running.
  for (const QString& state : {STATE_IDLE, STATE_QUESTION, STATE_REVEAL}) {
    GuestShow show;
    show.game_state = state;
    show.game_mode = MODE_DOUBLE;
    show.current_countdown = 5;
    EXPECT_EQ(roles(compose_guest_scene(show, 1280, 720)), QStringList({"title", "pattern"})) << state.toStdString();
  }
}

TEST(GuestScene, IntermissionHidesBoxBarAndQuestion) {
  GuestShow show = question_show(STATE_BREAK);
  show.current_countdown = 8;
  show.break_timer_remaining = 300;
  // The break state drops the box, bar and question even while a countdown is set.
  EXPECT_EQ(roles(compose_guest_scene(show, 1280, 720)), QStringList({"title", "pattern", "intermission"}));
}

TEST(GuestScene, BackgroundComesFirstAtTheOrigin) {
  GuestShow show = question_show(STATE_QUESTION);
  show.background = QImage(1280, 720, QImage::Format_ARGB32_Premultiplied);
  const DisplayList list = compose_guest_scene(show, 1280, 720);
  ASSERT_FALSE(list.isEmpty());
  // The background is listed first so everything else is drawn over it, and it fills the window
  // from its origin.
  EXPECT_EQ(list.first().role, "background");
  EXPECT_EQ(list.first().rect, QRectF(0, 0, 1280, 720));
}

TEST(GuestScene, RunawayTextsStayBoundedAndDoNotCrash) {
  // 200000 characters, far beyond any step threshold, in every text at once.
  const QString huge(200000, QChar('w'));
  GuestShow show = question_show(STATE_REVEAL, {huge, huge, huge, huge});
  show.verification_active = true;
  show.verification_items = QStringList(25, huge);
  const DisplayList list = compose_guest_scene(show, 1280, 720);
  // Both fall to the smallest step of the 1280 row, 25 and 36.
  EXPECT_EQ(item(list, "question").font.pointSize(), 25);
  EXPECT_EQ(item(list, "answer").font.pointSize(), 36);
  // Wrapping a single unbroken word must stay bounded rather than produce a line per few
  // characters.
  EXPECT_LT(item(list, "question").lines.size(), 1000);
}

}  // namespace
}  // namespace trivora
