/*
 * Checks the shape of guest tokens and keys and derives a key as the lower-case hex SHA-256 of a
 * token. Tokens are 16 to 64 URL-safe characters; keys are 64 hex digits, a 32-byte hash.
 */
#include "server/guest_token.h"

#include <QCryptographicHash>

namespace trivora {

bool is_guest_token(QByteArrayView text) {
  if (text.size() < 16 || text.size() > 64) return false;
  for (const char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

QByteArray guest_key(QByteArrayView token) {
  return QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex();
}

bool is_guest_key(QByteArrayView key) {
  if (key.size() != 64) return false;
  for (const char c : key)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace trivora
