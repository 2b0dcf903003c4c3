// Mutated workbook bytes, read with the scanner's fast path and with
// QXmlStreamReader alone: the two must agree.

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "xlsx_agreement.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const fuzz::Outcome fast = fuzz::outcome(bytes, trivora::XmlReading::PlainFirst);
  // Most inputs end at the container; only those that reach the XML are
  // worth a second reading.
  if (fast.error.find("Cannot open the workbook") != std::string::npos) return 0;
  const fuzz::Outcome reference = fuzz::outcome(bytes, trivora::XmlReading::QtOnly);
  if (!fuzz::readings_agree(fast, reference)) std::abort();
  return 0;
}
