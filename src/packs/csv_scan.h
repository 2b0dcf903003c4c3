#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "packs/byte_words.h"

// The CSV record scanner, apart from what it scans: the program reads a
// file's bytes with it (packs/csv_reader.cpp), and a reader of decoded text
// can drive the same rules over UTF-16 code units.
namespace trivora {

// Where the scanner jumps to in text of one character type: the first quote
// at or after i, or the first comma or line end at or after i; n when there
// is none. The bytes' searches are below; a reader of other text
// specialises this for its own characters.
template <typename Char>
struct CsvSearch;

template <>
struct CsvSearch<char> {
  static qsizetype quote(const char* text, qsizetype i, qsizetype n) {
    const void* quote = std::memchr(text + i, '"', std::size_t(n - i));
    return quote ? static_cast<const char*>(quote) - text : n;
  }
  static qsizetype field_end(const char* text, qsizetype i, qsizetype n) {
    // Eight bytes at a time while none of them is a comma, CR or LF.
    using namespace byte_words;
    i = skip_while_none(text + i, text + n,
                        [](std::uint64_t word) {
                          return equal_to(word, ',') | equal_to(word, '\r') | equal_to(word, '\n');
                        }) -
        text;
    while (i < n && text[i] != ',' && text[i] != '\r' && text[i] != '\n') ++i;
    return i;
  }
};

// Walks the records of text[0, n) (the characters that matter are all
// ASCII): commas separate fields; CR LF, LF or CR end a record; a field
// opening with a double quote may hold commas, line breaks and doubled
// quotes; a quote inside an unquoted field is ordinary; text after a closing
// quote joins the field; an unclosed quote runs to the end; a blank line is a
// record without fields. Calls field.add(from, to) for each stretch of a
// field, on_field(field) for each field, which takes the field or leaves it
// (field.clear() follows), and on_record_end(at) after each record, at being
// where the scan has come to. A stretch never splits a character: it ends
// only at a comma, a quote or a line end.
template <typename Char, typename Field, typename OnField, typename OnRecordEnd>
void scan_csv_records(const Char* text, qsizetype n, Field& field, OnField on_field, OnRecordEnd on_record_end) {
  enum class State { RecordStart, FieldStart, Unquoted, Quoted, QuoteInQuoted };
  State state = State::RecordStart;

  const auto end_field = [&] {
    on_field(field);
    field.clear();
  };

  for (qsizetype i = 0; i < n; ++i) {
    const Char c = text[i];
    const bool line_end = c == '\r' || c == '\n';
    // CR LF is one line end.
    const auto skip_lf = [&] {
      if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
    };
    // A comma ends the field; a line end ends the field and the record.
    const auto close_field = [&] {
      end_field();
      if (c == ',') {
        state = State::FieldStart;
        return;
      }
      skip_lf();
      on_record_end(i + 1);
      state = State::RecordStart;
    };
    switch (state) {
      case State::RecordStart:
        if (line_end) {
          skip_lf();
          on_record_end(i + 1);  // a blank line: no fields
          break;
        }
        [[fallthrough]];
      case State::FieldStart:
        if (c == '"') {
          state = State::Quoted;
        } else if (c == ',' || line_end) {
          close_field();
        } else {
          state = State::Unquoted;
          --i;  // the unquoted stretch starts here
        }
        break;
      case State::Unquoted:
        if (c != ',' && !line_end) {
          const qsizetype stop = CsvSearch<Char>::field_end(text, i + 1, n);
          field.add(i, stop);
          i = stop - 1;
          break;
        }
        close_field();
        break;
      case State::Quoted: {
        if (c == '"') {
          state = State::QuoteInQuoted;
          break;
        }
        const qsizetype stop = CsvSearch<Char>::quote(text, i + 1, n);
        field.add(i, stop);
        i = stop - 1;
        break;
      }
      case State::QuoteInQuoted:
        if (c == '"') {
          field.add(i, i + 1);
          state = State::Quoted;
        } else if (c == ',' || line_end) {
          close_field();
        } else {
          state = State::Unquoted;
          --i;  // text after the closing quote joins the field
        }
        break;
    }
  }
  if (state != State::RecordStart) {
    end_field();
    on_record_end(n);
  }
}

}  // namespace trivora
