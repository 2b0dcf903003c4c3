#pragma once

// What the guest server answers to which request: the join code, the few
// routes it has, and the checks a request must pass to reach the show.
// Pure rules; the server (server/phone_server.h) applies them.

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>
#include <QString>

#include "server/http_request.h"

namespace trivora {

// Join codes: 8 characters from an alphabet without look-alikes (no 0/O,
// 1/I/L, 5/S, 2/Z, 8/B), so a code read off a TV across a room is typed right.
inline constexpr char JOIN_CODE_ALPHABET[] = "34679ACDEFGHJKMNPQRTUVWXY";
inline constexpr int JOIN_CODE_LENGTH = 8;

QString make_join_code(QRandomGenerator& random);
bool is_join_code(QByteArrayView text);
// Compares without stopping at the first difference.
bool same_code(QByteArrayView a, QByteArrayView b);

struct PhoneRoute {
  enum class Kind { NotFound, PhonePage, TvPage, Socket, Static };
  Kind kind = Kind::NotFound;
  QByteArray code;         // PhonePage, TvPage, Socket: the code in the path
  QByteArray static_name;  // Static: "phone.js", ...
  // Socket: a phone names its token; a TV mirror its size.
  QByteArray token;
  bool tv = false;
  int width = 0;
  int height = 0;
};

// The route for a request's path and query. Unknown paths, unknown or
// repeated query members and values out of range give NotFound. The code
// is read whatever its case and given in capitals.
PhoneRoute route_for(const HttpRequest& request);

// The static files the pages load, by name; nothing else is served.
bool is_static_name(QByteArrayView name);

// A page file as the server hands it out: the source less what only its
// readers need, so that cheap phones on a weak Wi-Fi load less. Every line
// loses its indentation and empty lines go; in .js files whole-line //
// comments go, in .css files /* */ comments. (The page's scripts keep no
// text across lines, so nothing they show changes.)
QByteArray served_page_file(QByteArrayView name, const QByteArray& source);

// TV mirror sizes the server paints at.
inline constexpr int MIRROR_MIN_W = 320;
inline constexpr int MIRROR_MAX_W = 1920;
inline constexpr int MIRROR_MIN_H = 180;
inline constexpr int MIRROR_MAX_H = 1080;

// The server's own origin and host, for the checks of Origin and Host.
struct ServerName {
  QByteArray host;  // "192.168.1.20"
  quint16 port = 0;
  QByteArray host_port() const;  // "192.168.1.20:8080"
  QByteArray origin() const;     // "http://192.168.1.20:8080"
};

// A request names this server as its host (no other name is ours, which
// keeps pages loaded under a foreign name from reaching the show).
bool host_is_ours(const HttpRequest& request, const ServerName& server);
// A socket's Origin is this server's own pages.
bool origin_is_ours(const HttpRequest& request, const ServerName& server);
// A request asks for a WebSocket upgrade.
bool wants_upgrade(const HttpRequest& request);

// A request still coming in: the address it comes from and when it came.
struct UnfinishedRequest {
  QByteArray peer;
  qint64 since_ms = 0;
};
// With every place taken, which unfinished request gives way to a newcomer
// from the address `newcomer` (its index), or -1 for none: the oldest of
// the address holding the most, if it holds more than the newcomer's. Slow
// requests crowding in from a few addresses then push out each other, never
// a phone's, and a newcomer from the same address is one too many.
qsizetype request_giving_way(const QList<UnfinishedRequest>& requests, QByteArrayView newcomer);

}  // namespace trivora
