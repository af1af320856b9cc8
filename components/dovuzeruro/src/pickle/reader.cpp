#include "dovuzeruro/pickle/reader.hpp"

#include "krev_core/utf8.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>

namespace dovuzeruro::pickle {

namespace {

// Longest integer accepted: as many decimal digits as CPython converts by default, and the byte
// length that keeps turning it back into decimal cheap.
constexpr std::size_t kMaxDecimalDigits = 4300;
constexpr std::size_t kMaxBigIntBytes = 4096;

using Node = std::shared_ptr<Value>;

using krev_core::append_utf8;

// Text of code points below 256 back to the bytes they stand for (how protocols below 3 carry bytes).
std::optional<std::string> latin1_bytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
      out.push_back(static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F)));
      ++i;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two's complement little-endian bytes trimmed to the shortest form.
void trim_twos(std::vector<std::uint8_t>& b) {
  while (b.size() > 1) {
    const std::uint8_t last = b.back();
    const std::uint8_t prev_sign = b[b.size() - 2] & 0x80;
    if ((last == 0x00 && prev_sign == 0) || (last == 0xFF && prev_sign != 0)) {
      b.pop_back();
    } else {
      break;
    }
  }
}

// An Int when the value fits in 64 bits, else a BigInt.
Storage integer_from_twos(std::vector<std::uint8_t> b) {
  if (b.empty()) {
    return std::int64_t{0};
  }
  trim_twos(b);
  if (b.size() <= 8) {
    std::uint64_t u = (b.back() & 0x80) != 0 ? ~std::uint64_t{0} : 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
      u &= ~(std::uint64_t{0xFF} << (8 * i));
      u |= std::uint64_t{b[i]} << (8 * i);
    }
    return static_cast<std::int64_t>(u);
  }
  return BigInt{std::move(b)};
}

Storage object_storage(std::string module, std::string name, bool called, ValuePtr args) {
  auto o = std::make_unique<Object>();
  o->module = std::move(module);
  o->name = std::move(name);
  o->called = called;
  o->args = std::move(args);
  return Storage{std::move(o)};
}

Object* object_of(Value& v) {
  ObjectPtr* p = std::get_if<ObjectPtr>(&v.data);
  return p != nullptr ? p->get() : nullptr;
}

std::size_t child_count(const Value& v) {
  switch (v.kind()) {
    case Kind::List: return v.as<List>()->items.size();
    case Kind::Tuple: return v.as<Tuple>()->items.size();
    case Kind::Set: return v.as<Set>()->items.size();
    case Kind::FrozenSet: return v.as<FrozenSet>()->items.size();
    case Kind::Dict: return 2 * v.as<Dict>()->entries.size();
    case Kind::Object: {
      const Object& o = *v.as<Object>();
      return 3 + o.list_items.size() + 2 * o.dict_items.size();
    }
    default: return 0;
  }
}

const Value* child_at(const Value& v, std::size_t i) {
  switch (v.kind()) {
    case Kind::List: return v.as<List>()->items[i].get();
    case Kind::Tuple: return v.as<Tuple>()->items[i].get();
    case Kind::Set: return v.as<Set>()->items[i].get();
    case Kind::FrozenSet: return v.as<FrozenSet>()->items[i].get();
    case Kind::Dict: {
      const auto& e = v.as<Dict>()->entries[i / 2];
      return (i % 2 == 0 ? e.first : e.second).get();
    }
    case Kind::Object: {
      const Object& o = *v.as<Object>();
      if (i == 0) return o.args.get();
      if (i == 1) return o.kwargs.get();
      if (i == 2) return o.state.get();
      i -= 3;
      if (i < o.list_items.size()) return o.list_items[i].get();
      i -= o.list_items.size();
      const auto& e = o.dict_items[i / 2];
      return (i % 2 == 0 ? e.first : e.second).get();
    }
    default: return nullptr;
  }
}

// A stable sort that needs no scratch buffer for the short runs most containers are.
template <class It, class Less>
void stable_sort_short(It first, It last, Less less) {
  if (last - first > 32) {
    std::stable_sort(first, last, less);
    return;
  }
  for (It i = first; i != last; ++i) {
    if (i == first || !less(*i, *(i - 1))) continue;
    auto v = std::move(*i);
    It j = i;
    do {
      *j = std::move(*(j - 1));
      --j;
    } while (j != first && less(v, *(j - 1)));
    *j = std::move(v);
  }
}

}  // namespace

std::string Error::message() const {
  const char* what = "malformed pickle";
  switch (code) {
    case ErrorCode::Truncated: what = "pickle ends early"; break;
    case ErrorCode::UnknownOpcode: what = "unknown pickle opcode"; break;
    case ErrorCode::UnsupportedProtocol: what = "unsupported pickle protocol"; break;
    case ErrorCode::Unsupported: what = "unsupported pickle feature"; break;
    case ErrorCode::StackUnderflow: what = "pickle stack underflow"; break;
    case ErrorCode::MarkMissing: what = "pickle mark not found"; break;
    case ErrorCode::BadLine: what = "malformed pickle text line"; break;
    case ErrorCode::MemoMissing: what = "pickle memo key not found"; break;
    case ErrorCode::Unhashable: what = "unhashable pickle dict key or set element"; break;
    case ErrorCode::BadOperand: what = "pickle opcode applied to a value of the wrong kind"; break;
    case ErrorCode::TooDeep: what = "pickle nesting too deep"; break;
    case ErrorCode::TooLarge: what = "pickle value too large"; break;
    case ErrorCode::Cycle: what = "pickle holds a cyclic structure"; break;
    case ErrorCode::TrailingBytes: what = "bytes after the end of the pickle"; break;
  }
  std::string text = what;
  text += " at offset " + std::to_string(offset);
  if (!detail.empty()) {
    text += ": " + detail;
  }
  return text;
}

class Reader {
 public:
  Reader(std::span<const std::uint8_t> data, const ReadOptions& options) : data_(data), options_(options) {}

  ~Reader() {
    if (success_) {
      // A cycle left unreachable from the result (on the stack or in the memo) is cut as well.
      for (const Node& n : containers_) {
        if (n->walk_mark_ == 0) {
          Storage empty;
          std::swap(empty, n->data);
        }
      }
    } else {
      // Values of a failed read may form cycles or deep chains: cut every container loose first so
      // that freeing them neither leaks nor recurses.
      stack_.clear();
      memo_.clear();
      sparse_memo_.clear();
      for (const Node& n : containers_) {
        Storage empty;
        std::swap(empty, n->data);
        (void)empty;
      }
    }
  }

  std::expected<Prefix, Error> run();

 private:
  std::unexpected<Error> fail(ErrorCode code, std::string detail = {}) const {
    return std::unexpected(Error{code, op_offset_, std::move(detail)});
  }

  bool have(std::size_t n) const { return data_.size() - pos_ >= n; }

  template <class T>
  T read_le() {
    T v{};
    std::memcpy(&v, data_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    if constexpr (std::endian::native == std::endian::big) {
      v = std::byteswap(v);
    }
    return v;
  }

  std::optional<std::string_view> read_line() {
    const auto* start = data_.data() + pos_;
    const auto* nl = static_cast<const std::uint8_t*>(std::memchr(start, '\n', data_.size() - pos_));
    if (nl == nullptr) {
      return std::nullopt;
    }
    std::string_view line(reinterpret_cast<const char*>(start), static_cast<std::size_t>(nl - start));
    pos_ += line.size() + 1;
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    return line;
  }

  Node make(Storage storage) {
    ++created_;
    auto node = std::make_shared<Value>(std::move(storage));
    if (node->kind() >= Kind::List) {
      containers_.push_back(node);
    }
    return node;
  }

  std::expected<void, Error> push(Storage storage) {
    if (created_ >= options_.max_values) {
      return fail(ErrorCode::TooLarge, "too many values");
    }
    stack_.push_back(make(std::move(storage)));
    return {};
  }

  // Scalars that repeat all over a pickle share one node: the tree never changes them.
  std::expected<void, Error> push_interned(Node& slot, Storage storage) {
    if (created_ >= options_.max_values) {
      return fail(ErrorCode::TooLarge, "too many values");
    }
    ++created_;
    if (slot == nullptr) {
      slot = std::make_shared<Value>(std::move(storage));
    }
    stack_.push_back(slot);
    return {};
  }

  std::expected<void, Error> push_int(std::int64_t v) {
    if (v >= 0 && static_cast<std::uint64_t>(v) < small_ints_.size()) {
      return push_interned(small_ints_[static_cast<std::size_t>(v)], Storage{v});
    }
    return push(Storage{v});
  }

  std::expected<void, Error> push_bool(bool v) { return push_interned(bools_[v ? 1 : 0], Storage{v}); }

  std::expected<Node, Error> pop() {
    if (stack_.size() <= mark_floor()) {
      return fail(ErrorCode::StackUnderflow);
    }
    Node v = std::move(stack_.back());
    stack_.pop_back();
    return v;
  }

  std::size_t mark_floor() const { return marks_.empty() ? 0 : marks_.back(); }

  // The values pushed since the last mark, which is removed.
  std::expected<std::vector<ValuePtr>, Error> pop_mark() {
    if (marks_.empty()) {
      return fail(ErrorCode::MarkMissing);
    }
    const std::size_t m = marks_.back();
    marks_.pop_back();
    std::vector<ValuePtr> items;
    items.reserve(stack_.size() - m);
    for (std::size_t i = m; i < stack_.size(); ++i) {
      items.push_back(std::move(stack_[i]));
    }
    stack_.resize(m);
    return items;
  }

  // Removes the last mark and gives where it stood; the values above it stay on the stack.
  std::expected<std::size_t, Error> take_mark() {
    if (marks_.empty()) {
      return fail(ErrorCode::MarkMissing);
    }
    const std::size_t m = marks_.back();
    marks_.pop_back();
    return m;
  }

  // Moves the values from `first` up as key/value pairs onto `dest` and drops them from the stack.
  void move_pairs(std::size_t first, std::vector<std::pair<ValuePtr, ValuePtr>>& dest) {
    dest.reserve(dest.size() + (stack_.size() - first) / 2);
    for (std::size_t i = first; i + 1 < stack_.size(); i += 2) {
      dest.emplace_back(std::move(stack_[i]), std::move(stack_[i + 1]));
    }
    stack_.resize(first);
  }

  std::expected<void, Error> drop_mark() {
    auto items = pop_mark();
    if (!items) return std::unexpected(items.error());
    return {};
  }

  std::expected<void, Error> memo_put(std::uint64_t index) {
    if (stack_.size() <= mark_floor()) {
      return fail(ErrorCode::StackUnderflow, "memo put of an empty stack");
    }
    // CPython numbers memo entries densely; anything far off goes to the sparse map.
    if (index < memo_.size() + 4096) {
      if (index >= memo_.size()) {
        memo_.resize(index + 1);
      }
      if (memo_[index] == nullptr) {
        ++memo_count_;
      }
      memo_[index] = stack_.back();
    } else {
      if (!sparse_memo_.contains(index)) {
        ++memo_count_;
      }
      sparse_memo_[index] = stack_.back();
    }
    return {};
  }

  std::expected<void, Error> memo_get(std::uint64_t index) {
    Node found;
    if (index < memo_.size()) {
      found = memo_[index];
    } else if (auto it = sparse_memo_.find(index); it != sparse_memo_.end()) {
      found = it->second;
    }
    if (found == nullptr) {
      return fail(ErrorCode::MemoMissing, std::to_string(index));
    }
    stack_.push_back(std::move(found));
    return {};
  }

  std::expected<std::uint64_t, Error> decimal_line() {
    auto line = read_line();
    if (!line) {
      return fail(ErrorCode::Truncated);
    }
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(line->data(), line->data() + line->size(), v);
    if (ec != std::errc() || p != line->data() + line->size() || line->empty()) {
      return fail(ErrorCode::BadLine, "memo key");
    }
    return v;
  }

  std::expected<Storage, Error> parse_decimal(std::string_view text);
  std::expected<std::string, Error> unescape_string(std::string_view quoted);
  std::expected<std::string, Error> unescape_raw_unicode(std::string_view line);
  std::expected<void, Error> push_string(std::string bytes);
  std::expected<void, Error> push_counted(std::uint64_t n, Kind kind);
  std::expected<void, Error> reduce(Node callable, Node args, Node kwargs, bool newobj);
  std::expected<void, Error> step(std::uint8_t op);
  std::expected<void, Error> finish(const Node& root);

  std::span<const std::uint8_t> data_;
  const ReadOptions& options_;
  std::size_t pos_ = 0;
  std::size_t op_offset_ = 0;
  bool stopped_ = false;
  bool success_ = false;
  std::size_t created_ = 0;
  std::vector<Node> stack_;
  std::vector<std::size_t> marks_;
  std::vector<Node> memo_;
  std::unordered_map<std::uint64_t, Node> sparse_memo_;
  std::size_t memo_count_ = 0;
  std::vector<Node> containers_;
  Node none_;
  std::array<Node, 2> bools_;
  std::array<Node, 256> small_ints_;
};

std::expected<Storage, Error> Reader::parse_decimal(std::string_view text) {
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec == std::errc() && p == text.data() + text.size()) {
    return Storage{v};
  }
  bool negative = false;
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
    return fail(ErrorCode::BadLine, "integer");
  }
  if (digits.size() > kMaxDecimalDigits) {
    return fail(ErrorCode::TooLarge, "integer has too many digits");
  }
  // Magnitude in little-endian bytes, built digit by digit.
  std::vector<std::uint8_t> mag{0};
  for (char c : digits) {
    unsigned carry = static_cast<unsigned>(c - '0');
    for (auto& b : mag) {
      const unsigned cur = b * 10U + carry;
      b = static_cast<std::uint8_t>(cur);
      carry = cur >> 8;
    }
    while (carry != 0) {
      mag.push_back(static_cast<std::uint8_t>(carry));
      carry >>= 8;
    }
  }
  mag.push_back(0);  // room for the sign bit
  if (negative) {
    unsigned carry = 1;
    for (auto& b : mag) {
      const unsigned cur = static_cast<std::uint8_t>(~b) + carry;
      b = static_cast<std::uint8_t>(cur);
      carry = cur >> 8;
    }
  }
  return integer_from_twos(std::move(mag));
}

std::expected<std::string, Error> Reader::unescape_string(std::string_view quoted) {
  if (quoted.size() < 2 || quoted.front() != quoted.back() || (quoted.front() != '\'' && quoted.front() != '"')) {
    return fail(ErrorCode::BadLine, "STRING opcode argument must be quoted");
  }
  std::string_view s = quoted.substr(1, quoted.size() - 2);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out.push_back(s[i]);
      continue;
    }
    if (++i == s.size()) {
      return fail(ErrorCode::BadLine, "trailing backslash");
    }
    const char c = s[i];
    switch (c) {
      case '\n': break;
      case '\\': out.push_back('\\'); break;
      case '\'': out.push_back('\''); break;
      case '"': out.push_back('"'); break;
      case 'a': out.push_back('\a'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'v': out.push_back('\v'); break;
      case 'x': {
        if (i + 2 >= s.size()) {
          return fail(ErrorCode::BadLine, "bad \\x escape");
        }
        const int hi = hex_digit(s[i + 1]);
        const int lo = hex_digit(s[i + 2]);
        if (hi < 0 || lo < 0) {
          return fail(ErrorCode::BadLine, "bad \\x escape");
        }
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        break;
      }
      default:
        if (c >= '0' && c <= '7') {
          unsigned v = 0;
          std::size_t k = 0;
          for (; k < 3 && i + k < s.size() && s[i + k] >= '0' && s[i + k] <= '7'; ++k) {
            v = v * 8 + static_cast<unsigned>(s[i + k] - '0');
          }
          out.push_back(static_cast<char>(v & 0xFF));
          i += k - 1;
        } else {
          out.push_back('\\');
          out.push_back(c);
        }
    }
  }
  return out;
}

std::expected<std::string, Error> Reader::unescape_raw_unicode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '\\' && i + 1 < s.size() && (s[i + 1] == 'u' || s[i + 1] == 'U')) {
      const std::size_t n = s[i + 1] == 'u' ? 4 : 8;
      if (i + 2 + n > s.size()) {
        return fail(ErrorCode::BadLine, "truncated \\u escape");
      }
      std::uint32_t cp = 0;
      for (std::size_t k = 0; k < n; ++k) {
        const int d = hex_digit(s[i + 2 + k]);
        if (d < 0) {
          return fail(ErrorCode::BadLine, "bad \\u escape");
        }
        cp = cp * 16 + static_cast<std::uint32_t>(d);
      }
      if (cp > 0x10FFFF) {
        return fail(ErrorCode::BadLine, "code point out of range");
      }
      append_utf8(out, cp);
      i += 1 + n;
    } else {
      append_utf8(out, c);
    }
  }
  return out;
}

std::expected<void, Error> Reader::push_string(std::string bytes) {
  if (options_.decode_strings && is_valid_utf8(bytes)) {
    return push(Storage{std::move(bytes)});
  }
  return push(Storage{Bytes{std::move(bytes)}});
}

// A length-prefixed payload whose length was just read; checked against the bytes present.
std::expected<void, Error> Reader::push_counted(std::uint64_t n, Kind kind) {
  if (!have(n)) {
    return fail(ErrorCode::Truncated, "length " + std::to_string(n) + " exceeds the input");
  }
  std::string bytes(reinterpret_cast<const char*>(data_.data() + pos_), static_cast<std::size_t>(n));
  pos_ += static_cast<std::size_t>(n);
  switch (kind) {
    case Kind::Text: return push(Storage{std::move(bytes)});
    case Kind::Bytes: return push(Storage{Bytes{std::move(bytes)}});
    default: return push_string(std::move(bytes));
  }
}

std::expected<void, Error> Reader::reduce(Node callable, Node args, Node kwargs, bool newobj) {
  const Object* ref = callable->as<Object>();
  if (ref == nullptr || ref->called) {
    return fail(ErrorCode::BadOperand, "callable is not a class reference");
  }
  if (args->kind() != Kind::Tuple) {
    return fail(ErrorCode::BadOperand, "arguments are not a tuple");
  }
  const auto& a = args->as<Tuple>()->items;
  const bool builtin = ref->module == "builtins" || ref->module == "__builtin__";
  if (!newobj) {
    // Builtins that CPython itself reduces to calls: read back as the data they stand for.
    if (builtin && (ref->name == "set" || ref->name == "frozenset")) {
      std::vector<ValuePtr> items;
      if (a.size() == 1 && a[0]->sequence() != nullptr) {
        items = *a[0]->sequence();
      } else if (!a.empty()) {
        return fail(ErrorCode::BadOperand, ref->name + " of a non-sequence");
      }
      if (ref->name == "set") {
        return push(Storage{Set{std::move(items)}});
      }
      return push(Storage{FrozenSet{std::move(items)}});
    }
    if ((ref->module == "_codecs" && ref->name == "encode") ||
        (builtin && (ref->name == "bytearray" || ref->name == "bytes"))) {
      if (a.empty() && ref->name != "encode") {
        return push(Storage{Bytes{}});
      }
      if (a.size() == 1 && a[0]->kind() == Kind::Bytes) {
        return push(Storage{*a[0]->as<Bytes>()});
      }
      if (a.size() == 2 && a[0]->text() != nullptr && a[1]->text() != nullptr &&
          (*a[1]->text() == "latin1" || *a[1]->text() == "latin-1")) {
        if (auto bytes = latin1_bytes(*a[0]->text())) {
          return push(Storage{Bytes{std::move(*bytes)}});
        }
      }
    }
    if ((ref->module == "copy_reg" || ref->module == "copyreg") && ref->name == "_reconstructor" && !a.empty()) {
      if (const Object* cls = a[0]->as<Object>(); cls != nullptr && !cls->called) {
        Object obj{cls->module, cls->name, true, nullptr, nullptr, nullptr, {}, {}};
        return push(Storage{std::make_unique<Object>(std::move(obj))});
      }
    }
  }
  Object obj{ref->module, ref->name, true, args, kwargs, nullptr, {}, {}};
  return push(Storage{std::make_unique<Object>(std::move(obj))});
}

std::expected<void, Error> Reader::step(std::uint8_t op) {
  switch (op) {
    case '(':  // MARK
      marks_.push_back(stack_.size());
      return {};
    case '.': {  // STOP
      stopped_ = true;
      return {};
    }
    case '0':  // POP
      if (stack_.size() > mark_floor()) {
        stack_.pop_back();
        return {};
      }
      return drop_mark();
    case '1':  // POP_MARK
      return drop_mark();
    case '2':  // DUP
      if (stack_.size() <= mark_floor()) {
        return fail(ErrorCode::StackUnderflow);
      }
      stack_.push_back(stack_.back());
      return {};
    case 'N': return push_interned(none_, Storage{NoneValue{}});
    case 0x88: return push_bool(true);
    case 0x89: return push_bool(false);
    case 'I': {  // INT
      auto line = read_line();
      if (!line) return fail(ErrorCode::Truncated);
      if (*line == "00") return push_bool(false);
      if (*line == "01") return push_bool(true);
      auto v = parse_decimal(*line);
      if (!v) return std::unexpected(v.error());
      return push(std::move(*v));
    }
    case 'L': {  // LONG
      auto line = read_line();
      if (!line) return fail(ErrorCode::Truncated);
      std::string_view t = *line;
      if (!t.empty() && t.back() == 'L') t.remove_suffix(1);
      auto v = parse_decimal(t);
      if (!v) return std::unexpected(v.error());
      return push(std::move(*v));
    }
    case 'J':
      if (!have(4)) return fail(ErrorCode::Truncated);
      return push_int(read_le<std::int32_t>());
    case 'K':
      if (!have(1)) return fail(ErrorCode::Truncated);
      return push_int(read_le<std::uint8_t>());
    case 'M':
      if (!have(2)) return fail(ErrorCode::Truncated);
      return push_int(read_le<std::uint16_t>());
    case 0x8a:    // LONG1
    case 0x8b: {  // LONG4
      std::uint64_t n = 0;
      if (op == 0x8a) {
        if (!have(1)) return fail(ErrorCode::Truncated);
        n = read_le<std::uint8_t>();
      } else {
        if (!have(4)) return fail(ErrorCode::Truncated);
        const std::int32_t len = read_le<std::int32_t>();
        if (len < 0) return fail(ErrorCode::BadOperand, "negative LONG4 length");
        n = static_cast<std::uint64_t>(len);
      }
      if (!have(n)) return fail(ErrorCode::Truncated);
      if (n > kMaxBigIntBytes) return fail(ErrorCode::TooLarge, "integer of " + std::to_string(n) + " bytes");
      std::vector<std::uint8_t> bytes(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                      data_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
      pos_ += static_cast<std::size_t>(n);
      return push(integer_from_twos(std::move(bytes)));
    }
    case 'F': {  // FLOAT
      auto line = read_line();
      if (!line) return fail(ErrorCode::Truncated);
      double d = 0;
      auto [p, ec] = std::from_chars(line->data(), line->data() + line->size(), d);
      if (ec != std::errc() || p != line->data() + line->size()) {
        return fail(ErrorCode::BadLine, "float");
      }
      return push(Storage{d});
    }
    case 'G': {  // BINFLOAT, big-endian
      if (!have(8)) return fail(ErrorCode::Truncated);
      std::uint64_t bits = 0;
      for (int i = 0; i < 8; ++i) bits = (bits << 8) | data_[pos_ + static_cast<std::size_t>(i)];
      pos_ += 8;
      return push(Storage{std::bit_cast<double>(bits)});
    }
    case 'S': {  // STRING
      auto line = read_line();
      if (!line) return fail(ErrorCode::Truncated);
      auto s = unescape_string(*line);
      if (!s) return std::unexpected(s.error());
      return push_string(std::move(*s));
    }
    case 'T': {  // BINSTRING
      if (!have(4)) return fail(ErrorCode::Truncated);
      const std::int32_t len = read_le<std::int32_t>();
      if (len < 0) return fail(ErrorCode::BadOperand, "negative BINSTRING length");
      return push_counted(static_cast<std::uint64_t>(len), Kind::None);
    }
    case 'U':
      if (!have(1)) return fail(ErrorCode::Truncated);
      return push_counted(read_le<std::uint8_t>(), Kind::None);
    case 'V': {  // UNICODE
      auto line = read_line();
      if (!line) return fail(ErrorCode::Truncated);
      auto s = unescape_raw_unicode(*line);
      if (!s) return std::unexpected(s.error());
      return push(Storage{std::move(*s)});
    }
    case 'X':
      if (!have(4)) return fail(ErrorCode::Truncated);
      return push_counted(read_le<std::uint32_t>(), Kind::Text);
    case 0x8c:
      if (!have(1)) return fail(ErrorCode::Truncated);
      return push_counted(read_le<std::uint8_t>(), Kind::Text);
    case 0x8d:
      if (!have(8)) return fail(ErrorCode::Truncated);
      return push_counted(read_le<std::uint64_t>(), Kind::Text);
    case 'B':
      if (!have(4)) return fail(ErrorCode::Truncated);
      return push_counted(read_le<std::uint32_t>(), Kind::Bytes);
    case 'C':
      if (!have(1)) return fail(ErrorCode::Truncated);
      return push_counted(read_le<std::uint8_t>(), Kind::Bytes);
    case 0x8e:  // BINBYTES8
    case 0x96:  // BYTEARRAY8
      if (!have(8)) return fail(ErrorCode::Truncated);
      return push_counted(read_le<std::uint64_t>(), Kind::Bytes);
    case ']': return push(Storage{List{}});
    case '}': return push(Storage{Dict{}});
    case ')': return push(Storage{Tuple{}});
    case 0x8f: return push(Storage{Set{}});
    case 'l':
    case 't':
    case 0x91: {  // LIST, TUPLE, FROZENSET
      auto items = pop_mark();
      if (!items) return std::unexpected(items.error());
      if (op == 'l') return push(Storage{List{std::move(*items)}});
      if (op == 't') return push(Storage{Tuple{std::move(*items)}});
      return push(Storage{FrozenSet{std::move(*items)}});
    }
    case 0x85:
    case 0x86:
    case 0x87: {  // TUPLE1..3
      const std::size_t n = op - 0x84U;
      if (stack_.size() < mark_floor() + n) return fail(ErrorCode::StackUnderflow);
      std::vector<ValuePtr> items(std::make_move_iterator(stack_.end() - static_cast<std::ptrdiff_t>(n)),
                                  std::make_move_iterator(stack_.end()));
      stack_.resize(stack_.size() - n);
      return push(Storage{Tuple{std::move(items)}});
    }
    case 'd': {  // DICT
      auto m = take_mark();
      if (!m) return std::unexpected(m.error());
      if ((stack_.size() - *m) % 2 != 0) return fail(ErrorCode::BadOperand, "odd number of dict items");
      Dict d;
      move_pairs(*m, d.entries);
      return push(Storage{std::move(d)});
    }
    case 'a': {  // APPEND
      auto v = pop();
      if (!v) return std::unexpected(v.error());
      if (stack_.size() <= mark_floor()) return fail(ErrorCode::StackUnderflow);
      Value& target = *stack_.back();
      if (auto* l = std::get_if<List>(&target.data)) {
        l->items.push_back(std::move(*v));
      } else if (auto* o = object_of(target)) {
        o->list_items.push_back(std::move(*v));
      } else {
        return fail(ErrorCode::BadOperand, std::string("APPEND to a ") + kind_name(target.kind()));
      }
      return {};
    }
    case 'e':
    case 0x90: {  // APPENDS, ADDITEMS
      auto m = take_mark();
      if (!m) return std::unexpected(m.error());
      if (*m <= mark_floor()) return fail(ErrorCode::StackUnderflow);
      Value& target = *stack_[*m - 1];
      std::vector<ValuePtr>* dest = nullptr;
      if (auto* l = std::get_if<List>(&target.data); l != nullptr && op == 'e') {
        dest = &l->items;
      } else if (auto* s = std::get_if<Set>(&target.data); s != nullptr && op == 0x90) {
        dest = &s->items;
      } else if (auto* o = object_of(target)) {
        dest = &o->list_items;
      } else {
        return fail(ErrorCode::BadOperand, std::string("adding items to a ") + kind_name(target.kind()));
      }
      const auto first = stack_.begin() + static_cast<std::ptrdiff_t>(*m);
      dest->insert(dest->end(), std::make_move_iterator(first), std::make_move_iterator(stack_.end()));
      stack_.resize(*m);
      return {};
    }
    case 's':
    case 'u': {  // SETITEM, SETITEMS
      // Key and value pairs are moved straight from the stack: no list of them is built.
      std::size_t first = 0;
      if (op == 's') {
        if (stack_.size() < mark_floor() + 2) return fail(ErrorCode::StackUnderflow);
        first = stack_.size() - 2;
      } else {
        auto m = take_mark();
        if (!m) return std::unexpected(m.error());
        first = *m;
        if ((stack_.size() - first) % 2 != 0) return fail(ErrorCode::BadOperand, "odd number of dict items");
      }
      if (first <= mark_floor()) return fail(ErrorCode::StackUnderflow);
      Value& target = *stack_[first - 1];
      std::vector<std::pair<ValuePtr, ValuePtr>>* dest = nullptr;
      if (auto* d = std::get_if<Dict>(&target.data)) {
        dest = &d->entries;
      } else if (auto* o = object_of(target)) {
        dest = &o->dict_items;
      } else {
        return fail(ErrorCode::BadOperand, std::string("setting items of a ") + kind_name(target.kind()));
      }
      move_pairs(first, *dest);
      return {};
    }
    case 'p': {
      auto idx = decimal_line();
      if (!idx) return std::unexpected(idx.error());
      return memo_put(*idx);
    }
    case 'q':
      if (!have(1)) return fail(ErrorCode::Truncated);
      return memo_put(read_le<std::uint8_t>());
    case 'r':
      if (!have(4)) return fail(ErrorCode::Truncated);
      return memo_put(read_le<std::uint32_t>());
    case 0x94:  // MEMOIZE
      return memo_put(memo_count_);
    case 'g': {
      auto idx = decimal_line();
      if (!idx) return std::unexpected(idx.error());
      return memo_get(*idx);
    }
    case 'h':
      if (!have(1)) return fail(ErrorCode::Truncated);
      return memo_get(read_le<std::uint8_t>());
    case 'j':
      if (!have(4)) return fail(ErrorCode::Truncated);
      return memo_get(read_le<std::uint32_t>());
    case 'c':
    case 'i': {  // GLOBAL, INST
      auto module = read_line();
      if (!module) return fail(ErrorCode::Truncated);
      auto name = read_line();
      if (!name) return fail(ErrorCode::Truncated);
      if (op == 'c') {
        return push(object_storage(std::string(*module), std::string(*name), false, nullptr));
      }
      auto items = pop_mark();
      if (!items) return std::unexpected(items.error());
      Node args = make(Storage{Tuple{std::move(*items)}});
      return push(object_storage(std::string(*module), std::string(*name), true, args));
    }
    case 0x93: {  // STACK_GLOBAL
      auto name = pop();
      if (!name) return std::unexpected(name.error());
      auto module = pop();
      if (!module) return std::unexpected(module.error());
      if ((*name)->text() == nullptr || (*module)->text() == nullptr) {
        return fail(ErrorCode::BadOperand, "STACK_GLOBAL names are not text");
      }
      return push(object_storage(*(*module)->text(), *(*name)->text(), false, nullptr));
    }
    case 'o': {  // OBJ
      auto items = pop_mark();
      if (!items) return std::unexpected(items.error());
      if (items->empty()) return fail(ErrorCode::StackUnderflow);
      Node cls = std::const_pointer_cast<Value>((*items)[0]);
      Node args = make(Storage{Tuple{std::vector<ValuePtr>(items->begin() + 1, items->end())}});
      return reduce(std::move(cls), std::move(args), nullptr, true);
    }
    case 'R':
    case 0x81:
    case 0x92: {  // REDUCE, NEWOBJ, NEWOBJ_EX
      Node kwargs;
      if (op == 0x92) {
        auto k = pop();
        if (!k) return std::unexpected(k.error());
        if ((*k)->kind() != Kind::Dict) return fail(ErrorCode::BadOperand, "NEWOBJ_EX keywords are not a dict");
        kwargs = std::move(*k);
      }
      auto args = pop();
      if (!args) return std::unexpected(args.error());
      auto callable = pop();
      if (!callable) return std::unexpected(callable.error());
      return reduce(std::move(*callable), std::move(*args), std::move(kwargs), op != 'R');
    }
    case 'b': {  // BUILD
      auto state = pop();
      if (!state) return std::unexpected(state.error());
      if (stack_.size() <= mark_floor()) return fail(ErrorCode::StackUnderflow);
      auto* o = object_of(*stack_.back());
      if (o == nullptr) {
        return fail(ErrorCode::BadOperand, std::string("BUILD of a ") + kind_name(stack_.back()->kind()));
      }
      o->state = std::move(*state);
      return {};
    }
    case 0x80: {  // PROTO
      if (!have(1)) return fail(ErrorCode::Truncated);
      const std::uint8_t version = read_le<std::uint8_t>();
      if (version > 5) return fail(ErrorCode::UnsupportedProtocol, std::to_string(version));
      return {};
    }
    case 0x95: {  // FRAME: only a hint for buffering
      if (!have(8)) return fail(ErrorCode::Truncated);
      const std::uint64_t n = read_le<std::uint64_t>();
      if (!have(n)) return fail(ErrorCode::Truncated, "frame exceeds the input");
      return {};
    }
    case 0x98:  // READONLY_BUFFER
      if (stack_.size() <= mark_floor()) return fail(ErrorCode::StackUnderflow);
      return {};
    case 'P':
    case 'Q': return fail(ErrorCode::Unsupported, "persistent id");
    case 0x82:
    case 0x83:
    case 0x84: return fail(ErrorCode::Unsupported, "extension code");
    case 0x97: return fail(ErrorCode::Unsupported, "out-of-band buffer");
    default: return fail(ErrorCode::UnknownOpcode, std::to_string(op));
  }
}

// Rejects cycles and nesting beyond the limit, then puts dict entries and set elements in key order.
std::expected<void, Error> Reader::finish(const Node& root) {
  constexpr std::uint32_t kOpen = 1;
  struct Frame {
    const Value* node;
    std::size_t next;
    std::uint32_t depth;  // deepest child seen, plus one
  };
  std::vector<Frame> walk;
  auto enter = [&](const Value* v) -> std::expected<void, Error> {
    if (v == nullptr || v->kind() < Kind::List) {
      return {};
    }
    if (v->walk_mark_ == kOpen) {
      return fail(ErrorCode::Cycle);
    }
    if (v->walk_mark_ != 0) {
      return {};
    }
    if (walk.size() >= options_.max_depth) {
      return fail(ErrorCode::TooDeep, "more than " + std::to_string(options_.max_depth) + " levels");
    }
    v->walk_mark_ = kOpen;
    walk.push_back({v, 0, 1});
    return {};
  };
  if (auto r = enter(root.get()); !r) return r;
  while (!walk.empty()) {
    Frame& f = walk.back();
    if (f.next < child_count(*f.node)) {
      const Value* c = child_at(*f.node, f.next++);
      if (c != nullptr && c->kind() >= Kind::List && c->walk_mark_ > kOpen) {
        f.depth = std::max(f.depth, c->walk_mark_ - kOpen + 1);
        if (f.depth > options_.max_depth) {
          return fail(ErrorCode::TooDeep, "more than " + std::to_string(options_.max_depth) + " levels");
        }
        continue;
      }
      if (auto r = enter(c); !r) return r;
      continue;
    }
    const std::uint32_t depth = f.depth;
    f.node->walk_mark_ = depth + kOpen;
    walk.pop_back();
    if (!walk.empty()) {
      walk.back().depth = std::max(walk.back().depth, depth + 1);
    }
  }

  auto key_less = [](const ValuePtr& a, const ValuePtr& b) { return compare_keys(*a, *b) < 0; };
  auto key_equal = [](const ValuePtr& a, const ValuePtr& b) { return compare_keys(*a, *b) == 0; };
  // Sets first: a frozen set may be a dict key, and keys compare element by element.
  for (const Node& n : containers_) {
    std::vector<ValuePtr>* items = nullptr;
    if (auto* s = std::get_if<Set>(&n->data)) items = &s->items;
    if (auto* s = std::get_if<FrozenSet>(&n->data)) items = &s->items;
    if (items == nullptr) continue;
    if (!std::ranges::all_of(*items, [](const ValuePtr& e) { return is_hashable(*e); })) {
      return fail(ErrorCode::Unhashable, "set element");
    }
    stable_sort_short(items->begin(), items->end(), key_less);
    items->erase(std::unique(items->begin(), items->end(), key_equal), items->end());
  }
  for (const Node& n : containers_) {
    std::vector<std::pair<ValuePtr, ValuePtr>>* entries = nullptr;
    if (auto* d = std::get_if<Dict>(&n->data)) entries = &d->entries;
    if (auto* o = object_of(*n)) entries = &o->dict_items;
    if (entries == nullptr) continue;
    if (!std::ranges::all_of(*entries, [](const auto& e) { return is_hashable(*e.first); })) {
      return fail(ErrorCode::Unhashable, "dict key");
    }
    if (!std::holds_alternative<Dict>(n->data)) continue;
    // Keys are nearly always texts: compare those without the general dispatch.
    auto less = [](const auto& a, const auto& b) {
      const auto* x = std::get_if<std::string>(&a.first->data);
      const auto* y = std::get_if<std::string>(&b.first->data);
      if (x != nullptr && y != nullptr) return *x < *y;
      return compare_keys(*a.first, *b.first) < 0;
    };
    if (!std::is_sorted(entries->begin(), entries->end(), less)) {
      stable_sort_short(entries->begin(), entries->end(), less);
    }
    auto same = [&](const auto& a, const auto& b) { return !less(a, b) && !less(b, a); };
    if (std::adjacent_find(entries->begin(), entries->end(), same) == entries->end()) continue;
    // Of equal keys the last one written wins, as in Python.
    std::vector<std::pair<ValuePtr, ValuePtr>> unique;
    unique.reserve(entries->size());
    for (auto& e : *entries) {
      if (!unique.empty() && same(unique.back(), e)) {
        unique.back() = std::move(e);
      } else {
        unique.push_back(std::move(e));
      }
    }
    *entries = std::move(unique);
  }
  return {};
}

std::expected<Prefix, Error> Reader::run() {
  stack_.reserve(64);
  while (!stopped_) {
    if (pos_ >= data_.size()) {
      op_offset_ = pos_;
      return fail(ErrorCode::Truncated, "no STOP opcode");
    }
    op_offset_ = pos_;
    const std::uint8_t op = data_[pos_++];
    if (auto r = step(op); !r) {
      return std::unexpected(r.error());
    }
  }
  if (stack_.empty()) {
    return fail(ErrorCode::StackUnderflow, "STOP with an empty stack");
  }
  Node root = stack_.back();
  if (auto r = finish(root); !r) {
    return std::unexpected(r.error());
  }
  success_ = true;
  return Prefix{std::move(root), pos_};
}

std::expected<Prefix, Error> read_prefix(std::span<const std::uint8_t> data, const ReadOptions& options) {
  Reader reader(data, options);
  return reader.run();
}

std::expected<ValuePtr, Error> read(std::span<const std::uint8_t> data, const ReadOptions& options) {
  auto prefix = read_prefix(data, options);
  if (!prefix) {
    return std::unexpected(prefix.error());
  }
  if (prefix->consumed != data.size()) {
    return std::unexpected(
        Error{ErrorCode::TrailingBytes, prefix->consumed, std::to_string(data.size() - prefix->consumed) + " bytes"});
  }
  return std::move(prefix->value);
}

}  // namespace dovuzeruro::pickle
