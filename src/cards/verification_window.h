#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

namespace trivora {

class OrvaneButton;

// The verification center: a window of its own over the main window, not
// modal, so the console and the guest view carry on while a card is checked.
// It works without the mouse: Enter in the entry verifies, Tab goes from the
// entry to VERIFY CARD and on through the buttons in reading order (Space or
// Enter presses the one that holds the keyboard), Escape resumes the show.
class VerificationWindow : public QWidget {
 public:
  struct Actions {
    std::function<void()> verify;
    std::function<void(const QString& mode)> resume;  // empty mode keeps the pattern
  };

  VerificationWindow(QWidget* main_window, Actions actions);

  QLineEdit* entry() const { return entry_; }
  QLabel* verdict() const { return verdict_; }

  // Tells the host in words what the last VERIFY CARD found: green for a
  // win, red otherwise.
  void show_verdict(const QString& headline, const QString& progress, bool wins);

  // Takes the window away without asking for a resume: the show calls this
  // when it closes or replaces the center itself. The deletion is deferred
  // because the request usually comes from a press on one of this window's
  // own buttons, which is still on the call stack.
  void dismiss();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Escape is the close control: the show resumes.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  Actions actions_;
  QLineEdit* entry_ = nullptr;
  QLabel* verdict_ = nullptr;
  bool dismissed_ = false;
};

}  // namespace trivora
