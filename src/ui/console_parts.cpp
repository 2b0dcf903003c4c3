#include "ui/console_parts.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLayout>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <exception>
#include <memory>

#include "base/logging.h"
#include "ui/orvane_button.h"
#include "ui/show_keys.h"

namespace trivora {

ConsoleFitter::ConsoleFitter(QScrollArea* view, QWidget* inner)
    : QObject(view), viewport_(view->viewport()), inner_(inner) {
  view->viewport()->installEventFilter(this);
  inner->installEventFilter(this);
  fit();
}

void ConsoleFitter::fit() {
  if (!inner_ || !viewport_) return;
  const int width = viewport_->width();
  int height = inner_->sizeHint().height();
  if (QLayout* layout = inner_->layout()) {
    if (layout->hasHeightForWidth()) height = layout->totalHeightForWidth(width);
    height = std::max(height, layout->totalMinimumSize().height());
  }
  if (inner_->size() != QSize(width, height)) inner_->resize(width, height);
}

bool ConsoleFitter::eventFilter(QObject* watched, QEvent* event) {
  const bool view_resized = watched == viewport_ && event->type() == QEvent::Resize;
  const bool content_changed = watched == inner_ && event->type() == QEvent::LayoutRequest;
  if (view_resized || content_changed) fit();
  return false;
}

int wheel_steps(int delta) { return -delta / 120; }  // C++ division truncates toward zero

namespace {

// Every wheel event first scrolls the console, then goes on to the widget
// under the pointer as usual (a list or the manual still scrolls itself).
// The event is handed on as a copy: Qt would otherwise offer it to each
// parent in turn, and the console must move once per event.
class ConsoleWheel : public QObject {
 public:
  explicit ConsoleWheel(QScrollArea* view) : QObject(view), view_(view) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (handing_on_) return belongs_to_console_scrolling(widget) || is_pack_selector(widget);
    auto* wheel = static_cast<QWheelEvent*>(event);
    scroll_console(wheel_steps(wheel->angleDelta().y()));
    const std::unique_ptr<QEvent> copy(wheel->clone());
    handing_on_ = true;
    QCoreApplication::sendEvent(widget, copy.get());
    handing_on_ = false;
    return true;
  }

 private:
  void scroll_console(int steps) {
    if (steps == 0) return;
    const int step = std::max(1, view_->viewport()->height() / 10);
    QScrollBar* bar = view_->verticalScrollBar();
    bar->setValue(bar->value() + steps * step);
  }

  // The console already moved: its own scroll handling must not add to it.
  bool belongs_to_console_scrolling(QWidget* widget) const {
    return widget == view_ || widget == view_->viewport() || widget == view_->verticalScrollBar();
  }

  // A turn of the wheel over the pack selector would pick another pack and
  // re-arm the show mid-game; the selector changes only when clicked.
  static bool is_pack_selector(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
      if (qobject_cast<QComboBox*>(w)) return true;
    return false;
  }

  QScrollArea* view_;
  bool handing_on_ = false;
};

}  // namespace

void install_console_wheel(QScrollArea* view) { qApp->installEventFilter(new ConsoleWheel(view)); }

namespace {
int row_height(const QWidget* view) { return view->fontMetrics().height() + 4; }
}  // namespace

QSize RowsTallTree::sizeHint() const {
  const int height = header()->sizeHint().height() + rows_ * row_height(this) + 2 * frameWidth();
  return {QTreeWidget::sizeHint().width(), height};
}

QSize RowsTallList::sizeHint() const {
  const int height = rows_ * (fontMetrics().height() + 2) + 2 * frameWidth() + 4;
  return {QListWidget::sizeHint().width(), height};
}

QSize WrapLabel::sizeHint() const {
  const QRect text =
      fontMetrics().boundingRect(QRect(0, 0, wrap_width_, 1 << 20), Qt::AlignHCenter | Qt::TextWordWrap, this->text());
  // An empty prompter keeps one line's height rather than collapsing.
  return {text.width(), std::max(text.height(), fontMetrics().height())};
}

QSize WrapLabel::minimumSizeHint() const { return {0, sizeHint().height()}; }

void WrapLabel::resizeEvent(QResizeEvent* event) {
  centre_wrap();
  QLabel::resizeEvent(event);
}

void WrapLabel::centre_wrap() {
  const int side = std::max(0, (width() - wrap_width_) / 2);
  if (contentsMargins().left() != side) setContentsMargins(side, 0, side, 0);
}

QSize ManualView::sizeHint() const {
  const QFontMetrics metrics(font());
  const int width =
      metrics.horizontalAdvance(QLatin1Char('0')) * 80 + 2 * frameWidth() + verticalScrollBar()->sizeHint().width() + 8;
  const int height = metrics.lineSpacing() * 24 + 2 * frameWidth() + 8;
  return {width, height};
}

OrvaneButton* host_button(QWidget* parent, const QString& caption, std::function<void()> command, const QString& bg,
                          const QString& fg, const QFont& font, int pady) {
  auto guarded = [command = std::move(command)] {
    try {
      command();
    } catch (const std::exception& failure) {
      qCWarning(log_app) << "Host action failed:" << failure.what();
    }
  };
  auto* button = new OrvaneButton(parent, caption, guarded, bg, fg, font, pady);
  button->setToolTip(key_tooltip(caption));
  return button;
}

}  // namespace trivora
