#include "logs/line_walker.h"

namespace vyn::logs {

void LineWalker::add_chars(std::string_view data, std::uint64_t base, std::uint64_t to,
                           const Advances& advances) {
  while (pos_ < to) {
    // A character cut by the stretch's end is taken whole from the bytes after it.
    const Char c = decoder_->next(data, static_cast<std::size_t>(pos_ - base));
    x_ = advances.after(c.code, x_);
    pos_ += c.length;
  }
}

}  // namespace vyn::logs
