#pragma once

#include <stdexcept>
#include <string>

namespace vyn::remote {

// Every failure of the status channel; the message says what went wrong and where.
class RemoteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The peer sent bytes that do not follow the protocol (a bad frame, a malformed pickle, an
// unexpected reply shape). The connection cannot be trusted afterwards.
class ProtocolError : public RemoteError {
 public:
  using RemoteError::RemoteError;
};

// The transport failed: refused, reset, closed, timed out or aborted.
class ConnectionError : public RemoteError {
 public:
  using RemoteError::RemoteError;
};

class TimeoutError : public ConnectionError {
 public:
  using ConnectionError::ConnectionError;
};

// The server refused our key, or its answer to our challenge proved it does not hold the key.
class AuthenticationError : public RemoteError {
 public:
  using RemoteError::RemoteError;
};

// The server answered a request with #ERROR, #TRACEBACK or #UNSERIALIZABLE.
class ReplyError : public RemoteError {
 public:
  ReplyError(std::string kind, const std::string& text)
      : RemoteError(kind + ": " + text), kind_(std::move(kind)) {}
  const std::string& kind() const noexcept { return kind_; }

 private:
  std::string kind_;
};

// `get` on the status queue found no record within its timeout (queue.Empty).
class EmptyQueueError : public ReplyError {
 public:
  EmptyQueueError() : ReplyError("#ERROR", "queue.Empty: no status record arrived in time") {}
};

}  // namespace vyn::remote

namespace vyn::remote {

class PickleError : public ProtocolError {
 public:
  using ProtocolError::ProtocolError;
};

}  // namespace vyn::remote
