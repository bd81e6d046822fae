/*
 * Computes and checks the answers of the key-proof exchange, choosing the digest either by payload
 * size or by a "{name}" prefix. answer_challenge answers a peer's challenge. make_challenge and
 * verify_answer form our own side: the payload made by make_challenge is later passed to
 * verify_answer together with the peer's answer. Failures of the platform cryptography become
 * RemoteError. A digest name other than md5 or sha256 is a ProtocolError when answering, but only
 * a failed proof when verifying.
 */
#include "remote/handshake.h"

#include <optional>

#include "platform/crypto.h"
#include "remote/errors.h"

namespace vyn::remote::handshake {
namespace {

using platform::crypto::CryptoError;
using platform::crypto::DigestKind;
using platform::crypto::equal_in_constant_time;

// A failure of the platform's cryptography fails the channel like any other.
std::string mac(DigestKind kind, std::string_view key, std::string_view payload) {
  try {
    return platform::crypto::hmac(kind, key, payload);
  } catch (const CryptoError& error) {
    throw RemoteError(error.what());
  }
}

struct Prefixed {
  DigestKind kind;
  std::string_view prefix;  // "{name}"
};

// The "{name}" at the start of a payload or answer; the closing brace sits within 10 bytes.
std::optional<Prefixed> read_prefix(std::string_view data) {
  // The closing brace must sit at index 9 or lower. "{sha256}" (brace at 7) passes, while a longer
  // name gives nothing rather than an error.
  if (data.empty() || data.front() != '{') return std::nullopt;
  const auto end = data.find('}');
  if (end == std::string_view::npos || end >= 10) return std::nullopt;
  const auto prefix = data.substr(0, end + 1);
  if (prefix == "{md5}") return Prefixed{DigestKind::md5, prefix};
  if (prefix == "{sha256}") return Prefixed{DigestKind::sha256, prefix};
  throw ProtocolError("the status server asks for the digest " + std::string(prefix) +
                      ", which this client does not support");
}

}  // namespace

std::string answer_challenge(std::string_view key, std::string_view payload) {
  // The MAC always covers the whole payload, prefix included. For a 48-byte "{sha256}" payload the
  // answer is "{sha256}" followed by the HMAC-SHA256 of all 48 bytes.
  if (payload.size() == 16 || payload.size() == 20) return mac(DigestKind::md5, key, payload);
  const auto prefixed = read_prefix(payload);
  if (!prefixed) {
    throw ProtocolError("challenge of " + std::to_string(payload.size()) +
                        " bytes without a digest name");
  }
  return std::string(prefixed->prefix) + mac(prefixed->kind, key, payload);
}

std::string make_challenge() {
  try {
    // 8 + 40 = 48 bytes, never 16 or 20, so the peer reads the prefix instead of taking the raw
    // MD5 path.
    return "{sha256}" + platform::crypto::random_bytes(40);
  } catch (const CryptoError& error) {
    throw RemoteError(error.what());
  }
}

bool verify_answer(std::string_view key, std::string_view payload, std::string_view answer) {
  if (answer.size() == 16)
    return equal_in_constant_time(answer, mac(DigestKind::md5, key, payload));
  std::optional<Prefixed> prefixed;
  try {
    // An unknown digest name in an answer only means the proof failed, so the ProtocolError from
    // read_prefix turns into false here.
    prefixed = read_prefix(answer);
  } catch (const ProtocolError&) {
    return false;
  }
  if (!prefixed) return false;
  const auto given = answer.substr(prefixed->prefix.size());
  return equal_in_constant_time(given, mac(prefixed->kind, key, payload));
}

}  // namespace vyn::remote::handshake
