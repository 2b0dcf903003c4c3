/*
 * Colour texts in #rrggbb form shared by the interface; OrvaneButton gives black text to the cyan,
 * yellow and pink faces.
 */
#pragma once

namespace trivora {

inline constexpr const char* ORVANE_NAVY = "#0f172a";
inline constexpr const char* ORVANE_PURPLE = "#9333EA";
inline constexpr const char* ORVANE_PINK = "#EC4899";
inline constexpr const char* ORVANE_CYAN = "#06b6d4";
inline constexpr const char* ORVANE_YELLOW = "#facc15";
inline constexpr const char* ORVANE_RED = "#ef4444";
inline constexpr const char* ORVANE_SLATE = "#1e293b";
inline constexpr const char* ORVANE_CLUE_WHITE = "#FFFFFF";

}  // namespace trivora
