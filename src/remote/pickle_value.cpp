/*
 * Reads values out of a decoded Pickle through PickleValue, which is a pointer to the Pickle plus
 * a node index. Each accessor fetches the node and checks its kind. It then returns data or a
 * slice of the Pickle's bytes, or throws ProtocolError naming the expected and actual kinds.
 * Containers hand out further PickleValues for their items, so walking a reply copies no nodes,
 * and a self-referencing container is followed only one step at a time.
 */
#include "remote/pickle_value.h"

#include "platform/utf8.h"
#include "remote/errors.h"
#include "remote/python_number.h"

namespace vyn::remote {
namespace {

const Pickle::Node& node_of(const Pickle& pickle, std::uint32_t index) {
  // Pickle::node uses vector::at, so an index outside the arena throws std::out_of_range.
  return pickle.node(index);
}

[[noreturn]] void wrong_kind(const char* wanted, PickleKind actual) {
  throw ProtocolError(std::string("expected ") + wanted + ", got " + to_string(actual));
}

}  // namespace

PickleKind PickleValue::kind() const { return node_of(*pickle_, index_).kind; }

bool PickleValue::as_bool() const {
  const auto& node = node_of(*pickle_, index_);
  if (node.kind != PickleKind::boolean) wrong_kind("bool", node.kind);
  return node.integer != 0;
}

std::int64_t PickleValue::as_int() const {
  const auto& node = node_of(*pickle_, index_);
  // A big_integer is refused here rather than truncated.
  if (node.kind != PickleKind::integer) wrong_kind("int", node.kind);
  return node.integer;
}

std::optional<double> PickleValue::as_number() const {
  const auto& node = node_of(*pickle_, index_);
  switch (node.kind) {
    case PickleKind::integer:
      // Integers beyond 2^53 in magnitude can lose precision in this conversion.
      return static_cast<double>(node.integer);
    case PickleKind::floating:
      return node.floating;
    default:
      return std::nullopt;
  }
}

std::string_view PickleValue::text() const {
  const auto& node = node_of(*pickle_, index_);
  switch (node.kind) {
    case PickleKind::text:
    case PickleKind::bytes:
    case PickleKind::big_integer:
    case PickleKind::global:
    case PickleKind::object:
      // For a global or object the span is the module; for a big_integer it holds the raw
      // two's-complement bytes.
      return pickle_->bytes(node.text);
    default:
      // wrong_kind never returns, so no value is needed after the switch.
      wrong_kind("str", node.kind);
  }
}

std::string_view PickleValue::name() const {
  const auto& node = node_of(*pickle_, index_);
  if (node.kind != PickleKind::global && node.kind != PickleKind::object) {
    wrong_kind("global", node.kind);
  }
  return pickle_->bytes(node.name);
}

std::size_t PickleValue::size() const { return node_of(*pickle_, index_).items.size(); }

PickleValue PickleValue::item(std::size_t i) const {
  const auto& items = node_of(*pickle_, index_).items;
  // A dict's items alternate key and value, so item(1) is its first value; an object's are args
  // then state.
  if (i >= items.size()) {
    throw ProtocolError("expected at least " + std::to_string(i + 1) + " items, got " +
                        std::to_string(items.size()));
  }
  return {*pickle_, items[i]};
}

std::optional<PickleValue> PickleValue::find(std::string_view key) const {
  const auto& node = node_of(*pickle_, index_);
  if (node.kind != PickleKind::dict) wrong_kind("dict", node.kind);
  // Walks the pairs from the end so that a later duplicate key wins. With items k1 v1 k2 v2, the
  // first key checked is k2 at index 2. Keys that are not str are skipped.
  for (std::size_t i = node.items.size(); i >= 2; i -= 2) {
    const auto& candidate = node_of(*pickle_, node.items[i - 2]);
    if (candidate.kind == PickleKind::text && pickle_->bytes(candidate.text) == key) {
      return PickleValue(*pickle_, node.items[i - 1]);
    }
  }
  return std::nullopt;
}

bool PickleValue::is_instance_of(std::string_view module, std::string_view name) const {
  const auto& node = node_of(*pickle_, index_);
  // A dict made from a dict class carries that class's module and name, so it matches as well.
  return (node.kind == PickleKind::global || node.kind == PickleKind::object ||
          node.kind == PickleKind::dict) &&
         pickle_->bytes(node.text) == module && pickle_->bytes(node.name) == name;
}

std::string PickleValue::describe() const {
  const auto& node = node_of(*pickle_, index_);
  switch (node.kind) {
    case PickleKind::none:
      return "None";
    case PickleKind::boolean:
      return node.integer ? "True" : "False";
    case PickleKind::integer:
      return std::to_string(node.integer);
    case PickleKind::floating:
      return float_repr(node.floating);
    case PickleKind::big_integer:
      return "int beyond 64 bits";
    case PickleKind::text:
      // str bytes are not validated at decode, so they pass through platform::utf8::repair before
      // going into a message.
      return platform::utf8::repair(pickle_->bytes(node.text));
    case PickleKind::global:
    case PickleKind::object:
      return platform::utf8::repair(std::string(pickle_->bytes(node.text)) + "." +
                                    std::string(pickle_->bytes(node.name)));
    default:
      // Containers and bytes give only their kind name, so describing a value never descends into
      // its items.
      return to_string(node.kind);
  }
}

}  // namespace vyn::remote
