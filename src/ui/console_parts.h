#pragma once

// Small widgets and helpers the host console is built from.

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTreeWidget>

#include <functional>

namespace trivora {

class OrvaneButton;

// Keeps the console as wide as the scrolling view and as tall as its content,
// so a console shorter than the window does not scroll and never scrolls
// sideways.
class ConsoleFitter : public QObject {
 public:
  ConsoleFitter(QScrollArea* view, QWidget* inner);
  void fit();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The viewport, not the scroll area: events still reach the filter while
  // the scroll area is being destroyed, when its own members are gone.
  QPointer<QWidget> viewport_;
  QPointer<QWidget> inner_;
};

// The whole-part-of-notches wheel rule, for every window of the application.
// One notch (delta 120) is one tenth of the view's visible height; less than
// a notch does nothing and is not carried over.
int wheel_steps(int delta);
// Makes every wheel event of the application scroll the console's view as
// well. The filter lives as long as the view.
void install_console_wheel(QScrollArea* view);

// A table whose natural height is a given number of rows.
class RowsTallTree : public QTreeWidget {
 public:
  RowsTallTree(QWidget* parent, int rows) : QTreeWidget(parent), rows_(rows) {}
  QSize sizeHint() const override;

 private:
  int rows_;
};

class RowsTallList : public QListWidget {
 public:
  RowsTallList(QWidget* parent, int rows) : QListWidget(parent), rows_(rows) {}
  QSize sizeHint() const override;

 private:
  int rows_;
};

// A label that wraps its lines at a fixed width, centred in however much
// room it is given, and asks for the height of the wrapped text.
class WrapLabel : public QLabel {
 public:
  WrapLabel(QWidget* parent, int wrap_width) : QLabel(parent), wrap_width_(wrap_width) {}
  int wrap_width() const { return wrap_width_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return false; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void centre_wrap();
  int wrap_width_;
};

// The manual's text view: 80 columns by 24 lines when nothing else decides.
class ManualView : public QPlainTextEdit {
 public:
  explicit ManualView(QWidget* parent) : QPlainTextEdit(parent) {}
  QSize sizeHint() const override;
};

// A console button: a host action that fails ends where it failed (logged)
// and the show goes on; its tooltip names its key.
OrvaneButton* host_button(QWidget* parent, const QString& caption, std::function<void()> command, const QString& bg,
                          const QString& fg, const QFont& font, int pady);

}  // namespace trivora
