#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "packs/ascii_json.h"
#include "packs/json_reference.h"

namespace {

// What a reader accepts, written and read again, is what it read; and it
// accepts exactly what the generic parser with the same shape checks does.
template <typename Read, typename Reference, typename Write>
void check(const QByteArray& bytes, Read read, Reference reference, Write write) {
  const auto parsed = read(bytes);
  if (parsed != reference(bytes)) std::abort();
  if (!parsed) return;
  const QByteArray written = write(*parsed);
  if (read(written) != parsed) std::abort();
  if (write(*read(written)) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  check(bytes, trivora::library_from_json, trivora::reference::library_from_json, trivora::library_to_json);
  check(bytes, trivora::cards_from_json, trivora::reference::cards_from_json, trivora::cards_to_json);
  return 0;
}
