#pragma once

#include <QString>

#include "packs/pack_types.h"

namespace trivora {

// The prompter's text for one of the four phases of a question: the pieces
// of that phase joined by a blank line. Empty for any other state.
QString phase_prompter_text(const QString& state, const QuestionRecord& question);

// The gap's one line, with the whole part of the gap's length.
QString gap_prompter_text(double delay_seconds);

QString active_pack_text(const QString& pack_name);

// A production log line: "#{n}: {answer}".
QString log_line(qsizetype number, const QString& normalised);

}  // namespace trivora
