#pragma once

#include <QString>

namespace trivora::cards {

// The pack name up to, and not including, its first "." (all of it when it
// has none).
QString sheet_stem(const QString& pack_name);

// "Trivora_{stem}.pdf", made safe to use as one file name in the
// printed-cards folder on every system: path separators, characters file
// systems refuse (<>:"|?* and controls) and broken UTF-16 become "_", and
// an overlong stem is cut so the name stays within common name limits.
// Reserved device names and dot-only names cannot arise: the name always
// starts with "Trivora_", and the stem holds no ".".
QString sheet_file_name(const QString& pack_name);

}  // namespace trivora::cards
