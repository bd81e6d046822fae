#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/tcp_socket.h"
#include "remote/frame_reader.h"
#include "remote/pickle_encoder.h"
#include "remote/pickle_value.h"

namespace vyn::remote {

struct Endpoint {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
  std::string authkey;
};

// Every wait of the channel is bounded: the server itself never times out.
struct Timeouts {
  std::chrono::milliseconds connect{2000};
  std::chrono::milliseconds handshake{2000};
  // Above the 2 s a `get` may block the serving thread.
  std::chrono::milliseconds reply{5000};
};

// A reply (kind, value) that the server sent as #RETURN or #PROXY.
struct Reply {
  std::string kind;
  Pickle pickle;
  PickleValue value() const { return pickle.root().item(1); }
};

// Replies after the handshake are small (records, tracebacks); anything far larger is refused.
inline constexpr std::size_t max_reply_size = 1 << 20;

// One authenticated connection to a manager server. Any failure leaves it unusable: replies
// carry no ids, so after a timeout a late reply would answer the next request.
class Connection {
 public:
  // Connects and runs the key proof in both directions.
  static Connection open(const Endpoint& endpoint, const Timeouts& timeouts,
                         const platform::StopFlag* stop);

  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  ~Connection();

  // Sends one request and waits for its reply. #ERROR, #TRACEBACK and #UNSERIALIZABLE raise
  // ReplyError (EmptyQueueError for queue.Empty); other kinds are a ProtocolError.
  Reply call(const Request& request, std::chrono::milliseconds timeout);
  void close() noexcept;

 private:
  Connection(platform::TcpSocket socket, std::string where);
  void send(std::string_view payload, platform::Deadline deadline);
  std::string receive(std::size_t max_size, platform::Deadline deadline);
  void authenticate(const std::string& key, platform::Deadline deadline);

  platform::TcpSocket socket_;
  platform::Deadline deadline_{};
  FrameReader reader_;
  std::string where_;
};

// Turns a reply payload into a Reply or the ReplyError it carries.
Reply parse_reply(std::string_view payload);

}  // namespace vyn::remote
