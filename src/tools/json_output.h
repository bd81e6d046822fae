#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

namespace vyn::tools {

using Json = nlohmann::ordered_json;

// The JSON text of `value` on one line, as Python's json.dumps writes it ("key": value, ", "
// between members); bytes that are no UTF-8 are replaced, never quoted.
std::string json_text(const Json& value);

// Writes `object` as one line in a single write and flushes it, so that the results of runs
// that share a pipe never interleave.
void write_json_line(std::ostream& out, const Json& object);

// A failure as JSON: {"failed": true, "msg": ..., "path": ...}.
Json failure_object(const std::string& message, const std::string& path);

}  // namespace vyn::tools
