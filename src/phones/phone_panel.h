#pragma once

class QWidget;

namespace trivora {

class TrivoraApp;

// The console's PHONES frame: the guest server's switch, address and port,
// its state, the join address with its QR code, the phones connected, the
// lock, a new code and the TV's join badge.
QWidget* build_phone_panel(TrivoraApp& app, QWidget* parent);

// The claims line beside the clock (TrivoraApp::lbl_claims): how many claims
// wait and the oldest one's card, yellow while any wait. Called whenever the
// claims change.
void refresh_claims_line(TrivoraApp& app);

}  // namespace trivora
