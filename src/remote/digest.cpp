/*
 * Computes MD5, SHA-256 and HMAC over either digest in portable code, returning the raw digest
 * bytes. run_blocks feeds the data 64 bytes at a time to a compress callback and adds the padding
 * and bit length that both digests share; each digest's lambda updates its own state array, which
 * is then written out as bytes. hmac builds on the two digests, and equal_in_constant_time
 * compares results without leaving its loop early.
 */
#include "remote/digest.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace vyn::remote {
namespace {

using Block = std::array<std::uint8_t, 64>;

// Callers pass n from 1 to 31; shifting a 32-bit value by 32 is undefined.
std::uint32_t rotate_left(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
std::uint32_t rotate_right(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Both digests pad the same way: 0x80, zeros, then the bit length (LE for MD5, BE for SHA-256).
template <typename Compress>
void run_blocks(std::string_view data, bool big_endian_length, Compress&& compress) {
  const std::uint64_t bit_length = static_cast<std::uint64_t>(data.size()) * 8;
  std::size_t pos = 0;
  Block block{};
  // Full blocks are compressed straight from the data; the tail of fewer than 64 bytes is padded
  // below.
  for (; pos + 64 <= data.size(); pos += 64) {
    std::memcpy(block.data(), data.data() + pos, 64);
    compress(block);
  }
  const std::size_t rest = data.size() - pos;
  block.fill(0);
  std::memcpy(block.data(), data.data() + pos, rest);
  block[rest] = 0x80;
  // The length needs the last 8 bytes, so when the 0x80 lands at 56 or later it does not fit and
  // an extra block is compressed. A 55-byte message ends in one block; a 56-byte message needs
  // two, the second holding only zeros and the length.
  if (rest >= 56) {
    compress(block);
    block.fill(0);
  }
  for (int i = 0; i < 8; ++i) {
    const auto byte = static_cast<std::uint8_t>(bit_length >> (8 * i));
    // MD5 puts the least significant length byte at 56, and SHA-256 puts it at 63.
    block[big_endian_length ? 63 - i : 56 + i] = byte;
  }
  compress(block);
}

constexpr std::array<std::uint32_t, 64> md5_sines{
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr std::array<int, 16> md5_shifts{7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

constexpr std::array<std::uint32_t, 64> sha256_rounds{
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

}  // namespace

std::string md5(std::string_view data) {
  std::array<std::uint32_t, 4> state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  run_blocks(data, false, [&state](const Block& block) {
    std::array<std::uint32_t, 16> m{};
    for (int i = 0; i < 16; ++i) {
      // Message words are read little-endian.
      m[i] = std::uint32_t{block[4 * i]} | std::uint32_t{block[4 * i + 1]} << 8 |
             std::uint32_t{block[4 * i + 2]} << 16 | std::uint32_t{block[4 * i + 3]} << 24;
    }
    auto [a, b, c, d] = state;
    for (int i = 0; i < 64; ++i) {
      std::uint32_t f = 0;
      int g = 0;
      // Each group of 16 steps uses its own mixing function and word order; for i = 17, g is (85 +
      // 1) % 16 = 6 and the shift is md5_shifts[5], which is 9.
      switch (i / 16) {
        case 0:
          f = (b & c) | (~b & d);
          g = i;
          break;
        case 1:
          f = (d & b) | (~d & c);
          g = (5 * i + 1) % 16;
          break;
        case 2:
          f = b ^ c ^ d;
          g = (3 * i + 5) % 16;
          break;
        default:
          f = c ^ (b | ~d);
          g = (7 * i) % 16;
          break;
      }
      // The four working words rotate one place per step, with the new value entering as b.
      const std::uint32_t next =
          b + rotate_left(a + f + md5_sines[i] + m[g], md5_shifts[(i / 16) * 4 + i % 4]);
      a = d;
      d = c;
      c = b;
      b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
  });
  std::string out(16, '\0');
  // The state words are written little-endian, state[0] first.
  for (int i = 0; i < 16; ++i) out[i] = static_cast<char>(state[i / 4] >> (8 * (i % 4)));
  return out;
}

std::string sha256(std::string_view data) {
  std::array<std::uint32_t, 8> state{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  run_blocks(data, true, [&state](const Block& block) {
    std::array<std::uint32_t, 64> w{};
    for (int i = 0; i < 16; ++i) {
      w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
             std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
    }
    // The remaining 48 schedule words are derived from earlier ones.
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 =
          rotate_right(w[i - 15], 7) ^ rotate_right(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 =
          rotate_right(w[i - 2], 17) ^ rotate_right(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    auto v = state;
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t s1 =
          rotate_right(v[4], 6) ^ rotate_right(v[4], 11) ^ rotate_right(v[4], 25);
      const std::uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
      const std::uint32_t t1 = v[7] + s1 + choice + sha256_rounds[i] + w[i];
      const std::uint32_t s0 =
          rotate_right(v[0], 2) ^ rotate_right(v[0], 13) ^ rotate_right(v[0], 22);
      const std::uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
      // Shifting v up one place moves a..g into b..h; then e gains t1, and the new a is t1 plus s0
      // and majority.
      for (int j = 7; j > 0; --j) v[j] = v[j - 1];
      v[4] += t1;
      v[0] = t1 + s0 + majority;
    }
    for (int i = 0; i < 8; ++i) state[i] += v[i];
  });
  std::string out(32, '\0');
  // SHA-256 writes each state word big-endian.
  for (int i = 0; i < 32; ++i) out[i] = static_cast<char>(state[i / 4] >> (8 * (3 - i % 4)));
  return out;
}

std::string hmac(DigestKind kind, std::string_view key, std::string_view message) {
  const auto hash = [kind](std::string_view data) {
    return kind == DigestKind::md5 ? md5(data) : sha256(data);
  };
  // Both digests use 64-byte blocks: a longer key is hashed first, and any key is zero-padded to
  // 64 bytes, so a 20-byte key gets 44 zero bytes.
  std::string block_key = key.size() > 64 ? hash(key) : std::string(key);
  block_key.resize(64, '\0');
  std::string inner(64, '\0');
  std::string outer(64, '\0');
  for (int i = 0; i < 64; ++i) {
    // The key is XORed with the inner and outer pad bytes of the HMAC construction; the result is
    // hash(outer key + hash(inner key + message)).
    inner[i] = static_cast<char>(block_key[i] ^ 0x36);
    outer[i] = static_cast<char>(block_key[i] ^ 0x5c);
  }
  inner.append(message);
  outer.append(hash(inner));
  return hash(outer);
}

bool equal_in_constant_time(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Differences are ORed together rather than returning at the first one, so the loop always
    // runs over the full length.
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

}  // namespace vyn::remote
