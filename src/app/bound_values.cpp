/*
 * Keeps a bool, a text or a whole number held as its entry text, and calls each registered
 * listener after a change to the stored value or text. Setting an equal value notifies nobody.
 */
#include "app/bound_values.h"

#include <cmath>
#include <limits>

namespace trivora {

int BoundBase::add_listener(Listener listener) {
  // Ids come from a counter that only increments, so removing a listener frees no id for reuse.
  const int id = next_id_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void BoundBase::remove_listener(int id) { listeners_.erase(id); }

void BoundBase::notify() {
  // A listener may add or remove listeners; walk a copy.
  const auto listeners = listeners_;
  // Listeners run in the order they were added, because the map is keyed by ascending id. One that
  // is removed during this walk still runs this once.
  for (const auto& [id, listener] : listeners) listener();
}

BoundInt::BoundInt(int initial) : text_(QString::number(initial)) {}

std::optional<int> BoundInt::parse(const QString& raw) {
  const QString text = raw.trimmed();
  if (text.isEmpty()) return std::nullopt;
  bool ok = false;
  const qlonglong whole = text.toLongLong(&ok, 10);
  if (ok) {
    if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(whole);
  }
  const double real = text.toDouble(&ok);
  if (!ok || !std::isfinite(real)) return std::nullopt;
  // Truncation is toward zero: "2.9" gives 2 and "-2.7" gives -2. Infinity and NaN were already
  // refused by isfinite.
  const double truncated = std::trunc(real);
  if (truncated < std::numeric_limits<int>::min() || truncated > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(truncated);
}

std::optional<int> BoundInt::read() const { return parse(text_); }

void BoundInt::set(int value) { set_text(QString::number(value)); }

void BoundInt::set_text(const QString& text) {
  // Equal text changes nothing, so no listener hears of it.
  if (text == text_) return;
  text_ = text;
  notify();
}

void BoundBool::set(bool value) {
  if (value == value_) return;
  value_ = value;
  notify();
}

void BoundText::set(const QString& value) {
  if (value == value_) return;
  value_ = value;
  notify();
}

}  // namespace trivora
