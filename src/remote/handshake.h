#pragma once

#include <string>
#include <string_view>

namespace vyn::remote {

// The key proof of a manager connection, run by both sides in turn: one side sends
// "#CHALLENGE#" + payload, the other answers with an HMAC of the whole payload under the key.
namespace handshake {

inline constexpr std::string_view challenge_tag = "#CHALLENGE#";
inline constexpr std::string_view welcome = "#WELCOME#";
inline constexpr std::string_view failure = "#FAILURE#";
// Every frame of the exchange fits this size; servers refuse anything longer unread.
inline constexpr std::size_t max_frame = 256;

// The answer to a server's challenge payload: raw HMAC-MD5 for the legacy 16/20-byte payloads,
// else "{name}" + HMAC-name over the whole payload, as the payload's "{name}" prefix asks.
std::string answer_challenge(std::string_view key, std::string_view payload);

// Our own challenge payload: "{sha256}" + 40 random bytes, which every server version answers.
std::string make_challenge();

// Whether `answer` proves the key for our `payload`: a 16-byte raw HMAC-MD5 (older servers) or
// "{name}" + HMAC-name; compared in constant time.
bool verify_answer(std::string_view key, std::string_view payload, std::string_view answer);

}  // namespace handshake
}  // namespace vyn::remote
