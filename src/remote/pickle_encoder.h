#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vyn::remote {

// What a request may carry: None, an int or a str (idents and names always travel as str).
using RequestValue = std::variant<std::monostate, std::int64_t, std::string>;

// One request to a manager server: (ident or None, name, args, kwds).
struct Request {
  std::optional<std::string> ident;
  std::string method;
  std::vector<RequestValue> args;
  std::vector<std::pair<std::string, RequestValue>> kwds;
};

// Protocol 4 without FRAME or memo, the smallest form every server version reads:
// PROTO 4, MARK, ident, name, args tuple, kwds dict, TUPLE, STOP.
std::string encode_request(const Request& request);

}  // namespace vyn::remote
