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

// The Phones page of the manual: guests' phones and screens, from joining to
// claims. Starts and ends with a line break like the guide above.
inline const QString PHONES_MANUAL_TEXT = QStringLiteral(R"(
PHONES AND OTHER SCREENS

1. HOW GUESTS JOIN
   - Press P (or PHONES ON / OFF in the PHONES frame) to start the guest server.
   - The PHONES frame shows the join address and its QR code. Guests scan the code
     or type the address; a TV or second screen can open the same address as a mirror.
   - Press J (or CODE ON TV) to show the address and its QR code on the TV.
   - LOCK JOINING keeps new phones out; the phones already in stay.
   - NEW CODE asks first: every phone and screen will have to scan again.

2. THE WI-FI
   - Phones and this computer must be on the same network: pick the venue's
     Wi-Fi address in the PHONES frame before pressing P.
   - Phones cannot reach the laptop? Guest Wi-Fi networks often keep devices
     from seeing each other: a small router of your own fixes it.
   - On Windows the firewall must let Trivora accept connections. The installer
     allows it on private networks: mark the venue's Wi-Fi as a private network.

3. DIGITAL CARDS
   - A guest may follow a printed card by typing its number on the phone: the
     phone marks it as the answers are revealed.
   - DIGITAL CARDS: ON lets phones ask for a card of their own, drawn like a
     printed one. The boxes beside it cap the cards per phone and in all.

4. CLAIMS
   - A guest presses BINGO on the phone. The CLAIMS line under the clock turns
     yellow: how many wait and the oldest card. The PHONES frame lists them all.
   - Press V (or VERIFY CLAIM): the verification center checks the oldest claim
     and the phone hears the verdict. DISMISS sets a claim aside.
   - PAUSE ON CLAIM: ON pauses the show when a claim arrives, so auto-run plays
     nothing past it. Resume the show from the verification center.
   - A card that already won in this game is marked "already confirmed at" the
     time it won, on the console and on the phone.

5. KEYS
   - P: PHONES ON / OFF.
   - J: CODE ON TV, on / off.
   - V: VERIFY CLAIM, the oldest claim first.
)");

}  // namespace trivora
