#pragma once

// What both xlsx fuzz targets check: a workbook read with the scanner's
// fast path and with QXmlStreamReader alone gives the same result.

#include <QByteArray>

#include <stdexcept>
#include <string>

#include "packs/workbook_reading.h"

namespace fuzz {

// What the reader gave: a pack, or the text of its refusal.
struct Outcome {
  trivora::Pack pack;
  std::string error;
};

inline Outcome outcome(const QByteArray& workbook, trivora::XmlReading reading) {
  Outcome result;
  try {
    result.pack = trivora::testing::xlsx_pack_from_bytes(workbook, reading);
  } catch (const std::runtime_error& error) {
    result.error = error.what();  // a described refusal is the expected way to fail
  }
  return result;
}

// Both refuse, or both give the same pack. Which refusal is named may
// differ: for a part both cut short and wrong in content, the scanner hands
// out the tokens before the cut, QXmlStreamReader may not.
inline bool readings_agree(const Outcome& fast, const Outcome& reference) {
  return fast.error.empty() == reference.error.empty() && fast.pack == reference.pack;
}

}  // namespace fuzz
