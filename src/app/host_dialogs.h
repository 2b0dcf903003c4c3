#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace trivora {

// Every modal question and message the host sees goes through here, so tests
// can answer them from a script.
class HostDialogs {
 public:
  virtual ~HostDialogs() = default;
  virtual void info(const QString& title, const QString& text) = 0;
  virtual void warning(const QString& title, const QString& text) = 0;
  virtual void error(const QString& title, const QString& text) = 0;
  virtual bool ask_yes_no(const QString& title, const QString& text) = 0;
  virtual std::optional<int> ask_integer(const QString& title, const QString& prompt) = 0;
  // filter is a Qt name filter such as "Sheets (*.xlsx *.csv)".
  virtual std::optional<QString> ask_open_file(const QString& filter) = 0;
};

// The real dialogs: Qt's modal boxes, parented to the main window.
class QtHostDialogs : public HostDialogs {
 public:
  explicit QtHostDialogs(QWidget* parent) : parent_(parent) {}
  void info(const QString& title, const QString& text) override;
  void warning(const QString& title, const QString& text) override;
  void error(const QString& title, const QString& text) override;
  bool ask_yes_no(const QString& title, const QString& text) override;
  std::optional<int> ask_integer(const QString& title, const QString& prompt) override;
  std::optional<QString> ask_open_file(const QString& filter) override;

 private:
  QWidget* parent_;
};

// Shows nothing and answers every question No / Cancel: for programs that
// drive the application without a person (benchmarks, the snapshot tool).
class SilentHostDialogs : public HostDialogs {
 public:
  void info(const QString&, const QString&) override {}
  void warning(const QString&, const QString&) override {}
  void error(const QString&, const QString&) override {}
  bool ask_yes_no(const QString&, const QString&) override { return false; }
  std::optional<int> ask_integer(const QString&, const QString&) override { return std::nullopt; }
  std::optional<QString> ask_open_file(const QString&) override { return std::nullopt; }
};

}  // namespace trivora
