// Mutated workbook bytes, read with the scanner's fast path and with
// QXmlStreamReader alone: the two must agree.

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "packs/xlsx_reader.h"

namespace {

// What the reader gave: a pack, or the text of its refusal.
struct Outcome {
  trivora::Pack pack;
  std::string error;
};

Outcome outcome(const QByteArray& bytes, bool plain_scanning) {
  trivora::set_plain_xml_scanning_for_testing(plain_scanning);
  Outcome result;
  try {
    result.pack = trivora::xlsx_pack_from_bytes(bytes);
  } catch (const std::runtime_error& error) {
    result.error = error.what();  // a described refusal is the expected way to fail
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const Outcome fast = outcome(bytes, true);
  // Most inputs end at the container; only those that reach the XML are
  // worth a second reading.
  if (fast.error.find("Cannot open the workbook") != std::string::npos) return 0;
  const Outcome reference = outcome(bytes, false);
  // Both refuse, or both give the same pack. Which refusal is named may
  // differ: for a part both cut short and wrong in content, the scanner
  // hands out the tokens before the cut, QXmlStreamReader may not.
  if (fast.error.empty() != reference.error.empty() || fast.pack != reference.pack) std::abort();
  return 0;
}
