/*
 * Decodes a pickle byte stream into a tree of values; the classes and functions it names are
 * recorded as objects or, for a few builtins, turned into plain data, but not called. `read` wraps
 * `read_prefix`, which runs one `Reader` whose loop hands opcodes to `step`; these move pointers
 * between a value stack, a list of marks and a memo. After STOP, `finish` walks the tree to find
 * cycles and to sort dicts and sets, so containers are not in final order before then. The tree's
 * memory comes from one arena, which the returned pointer keeps alive.
 */
#include "dovuzeruro/pickle/reader.hpp"

#include "krev_core/try.hpp"
#include "krev_core/utf8.hpp"
#include "pickle/text_order.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>
#include <vector>

namespace dovuzeruro::pickle {

namespace {

// Longest integer accepted: as many decimal digits as CPython converts by default, and the byte
// length that keeps turning it back into decimal cheap.
constexpr std::size_t kMaxDecimalDigits = 4300;
constexpr std::size_t kMaxBigIntBytes = 4096;

using krev_core::append_utf8;

// Text of code points below 256 back to the bytes they stand for (how protocols below 3 carry bytes).
std::optional<std::string> latin1_bytes(std::string_view text) {
  // The text must already be valid UTF-8. "é" is stored as C3 A9, decodes to code point E9 and
  // goes out as that one byte; a single code point above FF makes the whole conversion fail, so
  // the caller can fall back.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const krev_core::Utf8Unit unit = krev_core::decode_utf8(text, i);
    if (unit.code_point > 0xFF) return std::nullopt;
    out.push_back(static_cast<char>(unit.code_point));
    i += unit.length;
  }
  return out;
}

// Gives -1 for anything that is not a hex digit, so callers must test the sign before they combine
// digits.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two's complement little-endian bytes trimmed to the shortest form.
void trim_twos(std::vector<std::uint8_t>& b) {
  // The top byte goes when it only repeats the sign bit of the byte below. 7F 00 becomes 7F, but
  // 80 00 stays: without the 00, 128 would read as -128. One byte is left at the least, so zero is
  // 00 and -1 is FF.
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

// An integer read from the input: `big` holds its bytes when it does not fit in 64 bits.
struct Integer {
  // Meaningful only while `big` is empty; that emptiness is what `push_integer` tests.
  std::int64_t small = 0;
  std::vector<std::uint8_t> big;
};

// Takes a little-endian two's complement number of whatever length. No bytes at all means zero,
// which is how pickle writes a zero LONG1.
Integer integer_from_twos(std::vector<std::uint8_t> b) {
  if (b.empty()) {
    return {};
  }
  trim_twos(b);
  if (b.size() <= 8) {
    // Starts from all ones for a negative number, so that the bytes not given act as sign
    // extension. 00 FF first clears and sets the lowest byte, then the next one, and ends as
    // FFFFFFFFFFFFFF00, which is -256.
    std::uint64_t u = (b.back() & 0x80) != 0 ? ~std::uint64_t{0} : 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
      u &= ~(std::uint64_t{0xFF} << (8 * i));
      u |= std::uint64_t{b[i]} << (8 * i);
    }
    return {static_cast<std::int64_t>(u), {}};
  }
  // The bytes were trimmed first, so more than eight left means that the number really needs more
  // than 64 bits.
  return {0, std::move(b)};
}

// Scalars that repeat all over a pickle: one constant value each, shared by every tree.
constexpr std::array<Value, 256> small_int_values() {
  std::array<Value, 256> out;
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = Value(static_cast<std::int64_t>(i));
  return out;
}
// These constants lie outside the arena and are read-only, so nothing may write through a pointer
// to them. `finish` respects that by setting walk marks on containers alone.
constexpr Value kNone{};
constexpr Value kTrue{true};
constexpr Value kFalse{false};
constexpr std::array<Value, 256> kSmallInts = small_int_values();

// Memory handed out front to back and freed all at once with the tree: values are trivially
// destructible, so nothing is freed one by one.
class Arena {
 public:
  // The size asked for is held between 4096 bytes and the largest block size. No memory is taken
  // until the first `allocate`.
  explicit Arena(std::size_t first_block) : block_size_(std::clamp<std::size_t>(first_block, 4096, kMaxBlock)) {}

  // Every block and every size is a multiple of eight, so the next free byte is always aligned
  // for the values, pointers and counts the tree holds.
  void* allocate(std::size_t size) {
    // Rounds up to a multiple of eight: 13 becomes 16, and 16 stays 16.
    size = (size + 7) & ~std::size_t{7};
    // What was left of the current block is given up when a request does not fit in it.
    if (size > left_) grow(size);
    void* p = next_;
    next_ += size;
    left_ -= size;
    return p;
  }

  template <class T>
  T* array(std::size_t n) {
    // Destructors are not run for what lives here, and blocks promise an alignment of eight, so
    // other types must not compile. The memory comes back uninitialised: the caller has to fill
    // it.
    static_assert(std::is_trivially_destructible_v<T> && alignof(T) <= 8);
    return static_cast<T*>(allocate(n * sizeof(T)));
  }

 private:
  static constexpr std::size_t kMaxBlock = std::size_t{64} << 20;

  void grow(std::size_t at_least) {
    // A request larger than the usual block gets a block of its own size, so one huge text does
    // not fail here.
    const std::size_t size = (std::max(block_size_, at_least) + 7) & ~std::size_t{7};
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
    next_ = blocks_.back().get();
    left_ = size;
    // Doubling keeps the number of blocks small for big trees, and the cap keeps the last, partly
    // used block from growing without limit.
    block_size_ = std::min(block_size_ * 2, kMaxBlock);
  }

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  // The free tail of the newest block: `next_` is its first byte and `left_` its length.
  std::byte* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t block_size_;
};

// What a `ValuePtr` of a read tree keeps alive.
struct Tree {
  // The reader holds a reference to this arena, and values hold pointers into its blocks, so the
  // tree is made once and then shared, not copied.
  explicit Tree(std::size_t first_block) : arena(first_block) {}
  Arena arena;
};

// A stable sort that needs no scratch buffer for the short runs most containers are.
template <class It, class Less>
void stable_sort_short(It first, It last, Less less) {
  if (last - first > 32) {
    std::stable_sort(first, last, less);
    return;
  }
  // Insertion sort. An element moves only while it is strictly less than its left neighbour, so
  // equal ones keep their order, which the removal of duplicates depends on.
  for (It i = first; i != last; ++i) {
    if (i == first || !less(*i, *(i - 1))) continue;
    auto v = std::move(*i);
    It j = i;
    // The test that led here already showed that the first shift is needed, so the loop moves once
    // before it compares again.
    do {
      *j = std::move(*(j - 1));
      --j;
    } while (j != first && less(v, *(j - 1)));
    *j = std::move(v);
  }
}

}  // namespace

// Builds texts such as "pickle value too large at offset 7: too many values". The part after the
// colon is left out when there is no detail.
std::string Error::to_string() const {
  // Stands for a code that none of the cases below names.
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
    case ErrorCode::InvalidUtf8: what = "pickle text is not valid UTF-8"; break;
  }
  std::string text = what;
  text += " at offset " + std::to_string(offset);
  if (!detail.empty()) {
    text += ": " + detail;
  }
  return text;
}

// The reader's value stack: pushes and pops stay inline, growing is the rare call out.
class ValueStack {
 public:
  // Indexing, `back` and `pop_back` check no bounds. The reader compares the size with
  // `mark_floor`, or tests for an empty stack, before it uses them.
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Value* const* data() const { return data_.get(); }
  const Value*& back() { return data_[size_ - 1]; }
  const Value* operator[](std::size_t i) const { return data_[i]; }
  void pop_back() { --size_; }
  void truncate(std::size_t size) { size_ = size; }
  void push_back(const Value* v) {
    if (size_ == capacity_) [[unlikely]] grow();
    data_[size_++] = v;
  }

 private:
  [[gnu::noinline]] void grow() {
    // Starts at 64 slots and doubles, so pushes stay cheap on average. The pointers move to new
    // memory: an address from `data` is stale after a push that grows the stack.
    const std::size_t cap = std::max<std::size_t>(64, capacity_ * 2);
    auto fresh = std::make_unique_for_overwrite<const Value*[]>(cap);
    if (size_ != 0) std::memcpy(static_cast<void*>(fresh.get()), data_.get(), size_ * sizeof(const Value*));
    data_ = std::move(fresh);
    capacity_ = cap;
  }

  std::unique_ptr<const Value*[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Internal failures carry nothing: the reader keeps the one error it stops on, so results stay
// small enough to pass in registers on the hot path.
struct Failed {};
// Success carries the value; failure says only that `error_` has been filled in by `fail`.
template <class T>
using Result = std::expected<T, Failed>;

// One reader serves one pickle: its position, stack, marks and memo are not reset between runs. It
// borrows the input, the options and the arena, which must outlive it.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> data, const ReadOptions& options, Arena& arena)
      : data_(data), options_(options), arena_(arena) {}

  [[nodiscard]] std::expected<Prefix, Error> run(const std::shared_ptr<Tree>& tree);

 private:
  // Kept out of line: the paths that fail are rare, and the ones that do not stay short.
  [[gnu::cold, gnu::noinline]] std::unexpected<Failed> fail(ErrorCode code, std::string detail = {}) {
    // The offset is where the current opcode starts, not the byte at which the trouble was seen.
    // Errors from the final walk therefore point at STOP.
    error_ = Error{code, op_offset_, std::move(detail)};
    return std::unexpected(Failed{});
  }

  // Subtracts instead of adding `n` to the position, since an eight-byte length near the maximum
  // would wrap round and seem to fit. The position never passes the end, so the difference cannot
  // wrap.
  bool have(std::size_t n) const { return data_.size() - pos_ >= n; }

  // The caller must have checked `have(sizeof(T))`. The bytes are copied because the input gives
  // no alignment for wider types.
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

  // Gives a view into the input, without the newline. When there is no newline the result is empty
  // and the position does not move.
  std::optional<std::string_view> read_line() {
    const auto* start = data_.data() + pos_;
    const auto* nl = static_cast<const std::uint8_t*>(std::memchr(start, '\n', data_.size() - pos_));
    if (nl == nullptr) {
      return std::nullopt;
    }
    std::string_view line(reinterpret_cast<const char*>(start), static_cast<std::size_t>(nl - start));
    // Moves on before the carriage return is cut off, so that byte is still counted: "ab\r\n"
    // advances four bytes and yields "ab".
    pos_ += line.size() + 1;
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    return line;
  }

  // Values of the tree being built. Only containers are changed after they are made, and those
  // always come from the arena; the shared constant scalars never are.
  static Value& mut(const Value* v) { return const_cast<Value&>(*v); }

  // Copies text into the arena, because the input and the temporary strings may be gone while the
  // tree is still in use. Empty text takes no memory.
  std::string_view keep(std::string_view s) {
    if (s.empty()) return {};
    char* p = arena_.array<char>(s.size());
    std::memcpy(p, s.data(), s.size());
    return {p, s.size()};
  }

  template <class T>
  Run<T> copy_run(const T* first, std::size_t n) {
    // The copy has no spare room, so the first append to it moves it to a bigger block. An empty
    // run allocates nothing and keeps its default pointer.
    Run<T> r;
    if (n == 0) return r;
    r.data_ = arena_.array<T>(n);
    std::memcpy(static_cast<void*>(r.data_), first, n * sizeof(T));
    r.size_ = r.room_ = static_cast<std::uint32_t>(n);
    return r;
  }

  // Makes room for `n` more; a full run moves to a block twice its size (the old block stays in the
  // arena until the tree goes).
  template <class T>
  [[nodiscard]] Result<void> reserve(Run<T>& r, std::size_t n) {
    // Sizes are stored in 32 bits. Comparing `n` with what is left avoids an addition that could
    // overflow.
    if (n > std::numeric_limits<std::uint32_t>::max() - r.size_) {
      return fail(ErrorCode::TooLarge, "too many items in one container");
    }
    const std::size_t need = r.size_ + n;
    if (need > r.room_) {
      // A full run of four that needs one more gets eight slots; an empty one gets four; a bulk
      // add larger than double gets just what it needs.
      const std::size_t cap = std::min<std::size_t>(std::max<std::size_t>({need, std::size_t{r.room_} * 2, 4}),
                                                    std::numeric_limits<std::uint32_t>::max());
      T* fresh = arena_.array<T>(cap);
      if (r.size_ != 0) std::memcpy(static_cast<void*>(fresh), r.data_, r.size_ * sizeof(T));
      r.data_ = fresh;
      r.room_ = static_cast<std::uint32_t>(cap);
    }
    return {};
  }

  template <class T>
  [[nodiscard]] Result<void> append(Run<T>& r, const T* first, std::size_t n) {
    // Room has to be made first, since `reserve` may change `r.data_`, which the copy below writes
    // to.
    KREV_TRY(reserve(r, n));
    if (n != 0) std::memcpy(static_cast<void*>(r.data_ + r.size_), first, n * sizeof(T));
    r.size_ += static_cast<std::uint32_t>(n);
    return {};
  }

  // Counts values as they are made, shared constants included, plus the argument tuples that INST
  // and OBJ imply. With a limit of 3 the fourth value fails. DUP and memo reads push an existing
  // pointer and are not counted.
  [[nodiscard]] Result<void> count_value() {
    if (created_ >= options_.max_values) {
      return fail(ErrorCode::TooLarge, "too many values");
    }
    ++created_;
    return {};
  }

  // Does no counting: a caller that bypasses `push` has to call `count_value` itself.
  template <class T>
  const Value* make(T payload) {
    Value* v = arena_.array<Value>(1);
    new (v) Value(payload);
    return v;
  }

  template <class T>
  [[nodiscard]] Result<void> push(T payload) {
    KREV_TRY(count_value());
    stack_.push_back(make(payload));
    return {};
  }

  [[nodiscard]] Result<void> push_shared(const Value* v) {
    // Shared scalars count against the limit too, although they use no arena memory; otherwise a
    // long run of None could fill the stack without end.
    KREV_TRY(count_value());
    stack_.push_back(v);
    return {};
  }

  [[nodiscard]] Result<void> push_int(std::int64_t v) {
    // 0 to 255 point at the shared table; -1 and 256 get a value of their own.
    if (v >= 0 && static_cast<std::uint64_t>(v) < kSmallInts.size()) {
      return push_shared(&kSmallInts[static_cast<std::size_t>(v)]);
    }
    return push(v);
  }

  [[nodiscard]] Result<void> push_bool(bool v) { return push_shared(v ? &kTrue : &kFalse); }

  [[nodiscard]] Result<void> push_integer(Integer v) {
    if (v.big.empty()) return push_int(v.small);
    // The bytes are copied into the arena because `BigInt` only views them and `v` dies on return.
    return push(BigInt{copy_run(v.big.data(), v.big.size()).span()});
  }

  // Does not check the text: it must already be valid UTF-8, as `push_utf8` and the UNICODE opcode
  // ensure.
  [[nodiscard]] Result<void> push_text(std::string_view s) { return push(keep(s)); }
  [[nodiscard]] Result<void> push_utf8(std::string_view bytes);
  [[nodiscard]] Result<void> push_bytes(std::string_view s) { return push(Bytes{keep(s)}); }

  // Stores the two names as views without copying them, so the caller passes text that already
  // lies in the arena. Arguments may be null; keywords, state and items start out empty.
  const Object* make_object(std::string_view module, std::string_view name, bool called, const Value* args) {
    Object* o = arena_.array<Object>(1);
    new (o) Object{};
    o->module = module;
    o->name = name;
    o->called = called;
    o->args = args;
    return o;
  }

  [[nodiscard]] Result<const Value*> pop() {
    // Values below the last mark are out of reach. With three values on the stack and a mark at 3,
    // a pop fails instead of taking the third value.
    if (stack_.size() <= mark_floor()) {
      return fail(ErrorCode::StackUnderflow);
    }
    const Value* v = stack_.back();
    stack_.pop_back();
    return v;
  }

  // Drops the values above `size` (plain pointers: nothing to destroy).
  void truncate_stack(std::size_t size) { stack_.truncate(size); }

  // The stack height below which opcodes may not reach: that of the last mark, or zero without
  // marks.
  std::size_t mark_floor() const { return marks_.empty() ? 0 : marks_.back(); }

  // Removes the last mark and gives where it stood; the values above it stay on the stack.
  [[nodiscard]] Result<std::size_t> take_mark() {
    if (marks_.empty()) {
      return fail(ErrorCode::MarkMissing);
    }
    const std::size_t m = marks_.back();
    marks_.pop_back();
    return m;
  }

  // The values pushed since the last mark as a run of their own; the mark and they are removed.
  [[nodiscard]] Result<Items> pop_mark() {
    auto m = KREV_TRY(take_mark());
    // Copied before the stack is cut back, because later pushes reuse those slots.
    Items items = copy_run(stack_.data() + m, stack_.size() - m);
    truncate_stack(m);
    return items;
  }

  [[nodiscard]] Result<void> drop_mark() {
    auto m = KREV_TRY(take_mark());
    truncate_stack(m);
    return {};
  }

  // Moves the values from `first` up as key/value pairs onto `dest` and drops them from the stack.
  [[nodiscard]] Result<void> move_pairs(std::size_t first, Entries& dest) {
    // The caller has made sure that the number of values is even; an odd one would be dropped
    // silently here.
    const std::size_t n = (stack_.size() - first) / 2;
    KREV_TRY(reserve(dest, n));
    Entry* out = dest.data_ + dest.size_;
    for (std::size_t i = 0; i < n; ++i) {
      const Value* key = stack_[first + 2 * i];
      if (!hashable_key(key)) return fail(ErrorCode::Unhashable, "dict key");
      out[i] = Entry{key, stack_[first + 2 * i + 1]};
    }
    // The size grows only after every key has passed, so a bad key leaves the half-written pairs
    // outside the run.
    dest.size_ += static_cast<std::uint32_t>(n);
    truncate_stack(first);
    return {};
  }

  // Records the top of the stack under `index` and leaves it in place. It stores a pointer, so
  // items added to a container later also show through the memo.
  [[nodiscard]] Result<void> memo_put(std::uint64_t index) {
    if (stack_.size() <= mark_floor()) {
      return fail(ErrorCode::StackUnderflow, "memo put of an empty stack");
    }
    // CPython numbers memo entries densely; anything far off goes to the sparse map.
    if (index == memo_.size()) {
      memo_.push_back(stack_.back());
      ++memo_count_;
    } else if (index < memo_.size() + 4096) {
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

  // Looks in the dense part first. That part never shrinks, so where a key is held in both places
  // the dense one was written later and is the right answer. A null slot is a gap, not a value.
  [[nodiscard]] Result<void> memo_get(std::uint64_t index) {
    const Value* found = index < memo_.size() ? memo_[index] : nullptr;
    // A key put far ahead lives in the sparse map, even after the dense part grew past it.
    if (found == nullptr && !sparse_memo_.empty()) {
      if (auto it = sparse_memo_.find(index); it != sparse_memo_.end()) found = it->second;
    }
    if (found == nullptr) {
      return fail(ErrorCode::MemoMissing, std::to_string(index));
    }
    stack_.push_back(found);
    return {};
  }

  [[nodiscard]] Result<std::uint64_t> decimal_line() {
    auto line = read_line();
    if (!line) {
      return fail(ErrorCode::Truncated);
    }
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(line->data(), line->data() + line->size(), v);
    // The whole line must be an unsigned number. An empty line, a sign, a space or a number above
    // 64 bits is refused rather than read in part.
    if (ec != std::errc() || p != line->data() + line->size() || line->empty()) {
      return fail(ErrorCode::BadLine, "memo key");
    }
    return v;
  }

  // Dict keys and set elements must be hashable when they are added, as in CPython (what makes a
  // value unhashable cannot change afterwards).
  static bool hashable_key(const Value* v) { return v->kind() < Kind::List || is_hashable(*v); }
  // Stops at the first element that cannot be hashed. It has to run before the elements go into a
  // set, because the later sort does not check them.
  [[nodiscard]] Result<void> check_elements(const Value* const* first, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (!hashable_key(first[i])) return fail(ErrorCode::Unhashable, "set element");
    }
    return {};
  }

  static void sort_set(Items& items);
  void sort_dict(Entries& entries);
  static void sort_dict_any_keys(Entries& entries);
  void index_dict(Dict& dict);

  [[nodiscard]] Result<Integer> parse_decimal(std::string_view text);
  [[nodiscard]] Result<std::string> unescape_string(std::string_view quoted);
  [[nodiscard]] Result<std::string> unescape_raw_unicode(std::string_view line);
  [[nodiscard]] Result<void> push_string(std::string_view bytes);
  [[nodiscard]] Result<void> push_counted(std::uint64_t n, Kind kind);
  [[nodiscard]] Result<void> reduce(const Value* callable, const Value* args, const Value* kwargs, bool newobj);
  // Inlined into the read loop: a call per opcode costs more than most opcodes do.
  [[gnu::always_inline]] [[nodiscard]] inline Result<void> step(std::uint8_t op);
  [[nodiscard]] Result<void> finish(const Value* root);
  [[nodiscard]] Result<const Value*> parse();

  std::span<const std::uint8_t> data_;
  // Held by reference, like the arena below: neither is owned here.
  const ReadOptions& options_;
  Arena& arena_;
  std::size_t pos_ = 0;
  // Where the current opcode starts; `parse` sets it before each step so that `fail` can report
  // it.
  std::size_t op_offset_ = 0;
  bool stopped_ = false;
  std::size_t created_ = 0;
  ValueStack stack_;
  // Stack heights at the open marks, oldest first. Opcodes do not cut the stack below the last
  // one, so a height taken from here is never above the stack size and differences from it cannot
  // wrap.
  std::vector<std::size_t> marks_;
  // Indexed by memo key; a null pointer means that the key was not put here.
  std::vector<const Value*> memo_;
  // The starting value is not reported: `run` looks at this only after `fail` has set it.
  Error error_{ErrorCode::Truncated, 0, {}};
  // Scratch of sort_dict, kept between dicts.
  struct SortKey {
    std::uint64_t word;
    std::uint32_t pos;
  };
  std::vector<SortKey> sort_keys_;
  std::vector<Entry> sorted_entries_;
  std::unordered_map<std::uint64_t, const Value*> sparse_memo_;
  // How many keys have been put; MEMOIZE takes it as the next key.
  std::size_t memo_count_ = 0;
};

// Tries the 64-bit conversion first. What it does not take in full goes on to the slow path:
// numbers too large for it, a leading plus, and bad text, which is refused there.
Result<Integer> Reader::parse_decimal(std::string_view text) {
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec == std::errc() && p == text.data() + text.size()) {
    return Integer{v, {}};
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
  // Each digit passes over all bytes built so far, so the cost grows with the square of the
  // length; the limit keeps it bounded.
  if (digits.size() > kMaxDecimalDigits) {
    return fail(ErrorCode::TooLarge, "integer has too many digits");
  }
  // Magnitude in little-endian bytes, built digit by digit.
  std::vector<std::uint8_t> mag{0};
  // Multiplies by ten and adds the digit. For +300 the bytes go 03, then 1E (30), then 300 is 12C:
  // 2C stays and the carry appends 01, giving 2C 01.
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
  // Without it a magnitude of 128, the single byte 80, would be taken for -128.
  // `integer_from_twos` trims it again where it is not needed.
  mag.push_back(0);  // room for the sign bit
  // Negates by inverting every byte and adding one. A magnitude of 01 00 becomes FF FF, which
  // trims to FF, or -1.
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

Result<std::string> Reader::unescape_string(std::string_view quoted) {
  // The size test comes first in meaning: a single quote character is its own front and back, and
  // would otherwise pass as a quoted string.
  if (quoted.size() < 2 || quoted.front() != quoted.back() || (quoted.front() != '\'' && quoted.front() != '"')) {
    return fail(ErrorCode::BadLine, "STRING opcode argument must be quoted");
  }
  std::string_view s = quoted.substr(1, quoted.size() - 2);
  std::string out;
  // Enough for the whole result, since no escape yields more bytes than it takes up.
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
        // `i` stands on the x, so both digits must lie at i + 1 and i + 2. In \x41 the x is at 1
        // and the last digit at 3, in a text of four.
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
        // One to three octal digits. \101 gives 65, the letter A; \777 gives 511, of which the low
        // byte FF is kept.
        if (c >= '0' && c <= '7') {
          unsigned v = 0;
          std::size_t k = 0;
          for (; k < 3 && i + k < s.size() && s[i + k] >= '0' && s[i + k] <= '7'; ++k) {
            v = v * 8 + static_cast<unsigned>(s[i + k] - '0');
          }
          out.push_back(static_cast<char>(v & 0xFF));
          // One less than the digits used, because the loop itself steps over the last one.
          i += k - 1;
        } else {
          // An unknown escape keeps its backslash, as in Python.
          out.push_back('\\');
          out.push_back(c);
        }
    }
  }
  return out;
}

// Bytes outside an escape are code points in their own right, not UTF-8: E9 becomes the two bytes
// C3 A9. Backslashes not followed by u or U stay as they are.
Result<std::string> Reader::unescape_raw_unicode(std::string_view s) {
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
      // A lone surrogate, which CPython keeps, has no UTF-8 form.
      append_utf8(out, cp >= 0xD800 && cp <= 0xDFFF ? krev_core::kReplacementCharacter : cp);
      i += 1 + n;
    } else {
      append_utf8(out, c);
    }
  }
  return out;
}

// The text opcodes hold UTF-8 as CPython writes it, which lets lone surrogates through in their
// three-byte form: those become U+FFFD; anything else that is not UTF-8 fails, as in CPython.
Result<void> Reader::push_utf8(std::string_view bytes) {
  // `bad` is where the valid part ends. Text that is valid throughout takes the short way out,
  // with one copy into the arena.
  std::size_t bad = krev_core::valid_utf8_prefix(bytes);
  if (bad == bytes.size()) return push_text(bytes);
  std::string text;
  std::size_t done = 0;
  // Between `done` and `bad` lies valid text. For a, ED A0 80, b the first round appends a and
  // U+FFFD, sets `done` to 4 and finds `bad` at 5, the end; b is added after the loop.
  while (bad != bytes.size()) {
    if (!krev_core::starts_with_encoded_surrogate(bytes.substr(bad))) {
      return fail(ErrorCode::InvalidUtf8, "at byte " + std::to_string(bad) + " of the text");
    }
    text.append(bytes.substr(done, bad - done)).append(krev_core::kReplacementUtf8);
    done = bad + 3;
    bad = done + krev_core::valid_utf8_prefix(bytes.substr(done));
  }
  text.append(bytes.substr(done));
  return push_text(text);
}

Result<void> Reader::push_string(std::string_view bytes) {
  // The old string opcodes do not say whether they hold text or bytes, so the option decides. When
  // they are read as text, bytes that are not UTF-8 make the read fail.
  if (options_.decode_strings) return push_utf8(bytes);
  return push_bytes(bytes);
}

// A length-prefixed payload whose length was just read; checked against the bytes present.
Result<void> Reader::push_counted(std::uint64_t n, Kind kind) {
  // Checked before the length is used, so a false length cannot lead to a read or a copy beyond
  // the input.
  if (!have(n)) {
    return fail(ErrorCode::Truncated, "length " + std::to_string(n) + " exceeds the input");
  }
  const std::string_view bytes(reinterpret_cast<const char*>(data_.data() + pos_), static_cast<std::size_t>(n));
  pos_ += static_cast<std::size_t>(n);
  switch (kind) {
    case Kind::Text: return push_utf8(bytes);
    case Kind::Bytes: return push_bytes(bytes);
    // Reached with `Kind::None`, which the BINSTRING opcodes pass to leave the choice to
    // `push_string`.
    default: return push_string(bytes);
  }
}

// Turns a call in the pickle into a value; nothing is executed. Known builtins become sets or
// bytes, and the rest become an object marked as called, with its arguments kept. `newobj` skips
// the builtin cases.
Result<void> Reader::reduce(const Value* callable, const Value* args, const Value* kwargs,
                                          bool newobj) {
  const Object* ref = callable->as<Object>();
  // An object already marked as called is a result, not a class, and cannot be called again.
  if (ref == nullptr || ref->called) {
    return fail(ErrorCode::BadOperand, "callable is not a class reference");
  }
  if (args->kind() != Kind::Tuple) {
    return fail(ErrorCode::BadOperand, "arguments are not a tuple");
  }
  const Items& a = args->as<Tuple>()->items;
  const bool builtin = ref->module == "builtins" || ref->module == "__builtin__";
  if (!newobj) {
    // Builtins that CPython itself reduces to calls: read back as the data they stand for.
    if (builtin && (ref->name == "set" || ref->name == "frozenset")) {
      // Stays empty when there are no arguments, so set() gives an empty set.
      Items items;
      if (a.size() == 1 && a[0]->sequence() != nullptr) {
        // A copy: set elements are put in order in place, the sequence must stay as it is.
        items = copy_run(a[0]->sequence()->begin(), a[0]->sequence()->size());
      } else if (!a.empty()) {
        return fail(ErrorCode::BadOperand, std::string(ref->name) + " of a non-sequence");
      }
      // Elements are checked now but sorted and freed of duplicates only in `finish`.
      KREV_TRY(check_elements(items.begin(), items.size()));
      if (ref->name == "set") {
        return push(Set{items});
      }
      return push(FrozenSet{items});
    }
    if ((ref->module == "_codecs" && ref->name == "encode") ||
        (builtin && (ref->name == "bytearray" || ref->name == "bytes"))) {
      // bytes() and bytearray() without arguments are empty bytes. The encode function has no such
      // form and falls through to a plain called object.
      if (a.empty() && ref->name != "encode") {
        return push(Bytes{});
      }
      if (a.size() == 1 && a[0]->kind() == Kind::Bytes) {
        return push(*a[0]->as<Bytes>());
      }
      // The way older protocols write bytes: text plus the name of the latin1 codec. If a code
      // point is above FF the call is kept as an ordinary object below.
      if (a.size() == 2 && a[0]->text() != nullptr && a[1]->text() != nullptr &&
          (*a[1]->text() == "latin1" || *a[1]->text() == "latin-1")) {
        if (auto bytes = latin1_bytes(*a[0]->text())) {
          return push_bytes(*bytes);
        }
      }
    }
    if ((ref->module == "copy_reg" || ref->module == "copyreg") && ref->name == "_reconstructor" && !a.empty()) {
      if (const Object* cls = a[0]->as<Object>(); cls != nullptr && !cls->called) {
        // Gives an instance of the class in the first argument, without arguments; the others are
        // not kept. A BUILD that follows can still set its state.
        return push(make_object(cls->module, cls->name, true, nullptr));
      }
    }
  }
  // The cast is sound because the object was just made in the arena and is not shared yet.
  Object* obj = const_cast<Object*>(make_object(ref->module, ref->name, true, args));
  obj->kwargs = kwargs;
  return push(static_cast<const Object*>(obj));
}

// Runs one opcode, whose byte has already been consumed. Operands are checked with `have` before
// they are read, and stack reach with `mark_floor` before values are taken.
inline Result<void> Reader::step(std::uint8_t op) {
  switch (op) {
    case '(':  // MARK
      marks_.push_back(stack_.size());
      return {};
    case '.': {  // STOP
      // Ends the loop in `parse`; bytes after this one are left unread.
      stopped_ = true;
      return {};
    }
    case '0':  // POP
      // With nothing above the last mark, POP removes the mark itself, and fails if there is none.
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
      // The same pointer is pushed again, not a copy, so items added through one are seen through
      // the other.
      stack_.push_back(stack_.back());
      return {};
    case 'N': return push_shared(&kNone);
    case 0x88: return push_bool(true);
    case 0x89: return push_bool(false);
    case 'I': {  // INT
      auto line = read_line();
      if (!line) return fail(ErrorCode::Truncated);
      // Older protocols write False and True as the integers 00 and 01. This has to come before
      // the number is parsed, or they would turn into 0 and 1.
      if (*line == "00") return push_bool(false);
      if (*line == "01") return push_bool(true);
      auto v = KREV_TRY(parse_decimal(*line));
      return push_integer(std::move(v));
    }
    case 'L': {  // LONG
      auto line = read_line();
      if (!line) return fail(ErrorCode::Truncated);
      std::string_view t = *line;
      if (!t.empty() && t.back() == 'L') t.remove_suffix(1);
      auto v = KREV_TRY(parse_decimal(t));
      return push_integer(std::move(v));
    }
    // The four-byte form is signed; the one-byte and two-byte forms below are not.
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
      // Tested before the bytes are copied. A length of zero is allowed and means the number 0.
      if (n > kMaxBigIntBytes) return fail(ErrorCode::TooLarge, "integer of " + std::to_string(n) + " bytes");
      std::vector<std::uint8_t> bytes(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                      data_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
      pos_ += static_cast<std::size_t>(n);
      return push_integer(integer_from_twos(std::move(bytes)));
    }
    case 'F': {  // FLOAT
      auto line = read_line();
      if (!line) return fail(ErrorCode::Truncated);
      double d = 0;
      auto [p, ec] = std::from_chars(line->data(), line->data() + line->size(), d);
      // The number must take up the whole line, so "1.5x" is refused.
      if (ec != std::errc() || p != line->data() + line->size()) {
        return fail(ErrorCode::BadLine, "float");
      }
      return push(d);
    }
    case 'G': {  // BINFLOAT, big-endian
      if (!have(8)) return fail(ErrorCode::Truncated);
      std::uint64_t bits = 0;
      std::memcpy(&bits, data_.data() + pos_, 8);
      // The bytes come highest first: 3F F0 and six zeros make 1.0. Moving the bits over unchanged
      // keeps NaN payloads and the sign of zero.
      if constexpr (std::endian::native == std::endian::little) bits = std::byteswap(bits);
      pos_ += 8;
      return push(std::bit_cast<double>(bits));
    }
    case 'S': {  // STRING
      auto line = read_line();
      if (!line) return fail(ErrorCode::Truncated);
      auto s = KREV_TRY(unescape_string(*line));
      return push_string(s);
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
      auto s = KREV_TRY(unescape_raw_unicode(*line));
      // Goes straight to `push_text`, since the unescaping has already produced UTF-8.
      return push_text(s);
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
    // Bytes and byte arrays give the same kind of value, so the tree does not tell them apart.
    case 0x8e:  // BINBYTES8
    case 0x96:  // BYTEARRAY8
      if (!have(8)) return fail(ErrorCode::Truncated);
      return push_counted(read_le<std::uint64_t>(), Kind::Bytes);
    // A new value each time, never a shared constant: later opcodes fill containers in place.
    case ']': return push(List{});
    case '}': return push(Dict{});
    case ')': return push(Tuple{});
    case 0x8f: return push(Set{});
    case 'l':
    case 't':
    case 0x91: {  // LIST, TUPLE, FROZENSET
      auto items = KREV_TRY(pop_mark());
      if (op == 'l') return push(List{items});
      if (op == 't') return push(Tuple{items});
      KREV_TRY(check_elements(items.begin(), items.size()));
      return push(FrozenSet{items});
    }
    case 0x85:
    case 0x86:
    case 0x87: {  // TUPLE1..3
      // 85, 86 and 87 stand for one, two and three items.
      const std::size_t n = op - 0x84U;
      // Adds on the right instead of subtracting from the stack size, which could wrap below zero.
      if (stack_.size() < mark_floor() + n) return fail(ErrorCode::StackUnderflow);
      Items items = copy_run(stack_.data() + stack_.size() - n, n);
      truncate_stack(stack_.size() - n);
      return push(Tuple{items});
    }
    case 'd': {  // DICT
      // Only the mark is taken; the pairs stay on the stack until `move_pairs` has copied them.
      auto m = KREV_TRY(take_mark());
      if ((stack_.size() - m) % 2 != 0) return fail(ErrorCode::BadOperand, "odd number of dict items");
      Dict d;
      KREV_TRY(move_pairs(m, d.entries));
      return push(d);
    }
    case 'a': {  // APPEND
      auto v = KREV_TRY(pop());
      // Looked at again after the pop: the container must also lie above the last mark.
      if (stack_.size() <= mark_floor()) return fail(ErrorCode::StackUnderflow);
      Value& target = mut(stack_.back());
      if (target.kind() == Kind::List) return append(target.list_.items, &v, 1);
      if (target.kind() == Kind::Object) return append(target.object_->list_items, &v, 1);
      return fail(ErrorCode::BadOperand, std::string("APPEND to a ") + kind_name(target.kind()));
    }
    case 'e':
    case 0x90: {  // APPENDS, ADDITEMS
      auto m = KREV_TRY(take_mark());
      // The mark is gone by now, so the floor is that of the mark before it. The container sits
      // just below `m` and must be above that floor: with a list at 0 and the mark at 1, `m` is 1
      // and passes.
      if (m <= mark_floor()) return fail(ErrorCode::StackUnderflow);
      Value& target = mut(stack_[m - 1]);
      Items* dest = nullptr;
      if (target.kind() == Kind::List && op == 'e') {
        dest = &target.list_.items;
      } else if (target.kind() == Kind::Set && op == 0x90) {
        // Lists and objects take any value, so hashing is asked for only when the target is a set.
        KREV_TRY(check_elements(stack_.data() + m, stack_.size() - m));
        dest = &target.set_.items;
      } else if (target.kind() == Kind::Object) {
        dest = &target.object_->list_items;
      } else {
        return fail(ErrorCode::BadOperand, std::string("adding items to a ") + kind_name(target.kind()));
      }
      KREV_TRY(append(*dest, stack_.data() + m, stack_.size() - m));
      truncate_stack(m);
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
        auto m = KREV_TRY(take_mark());
        first = m;
        if ((stack_.size() - first) % 2 != 0) return fail(ErrorCode::BadOperand, "odd number of dict items");
      }
      // The container sits directly below the first key, so there must be a value between the
      // floor and `first`.
      if (first <= mark_floor()) return fail(ErrorCode::StackUnderflow);
      Value& target = mut(stack_[first - 1]);
      if (target.kind() == Kind::Dict) return move_pairs(first, target.dict_.entries);
      if (target.kind() == Kind::Object) return move_pairs(first, target.object_->dict_items);
      return fail(ErrorCode::BadOperand, std::string("setting items of a ") + kind_name(target.kind()));
    }
    case 'p': {
      auto idx = KREV_TRY(decimal_line());
      return memo_put(idx);
    }
    case 'q':
      if (!have(1)) return fail(ErrorCode::Truncated);
      return memo_put(read_le<std::uint8_t>());
    case 'r':
      if (!have(4)) return fail(ErrorCode::Truncated);
      return memo_put(read_le<std::uint32_t>());
    case 0x94:  // MEMOIZE
      // The key is the number of keys put so far, so the first MEMOIZE writes key 0 and the next
      // key 1.
      return memo_put(memo_count_);
    case 'g': {
      auto idx = KREV_TRY(decimal_line());
      return memo_get(idx);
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
      // CPython reads these names as strict UTF-8: no surrogates either.
      if (!krev_core::is_valid_utf8(*module) || !krev_core::is_valid_utf8(*name)) {
        return fail(ErrorCode::InvalidUtf8, "class name");
      }
      if (op == 'c') {
        return push(make_object(keep(*module), keep(*name), false, nullptr));
      }
      auto items = KREV_TRY(pop_mark());
      // The argument tuple is a value of its own, so it is counted as well as the object pushed
      // below.
      KREV_TRY(count_value());
      const Value* args = make(Tuple{items});
      return push(make_object(keep(*module), keep(*name), true, args));
    }
    case 0x93: {  // STACK_GLOBAL
      // The name was pushed last and so comes off first.
      auto name = KREV_TRY(pop());
      auto module = KREV_TRY(pop());
      if (name->text() == nullptr || module->text() == nullptr) {
        return fail(ErrorCode::BadOperand, "STACK_GLOBAL names are not text");
      }
      // No copy is needed: these texts belong to values that are already in the arena.
      return push(make_object(*module->text(), *name->text(), false, nullptr));
    }
    case 'o': {  // OBJ
      auto m = KREV_TRY(take_mark());
      if (stack_.size() == m) return fail(ErrorCode::StackUnderflow);
      // The class is the first value above the mark, and what follows it are the arguments.
      const Value* cls = stack_[m];
      Items rest = copy_run(stack_.data() + m + 1, stack_.size() - m - 1);
      truncate_stack(m);
      KREV_TRY(count_value());
      return reduce(cls, make(Tuple{rest}), nullptr, true);
    }
    case 'R':
    case 0x81:
    case 0x92: {  // REDUCE, NEWOBJ, NEWOBJ_EX
      const Value* kwargs = nullptr;
      if (op == 0x92) {
        // Operands come off in reverse: keywords, then arguments, then the class.
        auto k = KREV_TRY(pop());
        if (k->kind() != Kind::Dict) return fail(ErrorCode::BadOperand, "NEWOBJ_EX keywords are not a dict");
        kwargs = k;
      }
      auto args = KREV_TRY(pop());
      auto callable = KREV_TRY(pop());
      return reduce(callable, args, kwargs, op != 'R');
    }
    case 'b': {  // BUILD
      auto state = KREV_TRY(pop());
      if (stack_.size() <= mark_floor()) return fail(ErrorCode::StackUnderflow);
      Value& target = mut(stack_.back());
      if (target.kind() != Kind::Object) {
        return fail(ErrorCode::BadOperand, std::string("BUILD of a ") + kind_name(target.kind()));
      }
      // The state is stored as it is and not spread over the object's attributes. A second BUILD
      // replaces the first state.
      target.object_->state = state;
      return {};
    }
    case 0x80: {  // PROTO
      if (!have(1)) return fail(ErrorCode::Truncated);
      const std::uint8_t version = read_le<std::uint8_t>();
      // Versions 0 to 5 are accepted. The number is not kept, so it does not limit which opcodes
      // may follow.
      if (version > 5) return fail(ErrorCode::UnsupportedProtocol, std::to_string(version));
      return {};
    }
    case 0x95: {  // FRAME: only a hint for buffering
      if (!have(8)) return fail(ErrorCode::Truncated);
      const std::uint64_t n = read_le<std::uint64_t>();
      // The length is checked against the input but not skipped: the opcodes in the frame are read
      // by the same loop.
      if (!have(n)) return fail(ErrorCode::Truncated, "frame exceeds the input");
      return {};
    }
    case 0x98:  // READONLY_BUFFER
      if (stack_.size() <= mark_floor()) return fail(ErrorCode::StackUnderflow);
      // The value stays as it is, since the tree has no notion of a read-only buffer.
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

// Rejects cycles and nesting beyond the limit, and puts dict entries and set elements in key order.
Result<void> Reader::finish(const Value* root) {
  // A walk mark equal to this means the container is on the current path; a larger one means it is
  // done and holds its depth plus one. A lower one means not yet visited.
  constexpr std::uint32_t kOpen = 1;
  // A container being walked: what is left of its children, in up to three runs.
  struct Frame {
    const Value* node;
    const Value* const* item;
    const Value* const* item_end;
    const Entry* entry;
    const Entry* entry_end;
    std::uint32_t depth;      // deepest child seen, plus one
    std::uint8_t extra_left;  // of an object's arguments, keywords and state
    bool at_value;            // of the current entry, the key was done
  };
  // A list on the heap instead of recursion, so that deep nesting cannot exhaust the call stack.
  std::vector<Frame> walk;
  auto enter = [&](const Value* v) -> Result<void> {
    // Reaching a container that is still open means it contains itself, directly or through
    // others.
    if (v->walk_mark_ == kOpen) {
      return fail(ErrorCode::Cycle);
    }
    // The list is as long as the current path: with a limit of 2, a third container inside the
    // other two fails.
    if (walk.size() >= options_.max_depth) {
      return fail(ErrorCode::TooDeep, "more than " + std::to_string(options_.max_depth) + " levels");
    }
    v->walk_mark_ = kOpen;
    Frame f{v, nullptr, nullptr, nullptr, nullptr, 1, 0, false};
    auto items = [&f](const Items& r) {
      f.item = r.begin();
      f.item_end = r.end();
    };
    switch (v->kind()) {
      case Kind::List: items(v->list_.items); break;
      case Kind::Tuple: items(v->tuple_.items); break;
      case Kind::Set: items(v->set_.items); break;
      case Kind::FrozenSet: items(v->frozen_.items); break;
      case Kind::Dict:
        f.entry = v->dict_.entries.begin();
        f.entry_end = v->dict_.entries.end();
        break;
      case Kind::Object:
        items(v->object_->list_items);
        f.entry = v->object_->dict_items.begin();
        f.entry_end = v->object_->dict_items.end();
        // State, keywords and arguments are visited after the object's items.
        f.extra_left = 3;
        break;
      default: break;
    }
    walk.push_back(f);
    return {};
  };
  // Kinds below List have no children, so a scalar root needs no walk.
  if (root->kind() >= Kind::List) {
    KREV_TRY(enter(root));
  }
  while (!walk.empty()) {
    // `enter` may move the frames by growing the list, so this reference must not be used after
    // it; the call is the last thing the loop does.
    Frame& f = walk.back();
    const Value* c = nullptr;
    if (f.item != f.item_end) {
      c = *f.item++;
    } else if (f.entry != f.entry_end) {
      // Keys are nearly always scalars: then the value is taken in the same step.
      if (!f.at_value && f.entry->first->kind() >= Kind::List) {
        c = f.entry->first;
        f.at_value = true;
      } else {
        c = f.entry++->second;
        f.at_value = false;
      }
    } else if (f.extra_left != 0) {
      const Object& o = *f.node->object_;
      --f.extra_left;
      // The count goes 2, 1, 0 as the three are taken. Those that are null are skipped below.
      c = f.extra_left == 2 ? o.state : f.extra_left == 1 ? o.kwargs : o.args;
    } else {
      // Every child is done: sets and frozen sets (which may be keys) are in order before the
      // dicts above them are put in order.
      Value& done = mut(f.node);
      // Items of objects are left in the order in which they were written; sorting is for dicts
      // and sets.
      if (done.kind() == Kind::Dict) {
        sort_dict(done.dict_.entries);
        // Has to follow the sort, because the index stores the positions of entries.
        index_dict(done.dict_);
      } else if (done.kind() == Kind::Set) {
        sort_set(done.set_.items);
      } else if (done.kind() == Kind::FrozenSet) {
        sort_set(done.frozen_.items);
      }
      const std::uint32_t depth = f.depth;
      // Written, like the depth copied above, before the frame is popped, as `f` is gone after
      // that.
      f.node->walk_mark_ = depth + kOpen;
      walk.pop_back();
      if (!walk.empty()) {
        walk.back().depth = std::max(walk.back().depth, depth + 1);
      }
      continue;
    }
    if (c == nullptr || c->kind() < Kind::List) continue;
    // A container reached through several paths is walked once, and its recorded depth is used
    // from then on; otherwise nested sharing could make the walk grow exponentially. A mark of 4
    // means depth 3, so this node is at least 4 deep.
    if (c->walk_mark_ > kOpen) {
      f.depth = std::max(f.depth, c->walk_mark_ - kOpen + 1);
      if (f.depth > options_.max_depth) {
        return fail(ErrorCode::TooDeep, "more than " + std::to_string(options_.max_depth) + " levels");
      }
      continue;
    }
    KREV_TRY(enter(c));
  }

  return {};
}

void Reader::sort_set(Items& items) {
  auto less = [](const Value* a, const Value* b) { return compare_keys(*a, *b) < 0; };
  auto equal = [](const Value* a, const Value* b) { return compare_keys(*a, *b) == 0; };
  stable_sort_short(items.data_, items.data_ + items.size_, less);
  // Of equal elements the first one added stays, thanks to the stable sort: 2, 1, 2 becomes 1, 2.
  items.size_ = static_cast<std::uint32_t>(std::unique(items.data_, items.data_ + items.size_, equal) - items.data_);
}

// Moves the entries of a large dict next to a table of their text keys; a small one keeps none.
void Reader::index_dict(Dict& dict) {
  Entries& entries = dict.entries;
  const std::size_t n = entries.size_;
  // A power of two at least twice the number of entries: 100 entries get 256 slots. No more than
  // half are filled, so a probe always meets an empty slot and ends.
  const std::size_t slots = std::bit_ceil(2 * n);
  if (n < detail::kIndexedDictSize || slots > std::numeric_limits<std::uint32_t>::max()) {
    dict.index_slots_ = 0;
    return;
  }
  static_assert(sizeof(Entry) % alignof(std::uint32_t) == 0);
  // A single block holds the entries and, right behind them, the slots.
  auto* block = static_cast<std::byte*>(arena_.allocate(n * sizeof(Entry) + slots * sizeof(std::uint32_t)));
  auto* moved = reinterpret_cast<Entry*>(block);
  std::memcpy(static_cast<void*>(moved), entries.data_, n * sizeof(Entry));
  auto* index = reinterpret_cast<std::uint32_t*>(block + n * sizeof(Entry));
  // Zero marks an empty slot, which is why positions are stored plus one.
  std::memset(index, 0, slots * sizeof(std::uint32_t));
  for (std::size_t k = 0; k < n; ++k) {
    const std::string_view* t = moved[k].first->text();
    // Keys that are not text get no slot, so a lookup by text cannot find them here.
    if (t == nullptr) continue;
    // The mask replaces a division, since the slot count is a power of two. A taken slot sends the
    // search on to the next, wrapping at the end.
    std::size_t i = detail::text_hash(*t, detail::leading_word(*t)) & (slots - 1);
    while (index[i] != 0) i = (i + 1) & (slots - 1);
    index[i] = static_cast<std::uint32_t>(k + 1);
  }
  entries.data_ = moved;
  entries.room_ = 0;  // the index follows the entries
  dict.index_slots_ = static_cast<std::uint32_t>(slots);
}

// Keys are nearly always texts: those are sorted by their leading words, worked out once per key,
// with the position as the last tie-break so that of equal keys the last one written wins.
void Reader::sort_dict(Entries& entries) {
  const std::size_t n = entries.size_;
  if (n < 2) return;
  Entry* first = entries.data_;
  sort_keys_.clear();
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view* t = first[i].first->text();
    // One key of another kind sends the whole dict to the general sort.
    if (t == nullptr) return sort_dict_any_keys(entries);
    sort_keys_.push_back({detail::leading_word(*t), static_cast<std::uint32_t>(i)});
  }
  auto text_at = [first](const SortKey& k) { return *first[k.pos].first->text(); };
  auto less = [&](const SortKey& a, const SortKey& b) {
    // Comparing two numbers settles pairs whose words differ; the texts are read only on a tie.
    if (a.word != b.word) return a.word < b.word;
    if (const int c = text_at(a).compare(text_at(b)); c != 0) return c < 0;
    return a.pos < b.pos;
  };
  auto same = [&](const SortKey& a, const SortKey& b) { return a.word == b.word && text_at(a) == text_at(b); };
  const bool in_order = std::is_sorted(sort_keys_.begin(), sort_keys_.end(), less);
  if (!in_order) std::sort(sort_keys_.begin(), sort_keys_.end(), less);
  const bool unique = std::adjacent_find(sort_keys_.begin(), sort_keys_.end(), same) == sort_keys_.end();
  // Entries already sorted and without duplicates stay untouched. Both tests are needed, since
  // equal keys in written order also pass as sorted.
  if (in_order && unique) return;
  // Built in a scratch list, because the sorted positions refer to the old order, which copying in
  // place would overwrite.
  sorted_entries_.clear();
  for (std::size_t k = 0; k < n; ++k) {
    // Keeps the last of a row of equal keys. For b=1, a=2, b=3 the order becomes a=2, b=1, b=3,
    // and b=1 is skipped.
    if (k + 1 < n && same(sort_keys_[k], sort_keys_[k + 1])) continue;
    sorted_entries_.push_back(first[sort_keys_[k].pos]);
  }
  std::memcpy(static_cast<void*>(first), sorted_entries_.data(), sorted_entries_.size() * sizeof(Entry));
  entries.size_ = static_cast<std::uint32_t>(sorted_entries_.size());
}

// Handles dicts with a key that is not text. The sort must be stable: equal keys have to stay in
// written order for the last one to win.
void Reader::sort_dict_any_keys(Entries& entries) {
  auto less = [](const Entry& a, const Entry& b) {
    const std::string_view* x = a.first->text();
    const std::string_view* y = b.first->text();
    if (x != nullptr && y != nullptr) return detail::text_less(*x, *y);
    return compare_keys(*a.first, *b.first) < 0;
  };
  Entry* first = entries.data_;
  Entry* last = first + entries.size_;
  if (!std::is_sorted(first, last, less)) {
    stable_sort_short(first, last, less);
  }
  auto same = [&](const Entry& a, const Entry& b) { return !less(a, b) && !less(b, a); };
  Entry* dup = std::adjacent_find(first, last, same);
  // Without duplicates nothing has to move.
  if (dup == last) return;
  // Of equal keys the last one written wins, as in Python.
  Entry* out = dup;
  // Compacts in place, with `out` always behind `e`. For 1=a, 1=b, 2=c the second overwrites the
  // first, then 2=c moves up, and the size becomes 2.
  for (Entry* e = dup + 1; e != last; ++e) {
    if (same(*out, *e)) {
      *out = *e;
    } else {
      *++out = *e;
    }
  }
  entries.size_ = static_cast<std::uint32_t>(out + 1 - first);
}

std::expected<Prefix, Error> Reader::run(const std::shared_ptr<Tree>& tree) {
  auto parsed = parse();
  if (!parsed) return std::unexpected(std::move(error_));
  // The result shares ownership of the tree, so the arena lives as long as the value does. The
  // position is just past STOP.
  return Prefix{ValuePtr(tree, *parsed), pos_};
}

Result<const Value*> Reader::parse() {
  while (!stopped_) {
    if (pos_ >= data_.size()) {
      // A missing STOP is reported at the end of the input, not at the last opcode.
      op_offset_ = pos_;
      return fail(ErrorCode::Truncated, "no STOP opcode");
    }
    op_offset_ = pos_;
    const std::uint8_t op = data_[pos_++];
    KREV_TRY(step(op));
  }
  if (stack_.empty()) {
    return fail(ErrorCode::StackUnderflow, "STOP with an empty stack");
  }
  // The top of the stack is the result; values left below it are ignored and not walked.
  const Value* root = stack_.back();
  KREV_TRY(finish(root));
  return root;
}

// Reads one pickle from the front and says how many bytes it used, so bytes may follow it. On
// failure the tree and its arena are freed on return.
std::expected<Prefix, Error> read_prefix(std::span<const std::uint8_t> data, const ReadOptions& options) {
  // Most of a pickle's bytes become values of about their own size: one block nearly always holds the tree.
  auto tree = std::make_shared<Tree>(data.size() * 2);
  Reader reader(data, options, tree->arena);
  return reader.run(tree);
}

// Like `read_prefix`, but the pickle must fill the input; the error's offset is that of the first
// extra byte.
std::expected<ValuePtr, Error> read(std::span<const std::uint8_t> data, const ReadOptions& options) {
  auto prefix = KREV_TRY(read_prefix(data, options));
  if (prefix.consumed != data.size()) {
    return std::unexpected(
        Error{ErrorCode::TrailingBytes, prefix.consumed, std::to_string(data.size() - prefix.consumed) + " bytes"});
  }
  return std::move(prefix.value);
}

}  // namespace dovuzeruro::pickle
