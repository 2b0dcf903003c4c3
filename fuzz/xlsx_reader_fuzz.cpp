#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "packs/xlsx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  try {
    trivora::xlsx_pack_from_bytes(bytes);
  } catch (const std::runtime_error&) {
    // A described refusal is the expected way to fail.
  }
  return 0;
}
