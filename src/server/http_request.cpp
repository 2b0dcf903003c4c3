/*
 * Parses and checks the head of an HTTP/1.0 or HTTP/1.1 request held in a byte buffer, for a
 * server that answers only GET and HEAD and takes no bodies. read_http_request gives a default
 * read while the head is incomplete but still plausible. It gives a refusal with a status as soon
 * as the grammar or a limit is broken, or else a finished request with path, query and lower-cased
 * headers. status_text gives the reason phrase for these statuses and the server's others.
 */
#include "server/http_request.h"

namespace trivora {

namespace {

bool is_token_char(char c) {
  if (c >= 'a' && c <= 'z') return true;
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~': return true;
    default: return false;
  }
}

bool is_target_char(char c) { return c > 0x20 && c < 0x7f; }

// Field values: visible ASCII, blanks and tabs, and bytes above 0x7f (some
// clients send UTF-8 in user-agent strings). No control characters.
bool is_value_char(unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7f); }

// Strips only spaces and tabs at both ends; inner blanks stay.
QByteArray trimmed_blanks(QByteArrayView value) {
  qsizetype begin = 0;
  qsizetype end = value.size();
  while (begin < end && (value[begin] == ' ' || value[begin] == '\t')) ++begin;
  while (end > begin && (value[end - 1] == ' ' || value[end - 1] == '\t')) --end;
  return value.sliced(begin, end - begin).toByteArray();
}

HttpRead refused(int status) {
  HttpRead read;
  read.kind = HttpRead::Kind::Refused;
  read.status = status;
  return read;
}

// Splits on every slash, empty segments included, and the loop runs to size so a final segment is
// checked too. /a/../b and /.. match, while /a..b does not.
bool has_dot_dot_segment(QByteArrayView path) {
  qsizetype start = 0;
  while (start <= path.size()) {
    qsizetype end = path.indexOf('/', start);
    if (end < 0) end = path.size();
    if (path.sliced(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// Headers a request may carry once only: two of them would let one reader
// see what another does not.
bool must_be_single(QByteArrayView name) {
  return name == "host" || name == "origin" || name == "content-length" || name == "upgrade" ||
         name == "sec-websocket-key" || name == "sec-websocket-version";
}

}  // namespace

// Stored names are lower-case, so lookups must pass lower-case names; the first match wins.
QByteArray HttpRequest::header(QByteArrayView name) const {
  for (const auto& [key, value] : headers)
    if (key == name) return value;
  return {};
}

bool HttpRequest::has_header(QByteArrayView name) const {
  for (const auto& entry : headers)
    if (entry.first == name) return true;
  return false;
}

HttpRead read_http_request(QByteArrayView bytes) {
  // Without the blank line the head is incomplete, and a default read is returned while the bytes
  // so far could still start a request.
  const qsizetype end = bytes.indexOf(QByteArrayView("\r\n\r\n"));
  if (end < 0) {
    // A head that cannot end within the limit is refused at once, and so is
    // a first line that is not a request even partly.
    if (bytes.size() >= MAX_REQUEST_HEAD) return refused(431);
    const qsizetype first_space = bytes.indexOf(' ');
    const qsizetype method_end = first_space < 0 ? bytes.size() : first_space;
    for (qsizetype i = 0; i < method_end; ++i)
      if (!is_token_char(bytes[i])) return refused(400);
    // A method longer than 16 characters is refused before the head ends.
    if (method_end > 16) return refused(400);
    return {};
  }
  // head_size counts the closing CRLFCRLF: a blank line found at 120 gives 124.
  const qsizetype head_size = end + 4;
  if (head_size > MAX_REQUEST_HEAD) return refused(431);
  const QByteArrayView head = bytes.first(end);

  qsizetype line_end = head.indexOf(QByteArrayView("\r\n"));
  if (line_end < 0) line_end = head.size();
  const QByteArrayView line = head.first(line_end);

  // request-line = method SP request-target SP HTTP-version
  const qsizetype sp1 = line.indexOf(' ');
  // A space at 0 means an empty method; the line must have exactly two spaces.
  if (sp1 <= 0) return refused(400);
  const qsizetype sp2 = line.indexOf(' ', sp1 + 1);
  if (sp2 < 0 || line.indexOf(' ', sp2 + 1) >= 0) return refused(400);
  const QByteArrayView method = line.first(sp1);
  for (const char c : method)
    if (!is_token_char(c)) return refused(400);
  const QByteArrayView target = line.sliced(sp1 + 1, sp2 - sp1 - 1);
  const QByteArrayView version = line.sliced(sp2 + 1);
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return refused(400);
  // The version is checked first, so a bad version gives 400 even where the method would have
  // given 405.
  if (method != "GET" && method != "HEAD") return refused(405);
  if (target.isEmpty() || target[0] != '/') return refused(400);
  if (target.size() > MAX_REQUEST_TARGET) return refused(414);
  for (const char c : target)
    if (!is_target_char(c)) return refused(400);

  HttpRead read;
  HttpRequest& request = read.request;
  request.method = method.toByteArray();
  // The path is never percent-decoded, so any % in it is refused; the query is kept raw and
  // unchecked beyond the target characters.
  const qsizetype question = target.indexOf('?');
  request.path = (question < 0 ? target : target.first(question)).toByteArray();
  if (question >= 0) request.query = target.sliced(question + 1).toByteArray();
  if (request.path.contains('%') || request.path.contains('\\') || has_dot_dot_segment(request.path))
    return refused(400);
  request.head_size = head_size;

  // Header fields start after the request line's CRLF; each step consumes one field.
  qsizetype pos = line_end + 2;
  while (pos < head.size()) {
    qsizetype next = head.indexOf(QByteArrayView("\r\n"), pos);
    if (next < 0) next = head.size();
    const QByteArrayView field = head.sliced(pos, next - pos);
    pos = next + 2;
    // Folded lines and lone carriage returns or line feeds are refused
    // rather than guessed at.
    if (field.isEmpty() || field[0] == ' ' || field[0] == '\t') return refused(400);
    const qsizetype colon = field.indexOf(':');
    if (colon <= 0) return refused(400);
    QByteArray name = field.first(colon).toByteArray();
    for (const char c : name)
      if (!is_token_char(c)) return refused(400);
    const QByteArrayView value = field.sliced(colon + 1);
    for (const char c : value)
      if (!is_value_char(static_cast<unsigned char>(c))) return refused(400);
    // Names are lower-cased before the duplicate check, so Host and host count as the same header.
    name = name.toLower();
    if (must_be_single(name) && request.has_header(name)) return refused(400);
    // The count is checked before appending, so MAX_REQUEST_HEADERS fields pass and one more is
    // refused with 431.
    if (request.headers.size() >= MAX_REQUEST_HEADERS) return refused(431);
    request.headers.append({name, trimmed_blanks(value)});
  }

  // The server takes no bodies: any announced one is refused.
  if (request.has_header("transfer-encoding")) return refused(413);
  // A Content-Length of 0, already trimmed, is the only announced body accepted.
  if (request.has_header("content-length") && request.header("content-length") != "0") return refused(413);
  // HTTP/1.1 requires Host; HTTP/1.0 requests may omit it.
  if (version == "HTTP/1.1" && !request.has_header("host")) return refused(400);

  read.kind = HttpRead::Kind::Done;
  return read;
}

// Codes not listed get the generic phrase Error.
QByteArray status_text(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 426: return "Upgrade Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

}  // namespace trivora
