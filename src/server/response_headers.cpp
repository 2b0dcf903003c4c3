/*
 * Builds fixed header lines, each ending in CRLF, that keep content to this server's origin and
 * forbid caching, sniffing, framing and referrers.
 */
#include "server/response_headers.h"

namespace trivora {

QByteArray guarded_headers() {
  return "Content-Security-Policy: default-src 'none'; script-src 'self'; style-src 'self'; "
         "img-src 'self' blob:; connect-src 'self'; base-uri 'none'; form-action 'none'; "
         "frame-ancestors 'none'\r\n"
         "X-Content-Type-Options: nosniff\r\n"
         "Cache-Control: no-store\r\n"
         "X-Frame-Options: DENY\r\n"
         "Referrer-Policy: no-referrer\r\n";
}

}  // namespace trivora
