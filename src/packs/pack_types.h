#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "packs/ordered_map.h"

namespace trivora {

struct QuestionRecord {
  QString q, a, c1, c2;
  bool operator==(const QuestionRecord&) const = default;
};

}  // namespace trivora

// Four implicitly shared strings: safe to move in memory as raw bytes.
Q_DECLARE_TYPEINFO(trivora::QuestionRecord, Q_RELOCATABLE_TYPE);

namespace trivora {

using Pack = QList<QuestionRecord>;
using PackLibrary = OrderedMap<QString, Pack>;
// Pack name -> card number text -> the card's 25 answers in row-major order.
using PackCards = OrderedMap<QString, QStringList>;
using CardRegistry = OrderedMap<QString, PackCards>;

}  // namespace trivora
