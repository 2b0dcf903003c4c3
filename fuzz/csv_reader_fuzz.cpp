#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "packs/csv_reader.h"
#include "text/text_rules.h"

namespace {

// What the reader gave: a pack, or the text of its refusal.
struct Outcome {
  trivora::Pack pack;
  std::string error;
};

template <typename Read>
Outcome outcome(Read read) {
  Outcome result;
  try {
    result.pack = read();
  } catch (const std::runtime_error& error) {
    result.error = error.what();  // a described refusal is the expected way to fail
  }
  return result;
}

// The pack as the decoded text's records give it: the byte scanner must
// agree with it, refusals included.
trivora::Pack pack_of_decoded_text(const QByteArray& bytes) {
  const QList<QStringList> records = trivora::split_csv_records(trivora::decode_utf8_strict(bytes));
  trivora::Pack pack;
  for (qsizetype r = 1; r < records.size(); ++r) {
    const QStringList& f = records[r];
    if (f.size() < 2) continue;
    pack.append({trivora::trim_text(f[0]), trivora::trim_text(f[1]),
                 f.size() > 2 ? trivora::trim_text(f[2]) : QString(),
                 f.size() > 3 ? trivora::trim_text(f[3]) : QString()});
  }
  return pack;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const Outcome read = outcome([&] { return trivora::csv_pack_from_bytes(bytes); });
  const Outcome reference = outcome([&] { return pack_of_decoded_text(bytes); });
  if (read.error != reference.error || read.pack != reference.pack) std::abort();
  return 0;
}
