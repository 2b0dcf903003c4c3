/*
 * Unit tests of OrvaneButton, the QLabel subclass the console uses as a coloured push button, each
 * built on a bare parent widget with no application fixture. Small helpers read the palette's
 * Window colour (the shown background) and WindowText colour (the caption), send synthetic enter
 * and leave events, and trigger a pending release timer by hand. This checks hover brightening,
 * the caption colour rule, press timing and teardown during a command without real pointer motion
 * or waiting. Colours are compared as lower-case #rrggbb names.
 */
#include <QCoreApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include "ui/orvane_button.h"
#include "ui/palette.h"

namespace trivora::testing {
namespace {

QString shown_colour(const OrvaneButton& button) { return button.palette().color(QPalette::Window).name(); }
QString caption_colour(const OrvaneButton& button) { return button.palette().color(QPalette::WindowText).name(); }

void enter(QWidget* widget) {
  QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(widget, &event);
}
void leave(QWidget* widget) {
  QEvent event(QEvent::Leave);
  QCoreApplication::sendEvent(widget, &event);
}

// Fires a pending release timer without waiting for the clock.
void fire(QTimer* timer) {
  // On failure the ASSERT returns from this helper only, so the calling test carries on with the
  // failure recorded.
  ASSERT_TRUE(timer && timer->isActive());
  QTimerEvent event(timer->timerId());
  // A QTimerEvent carrying the timer's own id makes the QTimer emit timeout as if it had expired.
  QCoreApplication::sendEvent(timer, &event);
}

// Release timers are the button's children named release, one created per left press.
QList<QTimer*> release_timers(QWidget* button) { return button->findChildren<QTimer*>(QStringLiteral("release")); }

TEST(OrvaneButtonColours, TextColourRuleLooksAtTheWholeLowerCasedBackground) {
  const struct {
    const char* bg;
    const char* fg;
    const char* expected;
  } cases[] = {
      {"#06B6D4", "white", "#000000"},   {"Cyan", "white", "#000000"},        {"PINK", "white", "#000000"},
      {" cyan", "white", "#ffffff"},     {ORVANE_NAVY, "white", "#ffffff"},   {ORVANE_YELLOW, "white", "#000000"},
      {ORVANE_PINK, "white", "#000000"}, {ORVANE_PURPLE, "white", "#ffffff"}, {"#7f1d1d", "yellow", "#ffff00"},
  };
  QWidget parent;
  for (const auto& c : cases) {
    OrvaneButton button(
        &parent, QStringLiteral("GO"), [] {}, c.bg, c.fg);
    // The background is lower-cased but not trimmed: Cyan and PINK get a black caption like
    // #06B6D4, but a leading space keeps the given white. A background outside the rule keeps its
    // given caption colour, as yellow on #7f1d1d shows.
    EXPECT_EQ(caption_colour(button), c.expected) << c.bg;
    EXPECT_EQ(shown_colour(button), QColor(c.bg).name()) << c.bg;
    // normal_bg keeps the background text exactly as passed, case and spaces included.
    EXPECT_EQ(button.normal_bg, c.bg);
  }
}

TEST(OrvaneButtonColours, AdjustColorBrightensHexAndLeavesNamesAlone) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {ORVANE_PURPLE, "#a242f9"},     {ORVANE_PINK, "#fb57a8"}, {ORVANE_CYAN, "#15c5e3"}, {ORVANE_YELLOW, "#ffdb24"},
      {ORVANE_RED, "#fe5353"},        {"#7f1d1d", "#8e2c2c"},   {"#64748b", "#73839a"},   {"#475569", "#566478"},
      {ORVANE_CLUE_WHITE, "#ffffff"}, {"white", "white"},       {"#abc", "#abc"},         {"#zzzzzz", "#zzzzzz"},
  };
  // Each channel of a #rrggbb colour gains 15 and stops at ff: #7f1d1d becomes #8e2c2c, and a red
  // channel already at ff stays ff, as in the yellow row. Colour names, three-digit hex and
  // malformed hex come back unchanged.
  for (const auto& c : cases) EXPECT_EQ(OrvaneButton::adjust_color(c.in, 15), c.out) << c.in;
}

TEST(OrvaneButtonHover, BrightensOverRestingColourAndOutsideChangesBecomeTheRest) {
  QWidget parent;
  OrvaneButton button(
      &parent, QStringLiteral("DOUBLE"), [] {}, ORVANE_CYAN);
  enter(&button);
  EXPECT_EQ(shown_colour(button), "#15c5e3");
  leave(&button);
  EXPECT_EQ(shown_colour(button), "#06b6d4");

  // Highlighted while the pointer is over it: shown as given, kept on leave,
  // brightened on the next visit.
  enter(&button);
  // Calling set_colours while the pointer is over the button shows the new colour as given, not
  // brightened, and makes it the resting colour the next leave restores.
  button.set_colours(ORVANE_PINK, QStringLiteral("white"));
  EXPECT_EQ(shown_colour(button), "#ec4899");
  EXPECT_EQ(caption_colour(button), "#ffffff");
  leave(&button);
  EXPECT_EQ(shown_colour(button), "#ec4899");
  enter(&button);
  EXPECT_EQ(shown_colour(button), "#fb57a8");
  leave(&button);
  EXPECT_EQ(shown_colour(button), "#ec4899");
  EXPECT_EQ(caption_colour(button), "#ffffff");
}

TEST(OrvaneButtonPress, LeftPressRunsAtOnceAndSinksUntilItsReleaseTimer) {
  QWidget parent;
  int runs = 0;
  bool sunken_while_running = false;
  // Declared before construction so the command can capture it by reference and ask whether the
  // button is sunk while it runs.
  OrvaneButton* button = nullptr;
  button = new OrvaneButton(
      &parent, QStringLiteral("GO"),
      [&] {
        ++runs;
        sunken_while_running = button->is_sunken();
      },
      ORVANE_RED);
  // NoFocus keeps a click from taking keyboard focus away from another widget.
  EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);

  QTest::mousePress(button, Qt::RightButton);
  QTest::mousePress(button, Qt::MiddleButton);
  EXPECT_EQ(runs, 0);
  // Only the left button acts: the others neither run the command nor start a release timer.
  EXPECT_TRUE(release_timers(button).isEmpty());

  QTest::mousePress(button, Qt::LeftButton);  // no release: the press alone acts
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(sunken_while_running);
  EXPECT_TRUE(button->is_sunken());
  // A full click runs the command once more, because it runs on the press and the release runs
  // nothing.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(runs, 2);

  const auto timers = release_timers(button);
  ASSERT_EQ(timers.size(), 2);
  for (QTimer* timer : timers) {
    EXPECT_TRUE(timer->isSingleShot());
    // Each left press starts its own 100 ms single-shot timer.
    EXPECT_EQ(timer->interval(), 100);
  }
  fire(timers[0]);  // the first press's release raises it ...
  EXPECT_FALSE(button->is_sunken());
  fire(timers[1]);  // ... and the second keeps it raised
  EXPECT_FALSE(button->is_sunken());
}

TEST(OrvaneButtonPress, CommandThatDestroysTheWindowLeavesNoReleaseBehind) {
  // Closing through deleteLater, as a real window's close does.
  auto* window = new QWidget;
  QPointer<QWidget> watched(window);
  auto* button = new OrvaneButton(
      window, QStringLiteral("RESUME SHOW"), [window] { window->deleteLater(); }, ORVANE_PURPLE);
  QTest::mousePress(button, Qt::LeftButton);
  // The release timer is a child of the button, so it must be destroyed with the window when the
  // deferred deletion runs.
  QPointer<QTimer> release = release_timers(button).value(0);
  ASSERT_TRUE(release);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(watched);
  EXPECT_FALSE(release);

  // Destroyed outright inside the command.
  auto* other = new QWidget;
  QPointer<QWidget> other_watched(other);
  auto* doomed = new OrvaneButton(
      other, QStringLiteral("X"), [other] { delete other; }, ORVANE_RED);
  // on_click runs the command directly, and the command deletes the window and its button from
  // inside the button's own handler.
  doomed->on_click();
  EXPECT_FALSE(other_watched);
}

TEST(OrvaneButtonLayout, PaddingAndFontAreItsSize) {
  QWidget parent;
  QFont big(QStringLiteral("Arial"));
  big.setPointSize(14);
  big.setBold(true);
  OrvaneButton plain(
      &parent, QStringLiteral("BINGO / PAUSE"), [] {}, ORVANE_YELLOW, QStringLiteral("black"), big, 10);
  OrvaneButton tall(
      &parent, QStringLiteral("BINGO / PAUSE"), [] {}, ORVANE_YELLOW, QStringLiteral("black"), big, 25);
  // pady pads both top and bottom, so going from 10 to 25 raises the size hint by 30 and leaves
  // the width alone.
  EXPECT_EQ(tall.sizeHint().height() - plain.sizeHint().height(), 30);
  EXPECT_EQ(tall.sizeHint().width(), plain.sizeHint().width());
  EXPECT_EQ(tall.font().pointSize(), 14);
  EXPECT_TRUE(tall.font().bold());
  EXPECT_EQ(OrvaneButton::default_font().family(), "Arial");
  EXPECT_EQ(OrvaneButton::default_font().pointSize(), 11);
  EXPECT_TRUE(OrvaneButton::default_font().bold());
}

TEST(OrvaneButtonType, QtTypeLookupsTellItFromAPlainLabel) {
  QWidget parent;
  auto* label = new QLabel(QStringLiteral("COUNTDOWN"), &parent);
  auto* button = new OrvaneButton(
      &parent, QStringLiteral("START"), [] {}, ORVANE_PINK);
  EXPECT_EQ(qobject_cast<OrvaneButton*>(static_cast<QObject*>(label)), nullptr);
  // qobject_cast tells the two apart, so the class has its own meta-object, named with its
  // namespace.
  EXPECT_EQ(qobject_cast<OrvaneButton*>(static_cast<QObject*>(button)), button);
  EXPECT_STREQ(button->metaObject()->className(), "trivora::OrvaneButton");
  EXPECT_TRUE(button->inherits("QLabel"));
  EXPECT_EQ(parent.findChildren<OrvaneButton*>(), QList<OrvaneButton*>{button});
  // findChildren<QLabel*> still counts the button, since it is a QLabel.
  EXPECT_EQ(parent.findChildren<QLabel*>().size(), 2);
}

}  // namespace
}  // namespace trivora::testing
