#include "cards/verification_window.h"

#include <QCloseEvent>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "show/show_texts.h"
#include "ui/orvane_button.h"
#include "ui/palette.h"
#include "ui/show_keys.h"
#include "ui/widget_colours.h"

namespace trivora {

namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 550;
constexpr int kEntryChars = 8;
// The verdict's two colours: a win in green, anything else in the show's red.
constexpr const char* kWinGreen = "#22c55e";

QFont arial(int points, bool bold) {
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(points);
  font.setBold(bold);
  return font;
}

// Places a widget with a margin on each side and above and below, the way
// the center stacks its elements; `stretch` widens it to the space between
// the side margins, otherwise it keeps its own width and stands centred.
void stack(QVBoxLayout* column, QWidget* widget, int side, int above_below, bool stretch) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(side, above_below, side, above_below);
  row->setSpacing(0);
  if (stretch) {
    row->addWidget(widget);
  } else {
    row->addStretch();
    row->addWidget(widget);
    row->addStretch();
  }
  column->addLayout(row);
}

}  // namespace

VerificationWindow::VerificationWindow(QWidget* main_window, Actions actions)
    : QWidget(main_window, Qt::Window), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("verification_center"));
  setWindowTitle(QStringLiteral("VERIFICATION CENTER"));
  resize(kWidth, kHeight);
  // Only the window role: the entry keeps the toolkit's own colours.
  QPalette navy = palette();
  navy.setColor(QPalette::Window, QColor(ORVANE_NAVY));
  setPalette(navy);
  setAutoFillBackground(true);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* label = new QLabel(QStringLiteral("ENTER CARD ID"), this);
  label->setFont(arial(14, true));
  set_text_colour(label, Qt::white);
  stack(column, label, 0, 20, false);

  entry_ = new QLineEdit(this);
  entry_->setObjectName(QStringLiteral("ent_verify_menu"));
  entry_->setFont(arial(42, false));
  entry_->setAlignment(Qt::AlignCenter);
  // Eight characters wide, measured on a digit as card numbers are digits.
  // Qt's own size hint is 17 'x' wide plus the frame; keep its frame part.
  const QFontMetrics metrics = entry_->fontMetrics();
  const int frame = entry_->sizeHint().width() - metrics.horizontalAdvance(QLatin1Char('x')) * 17;
  entry_->setFixedWidth(metrics.horizontalAdvance(QLatin1Char('0')) * kEntryChars + frame);
  stack(column, entry_, 0, 10, false);
  connect(entry_, &QLineEdit::returnPressed, this, [this] { actions_.verify(); });

  auto* verify = new OrvaneButton(
      this, QStringLiteral("VERIFY CARD"), [this] { actions_.verify(); }, QString::fromLatin1(ORVANE_YELLOW),
      QStringLiteral("black"), OrvaneButton::default_font(), 20);
  verify->setToolTip(key_tooltip(verify->text()));
  stack(column, verify, 80, 10, true);

  // Empty until a card is verified; two lines tall from the start, so the
  // buttons below never move under the host's pointer.
  verdict_ = new QLabel(this);
  verdict_->setObjectName(QStringLiteral("verdict"));
  verdict_->setFont(arial(18, true));
  verdict_->setAlignment(Qt::AlignCenter);
  verdict_->setWordWrap(true);
  verdict_->setMinimumHeight(2 * verdict_->fontMetrics().lineSpacing());
  stack(column, verdict_, 20, 0, true);
  QList<OrvaneButton*> reading_order = {verify};

  auto* group = new QGroupBox(QStringLiteral("ADVANCE PATTERN"), this);
  group->setFont(arial(10, true));
  set_text_colour(group, Qt::white);
  auto* patterns = new QVBoxLayout(group);
  patterns->setContentsMargins(10, 10, 10, 10);
  patterns->setSpacing(0);
  const struct {
    const char* caption;
    const QString& mode;
    const char* bg;
  } pattern_buttons[] = {
      {"SINGLE BINGO", MODE_SINGLE, ORVANE_CYAN},
      {"DOUBLE BINGO", MODE_DOUBLE, ORVANE_CYAN},
      {"BLACKOUT", MODE_BLACKOUT, ORVANE_PINK},
  };
  for (const auto& pattern : pattern_buttons) {
    const QString mode = pattern.mode;
    auto* button = new OrvaneButton(
        group, QString::fromLatin1(pattern.caption), [this, mode] { actions_.resume(mode); },
        QString::fromLatin1(pattern.bg), QStringLiteral("black"));
    patterns->addSpacing(2);
    patterns->addWidget(button);
    patterns->addSpacing(2);
    reading_order.append(button);
  }
  stack(column, group, 50, 10, true);

  auto* resume = new OrvaneButton(
      this, QStringLiteral("RESUME SHOW"), [this] { actions_.resume(QString()); }, QStringLiteral("#475569"),
      QStringLiteral("white"));
  resume->setToolTip(key_tooltip(resume->text()));
  stack(column, resume, 80, 5, true);
  column->addStretch();
  reading_order.append(resume);

  QWidget* previous = entry_;
  for (OrvaneButton* button : reading_order) {
    button->take_keyboard_focus();
    setTabOrder(previous, button);
    previous = button;
  }
  entry_->setFocus(Qt::OtherFocusReason);
}

void VerificationWindow::show_verdict(const QString& headline, const QString& progress, bool wins) {
  verdict_->setText(headline + QLatin1Char('\n') + progress);
  set_text_colour(verdict_, QColor(QString::fromLatin1(wins ? kWinGreen : ORVANE_RED)));
}

void VerificationWindow::dismiss() {
  if (dismissed_) return;
  dismissed_ = true;
  hide();
  deleteLater();
}

void VerificationWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  // A close request from the host is a resume; one that follows our own
  // dismissal is not, so closing never re-enters the resume.
  if (!dismissed_) actions_.resume(QString());
}

void VerificationWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && !event->isAutoRepeat())
    close();
  else
    QWidget::keyPressEvent(event);
}

}  // namespace trivora
