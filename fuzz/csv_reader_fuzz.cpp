#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "packs/csv_reader.h"
#include "packs/csv_reference.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  // The bytes read straight must give what the decoded text's records give,
  // refusals included.
  const Outcome read = outcome([&] { return trivora::csv_pack_from_bytes(bytes); });
  const Outcome reference = outcome([&] { return trivora::testing::csv_reference_pack(bytes); });
  if (read.error != reference.error || read.pack != reference.pack) std::abort();
  return 0;
}
