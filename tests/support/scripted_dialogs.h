#pragma once

#include <QList>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

#include "app/host_dialogs.h"

namespace trivora::testing {

struct DialogCall {
  QString kind;  // "info", "warning", "error", "yes_no", "integer", "open_file"
  QString title;
  QString text;  // the message, the prompt or the file filter
};

// Records every dialog and answers from queues. With an empty queue a
// question is answered No / Cancel.
class ScriptedDialogs : public HostDialogs {
 public:
  QList<DialogCall> calls;
  std::deque<bool> yes_no_answers;
  std::deque<std::optional<int>> integer_answers;
  std::deque<std::optional<QString>> file_answers;
  // Runs while a question is open, before it is answered: what a test
  // checks happens while the host thinks.
  std::function<void()> while_asking;

  void info(const QString& title, const QString& text) override { calls.append({"info", title, text}); }
  void warning(const QString& title, const QString& text) override { calls.append({"warning", title, text}); }
  void error(const QString& title, const QString& text) override { calls.append({"error", title, text}); }
  bool ask_yes_no(const QString& title, const QString& text) override {
    calls.append({"yes_no", title, text});
    if (while_asking) while_asking();
    return pop(yes_no_answers, false);
  }
  std::optional<int> ask_integer(const QString& title, const QString& prompt) override {
    calls.append({"integer", title, prompt});
    return pop(integer_answers, std::optional<int>());
  }
  std::optional<QString> ask_open_file(const QString& filter) override {
    calls.append({"open_file", QString(), filter});
    return pop(file_answers, std::optional<QString>());
  }

  // The calls of one kind, for short assertions.
  QList<DialogCall> of_kind(const QString& kind) const {
    QList<DialogCall> found;
    for (const auto& call : calls)
      if (call.kind == kind) found.append(call);
    return found;
  }

 private:
  template <typename T>
  static T pop(std::deque<T>& queue, T fallback) {
    if (queue.empty()) return fallback;
    T front = queue.front();
    queue.pop_front();
    return front;
  }
};

}  // namespace trivora::testing
