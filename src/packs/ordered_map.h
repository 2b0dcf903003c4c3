#pragma once

#include <QHash>
#include <QList>

namespace trivora {

// A map that remembers the order in which keys first arrived. Replacing a
// value keeps the key's place; removing a key closes the gap.
template <typename K, typename V>
class OrderedMap {
 public:
  QList<K> keys() const { return order_; }
  bool contains(const K& key) const { return values_.contains(key); }
  V value(const K& key, const V& fallback = V()) const { return values_.value(key, fallback); }
  // Reference to the stored value; the key must be present.
  V& operator[](const K& key) {
    if (!values_.contains(key)) order_.append(key);
    return values_[key];
  }
  void insert(const K& key, const V& value) {
    if (!values_.contains(key)) order_.append(key);
    values_.insert(key, value);
  }
  void remove(const K& key) {
    if (values_.remove(key) > 0) order_.removeOne(key);
  }
  qsizetype size() const { return order_.size(); }
  bool isEmpty() const { return order_.isEmpty(); }
  void clear() {
    order_.clear();
    values_.clear();
  }
  bool operator==(const OrderedMap& other) const { return order_ == other.order_ && values_ == other.values_; }

 private:
  QList<K> order_;
  QHash<K, V> values_;
};

}  // namespace trivora
