/*
 * Converts text between UTF-8 and the UTF-16 that the wide ODBC calls take, and turns failed ODBC
 * results into DatabaseError messages built from a handle's diagnostic records. to_wide refuses
 * invalid UTF-8 before converting anything, and from_wide puts U+FFFD for each unpaired surrogate.
 * check falls back to the caller's description and the numeric result when the handle yields no
 * records.
 */
#include "service/odbc_handle.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/utf8.h"

namespace vyn::service::odbc {
namespace {

static_assert(sizeof(SQLWCHAR) == 2, "the wide ODBC API speaks UTF-16");

bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::basic_string<SQLWCHAR> to_wide(std::string_view text) {
  // The message names no value: the text may be a password.
  if (platform::utf8::find_invalid(text))
    throw std::invalid_argument("database setting is not valid UTF-8");
  std::basic_string<SQLWCHAR> wide;
  // Reserving the byte count is enough: a code point takes no more UTF-16 units than UTF-8 bytes
  // (four bytes become two units, every shorter sequence one).
  wide.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = platform::utf8::next_code_point(text, pos);
    if (c < 0x10000) {
      wide += static_cast<SQLWCHAR>(c);
    } else {
      // Splits a code point above the BMP into a surrogate pair: for U+1F600, c - 0x10000 =
      // 0xF600, whose top ten bits 0x3D give 0xD83D and low ten bits 0x200 give 0xDE00.
      wide += static_cast<SQLWCHAR>(0xD800 + ((c - 0x10000) >> 10));
      wide += static_cast<SQLWCHAR>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return wide;
}

std::string from_wide(const SQLWCHAR* text, std::size_t length) {
  std::string out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    const char32_t unit = text[i];
    // A high surrogate followed by a low one joins back into one code point, the inverse of the
    // split in to_wide: 0xD83D 0xDE00 gives U+1F600.
    if (is_high_surrogate(unit) && i + 1 < length && is_low_surrogate(text[i + 1])) {
      platform::utf8::append(
          out, 0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00));
      ++i;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      platform::utf8::append(out, 0xFFFD);
    } else {
      platform::utf8::append(out, unit);
    }
  }
  return out;
}

std::string diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::string records;
  if (handle == SQL_NULL_HANDLE) return records;
  for (SQLSMALLINT number = 1;; ++number) {
    // Five SQLSTATE characters plus a terminator.
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    std::vector<SQLWCHAR> message(512);
    SQLSMALLINT length = 0;
    SQLRETURN result = SQLGetDiagRecW(type, handle, number, state, &native, message.data(),
                                      static_cast<SQLSMALLINT>(message.size()), &length);
    // A message that did not fit comes back truncated with its full length in characters; the
    // record is fetched again into a buffer one unit longer, for the terminator.
    if (result == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
      message.resize(static_cast<std::size_t>(length) + 1);
      result = SQLGetDiagRecW(type, handle, number, state, &native, message.data(),
                              static_cast<SQLSMALLINT>(message.size()), &length);
    }
    // Records are numbered from 1; the first number that does not succeed, SQL_NO_DATA after the
    // last record, ends the loop.
    if (!SQL_SUCCEEDED(result)) break;
    if (!records.empty()) records += "; ";
    // Clamps the reported length to the buffer less its terminator, and a negative one to 0, so
    // the conversion never reads past the message.
    const std::size_t text_length =
        std::min(static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)), message.size() - 1);
    std::size_t state_length = 0;
    while (state_length < 5 && state[state_length] != 0) ++state_length;
    records += "[" + from_wide(state, state_length) + "] " +
               from_wide(message.data(), text_length) + " (" + std::to_string(native) + ")";
  }
  return records;
}

void check(SQLRETURN result, SQLSMALLINT type, SQLHANDLE handle, std::string_view what) {
  if (SQL_SUCCEEDED(result)) return;
  std::string text = diagnostics(type, handle);
  // A null handle or one without records still gives a message.
  if (text.empty()) text = std::string(what) + " (ODBC result " + std::to_string(result) + ")";
  throw DatabaseError(text);
}

}  // namespace vyn::service::odbc
