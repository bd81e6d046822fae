/*
 * Runs one framed request-and-reply channel to a status server: open connects and then proves the
 * shared key in both directions, and call sends one encoded request and decodes its pickled reply.
 * Every read goes through the frame reader, whose source lambda reads deadline_, so receive sets
 * that member before each read. Socket failures become TimeoutError or ConnectionError tagged with
 * the server's address, and any failure other than a reply error closes the socket so that later
 * calls fail at once.
 */
#include "remote/connection.h"

#include <utility>

#include "remote/errors.h"
#include "remote/handshake.h"
#include "remote/pickle_decoder.h"

namespace vyn::remote {
namespace {

using Clock = std::chrono::steady_clock;

// Only a timeout keeps its own class; every other socket failure becomes a plain ConnectionError.
[[noreturn]] void rethrow_socket_error(const platform::SocketError& error,
                                       const std::string& where) {
  const std::string what = where + ": " + error.what();
  switch (error.failure()) {
    case platform::SocketFailure::timed_out:
      throw TimeoutError(what);
    default:
      throw ConnectionError(what);
  }
}

// The text an #ERROR carries: the exception's class and its first argument.
std::string describe_exception(const PickleValue& value) {
  if (!value.is(PickleKind::object)) return value.describe();
  std::string text = value.describe();
  // The object's first item holds its arguments; only the first of those is shown after the class.
  const auto args = value.item(0);
  if (args.size() > 0) text += ": " + args.item(0).describe();
  return text;
}

// For "Traceback ...\nValueError: x\n" the trailing break is skipped, end points at "x", start at
// the break before "ValueError", and "ValueError: x" is returned; text made only of line breaks
// comes back unchanged.
std::string last_line(const std::string& text) {
  auto end = text.find_last_not_of("\r\n");
  if (end == std::string::npos) return text;
  const auto start = text.find_last_of('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1) + 1);
}

}  // namespace

Reply parse_reply(std::string_view payload) {
  Reply reply{{}, decode_pickle(payload)};
  const auto root = reply.pickle.root();
  if (!root.is(PickleKind::tuple) || root.size() != 2 || !root.item(0).is(PickleKind::text)) {
    throw ProtocolError("a reply must be a (kind, value) pair");
  }
  reply.kind = std::string(root.item(0).text());
  const auto value = root.item(1);
  if (reply.kind == "#RETURN" || reply.kind == "#PROXY") return reply;
  if (reply.kind == "#ERROR") {
    // Both module names are matched, so the queue's Empty exception is recognised under either
    // name it may be pickled with.
    if (value.is_instance_of("_queue", "Empty") || value.is_instance_of("queue", "Empty")) {
      throw EmptyQueueError();
    }
    throw ReplyError(reply.kind, describe_exception(value));
  }
  if (reply.kind == "#TRACEBACK" || reply.kind == "#UNSERIALIZABLE") {
    throw ReplyError(reply.kind,
                     value.is(PickleKind::text) ? last_line(value.describe()) : value.describe());
  }
  throw ProtocolError("unknown reply kind '" + root.item(0).describe() + "'");
}

Connection::Connection(platform::TcpSocket socket, std::string where)
    : socket_(std::move(socket)),
      reader_([this](char* buffer, std::size_t size) {
        return socket_.receive(buffer, size, deadline_);
      }),
      where_(std::move(where)) {}

// The reader's source refers to this object, so a move rebinds it.
Connection::Connection(Connection&& other) noexcept
    : socket_(std::move(other.socket_)),
      reader_([this](char* buffer, std::size_t size) {
        return socket_.receive(buffer, size, deadline_);
      }),
      where_(std::move(other.where_)) {}

// Only the socket and the address move; reader_ keeps its own source, already bound to this
// object.
Connection& Connection::operator=(Connection&& other) noexcept {
  socket_ = std::move(other.socket_);
  where_ = std::move(other.where_);
  return *this;
}

Connection::~Connection() = default;

Connection Connection::open(const Endpoint& endpoint, const Timeouts& timeouts,
                            const platform::StopFlag* stop) {
  const std::string where = "status server " + endpoint.host + ":" + std::to_string(endpoint.port);
  try {
    Connection connection(platform::TcpSocket::connect(endpoint.host, endpoint.port,
                                                       Clock::now() + timeouts.connect, stop),
                          where);
    // The handshake gets its own deadline, counted from the end of the connect.
    connection.authenticate(endpoint.authkey, Clock::now() + timeouts.handshake);
    return connection;
  } catch (const platform::SocketError& error) {
    rethrow_socket_error(error, where);
  }
}

void Connection::send(std::string_view payload, platform::Deadline deadline) {
  socket_.send_all(encode_frame(payload), deadline);
}

std::string Connection::receive(std::size_t max_size, platform::Deadline deadline) {
  deadline_ = deadline;
  auto payload = reader_.read(max_size);
  // An empty result means that the peer closed cleanly at a frame boundary.
  if (!payload) throw ConnectionError(where_ + ": the server closed the connection");
  return std::move(*payload);
}

void Connection::authenticate(const std::string& key, platform::Deadline deadline) {
  using namespace handshake;
  // The server challenges first; our answer is computed from the key and the bytes after the tag.
  const std::string challenge = receive(max_frame, deadline);
  if (!challenge.starts_with(challenge_tag)) {
    throw ProtocolError(where_ + ": expected a key challenge");
  }
  send(answer_challenge(key, std::string_view(challenge).substr(challenge_tag.size())), deadline);
  const std::string verdict = receive(max_frame, deadline);
  if (verdict == failure) throw AuthenticationError(where_ + ": the server refused the key");
  if (verdict != welcome) throw ProtocolError(where_ + ": expected #WELCOME# after the key answer");

  // Then we challenge the server, so a server that does not hold the key is caught too.
  const std::string ours = make_challenge();
  send(std::string(challenge_tag) + ours, deadline);
  const std::string answer = receive(max_frame, deadline);
  if (!verify_answer(key, ours, answer)) {
    // A pickled #TRACEBACK instead of an answer; a 16-byte raw MD5 may start with 0x80 too.
    if (answer.size() != 16 && answer.starts_with('\x80')) {
      throw ProtocolError(where_ + ": the server refused our challenge");
    }
    // The failure verdict is sent only on a best-effort basis; a socket error here is dropped so
    // that the authentication error is what the caller sees.
    try {
      send(failure, deadline);
    } catch (const platform::SocketError&) {
    }
    throw AuthenticationError(where_ + ": the server could not prove that it holds the key");
  }
  send(welcome, deadline);
}

Reply Connection::call(const Request& request, std::chrono::milliseconds timeout) {
  if (!socket_.is_open()) throw ConnectionError(where_ + ": the connection is closed");
  try {
    // One deadline covers both the send and the wait for the reply.
    const auto deadline = Clock::now() + timeout;
    send(encode_request(request), deadline);
    return parse_reply(receive(max_reply_size, deadline));
  } catch (const platform::SocketError& error) {
    close();
    rethrow_socket_error(error, where_ + " (" + request.method + ")");
  } catch (const ReplyError&) {
    throw;  // a clean answer: the connection stays in step
  } catch (...) {
    close();
    throw;
  }
}

void Connection::close() noexcept { socket_.close(); }

}  // namespace vyn::remote
