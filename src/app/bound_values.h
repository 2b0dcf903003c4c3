#pragma once

#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace trivora {

// Listener bookkeeping shared by the bound values.
class BoundBase {
 public:
  using Listener = std::function<void()>;
  int add_listener(Listener listener);
  void remove_listener(int id);

 protected:
  void notify();

 private:
  std::map<int, Listener> listeners_;
  int next_id_ = 0;
};

// A whole number held as the text of its console entry. Reading parses the
// text: a whole number is taken as it is, a decimal number is truncated
// toward zero, anything else (an empty entry included) cannot be read.
class BoundInt : public BoundBase {
 public:
  explicit BoundInt(int initial = 0);
  std::optional<int> read() const;
  void set(int value);
  const QString& text() const { return text_; }
  void set_text(const QString& text);

  static std::optional<int> parse(const QString& text);

 private:
  QString text_;
};

class BoundBool : public BoundBase {
 public:
  explicit BoundBool(bool initial = false) : value_(initial) {}
  bool get() const { return value_; }
  void set(bool value);

 private:
  bool value_;
};

class BoundText : public BoundBase {
 public:
  explicit BoundText(QString initial = {}) : value_(std::move(initial)) {}
  const QString& get() const { return value_; }
  void set(const QString& value);

 private:
  QString value_;
};

}  // namespace trivora
