#pragma once

// A guest token: the random name a phone's browser keeps for itself, and
// the key the server and the card desk know the phone by.

#include <QByteArray>
#include <QByteArrayView>

namespace trivora {

bool is_guest_token(QByteArrayView text);

// The name a phone's token is kept and compared under: lower-case hex
// SHA-256. A stolen bindings file or journal gives nobody a token.
QByteArray guest_key(QByteArrayView token);
bool is_guest_key(QByteArrayView key);

}  // namespace trivora
