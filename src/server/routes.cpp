/*
 * Pure routing rules over a parsed request: making and checking join codes, turning a path and
 * query into a PhoneRoute, checking the Host, Origin and Upgrade headers, and choosing which
 * unfinished request yields when every place is taken. No function keeps anything between calls;
 * each answers from its arguments alone, and route_for gives back the untouched NotFound route as
 * soon as any part fails a check.
 */
#include "server/routes.h"

#include <QHash>
#include <QList>

#include <array>

#include "server/guest_token.h"

namespace trivora {

namespace {

// Accepts 1 to 5 decimal digits with no leading zero, so the value stays well inside int before
// the bounds check; "720" gives 720, "0720" and "+720" give false, and out is left as it was on
// any failure.
bool parse_small_int(QByteArrayView text, int low, int high, int& out) {
  if (text.isEmpty() || text.size() > 5) return false;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (text.size() > 1 && text[0] == '0') return false;
  if (value < low || value > high) return false;
  out = value;
  return true;
}

bool contains_token(QByteArrayView list, QByteArrayView token) {
  // A comma-separated header list, compared without regard to case.
  const QByteArray wanted = token.toByteArray().toLower();
  // Each part is trimmed and lowered, so Connection "keep-alive, Upgrade" contains "upgrade".
  for (const QByteArray& part : list.toByteArray().split(','))
    if (part.trimmed().toLower() == wanted) return true;
  return false;
}

}  // namespace

QString make_join_code(QRandomGenerator& random) {
  // sizeof counts the terminating NUL, which is left out here; bounded(alphabet) then picks
  // indices 0 to alphabet-1 with equal chance.
  constexpr int alphabet = static_cast<int>(sizeof(JOIN_CODE_ALPHABET) - 1);
  QString code;
  code.reserve(JOIN_CODE_LENGTH);
  for (int i = 0; i < JOIN_CODE_LENGTH; ++i) code.append(QLatin1Char(JOIN_CODE_ALPHABET[random.bounded(alphabet)]));
  return code;
}

bool is_join_code(QByteArrayView text) {
  if (text.size() != JOIN_CODE_LENGTH) return false;
  // The view leaves out the terminating NUL as well, so a text holding a NUL byte is refused.
  const QByteArrayView alphabet(JOIN_CODE_ALPHABET, sizeof(JOIN_CODE_ALPHABET) - 1);
  for (const char c : text)
    if (!alphabet.contains(c)) return false;
  return true;
}

bool same_code(QByteArrayView a, QByteArrayView b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  // Only a length mismatch returns early; otherwise every byte pair is XORed into one accumulator,
  // so the loop runs the full length wherever the codes first differ.
  for (qsizetype i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

bool is_static_name(QByteArrayView name) {
  static constexpr std::array<const char*, 4> names{"phone.js", "phone.css", "tv.js", "icon.svg"};
  for (const char* known : names)
    if (name == known) return true;
  return false;
}

QByteArray served_page_file(QByteArrayView name, const QByteArray& source) {
  QByteArray text = source;
  if (name.endsWith(".css")) {
    for (qsizetype start = text.indexOf("/*"); start >= 0; start = text.indexOf("/*", start)) {
      const qsizetype end = text.indexOf("*/", start + 2);
      if (end < 0) break;
      text.remove(start, end + 2 - start);
    }
  }
  const bool script = name.endsWith(".js");
  QByteArray served;
  served.reserve(text.size());
  // Trimming also drops the carriage return of CRLF lines; each kept line gets exactly one
  // newline, so the result ends in one even when the source did not.
  for (const QByteArray& line : text.split('\n')) {
    const QByteArray kept = line.trimmed();
    if (kept.isEmpty() || (script && kept.startsWith("//"))) continue;
    served += kept;
    served += '\n';
  }
  return served;
}

PhoneRoute route_for(const HttpRequest& request) {
  PhoneRoute route;
  // "/j/abc" splits into "", "j", "abc"; a trailing slash or a deeper path gives more than three
  // parts and is refused.
  const QList<QByteArray> parts = request.path.split('/');
  // parts[0] is the empty text before the leading slash.
  if (parts.size() != 3 || !parts.at(0).isEmpty()) return route;
  const QByteArray& kind = parts.at(1);
  // A code is read whatever its case: phones capitalise what is typed.
  const QByteArray name = kind == "s" ? parts.at(2) : parts.at(2).toUpper();

  if (kind == "s") {
    // Static names keep their case and must be an exact listed name, with no query at all.
    if (!request.query.isEmpty() || !is_static_name(name)) return route;
    route.kind = PhoneRoute::Kind::Static;
    route.static_name = name;
    return route;
  }
  // Every remaining kind needs a valid code, so a bad code gives NotFound before the kind is
  // looked at.
  if (!is_join_code(name)) return route;
  if (kind == "j" || kind == "tv") {
    if (!request.query.isEmpty()) return route;
    route.kind = kind == "j" ? PhoneRoute::Kind::PhonePage : PhoneRoute::Kind::TvPage;
    route.code = name;
    return route;
  }
  if (kind != "ws") return route;

  // Socket: either g=<token>, or tv=1&w=<W>&h=<H>, each member once.
  PhoneRoute socket;
  // Filled in a separate value so that any failure below returns the untouched NotFound route,
  // never a half-filled one.
  socket.kind = PhoneRoute::Kind::Socket;
  socket.code = name;
  bool seen_g = false, seen_tv = false, seen_w = false, seen_h = false;
  // An empty query splits into one empty member, which has no '=' and so gives NotFound: a socket
  // always needs a query.
  for (const QByteArray& member : request.query.split('&')) {
    const qsizetype eq = member.indexOf('=');
    // -1 means no '=' at all; 0 means an empty name, as in "=1".
    if (eq <= 0) return route;
    const QByteArrayView key = QByteArrayView(member).first(eq);
    const QByteArrayView value = QByteArrayView(member).sliced(eq + 1);
    if (key == "g" && !seen_g && is_guest_token(value)) {
      seen_g = true;
      socket.token = value.toByteArray();
    } else if (key == "tv" && !seen_tv && value == "1") {
      seen_tv = true;
    } else if (key == "w" && !seen_w && parse_small_int(value, MIRROR_MIN_W, MIRROR_MAX_W, socket.width)) {
      seen_w = true;
    } else if (key == "h" && !seen_h && parse_small_int(value, MIRROR_MIN_H, MIRROR_MAX_H, socket.height)) {
      seen_h = true;
    } else {
      return route;
    }
  }
  // A phone names only its token, a mirror names tv, w and h and no token; any other mix, such as
  // a token with a size, is refused.
  if (seen_g && !seen_tv && !seen_w && !seen_h) return socket;
  if (!seen_g && seen_tv && seen_w && seen_h) {
    socket.tv = true;
    return socket;
  }
  return route;
}

QByteArray ServerName::host_port() const { return host + ':' + QByteArray::number(port); }

QByteArray ServerName::origin() const { return "http://" + host_port(); }

// Only the request's Host is lowered before comparing; on port 80 the bare host, without ":80", is
// accepted as well.
bool host_is_ours(const HttpRequest& request, const ServerName& server) {
  const QByteArray host = request.header("host").toLower();
  if (host == server.host_port()) return true;
  return server.port == 80 && host == server.host;
}

bool origin_is_ours(const HttpRequest& request, const ServerName& server) {
  const QByteArray origin = request.header("origin").toLower();
  if (origin == server.origin()) return true;
  return server.port == 80 && origin == "http://" + server.host;
}

bool wants_upgrade(const HttpRequest& request) {
  return contains_token(request.header("upgrade"), "websocket") &&
         contains_token(request.header("connection"), "upgrade");
}

qsizetype request_giving_way(const QList<UnfinishedRequest>& requests, QByteArrayView newcomer) {
  // Counts the unfinished requests held by each peer address.
  QHash<QByteArray, int> from;
  for (const UnfinishedRequest& request : requests) ++from[request.peer];
  qsizetype chosen = -1;
  int most = 0;
  for (qsizetype i = 0; i < requests.size(); ++i) {
    const int count = from.value(requests[i].peer);
    // Ties on count go to the earliest since_ms; the first request always has count > most, so
    // requests[chosen] is never read while chosen is -1.
    if (count > most || (count == most && requests[i].since_ms < requests[chosen].since_ms)) {
      chosen = i;
      most = count;
    }
  }
  // Example: A since 5, A since 3, B since 1 and newcomer C: A holds 2, its oldest (index 1) is
  // chosen, and 2 > 0 gives 1; a newcomer from A gives -1, since 2 is not more than 2.
  return chosen >= 0 && most > from.value(newcomer.toByteArray()) ? chosen : -1;
}

}  // namespace trivora
