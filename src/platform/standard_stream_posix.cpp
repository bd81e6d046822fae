/*
 * Writes standard output and error straight to descriptors 1 and 2 as UTF-8 bytes, for
 * LineStreamBuffer through the TextSink interface.
 */
#include <unistd.h>

#include <cerrno>

#include "platform/line_stream_buffer.h"

namespace vyn::platform::detail {
namespace {

// Text is UTF-8 here whatever the encoding asked for.
class DescriptorSink : public TextSink {
 public:
  explicit DescriptorSink(int descriptor) : descriptor_(descriptor) {}

  // Loops because write may take only part of the text. EINTR retries, while an error or a zero
  // count reports failure so the loop cannot spin.
  bool write(std::string_view text, StreamEncoding) override {
    while (!text.empty()) {
      const ssize_t written = ::write(descriptor_, text.data(), text.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
  }
  bool substituted() const override { return false; }
  unsigned code_page() const override { return 65001; }

 private:
  int descriptor_;
};

}  // namespace

std::unique_ptr<TextSink> make_standard_sink(StandardStreamId id) {
  return std::make_unique<DescriptorSink>(id == StandardStreamId::output ? STDOUT_FILENO
                                                                         : STDERR_FILENO);
}

}  // namespace vyn::platform::detail
