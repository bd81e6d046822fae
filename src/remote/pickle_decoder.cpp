/*
 * Turns pickle bytes into a Pickle arena by running opcodes on an explicit stack of node indexes.
 * decode copies the input, then dispatch runs one opcode at a time until STOP. MARK records stack
 * heights in marks_, which pop, top and pop_to_mark treat as floors. The memo maps slots to node
 * indexes, so recalled values are shared, not copied. Nodes pass through add and container items
 * through account, so the limits on count, depth and decoded bytes are checked as the arena grows.
 * Every error throws PickleError with the offset of the opcode being run.
 */
#include "remote/pickle_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>

#include "remote/errors.h"

namespace vyn::remote {
namespace {

// Marks memo slots that a resize opened but nothing stored; recall refuses them.
constexpr std::uint32_t no_slot = std::numeric_limits<std::uint32_t>::max();

Pickle::Node make_node(PickleKind kind) {
  Pickle::Node node;
  node.kind = kind;
  return node;
}

// Classes whose pickles are a dict and nothing else worth keeping (the default factory of a
// defaultdict is not data): their instances decode as dicts.
bool is_dict_class(std::string_view module, std::string_view name) {
  return module == "collections" && (name == "OrderedDict" || name == "defaultdict");
}

std::string hex_byte(std::uint8_t byte) {
  constexpr const char* digits = "0123456789abcdef";
  // The high and low nibble each pick one digit, so the opcode 0xff is reported as "0xff".
  return std::string("0x") + digits[byte >> 4] + digits[byte & 15];
}

}  // namespace

Pickle decode_pickle(std::string_view data) { return PickleDecoder().decode(data); }

void PickleDecoder::fail(const std::string& problem) const {
  // Reports opcode_pos_, where the current opcode began, rather than pos_, so a truncated operand
  // points at its opcode.
  throw PickleError("malformed pickle: " + problem + " at byte " + std::to_string(opcode_pos_));
}

std::string_view PickleDecoder::take(std::size_t count) {
  // Subtracting first avoids overflowing pos_ + count; pos_ never passes data_.size(), since every
  // advance is bounded by what is left.
  if (data_.size() - pos_ < count) fail("truncated data");
  const auto bytes = data_.substr(pos_, count);
  pos_ += count;
  return bytes;
}

std::uint64_t PickleDecoder::take_le(std::size_t count) {
  const auto bytes = take(count);
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // Byte i lands at bits 8i, so the bytes 0x34 0x12 give 0x1234.
    value |= std::uint64_t{static_cast<std::uint8_t>(bytes[i])} << (8 * i);
  }
  return value;
}

std::string_view PickleDecoder::take_line() {
  // The returned line excludes the newline, which is consumed; GLOBAL reads two such lines.
  const auto end = data_.find('\n', pos_);
  if (end == std::string_view::npos) fail("unterminated line");
  const auto line = data_.substr(pos_, end - pos_);
  pos_ = end + 1;
  return line;
}

// Checks the declared size against what is left before anything is allocated.
std::string_view PickleDecoder::take_sized(std::uint64_t size) {
  // The check runs on the full 64-bit size, so an 8-byte length cannot wrap when cast to size_t.
  if (size > data_.size() - pos_) fail("length " + std::to_string(size) + " beyond the data");
  return take(static_cast<std::size_t>(size));
}

// Where bytes taken from the input sit in it: every string value refers to its slice.
Pickle::Span PickleDecoder::span_of(std::string_view bytes) const {
  // Offsets fit in 32 bits because decode refuses input above 4 GiB; `bytes` must point into
  // data_, the Pickle's own copy.
  return {static_cast<std::uint32_t>(bytes.data() - data_.data()),
          static_cast<std::uint32_t>(bytes.size())};
}

void PickleDecoder::account(std::size_t bytes) {
  // Every node costs sizeof(Node) and every container item one Index. Containers built from
  // repeated memo recalls are therefore bounded, while string bytes cost nothing here.
  decoded_bytes_ += bytes;
  if (decoded_bytes_ > limits_.max_decoded_bytes) {
    fail("decoded values take more than " + std::to_string(limits_.max_decoded_bytes) + " bytes");
  }
}

PickleDecoder::Index PickleDecoder::add(Pickle::Node node) {
  // The count is checked before accounting, so nodes_ never holds more than max_values nodes; the
  // returned index is the node's position in nodes_.
  if (result_.nodes_.size() >= limits_.max_values) fail("too many values");
  account(sizeof(Pickle::Node));
  result_.nodes_.push_back(std::move(node));
  return static_cast<Index>(result_.nodes_.size() - 1);
}

PickleDecoder::Index PickleDecoder::add_integer(std::int64_t value) {
  Pickle::Node node = make_node(PickleKind::integer);
  node.integer = value;
  return add(std::move(node));
}

// LONG1/LONG4: little-endian two's complement of any length.
PickleDecoder::Index PickleDecoder::add_long(std::string_view bytes) {
  // Bytes beyond the eighth that only extend its sign add nothing to the value.
  while (bytes.size() > 8 &&
         (static_cast<std::uint8_t>(bytes.back()) ==
          (static_cast<std::uint8_t>(bytes[bytes.size() - 2]) & 0x80 ? 0xff : 0))) {
    bytes.remove_suffix(1);
  }
  // Nine bytes ending in ff ff trim to eight, and eight or fewer become an int64. A wider value
  // whose top bytes are not sign padding stays a big_integer.
  if (bytes.size() <= 8) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      value |= std::uint64_t{static_cast<std::uint8_t>(bytes[i])} << (8 * i);
    }
    // Fewer than eight bytes with the top bit set are negative and get sign-extended: the single
    // byte 0xff becomes all ones, -1. Exactly eight bytes already carry the sign, and zero bytes
    // give 0.
    if (!bytes.empty() && bytes.size() < 8 && (static_cast<std::uint8_t>(bytes.back()) & 0x80)) {
      value |= ~std::uint64_t{0} << (8 * bytes.size());
    }
    return add_integer(std::bit_cast<std::int64_t>(value));
  }
  Pickle::Node node = make_node(PickleKind::big_integer);
  // The trimmed bytes are kept as a slice of the input, still little-endian two's complement.
  node.text = span_of(bytes);
  return add(std::move(node));
}

PickleDecoder::Index PickleDecoder::add_container(PickleKind kind, std::vector<Index> items) {
  // Items are accounted before the node exists. A container's depth is one more than its deepest
  // item, and an empty one has depth 0.
  account(items.size() * sizeof(Index));
  Pickle::Node node = make_node(kind);
  node.items = std::move(items);
  for (const Index item : node.items) {
    node.depth = std::max(node.depth, result_.nodes_[item].depth + 1);
  }
  if (node.depth > limits_.max_depth)
    fail("nesting deeper than " + std::to_string(limits_.max_depth));
  return add(std::move(node));
}

void PickleDecoder::push(Index index) {
  // The stack holds node indexes, so DUP and memo recalls push the same node twice instead of
  // copying it.
  if (stack_.size() >= limits_.max_stack) fail("stack overflow");
  stack_.push_back(index);
}

PickleDecoder::Index PickleDecoder::pop() {
  // The innermost mark is a floor, so opcodes inside a MARK segment cannot pop values pushed
  // before the MARK.
  const std::size_t floor = marks_.empty() ? 0 : marks_.back();
  if (stack_.size() <= floor) fail("stack underflow");
  const Index index = stack_.back();
  stack_.pop_back();
  return index;
}

PickleDecoder::Index PickleDecoder::top() {
  const std::size_t floor = marks_.empty() ? 0 : marks_.back();
  if (stack_.size() <= floor) fail("stack underflow");
  return stack_.back();
}

std::vector<PickleDecoder::Index> PickleDecoder::pop_to_mark() {
  if (marks_.empty()) fail("no MARK");
  const std::size_t mark = marks_.back();
  marks_.pop_back();
  // Everything above the mark becomes the items, in push order; the mark itself is removed.
  std::vector<Index> items(stack_.begin() + static_cast<std::ptrdiff_t>(mark), stack_.end());
  stack_.resize(mark);
  return items;
}

void PickleDecoder::append_items(Index target, const std::vector<Index>& items) {
  const PickleKind kind = result_.nodes_[target].kind;
  // Only lists, dicts and sets take items later; tuples and frozensets are complete when built.
  if (kind != PickleKind::list && kind != PickleKind::dict && kind != PickleKind::set) {
    fail(std::string("cannot add items to a ") + to_string(kind));
  }
  if (kind == PickleKind::dict && items.size() % 2 != 0) fail("odd number of dict items");
  // Depth and item count are checked before the target node is changed, so a failing append leaves
  // it as it was.
  std::uint32_t depth = result_.nodes_[target].depth;
  for (const Index item : items) depth = std::max(depth, result_.nodes_[item].depth + 1);
  if (depth > limits_.max_depth) fail("nesting deeper than " + std::to_string(limits_.max_depth));
  if (result_.nodes_[target].items.size() + items.size() > limits_.max_values) {
    fail("too many items");
  }
  account(items.size() * sizeof(Index));
  auto& node = result_.nodes_[target];
  node.depth = depth;
  node.items.insert(node.items.end(), items.begin(), items.end());
}

void PickleDecoder::remember(std::uint64_t slot, Index index) {
  // Slots are bounded by max_memo before the resize, so a 4-byte slot such as 0xffffffff fails
  // instead of allocating; skipped slots become no_slot.
  if (slot >= limits_.max_memo) fail("memo index " + std::to_string(slot) + " too large");
  if (slot >= memo_.size()) memo_.resize(static_cast<std::size_t>(slot) + 1, no_slot);
  memo_[static_cast<std::size_t>(slot)] = index;
}

PickleDecoder::Index PickleDecoder::recall(std::uint64_t slot) {
  // A slot past the end or never stored is an error, not a default value.
  if (slot >= memo_.size() || memo_[static_cast<std::size_t>(slot)] == no_slot) {
    fail("memo index " + std::to_string(slot) + " not defined");
  }
  return memo_[static_cast<std::size_t>(slot)];
}

PickleDecoder::Index PickleDecoder::make_object(Index callable, Index args, const char* opcode) {
  const auto& target = result_.nodes_[callable];
  // Only a global can be called; REDUCE on a list or on an object already made fails.
  if (target.kind != PickleKind::global)
    fail(std::string(opcode) + " on a " + to_string(target.kind));
  if (result_.nodes_[args].kind != PickleKind::tuple)
    fail(std::string(opcode) + " without an args tuple");
  const Pickle::Span module = target.text;
  const Pickle::Span name = target.name;
  // Its items follow with SETITEMS, as a dict's do.
  if (is_dict_class(result_.bytes(module), result_.bytes(name))) {
    // The args are dropped. An empty dict keeps the class's module and name, which build and
    // is_instance_of later use to recognise it.
    Pickle::Node dict = make_node(PickleKind::dict);
    dict.text = module;
    dict.name = name;
    return add(std::move(dict));
  }
  Pickle::Node node = make_node(PickleKind::object);
  node.text = module;
  node.name = name;
  // A None node holds the place of the state, item 1, which BUILD may replace; item 0 is the args
  // tuple.
  const Index state = add({});
  node.items = {args, state};
  // Only the args count toward depth, since the placeholder has depth 0.
  node.depth = result_.nodes_[args].depth + 1;
  if (node.depth > limits_.max_depth)
    fail("nesting deeper than " + std::to_string(limits_.max_depth));
  return add(std::move(node));
}

// Sets an object's state. A dict class's instance may carry attributes as state too; they are no
// part of the dict's data.
void PickleDecoder::build(Index target, Index state) {
  auto& node = result_.nodes_[target];
  // A dict from '}' or 'd' has an empty name span, so only dicts made by make_object from a dict
  // class count here.
  const bool dict_instance = node.kind == PickleKind::dict && node.name.size != 0;
  if (node.kind != PickleKind::object && !dict_instance) {
    fail(std::string("BUILD on a ") + to_string(node.kind));
  }
  const std::uint32_t depth = std::max(node.depth, result_.nodes_[state].depth + 1);
  if (depth > limits_.max_depth) fail("nesting deeper than " + std::to_string(limits_.max_depth));
  node.depth = depth;
  // For a dict instance the depth still grows, but the state is not stored anywhere.
  if (!dict_instance) node.items[1] = state;
}

Pickle PickleDecoder::decode(std::string_view data) {
  // A fresh Pickle and cleared state let one decoder run decode more than once.
  result_ = Pickle();
  if (data.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw PickleError("malformed pickle: larger than 4 GiB");
  }
  // The values refer to slices of this copy, which goes with them.
  result_.data_ = std::string(data);
  data_ = result_.data_;
  decoded_bytes_ = 0;
  pos_ = 0;
  stack_.clear();
  marks_.clear();
  memo_.clear();
  stopped_ = false;
  while (!stopped_) {
    opcode_pos_ = pos_;
    // Running out of bytes before STOP is an error, as is anything left after it (checked below).
    if (pos_ >= data_.size()) fail("no STOP");
    dispatch(static_cast<std::uint8_t>(data_[pos_++]));
  }
  if (pos_ != data_.size()) {
    opcode_pos_ = pos_;
    fail("data after STOP");
  }
  return std::move(result_);
}

void PickleDecoder::dispatch(std::uint8_t opcode) {
  switch (opcode) {
    case 0x80: {  // PROTO
      // The version byte is only range-checked; decoding does not vary with it.
      const auto version = take_le(1);
      if (version < 2 || version > 5) fail("unsupported protocol " + std::to_string(version));
      return;
    }
    case 0x95:  // FRAME: a read-ahead hint only
      // The 8-byte frame length is read and ignored.
      take_le(8);
      return;
    case '.': {  // STOP
      // The popped value becomes the root; values still below it on the stack are not checked.
      result_.root_ = pop();
      stopped_ = true;
      return;
    }
    case '(':
      if (marks_.size() >= limits_.max_marks) fail("too many MARKs");
      // A mark is the stack height at the moment of MARK.
      marks_.push_back(stack_.size());
      return;
    case '0':  // POP (of the value, or of an empty segment's mark)
      // When the stack stands exactly at the innermost mark, the mark is the top item, so POP
      // removes the mark.
      if (!marks_.empty() && stack_.size() == marks_.back()) {
        marks_.pop_back();
      } else {
        pop();
      }
      return;
    case '1':  // POP_MARK
      pop_to_mark();
      return;
    case '2':  // DUP
      // The copy is the same index, so both entries name one node.
      push(top());
      return;
    case 'N':
      // A default Node has kind none, which is how None is stored.
      push(add({}));
      return;
    case 0x88:
    case 0x89: {  // NEWTRUE, NEWFALSE
      Pickle::Node node = make_node(PickleKind::boolean);
      node.integer = opcode == 0x88 ? 1 : 0;
      push(add(std::move(node)));
      return;
    }
    case 'J':
      // J is signed 32-bit, so 0xffffffff becomes -1; K and M below are unsigned.
      push(add_integer(static_cast<std::int32_t>(static_cast<std::uint32_t>(take_le(4)))));
      return;
    case 'K':
      push(add_integer(static_cast<std::int64_t>(take_le(1))));
      return;
    case 'M':
      push(add_integer(static_cast<std::int64_t>(take_le(2))));
      return;
    case 0x8a:  // LONG1
      push(add_long(take_sized(take_le(1))));
      return;
    case 0x8b: {  // LONG4: a signed length
      // Read as int32 so that a length with the top bit set is refused as negative.
      const auto size = static_cast<std::int32_t>(static_cast<std::uint32_t>(take_le(4)));
      if (size < 0) fail("negative LONG4 length");
      push(add_long(take_sized(static_cast<std::uint64_t>(size))));
      return;
    }
    case 'G': {  // BINFLOAT, big-endian
      const auto bytes = take(8);
      std::uint64_t bits = 0;
      // Bytes are shifted in from the most significant end, unlike the little-endian lengths.
      for (const char byte : bytes) bits = bits << 8 | static_cast<std::uint8_t>(byte);
      Pickle::Node node = make_node(PickleKind::floating);
      node.floating = std::bit_cast<double>(bits);
      push(add(std::move(node)));
      return;
    }
    case 0x8c:   // SHORT_BINUNICODE
    case 'X':    // BINUNICODE
    case 0x8d:   // BINUNICODE8
    case 'C':    // SHORT_BINBYTES
    case 'B':    // BINBYTES
    case 0x8e:   // BINBYTES8
    case 0x96:   // BYTEARRAY8
    case 'U':    // SHORT_BINSTRING
    case 'T': {  // BINSTRING
      const bool is_text = opcode == 0x8c || opcode == 'X' || opcode == 0x8d;
      // The width is the size of the length field: 1 for the short forms, 4 for BINUNICODE,
      // BINBYTES and BINSTRING, and 8 for the 8-byte forms.
      const std::size_t width = (opcode == 0x8c || opcode == 'C' || opcode == 'U')  ? 1
                                : (opcode == 'X' || opcode == 'B' || opcode == 'T') ? 4
                                                                                    : 8;
      std::uint64_t size = take_le(width);
      // BINSTRING's length is signed, so a set top bit means a negative length.
      if (opcode == 'T' && (size & 0x80000000u)) fail("negative BINSTRING length");
      Pickle::Node node = make_node(is_text ? PickleKind::text : PickleKind::bytes);
      // Text is neither decoded nor validated; text and bytes alike keep a slice of the input.
      node.text = span_of(take_sized(size));
      push(add(std::move(node)));
      return;
    }
    case ')':
      push(add_container(PickleKind::tuple, {}));
      return;
    case 0x85:
    case 0x86:
    case 0x87: {  // TUPLE1..3
      // opcode - 0x84 gives 1 to 3 items. Filling from the back restores push order.
      std::vector<Index> items(static_cast<std::size_t>(opcode - 0x84));
      for (auto it = items.rbegin(); it != items.rend(); ++it) *it = pop();
      push(add_container(PickleKind::tuple, std::move(items)));
      return;
    }
    case 't':
      push(add_container(PickleKind::tuple, pop_to_mark()));
      return;
    case ']':
      push(add_container(PickleKind::list, {}));
      return;
    case 'l':
      push(add_container(PickleKind::list, pop_to_mark()));
      return;
    case '}':
      push(add_container(PickleKind::dict, {}));
      return;
    case 'd': {
      auto items = pop_to_mark();
      if (items.size() % 2 != 0) fail("odd number of dict items");
      push(add_container(PickleKind::dict, std::move(items)));
      return;
    }
    case 0x8f:
      push(add_container(PickleKind::set, {}));
      return;
    case 0x91:
      // The frozenset takes everything above the mark at once, since it cannot be added to later.
      push(add_container(PickleKind::frozenset, pop_to_mark()));
      return;
    case 'a': {  // APPEND
      const Index item = pop();
      // The target stays on the stack beneath the popped item.
      append_items(top(), {item});
      return;
    }
    case 's': {  // SETITEM
      const Index value = pop();
      // The key was pushed before the value, so they come off in reverse.
      const Index key = pop();
      append_items(top(), {key, value});
      return;
    }
    case 'e':     // APPENDS
    case 'u':     // SETITEMS
    case 0x90: {  // ADDITEMS
      auto items = pop_to_mark();
      const Index target = top();
      // Each batch opcode insists on its own container kind; append_items alone would accept
      // SETITEMS on a list.
      const PickleKind wanted = opcode == 'e'   ? PickleKind::list
                                : opcode == 'u' ? PickleKind::dict
                                                : PickleKind::set;
      if (result_.nodes_[target].kind != wanted) {
        fail(std::string("cannot add items to a ") + to_string(result_.nodes_[target].kind));
      }
      append_items(target, items);
      return;
    }
    case 0x94:  // MEMOIZE: the next slot, counted whether or not it is read later
      // The slot is memo_.size(), so after BINPUT to slot 5 on an empty memo, the next MEMOIZE
      // uses slot 6.
      remember(memo_.size(), top());
      return;
    case 'q':
      // BINPUT takes a 1-byte slot; LONG_BINPUT below takes 4 bytes.
      remember(take_le(1), top());
      return;
    case 'r':
      remember(take_le(4), top());
      return;
    case 'h':
      // The stored index is pushed, so the recalled value is shared with its first use.
      push(recall(take_le(1)));
      return;
    case 'j':
      push(recall(take_le(4)));
      return;
    case 'c':     // GLOBAL: module and name on two lines
    case 0x93: {  // STACK_GLOBAL: module and name from the stack
      Pickle::Node node = make_node(PickleKind::global);
      if (opcode == 'c') {
        // The module and name stay slices of the two lines; nothing is looked up or imported.
        node.text = span_of(take_line());
        node.name = span_of(take_line());
      } else {
        // The name is on top and the module beneath it. These references stay valid because
        // nothing is added to nodes_ until the new node is built.
        const auto& name = result_.nodes_[pop()];
        const auto& module = result_.nodes_[pop()];
        if (module.kind != PickleKind::text || name.kind != PickleKind::text) {
          fail("STACK_GLOBAL needs two str");
        }
        node.text = module.text;
        node.name = name.text;
      }
      push(add(std::move(node)));
      return;
    }
    case 'R': {  // REDUCE
      const Index args = pop();
      const Index callable = pop();
      push(make_object(callable, args, "REDUCE"));
      return;
    }
    case 0x81: {  // NEWOBJ
      const Index args = pop();
      const Index cls = pop();
      push(make_object(cls, args, "NEWOBJ"));
      return;
    }
    case 0x92: {  // NEWOBJ_EX: keyword arguments are dropped with the call that never happens
      // The keyword dict on top is popped and discarded.
      pop();
      const Index args = pop();
      const Index cls = pop();
      push(make_object(cls, args, "NEWOBJ_EX"));
      return;
    }
    case 'b': {  // BUILD
      const Index state = pop();
      // The object stays on the stack; only its state or depth changes.
      build(top(), state);
      return;
    }
    default:
      // Any opcode not handled above, including the text-protocol ones, ends decoding.
      fail("unsupported opcode " + hex_byte(opcode));
  }
}

const char* to_string(PickleKind kind) {
  switch (kind) {
    case PickleKind::none:
      return "None";
    case PickleKind::boolean:
      return "bool";
    case PickleKind::integer:
    // Both integer kinds report as "int", so messages do not reveal the 64-bit split.
    case PickleKind::big_integer:
      return "int";
    case PickleKind::floating:
      return "float";
    case PickleKind::text:
      return "str";
    case PickleKind::bytes:
      return "bytes";
    case PickleKind::tuple:
      return "tuple";
    case PickleKind::list:
      return "list";
    case PickleKind::dict:
      return "dict";
    case PickleKind::set:
      return "set";
    case PickleKind::frozenset:
      return "frozenset";
    case PickleKind::global:
      return "global";
    case PickleKind::object:
      return "object";
  }
  // Reached only for a value outside the enumerators listed.
  return "value";
}

}  // namespace vyn::remote
