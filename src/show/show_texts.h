/*
 * Fixed strings shared across the program for show states, game modes and sound cue keys; as
 * inline variables each one is a single object in every translation unit.
 */
#pragma once

#include <QString>

namespace trivora {

// ShowState values.
inline const QString STATE_IDLE = QStringLiteral("IDLE");
inline const QString STATE_QUESTION = QStringLiteral("QUESTION");
inline const QString STATE_CLUE1 = QStringLiteral("CLUE1");
inline const QString STATE_CLUE2 = QStringLiteral("CLUE2");
inline const QString STATE_REVEAL = QStringLiteral("REVEAL");
// The stored text is BETWEEN_QUESTIONS, longer than the constant's name.
inline const QString STATE_BETWEEN = QStringLiteral("BETWEEN_QUESTIONS");
inline const QString STATE_BREAK = QStringLiteral("BREAK");

// GameMode values.
inline const QString MODE_SINGLE = QStringLiteral("SINGLE BINGO");
inline const QString MODE_DOUBLE = QStringLiteral("DOUBLE BINGO");
inline const QString MODE_BLACKOUT = QStringLiteral("BLACKOUT BINGO");

// CueKey values.
inline const QString CUE_QUESTION = QStringLiteral("q");
// Each cue key matches a key in cue_table, and play_sfx finds sounds by these strings, so changing
// a value here alone makes that cue silent.
inline const QString CUE_CLUE = QStringLiteral("c");
inline const QString CUE_REVEAL = QStringLiteral("r");
inline const QString CUE_TICK = QStringLiteral("tick");
inline const QString CUE_WIN = QStringLiteral("win");
inline const QString CUE_START = QStringLiteral("start");

}  // namespace trivora
