#include "platform/text_codec.h"

#include <iconv.h>

#include <map>

#include "platform/utf8.h"

namespace vyn::platform {

namespace {

void check_decodable(std::string_view bytes) {
  if (const auto bad = utf8::find_invalid(bytes)) {
    throw TextCodecError("byte " + std::to_string(*bad) + " is not valid UTF-8", *bad);
  }
}

}  // namespace

unsigned system_code_page() { return 65001; }

std::string decode_system_text(std::string_view bytes) {
  check_decodable(bytes);
  return std::string(bytes);
}

std::string decode_system_text(std::string&& bytes) {
  check_decodable(bytes);
  return std::move(bytes);
}

std::string encode_system_text(std::string_view text) {
  if (const auto bad = utf8::find_invalid(text)) {
    throw TextCodecError("text holds an invalid UTF-8 byte at offset " + std::to_string(*bad),
                         *bad);
  }
  return std::string(text);
}

std::string decode_system_text_lossy(std::string_view bytes) { return utf8::repair(bytes); }

std::optional<std::string> encode_text_in_code_page(std::string_view text, unsigned code_page) {
  if (utf8::find_invalid(text)) return std::nullopt;
  if (code_page == 65001) return std::string(text);
  // Opening a codec loads its tables: each thread keeps the codecs it opened, and closes them
  // when it ends.
  struct Codecs {
    std::map<unsigned, iconv_t> open;
    Codecs() = default;
    Codecs(const Codecs&) = delete;
    Codecs& operator=(const Codecs&) = delete;
    ~Codecs() {
      for (const auto& [page, codec] : open) {
        if (codec != reinterpret_cast<iconv_t>(-1)) ::iconv_close(codec);
      }
    }
  };
  thread_local Codecs codecs;
  auto found = codecs.open.find(code_page);
  if (found == codecs.open.end()) {
    const std::string name = "CP" + std::to_string(code_page);
    found = codecs.open.emplace(code_page, ::iconv_open(name.c_str(), "UTF-8")).first;
  }
  const iconv_t codec = found->second;
  if (codec == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  ::iconv(codec, nullptr, nullptr, nullptr, nullptr);  // a fresh start
  // Every code page takes at most four bytes for a character that UTF-8 writes in one or more.
  std::string out(text.size() * 4, '\0');
  char* in = const_cast<char*>(text.data());  // iconv's signature; it does not write there
  std::size_t in_left = text.size();
  char* into = out.data();
  std::size_t out_left = out.size();
  const std::size_t done = ::iconv(codec, &in, &in_left, &into, &out_left);
  if (done == static_cast<std::size_t>(-1) || in_left != 0) return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace vyn::platform
