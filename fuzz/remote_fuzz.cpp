// Feeds arbitrary bytes to the status channel's reader as a server would send them: first as a
// stream of frames (cut into reads of varying size), each frame decoded as a reply, then as one
// pickle. Every outcome must be a value or a RemoteError; nothing may crash, hang or leak.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "remote/connection.h"
#include "remote/errors.h"
#include "remote/frame_reader.h"
#include "remote/pickle_decoder.h"
#include "remote/status_refresher.h"

namespace {

using namespace vyn::remote;

// Touches what the client reads from a reply, so every accessor meets hostile shapes too.
void inspect(const Pickle& pickle) {
  const PickleValue root = pickle.root();
  (void)root.describe();
  (void)root.as_number();
  if (root.is(PickleKind::dict)) {
    try {
      (void)texts_for(read_figures(root));
    } catch (const RemoteError&) {
    }
  }
  for (std::size_t i = 0; i < std::min<std::size_t>(root.size(), 8); ++i)
    (void)root.item(i).describe();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = 1 + data[0] % 7;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t pos = 0;
  FrameReader reader([&](char* buffer, std::size_t wanted) {
    const std::size_t count = std::min({wanted, chunk, bytes.size() - pos});
    std::copy_n(bytes.data() + pos, count, buffer);
    pos += count;
    return count;
  });
  try {
    while (auto frame = reader.read(max_reply_size)) {
      try {
        const Reply reply = parse_reply(*frame);
        (void)reply.value().describe();
        inspect(reply.pickle);
      } catch (const RemoteError&) {
      }
    }
  } catch (const RemoteError&) {
  }
  try {
    inspect(decode_pickle(bytes));
  } catch (const RemoteError&) {
  }
  return 0;
}
