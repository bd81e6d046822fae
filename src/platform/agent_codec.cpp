/*
 * Checks whether text in a Windows ANSI code page will be read the same by the agent, using a byte
 * table per code page from the included table list. Each byte's kind marks it as refused, a
 * character on its own, or a lead byte whose trail set is a 256-bit mask of the second bytes that
 * complete it. Text is walked one or two bytes at a time against that table.
 */
#include "platform/agent_codec.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace vyn::platform::agent_codec {
namespace {

// Bit n of the 256 says whether trail byte n completes a character after the lead byte.
struct TrailSet {
  std::array<std::uint64_t, 4> bits;

  // trail / 64 picks one of the four words and trail % 64 the bit within it; for example, trail
  // 0x81 (129) is bit 1 of bits[2].
  bool contains(unsigned char trail) const { return (bits[trail / 64] >> (trail % 64)) & 1U; }
};

// Each byte's kind: 0 refused, 1 a character alone, 2 + n a lead byte with trail_sets[n].
struct CodePageTable {
  unsigned code_page;
  std::uint64_t digest;
  std::array<std::uint8_t, 256> kinds;
};

constexpr std::uint8_t refused = 0;
constexpr std::uint8_t alone = 1;
constexpr std::uint8_t first_lead = 2;

#include "platform/agent_codec_table.inc"

// This is a linear search, and it returns null for a code page with no table, which every public
// function treats as not covered.
const CodePageTable* table_of(unsigned code_page) {
  const auto found = std::find_if(std::begin(code_page_tables), std::end(code_page_tables),
                                  [&](const CodePageTable& t) { return t.code_page == code_page; });
  return found == std::end(code_page_tables) ? nullptr : &*found;
}

}  // namespace

std::vector<unsigned> code_pages() {
  std::vector<unsigned> pages;
  for (const CodePageTable& table : code_page_tables) pages.push_back(table.code_page);
  std::sort(pages.begin(), pages.end());
  return pages;
}

bool covers(unsigned code_page) { return table_of(code_page) != nullptr; }

std::optional<std::size_t> first_unreadable_byte(std::string_view bytes, unsigned code_page) {
  const CodePageTable* table = table_of(code_page);
  if (table == nullptr) return std::nullopt;
  for (std::size_t pos = 0; pos < bytes.size();) {
    // A lead byte passes only with a following byte in its trail set; a refused byte, or a lead
    // byte that is last in the text, ends the scan at its own offset.
    const std::uint8_t kind = table->kinds[static_cast<unsigned char>(bytes[pos])];
    if (kind == alone) {
      ++pos;
    } else if (kind != refused && pos + 1 < bytes.size() &&
               trail_sets[kind - first_lead].contains(static_cast<unsigned char>(bytes[pos + 1]))) {
      pos += 2;
    } else {
      return pos;
    }
  }
  return std::nullopt;
}

std::optional<std::uint64_t> digest(unsigned code_page) {
  const CodePageTable* table = table_of(code_page);
  if (table == nullptr) return std::nullopt;
  return table->digest;
}

}  // namespace vyn::platform::agent_codec
