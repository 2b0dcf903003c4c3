#pragma once

// The guest server's request reader: the head of one HTTP/1.x request from
// a phone or another screen on the venue's network, read strictly and
// within fixed limits. Everything here is untrusted input; nothing in it is
// ever a path on the disk.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

namespace trivora {

inline constexpr qsizetype MAX_REQUEST_HEAD = 8 * 1024;
inline constexpr qsizetype MAX_REQUEST_TARGET = 1024;
inline constexpr int MAX_REQUEST_HEADERS = 64;

struct HttpRequest {
  QByteArray method;  // "GET" or "HEAD"
  QByteArray path;    // the target up to '?', raw
  QByteArray query;   // after '?', raw, without it
  // Header names in lower case, values with surrounding blanks removed.
  QList<QPair<QByteArray, QByteArray>> headers;
  qsizetype head_size = 0;  // bytes up to and including the blank line

  // The value of the one header of that (lower-case) name; empty when absent.
  QByteArray header(QByteArrayView name) const;
  bool has_header(QByteArrayView name) const;
};

struct HttpRead {
  enum class Kind { NeedMore, Done, Refused };
  Kind kind = Kind::NeedMore;
  int status = 0;  // Refused: the status to answer with (400, 405, 413, 431)
  HttpRequest request;
};

// Reads the head of a request from the bytes received so far. NeedMore
// while the head is short of its blank line and within MAX_REQUEST_HEAD.
// Refused: malformed (400), a method other than GET or HEAD (405), a body
// announced (413), a head or target over the limits (431, 414), a header
// given twice where it must be once (400). A path holding "%" or a ".."
// segment is refused too: the server's paths are plain names.
HttpRead read_http_request(QByteArrayView bytes);

// The reason phrase for the statuses the server sends.
QByteArray status_text(int status);

}  // namespace trivora
