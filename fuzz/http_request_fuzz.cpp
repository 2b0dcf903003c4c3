// The guest server's request reader on any bytes a device on the Wi-Fi can
// send, and the routing and origin rules on every request it accepts.
#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "server/guest_token.h"
#include "server/http_request.h"
#include "server/routes.h"

namespace {

using trivora::HttpRead;
using trivora::HttpRequest;
using trivora::PhoneRoute;

// Any broken rule aborts, which is how the fuzzer reports the input that broke it.
void check(bool condition) {
  if (!condition) std::abort();
}

// Splitting on '/' yields empty segments for a leading or doubled slash, so only a segment that is
// exactly ".." counts; "/a..b" and "/..x" pass.
bool has_dot_dot_segment(const QByteArray& path) {
  for (const QByteArray& segment : path.split('/'))
    if (segment == "..") return true;
  return false;
}

// Absence also counts as single. The comparison is on exact bytes, so it relies on names being
// lower case, which check_accepted verifies before calling it.
bool single(const HttpRequest& request, QByteArrayView name) {
  int count = 0;
  for (const auto& header : request.headers)
    if (header.first == name) ++count;
  return count <= 1;
}

// An accepted request is one the server can act on safely: a plain path and
// a head within the limits, header names in lower case and no line breaks
// smuggled into a value.
void check_accepted(QByteArrayView bytes, const HttpRequest& request) {
  // head_size spans the request line and headers through the blank line, so it is positive and
  // bounded by both the limit and the bytes given.
  check(request.head_size > 0 && request.head_size <= trivora::MAX_REQUEST_HEAD);
  check(request.head_size <= bytes.size());
  check(bytes.first(request.head_size).endsWith("\r\n\r\n"));
  // The earliest "\r\n\r\n" must be the one ending the head: with head_size 20 it sits at index
  // 16, so the reader stopped at the first blank line.
  check(bytes.first(request.head_size).indexOf(QByteArrayView("\r\n\r\n")) == request.head_size - 4);
  check(request.method == "GET" || request.method == "HEAD");
  check(request.path.startsWith('/'));
  check(!request.path.contains('%') && !request.path.contains('\\') && !request.path.contains('?'));
  check(!has_dot_dot_segment(request.path));
  // The target limit counts path and query together, without the '?'.
  check(request.path.size() + request.query.size() <= trivora::MAX_REQUEST_TARGET);
  check(request.headers.size() <= trivora::MAX_REQUEST_HEADERS);
  for (const auto& [name, value] : request.headers) {
    check(!name.isEmpty() && name == name.toLower());
    check(!value.contains('\r') && !value.contains('\n') && !value.contains('\0'));
    check(value == value.trimmed());
  }
  // An accepted request carries at most one of each of these; more than one must have been
  // refused.
  for (const char* name : {"host", "origin", "content-length", "upgrade", "sec-websocket-key"})
    check(single(request, name));
  check(!request.has_header("transfer-encoding"));
  // A body may only be declared empty, so the head is the whole request.
  check(!request.has_header("content-length") || request.header("content-length") == "0");
}

// Every shorter start of an accepted head waits for more; the bytes after
// the head change nothing.
void check_prefixes(QByteArrayView bytes, const HttpRead& read) {
  const qsizetype head = read.request.head_size;
  // Cuts near both ends and the middle: with head 10 they are 0, 1, 3, 5, 7, 8 and 9. For small
  // heads some cuts fall outside 0..head-1 and are skipped.
  for (const qsizetype cut : {qsizetype(0), qsizetype(1), head / 3, head / 2, head - 3, head - 2, head - 1}) {
    if (cut < 0 || cut >= head) continue;
    check(trivora::read_http_request(bytes.first(cut)).kind == HttpRead::Kind::NeedMore);
  }
  // Reading exactly the head, with whatever followed dropped, must give the same request.
  const HttpRead alone = trivora::read_http_request(bytes.first(head));
  check(alone.kind == HttpRead::Kind::Done);
  check(alone.request.method == read.request.method && alone.request.path == read.request.path &&
        alone.request.query == read.request.query && alone.request.headers == read.request.headers);
}

// The request written out again in a plain form reads back the same (no
// longer than it came, so within the same limits).
void check_round_trip(const HttpRequest& request, bool had_question_mark) {
  // HTTP/1.0 and no space after the colon make the plain form; the version is not compared on
  // rereading.
  QByteArray again = request.method + ' ' + request.path;
  // An empty query still gets its '?', so "/a?" and "/a" stay distinct when read back.
  if (had_question_mark) again += '?' + request.query;
  again += " HTTP/1.0\r\n";
  for (const auto& [name, value] : request.headers) again += name + ':' + value + "\r\n";
  again += "\r\n";
  const HttpRead read = trivora::read_http_request(again);
  check(read.kind == HttpRead::Kind::Done);
  check(read.request.method == request.method && read.request.path == request.path &&
        read.request.query == request.query && read.request.headers == request.headers);
}

// The path names the code, in any case, after its exact lower-case kind.
bool names_code(const QByteArray& path, const QByteArray& kind, const QByteArray& code) {
  // The kind prefix must match exactly, while the rest is upper-cased before comparing, so
  // "/j/abcd" names code "ABCD" but "/J/ABCD" does not.
  return path.startsWith(kind) && path.mid(kind.size()).toUpper() == code;
}

void check_route(const HttpRequest& request) {
  // Each route kind brings its own rules; NotFound requires nothing.
  const PhoneRoute route = trivora::route_for(request);
  switch (route.kind) {
    case PhoneRoute::Kind::NotFound: break;
    case PhoneRoute::Kind::Static:
      check(trivora::is_static_name(route.static_name) && request.query.isEmpty());
      check(request.path == "/s/" + route.static_name);
      break;
    case PhoneRoute::Kind::PhonePage:
    case PhoneRoute::Kind::TvPage:
      check(trivora::is_join_code(route.code) && request.query.isEmpty());
      check(names_code(request.path, route.kind == PhoneRoute::Kind::PhonePage ? "/j/" : "/tv/", route.code));
      break;
    case PhoneRoute::Kind::Socket:
      check(trivora::is_join_code(route.code) && names_code(request.path, "/ws/", route.code));
      // A TV socket carries mirror dimensions within the limits and no token; a phone socket
      // carries a guest token and zero dimensions.
      if (route.tv) {
        check(route.token.isEmpty());
        check(route.width >= trivora::MIRROR_MIN_W && route.width <= trivora::MIRROR_MAX_W);
        check(route.height >= trivora::MIRROR_MIN_H && route.height <= trivora::MIRROR_MAX_H);
      } else {
        check(trivora::is_guest_token(route.token) && route.width == 0 && route.height == 0);
      }
      break;
  }
}

void check_names(const HttpRequest& request) {
  // Host and Origin are compared lower-cased, and a match may name the port or leave it out, on
  // both port 8080 and port 80.
  for (const trivora::ServerName& server :
       {trivora::ServerName{"127.0.0.1", 8080}, trivora::ServerName{"127.0.0.1", 80}}) {
    const QByteArray host = request.header("host").toLower();
    const QByteArray origin = request.header("origin").toLower();
    if (trivora::host_is_ours(request, server)) check(host == server.host_port() || host == server.host);
    if (trivora::origin_is_ours(request, server)) check(origin == server.origin() || origin == "http://" + server.host);
  }
  // An upgrade is only wanted when both headers are present.
  if (trivora::wants_upgrade(request)) check(request.has_header("upgrade") && request.has_header("connection"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const HttpRead read = trivora::read_http_request(bytes);
  switch (read.kind) {
    case HttpRead::Kind::NeedMore:
      // Waiting is right only while no blank line has arrived and the bytes are below the head
      // limit; at the limit the reader must decide.
      check(bytes.size() < trivora::MAX_REQUEST_HEAD && !bytes.contains("\r\n\r\n"));
      return 0;
    case HttpRead::Kind::Refused:
      // Refusals use only the bad request, method, payload too large, URI too long and header too
      // large codes, each with its own status text rather than a generic one.
      check(read.status == 400 || read.status == 405 || read.status == 413 || read.status == 414 || read.status == 431);
      check(!trivora::status_text(read.status).isEmpty() && trivora::status_text(read.status) != "Error");
      return 0;
    case HttpRead::Kind::Done: break;
  }
  const HttpRequest& request = read.request;
  check_accepted(bytes, request);
  check_prefixes(bytes, read);
  // The '?' is looked for in the request line only, since an empty query leaves no other trace of
  // it.
  const qsizetype line_end = bytes.indexOf("\r\n");
  check_round_trip(request, bytes.first(line_end).indexOf('?') >= 0);
  check_route(request);
  check_names(request);
  return 0;
}
