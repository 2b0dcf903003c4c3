// What a phone or a TV mirror may send over its socket: the strict message
// reader on any text, and the per-socket message budget on any rhythm of
// arrivals the same bytes describe.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "guest/phone_routes.h"
#include "guest/phone_snapshot.h"

namespace {

using trivora::PhoneMessage;

void check(bool condition) {
  if (!condition) std::abort();
}

QByteArray written(const PhoneMessage& message) {
  if (message.kind == PhoneMessage::Kind::Hello) return R"({"t":"hi"})";
  return R"({"t":"size","w":)" + QByteArray::number(message.width) + R"(,"h":)" + QByteArray::number(message.height) +
         '}';
}

// A message read is one of the two known shapes, within the limits, and
// reads back the same once written plainly.
void check_message(const QByteArray& bytes) {
  const std::optional<PhoneMessage> message = trivora::read_phone_message(bytes);
  if (!message) return;
  check(!bytes.isEmpty() && bytes.size() <= trivora::MAX_PHONE_MESSAGE);
  const QJsonDocument document = QJsonDocument::fromJson(bytes);
  check(document.isObject());
  const QJsonObject object = document.object();
  switch (message->kind) {
    case PhoneMessage::Kind::Hello:
      check(object.size() == 1 && object.value("t").toString() == "hi");
      check(message->width == 0 && message->height == 0);
      break;
    case PhoneMessage::Kind::Size:
      check(object.size() == 3 && object.value("t").toString() == "size");
      check(message->width >= trivora::MIRROR_MIN_W && message->width <= trivora::MIRROR_MAX_W);
      check(message->height >= trivora::MIRROR_MIN_H && message->height <= trivora::MIRROR_MAX_H);
      break;
  }
  const std::optional<PhoneMessage> again = trivora::read_phone_message(written(*message));
  check(again && again->kind == message->kind && again->width == message->width && again->height == message->height);
}

// Arrivals at the times the bytes give (each byte a wait of 0..2040 ms):
// no more are let through than the burst and the refill allow since the
// first, and a sender that keeps to the refill rate is never cut off.
void check_budget(const QByteArray& bytes, int burst, int per_second) {
  trivora::MessageBudget budget(burst, per_second);
  const qint64 start_ms = 1000;
  qint64 now_ms = start_ms;
  qint64 accepted = 0;
  bool always_slow = true;
  const qint64 slow_gap_ms = (1000 + per_second - 1) / per_second;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const qint64 wait_ms = qint64(static_cast<unsigned char>(bytes[i])) * 8;
    if (i > 0) {
      now_ms += wait_ms;
      if (wait_ms < slow_gap_ms) always_slow = false;
    }
    const bool spent = budget.spend(now_ms);
    if (spent) ++accepted;
    check(accepted * 1000 <= qint64(burst) * 1000 + (now_ms - start_ms) * per_second);
    if (always_slow) check(spent);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  check_message(bytes);
  // The server's budget, and one shaped by the first two bytes.
  check_budget(bytes, 8, 4);
  if (bytes.size() >= 2)
    check_budget(bytes.sliced(2), 1 + static_cast<unsigned char>(bytes[0]) % 16,
                 1 + static_cast<unsigned char>(bytes[1]) % 16);
  return 0;
}
