#pragma once

#include <QString>

namespace trivora {

// The operations guide shown by MANUAL. It starts and ends with a line break
// so the view opens with an empty line and the last line is complete.
inline const QString QUIZ_MANUAL_TEXT = QString::fromUtf8(R"(
🎤 TRIVORA BINGO MASTER OPERATIONS GUIDE

1. HARDWARE SETUP
   - Connect secondary display (HDMI or USB-C).
   - Set Windows Display to 'EXTEND'.
   - Launch Trivora and click 'OPEN TV SCREEN'.
   - Drag the guest window to the second monitor and click 'MAXIMIZE'.

2. LOADING DATA
   - Click 'LOAD PACK' to import .xlsx or .csv game files.
   - Questions must be in Column A, Answers in Column B.
   - Hints (Optional) go in Columns C and D.

3. PRODUCTION PACE (AUTO-RUN)
   - AUTO-ADVANCE (STEPS): Progresses automatically through Question -> Clues.
   - AUTO-RUN (QUESTIONS): When Reveal finishes, the app triggers the next Zorp round.
   - AUTO DELAY (s): Adjust the buffer between rounds (Default 3s).

4. WINNERS & VERIFICATION
   - BINGO / PAUSE: Stops the clock and production for card checking.
   - VERIFY: Enter the physical Card ID. The app cross-references all played answers.
   - Pattern Matching: Logic checks for Single, Double, or Blackout status.
   - REVEAL: Verification hits appear on the guest-view TV in real-time.
)");

}  // namespace trivora
