/*
 * Writing takes two steps per value: serialize appends whatever lies outside the image to
 * Writer::buf and leaves the positions in a Resolver, then resolve fills the image once its own
 * position is known. Reading also takes two: check walks the bytes with a Checker, and convert
 * builds the values with a Converter. Convert tests no bounds or tags, so it may run only on bytes
 * that check accepted with the same type. Serialize and check must visit parts in the same order,
 * because the Checker's lower bound only moves forward. Composite codecs do nothing but forward
 * these four calls to the codecs of their parts.
 */
#pragma once
// The project's one zero-copy archive engine, shared by the parameter cache, the capture-point layout files
// and the collaboration messages. Every value has a fixed-size image; texts, lists, maps and their contents
// live before the image that points at them through relative offsets, and the root comes last.
// `Codec<T>` knows a type's image: its size and alignment, how to write its out-of-line data and then its
// image, how to check an image without trusting anything, and how to convert it back. A record lists its
// fields once with KREV_ARCHIVE_FIELDS (inside namespace krev_core::archive); their order is the stored order.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "krev_core/utf8.hpp"

namespace krev_core::archive {

// Works for any alignment above zero, not just powers of two, and leaves a multiple as it is: 5
// with alignment 4 gives 8, and 8 stays 8.
constexpr std::size_t align_up(std::size_t v, std::size_t a) { return (v + a - 1) / a * a; }

// Nearly every text is ASCII: those pass here without the full check.
inline bool valid_utf8(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word = 0;
    // Copying the eight bytes avoids an unaligned read, since a text may start at any address.
    std::memcpy(&word, p + i, 8);
    // The mask picks the top bit of each of the eight bytes. On a hit i still points at the start
    // of this word, so the byte loop below finds the offending byte itself.
    if ((word & 0x8080808080808080ULL) != 0) break;
  }
  for (; i < n; ++i) {
    // The full check starts again at p rather than at i, so it judges the text as a whole.
    if (p[i] >= 0x80) return krev_core::is_valid_utf8(std::string_view(reinterpret_cast<const char*>(p), n));
  }
  return true;
}

// One stored field of a record: its name (exports use it) and its member.
template <class T, class M>
struct Field {
  const char* name;
  M T::*ptr;
  using Type = M;
};

// Left undefined on purpose: KREV_ARCHIVE_FIELDS specializes it per type, and the Record concept
// recognizes a record by whether `fields` exists.
template <class T>
struct RecordFields;

// The number of members of an aggregate: the most initializers it takes. A field list that misses a member
// would drop it from the archive without a word, so the lists are checked against it.
struct AnyField {
  template <class U>
  operator U() const;  // never defined: only named in unevaluated operands
};
// Adds one AnyField at a time until T no longer accepts the list, then returns the last count that
// worked. For a struct of two members, one and two initializers compile and a third does not, so
// the result is 2.
template <class T, class... A>
constexpr std::size_t aggregate_members() {
  if constexpr (requires { T{A{}..., AnyField{}}; }) {
    return aggregate_members<T, A..., AnyField>();
  } else {
    return sizeof...(A);
  }
}

template <class T>
concept Record = requires { RecordFields<T>::fields; };

// clang-format off
#define KREV_ARCHIVE_FIELD(T, f) ::krev_core::archive::Field<T, decltype(T::f)>{#f, &T::f}
// The preprocessor has no loops, so each of these macros applies m to its first field and hands
// the rest to the macro one lower, with commas between the results. A record can list at most 32
// fields; a longer one needs another step here and a longer count list below.
#define KREV_ARCHIVE_FE_1(m, T, x) m(T, x)
#define KREV_ARCHIVE_FE_2(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_1(m, T, __VA_ARGS__)
#define KREV_ARCHIVE_FE_3(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_2(m, T, __VA_ARGS__)
#define KREV_ARCHIVE_FE_4(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_3(m, T, __VA_ARGS__)
#define KREV_ARCHIVE_FE_5(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_4(m, T, __VA_ARGS__)
#define KREV_ARCHIVE_FE_6(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_5(m, T, __VA_ARGS__)
#define KREV_ARCHIVE_FE_7(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_6(m, T, __VA_ARGS__)
#define KREV_ARCHIVE_FE_8(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_7(m, T, __VA_ARGS__)
#define KREV_ARCHIVE_FE_9(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_8(m, T, __VA_ARGS__)
#define KREV_ARCHIVE_FE_10(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_9(m, T, __VA_ARGS__)
#define KREV_ARCHIVE_FE_11(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_10(m, T, __VA_ARGS__)
#define KREV_ARCHIVE_FE_12(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_11(m, T, __VA_ARGS__)
#define KREV_ARCHIVE_FE_13(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_12(m, T, __VA_ARGS__)
#define KREV_ARCHIVE_FE_14(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_13(m, T, __VA_ARGS__)
#define KREV_ARCHIVE_FE_15(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_14(m, T, __VA_ARGS__)
#define KREV_ARCHIVE_FE_16(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_15(m, T, __VA_ARGS__)
#define KREV_ARCHIVE_FE_17(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_16(m, T, __VA_ARGS__)
#define KREV_ARCHIVE_FE_18(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_17(m, T, __VA_ARGS__)
#define KREV_ARCHIVE_FE_19(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_18(m, T, __VA_ARGS__)
#define KREV_ARCHIVE_FE_20(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_19(m, T, __VA_ARGS__)
#define KREV_ARCHIVE_FE_21(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_20(m, T, __VA_ARGS__)
#define KREV_ARCHIVE_FE_22(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_21(m, T, __VA_ARGS__)
#define KREV_ARCHIVE_FE_23(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_22(m, T, __VA_ARGS__)
#define KREV_ARCHIVE_FE_24(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_23(m, T, __VA_ARGS__)
#define KREV_ARCHIVE_FE_25(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_24(m, T, __VA_ARGS__)
#define KREV_ARCHIVE_FE_26(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_25(m, T, __VA_ARGS__)
#define KREV_ARCHIVE_FE_27(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_26(m, T, __VA_ARGS__)
#define KREV_ARCHIVE_FE_28(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_27(m, T, __VA_ARGS__)
#define KREV_ARCHIVE_FE_29(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_28(m, T, __VA_ARGS__)
#define KREV_ARCHIVE_FE_30(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_29(m, T, __VA_ARGS__)
#define KREV_ARCHIVE_FE_31(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_30(m, T, __VA_ARGS__)
#define KREV_ARCHIVE_FE_32(m, T, x, ...) m(T, x), KREV_ARCHIVE_FE_31(m, T, __VA_ARGS__)
// Returns its 33rd argument. KREV_ARCHIVE_FE_N puts the fields in front of the numbers 32 down to
// 1, so each field pushes the numbers one place to the right: with three fields the 33rd argument
// is the 30th number, which is 3.
#define KREV_ARCHIVE_FE_COUNT(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, _18, _19, _20, _21, _22, _23, _24, _25, _26, _27, _28, _29, _30, _31, _32, N, ...) N
#define KREV_ARCHIVE_FE_N(...) KREV_ARCHIVE_FE_COUNT(__VA_ARGS__, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1)
// Pasting needs this second level: KREV_ARCHIVE_FE_SEL expands its argument to a number first,
// whereas ## applied directly would paste the unexpanded macro call.
#define KREV_ARCHIVE_FE_CAT(a, b) a##b
#define KREV_ARCHIVE_FE_SEL(n) KREV_ARCHIVE_FE_CAT(KREV_ARCHIVE_FE_, n)
// Turns the field list into a tuple of Field objects that RecordCodec unpacks. The member count is
// compared for aggregates only; a type with constructors or private members passes without that
// test, so its list has to be kept complete by hand. Adding, removing or moving a field changes
// the offsets and therefore the stored format.
#define KREV_ARCHIVE_FIELDS(T, ...)                                                                       \
  template <>                                                                                             \
  struct RecordFields<T> {                                                                                \
    static constexpr auto fields = std::make_tuple(KREV_ARCHIVE_FE_SEL(KREV_ARCHIVE_FE_N(__VA_ARGS__))(KREV_ARCHIVE_FIELD, T, __VA_ARGS__)); \
    static_assert(!std::is_aggregate_v<T> ||                                                              \
                      ::krev_core::archive::aggregate_members<T>() == std::tuple_size_v<decltype(fields)>, \
                  "the field list must name every member");                                               \
  }
// A record without fields: an empty image of one byte.
#define KREV_ARCHIVE_NO_FIELDS(T)                                                                         \
  template <>                                                                                             \
  struct Codec<T> : EmptyCodec<T> {}
// clang-format on

struct Writer {
  // Grows during serialize, which can move it in memory. Codecs therefore pass positions around
  // and take a raw pointer only after the last resize that concerns them.
  std::vector<std::uint8_t> buf;
  // Position of each shared list already written, by the address of the list. The lists must stay
  // alive during the whole write, because a new list at a reused address would be taken for the
  // old one.
  std::unordered_map<const void*, std::size_t> shared;
  std::string error;

  std::size_t pos() const { return buf.size(); }
  // Alignment counts from the start of the archive, and the gap is filled with zeros so that equal
  // values give equal bytes.
  void pad(std::size_t a) { buf.resize(align_up(buf.size(), a), 0); }
  bool fail(std::string message) {
    // The first message is kept, as it names the cause. The false result lets a codec fail and
    // return in one statement.
    if (error.empty()) error = std::move(message);
    return false;
  }
};

// Least significant byte first: 0x01020304 is stored as 04 03 02 01.
inline void put_u32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void put_u64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// A relative offset stored at `field` pointing at `target`.
inline void put_rel(std::uint8_t* p, std::size_t field, std::size_t target) {
  // The subtraction is signed, because data usually lies before the image that refers to it: a
  // field at 100 with its target at 40 stores -60. The distance has to fit in a signed 32-bit
  // number.
  put_u32(p, static_cast<std::uint32_t>(
                 static_cast<std::int32_t>(static_cast<std::int64_t>(target) - static_cast<std::int64_t>(field))));
}

// Where an empty list may point. Each format states its own rule; the default is the general one.
enum class EmptyLists : std::uint8_t {
  // Like any data: inside the allowed range, after the data of earlier siblings and before the parent.
  InRange,
  // Anywhere inside the archive up to its own list field, aligned: the capture-point layout files, whose
  // writers may point an empty list into their table or before earlier texts.
  UpToItsField,
};

struct Checker {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t start = 0;  // data of the next sibling may not begin before this
  std::size_t end = 0;    // nor reach past this (its parent's image)
  EmptyLists empty_lists = EmptyLists::InRange;
  int depth = 0;
  // Shared lists already checked, by position, with a mark for the element type and the element
  // count. A later reference must agree with both.
  std::unordered_map<std::size_t, std::pair<const void*, std::uint32_t>> shared;
  const char* reason = nullptr;  // the first failed rule, for error texts

  // Keeps the innermost reason, since a failing part rejects before its parents do, and returns
  // false for direct use in a return statement.
  bool reject(const char* why) {
    if (reason == nullptr) reason = why;
    return false;
  }

  // The readers test no bounds. A caller may read only inside an image that an enclosing call to
  // enter has claimed, or after its own comparison with the range.
  std::uint8_t u8(std::size_t p) const { return data[p]; }
  std::uint32_t u32(std::size_t p) const {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{data[p + static_cast<std::size_t>(i)]} << (8 * i);
    return v;
  }
  std::int32_t i32(std::size_t p) const { return static_cast<std::int32_t>(u32(p)); }
  // The target of the relative offset at `field` counted from `base`, when inside the payload.
  std::optional<std::size_t> target(std::size_t field, std::size_t base) const {
    // Computed in 64 bits, so a hostile or huge offset cannot wrap around. A target equal to size
    // is let through because an empty range may sit at the very end; whether any bytes fit there
    // is decided by enter.
    const std::int64_t t = static_cast<std::int64_t>(base) + i32(field);
    if (t < 0 || t > static_cast<std::int64_t>(size)) return std::nullopt;
    return static_cast<std::size_t>(t);
  }
  // Claims [at, at + bytes) and checks its contents with the range ending at `at`.
  template <class F>
  bool enter(std::size_t at, std::size_t bytes, std::size_t align, F&& contents) {
    // The order of the tests matters: at is known to be no larger than end before the subtraction,
    // and comparing bytes with the remaining room avoids an overflow in at + bytes.
    if (at < start || at > end || bytes > end - at) return reject("data lies outside its parent's range");
    if (at % align != 0) return reject("data is not aligned");
    const std::size_t saved = end;
    // While the contents are checked, whatever they refer to must end at or before this block.
    // With a list's images at 40 to 72, the texts of its elements must lie below 40; afterwards
    // start becomes 72, so the next sibling's data cannot overlap them. This is why two fields
    // cannot claim the same bytes.
    end = at;
    const bool ok = contents();
    end = saved;
    if (!ok) return false;
    start = at + bytes;
    return true;
  }
  // Under EmptyLists::UpToItsField an empty range reads no byte and claims none: it need only lie inside the
  // archive, at or before the field that refers to it, and be aligned.
  bool empty_range(std::size_t at, std::size_t field, std::size_t align) {
    if (at > field || at > size) return reject("data lies outside its parent's range");
    if (at % align != 0) return reject("data is not aligned");
    return true;
  }
};

// Shared lists converted so far, by archive position. Converters of one payload running on several
// threads share one, so records that shared a list share it again after the load.
class SharedLists {
 public:
  std::shared_ptr<const void> find(std::size_t at) const {
    // The lock covers the lookup alone, not the conversion that follows a miss, so two threads may
    // convert the same list at the same time. keep settles which copy is used.
    std::lock_guard lock(mutex_);
    auto it = lists_.find(at);
    return it == lists_.end() ? nullptr : it->second;
  }
  // The list kept for `at`: `list` unless another thread kept one first.
  std::shared_ptr<const void> keep(std::size_t at, std::shared_ptr<const void> list) {
    std::lock_guard lock(mutex_);
    // try_emplace leaves an existing entry untouched, so the slower thread gets the first list
    // back and its own copy is dropped. Callers must use the returned pointer, or the sharing is
    // lost.
    return lists_.try_emplace(at, std::move(list)).first->second;
  }

 private:
  // Mutable because find is const but still has to lock.
  mutable std::mutex mutex_;
  std::unordered_map<std::size_t, std::shared_ptr<const void>> lists_;
};

struct Converter {
  // There is no size next to it: conversion trusts offsets and counts, which is sound only for
  // bytes that a Checker has accepted.
  const std::uint8_t* data = nullptr;
  // Must be set when a payload holds shared lists, as their codec uses it without a null test.
  SharedLists* shared = nullptr;

  std::uint32_t u32(std::size_t p) const {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{data[p + static_cast<std::size_t>(i)]} << (8 * i);
    return v;
  }
  std::size_t target(std::size_t field, std::size_t base) const {
    return static_cast<std::size_t>(static_cast<std::int64_t>(base) + static_cast<std::int32_t>(u32(field)));
  }
};

// Has no general definition, so a type without a codec stops the build instead of being copied in
// some default way.
template <class T>
struct Codec;

// Stands for a value that puts nothing outside its image. The ordered map also uses it to
// recognize value types it can store.
struct NoResolver {};

// ---- Scalars ----

static_assert(std::endian::native == std::endian::little, "images are little-endian and copied as such");

template <class T>
struct ScalarCodec {
  // The alignment equals the size, so a 64-bit number lies on a multiple of 8 within the archive.
  static constexpr std::size_t size = sizeof(T);
  static constexpr std::size_t align = sizeof(T);
  using Resolver = NoResolver;
  static bool serialize(Writer&, const T&, Resolver&) { return true; }
  static void resolve(std::uint8_t* img, std::size_t, const Resolver&, const T& v) {
    if constexpr (std::is_same_v<T, bool>) {
      img[0] = v ? 1 : 0;
    } else {
      // Going through the bit pattern carries floating-point values over exactly, including the
      // sign of zero and the bits of a NaN.
      std::uint64_t bits = 0;
      std::memcpy(&bits, &v, sizeof(T));
      for (std::size_t i = 0; i < sizeof(T); ++i) img[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
  }
  static bool check(Checker& c, std::size_t pos) {
    // Every bit pattern is a legal number, but a bool holding anything besides 0 or 1 would be
    // undefined behaviour once loaded, so only bool is tested.
    if constexpr (std::is_same_v<T, bool>) return c.u8(pos) <= 1 || c.reject("bool is neither 0 nor 1");
    return true;
  }
  static void convert(Converter& c, std::size_t pos, T& out) {
    if constexpr (std::is_same_v<T, bool>) {
      out = c.data[pos] != 0;
    } else {
      std::uint64_t bits = 0;
      for (std::size_t i = 0; i < sizeof(T); ++i) bits |= std::uint64_t{c.data[pos + i]} << (8 * i);
      std::memcpy(&out, &bits, sizeof(T));  // little-endian hosts only, like the images themselves
    }
  }
};

template <>
struct Codec<bool> : ScalarCodec<bool> {};
template <>
struct Codec<std::uint8_t> : ScalarCodec<std::uint8_t> {};
template <>
struct Codec<std::uint32_t> : ScalarCodec<std::uint32_t> {};
template <>
struct Codec<std::int32_t> : ScalarCodec<std::int32_t> {};
template <>
struct Codec<std::uint64_t> : ScalarCodec<std::uint64_t> {};
template <>
struct Codec<std::int64_t> : ScalarCodec<std::int64_t> {};
template <>
struct Codec<float> : ScalarCodec<float> {};
template <>
struct Codec<std::uint16_t> : ScalarCodec<std::uint16_t> {};
template <>
struct Codec<double> : ScalarCodec<double> {};

// A one-byte enumeration whose stored number must be below `Limit`.
template <class E, unsigned Limit>
struct EnumCodec {
  static constexpr std::size_t size = 1;
  static constexpr std::size_t align = 1;
  using Resolver = NoResolver;
  static bool serialize(Writer&, const E&, Resolver&) { return true; }
  static void resolve(std::uint8_t* img, std::size_t, const Resolver&, const E& v) {
    img[0] = static_cast<std::uint8_t>(v);
  }
  // With Limit 3 the numbers 0, 1 and 2 pass. convert casts without testing, so this is where an
  // unknown number is stopped.
  static bool check(Checker& c, std::size_t pos) { return c.u8(pos) < Limit || c.reject("enumeration out of range"); }
  static void convert(Converter& c, std::size_t pos, E& out) { out = static_cast<E>(c.data[pos]); }
};

// ---- Texts ----

template <>
struct Codec<std::string> {
  // The image has two forms. Up to eight bytes of text sit in it directly, padded with 0xFF; a
  // longer text stores its length in the first four bytes and an offset in the last four. The
  // first byte tells them apart: valid UTF-8 contains no 0xFF and cannot begin with 0x80 to 0xBF,
  // so those values are free to act as marks.
  static constexpr std::size_t size = 8;
  static constexpr std::size_t align = 4;
  using Resolver = std::size_t;  // position of a long text's bytes
  // The length has 30 bits to live in: six in the first byte and 24 in the three bytes after it.
  static constexpr std::size_t kMaxLength = std::size_t{1} << 30;

  static bool serialize(Writer& w, const std::string& s, Resolver& at) {
    if (s.size() >= kMaxLength) return w.fail("text of 2^30 bytes or more");
    if (!valid_utf8(reinterpret_cast<const std::uint8_t*>(s.data()), s.size())) {
      return w.fail("text is not valid UTF-8");
    }
    // A short text leaves the resolver as it is; resolve makes the same size test and does not
    // read it.
    if (s.size() <= 8) return true;
    at = w.pos();
    w.buf.insert(w.buf.end(), s.begin(), s.end());
    return true;
  }
  static void resolve(std::uint8_t* img, std::size_t pos, const Resolver& at, const std::string& s) {
    if (s.size() <= 8) {
      std::memset(img, 0xFF, 8);
      std::memcpy(img, s.data(), s.size());
      return;
    }
    const auto n = static_cast<std::uint32_t>(s.size());
    // The low six bits go into the first byte beside the mark 0x80, the rest into the upper three
    // bytes. For 100 bytes, 36 | 0x80 gives 0xA4 and 100 >> 6 gives 1, so the word is 0x1A4;
    // reading back yields 1 * 64 + 36 = 100.
    put_u32(img, (n & 0x3F) | 0x80 | ((n >> 6) << 8));
    // The offset is stored at byte 4 but counts from the start of the image, and check and convert
    // pass pos as the base to match.
    put_rel(img + 4, pos, at);
  }
  static bool check(Checker& c, std::size_t pos) {
    const std::uint8_t first = c.u8(pos);
    if (first == 0xFF) return true;
    if (first >= 0x80 && first <= 0xBF) {
      const std::uint32_t word = c.u32(pos);
      const std::size_t n = (std::size_t{word >> 8} << 6) | (first & 0x3F);
      // Refusing this keeps one form per length: whatever fits in the image must be stored there.
      if (n <= 8) return c.reject("short text stored out of line");
      auto t = c.target(pos + 4, pos);
      if (!t) return c.reject("text lies outside the archive");
      return c.enter(*t, n, 1, [&] { return valid_utf8(c.data + *t, n) || c.reject("text is not valid UTF-8"); });
    }
    // The text ends at the first 0xFF or after eight bytes, so a full eight-byte text has no
    // padding. A first byte that can begin neither form, such as 0xFE, also arrives here and fails
    // the UTF-8 test.
    std::size_t n = 0;
    while (n < 8 && c.u8(pos + n) != 0xFF) ++n;
    return valid_utf8(c.data + pos, n) || c.reject("text is not valid UTF-8");
  }
  static void convert(Converter& c, std::size_t pos, std::string& out) {
    const std::uint8_t first = c.data[pos];
    if (first == 0xFF) {
      out.clear();
    } else if (first >= 0x80 && first <= 0xBF) {
      const std::size_t n = (std::size_t{c.u32(pos) >> 8} << 6) | (first & 0x3F);
      out.assign(reinterpret_cast<const char*>(c.data + c.target(pos + 4, pos)), n);
    } else {
      std::size_t n = 0;
      while (n < 8 && c.data[pos + n] != 0xFF) ++n;
      out.assign(reinterpret_cast<const char*>(c.data + pos), n);
    }
  }
};

// ---- Element arrays shared by lists and shared lists ----

template <class T>
bool serialize_array(Writer& w, const std::vector<T>& items, std::size_t& at) {
  using C = Codec<T>;
  // The images must lie side by side, so the outside data of all elements is written first and
  // their positions are held here until the images can be filled.
  std::vector<typename C::Resolver> rs(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!C::serialize(w, items[i], rs[i])) return false;
  }
  w.pad(C::align);
  at = w.pos();
  // The zeros matter: an empty optional and a null shared list write nothing in resolve and rely
  // on their tag byte already being 0.
  w.buf.resize(at + items.size() * C::size, 0);
  for (std::size_t i = 0; i < items.size(); ++i) {
    C::resolve(w.buf.data() + at + i * C::size, at + i * C::size, rs[i], items[i]);
  }
  return true;
}

// The `count` images at `at`, referred to by the list field at `field`.
template <class T>
bool check_array(Checker& c, std::size_t at, std::uint32_t count, std::size_t field) {
  using C = Codec<T>;
  if (count == 0 && c.empty_lists == EmptyLists::UpToItsField) return c.empty_range(at, field, C::align);
  // Bounds the product below by the archive size before it is computed, and stops an absurd count
  // early. The lower limit of 1 avoids dividing by zero for element types whose image has no
  // bytes.
  if (count > c.size / std::max<std::size_t>(C::size, 1)) return c.reject("list longer than the archive");
  return c.enter(at, count * C::size, C::align, [&] {
    for (std::size_t i = 0; i < count; ++i) {
      if (!C::check(c, at + i * C::size)) return false;
    }
    return true;
  });
}

// Whether an array of T's images is byte for byte an array of T in memory (defined at the end).
template <class T>
bool image_is_memory();

template <class T>
void convert_array(Converter& c, std::size_t at, std::uint32_t count, std::vector<T>& out) {
  out.clear();
  if constexpr (std::is_trivially_copyable_v<T> && std::is_default_constructible_v<T>) {
    // Points, colours and the like: one copy for the whole list.
    if (image_is_memory<T>()) {
      out.resize(count);
      // An empty vector may hand out a null pointer, which memcpy does not accept even for zero
      // bytes.
      if (count > 0) std::memcpy(static_cast<void*>(out.data()), c.data + at, std::size_t{count} * sizeof(T));
      return;
    }
  }
  if constexpr (std::is_default_constructible_v<T>) {
    out.resize(count);
    for (std::size_t i = 0; i < count; ++i) Codec<T>::convert(c, at + i * Codec<T>::size, out[i]);
  } else {
    // Types without an empty state start from their codec's placeholder and are converted in place.
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      out.push_back(Codec<T>::placeholder());
      Codec<T>::convert(c, at + i * Codec<T>::size, out.back());
    }
  }
}

template <class T>
struct Codec<std::vector<T>> {
  static constexpr std::size_t size = 8;
  static constexpr std::size_t align = 4;
  using Resolver = std::size_t;
  // The image is an offset counted from its own start, followed by the element count; an empty
  // list still gets a real, aligned position.
  static bool serialize(Writer& w, const std::vector<T>& v, Resolver& at) { return serialize_array(w, v, at); }
  static void resolve(std::uint8_t* img, std::size_t pos, const Resolver& at, const std::vector<T>& v) {
    put_rel(img, pos, at);
    put_u32(img + 4, static_cast<std::uint32_t>(v.size()));
  }
  static bool check(Checker& c, std::size_t pos) {
    auto t = c.target(pos, pos);
    if (!t) return c.reject("list lies outside the archive");
    return check_array<T>(c, *t, c.u32(pos + 4), pos);
  }
  static void convert(Converter& c, std::size_t pos, std::vector<T>& out) {
    convert_array(c, c.target(pos, pos), c.u32(pos + 4), out);
  }
};

// An optional shared list: records holding the same list object point at one archived copy.
template <class T>
struct Codec<std::shared_ptr<const std::vector<T>>> {
  using Ptr = std::shared_ptr<const std::vector<T>>;
  // A tag byte, padding up to 4, the offset at 4 and the count at 8. Unlike a plain list, the
  // offset counts from its own field rather than from the image's start.
  static constexpr std::size_t size = 12;
  static constexpr std::size_t align = 4;
  using Resolver = std::size_t;
  // Its value is not used. Each element type has its own instance, so its address serves as a mark
  // for the type.
  static inline const char type_tag = 0;

  static bool serialize(Writer& w, const Ptr& p, Resolver& at) {
    if (p == nullptr) return true;
    // The same list object was written before, so this record points at that copy and adds no
    // bytes.
    if (auto it = w.shared.find(p.get()); it != w.shared.end()) {
      at = it->second;
      return true;
    }
    if (!serialize_array(w, *p, at)) return false;
    // Without this byte the next list could start at the same position as an empty one, and check
    // would then find one position with two different counts.
    if (p->empty()) w.buf.push_back(0);  // no two shared lists share a position
    w.shared.emplace(p.get(), at);
    return true;
  }
  static void resolve(std::uint8_t* img, std::size_t pos, const Resolver& at, const Ptr& p) {
    if (p == nullptr) return;
    img[0] = 1;
    put_rel(img + 4, pos + 4, at);
    put_u32(img + 8, static_cast<std::uint32_t>(p->size()));
  }
  static bool check(Checker& c, std::size_t pos) {
    const std::uint8_t tag = c.u8(pos);
    if (tag > 1) return false;
    if (tag == 0) return true;
    auto t = c.target(pos + 4, pos + 4);
    if (!t) return false;
    const std::uint32_t count = c.u32(pos + 8);
    // A second reference cannot go through enter, because the first one moved start past these
    // bytes. It is accepted when type and count match the list already checked, which also makes
    // the cast in convert sound.
    if (auto it = c.shared.find(*t); it != c.shared.end()) {
      return it->second.first == &type_tag && it->second.second == count;
    }
    if (!check_array<T>(c, *t, count, pos)) return false;
    c.shared.emplace(*t, std::pair{static_cast<const void*>(&type_tag), count});
    return true;
  }
  static void convert(Converter& c, std::size_t pos, Ptr& out) {
    out.reset();
    if (c.data[pos] == 0) return;
    const std::size_t t = c.target(pos + 4, pos + 4);
    // Records that shared a list before saving get the same object again, whether this thread or
    // another converted it first.
    if (auto kept = c.shared->find(t)) {
      out = std::static_pointer_cast<const std::vector<T>>(kept);
      return;
    }
    auto list = std::make_shared<std::vector<T>>();
    convert_array(c, t, c.u32(pos + 8), *list);
    out = std::static_pointer_cast<const std::vector<T>>(c.shared->keep(t, std::move(list)));
  }
};

// ---- Optional values ----

template <class T>
struct Codec<std::optional<T>> {
  using C = Codec<T>;
  // The tag takes one byte and the value starts at its own alignment. For a 32-bit number the
  // value lies at 4 and the image takes 8 bytes; for a 64-bit one, 8 and 16.
  static constexpr std::size_t value_at = align_up(1, C::align);
  static constexpr std::size_t align = C::align;
  static constexpr std::size_t size = align_up(value_at + C::size, C::align);
  using Resolver = typename C::Resolver;
  static bool serialize(Writer& w, const std::optional<T>& v, Resolver& r) { return !v || C::serialize(w, *v, r); }
  static void resolve(std::uint8_t* img, std::size_t pos, const Resolver& r, const std::optional<T>& v) {
    // Nothing is written for an empty optional: the buffer was zeroed, so its tag is already 0.
    if (!v) return;
    img[0] = 1;
    C::resolve(img + value_at, pos + value_at, r, *v);
  }
  static bool check(Checker& c, std::size_t pos) {
    const std::uint8_t tag = c.u8(pos);
    if (tag > 1) return c.reject("optional tag is neither 0 nor 1");
    return tag == 0 || C::check(c, pos + value_at);
  }
  static void convert(Converter& c, std::size_t pos, std::optional<T>& out) {
    if (c.data[pos] == 0) {
      out.reset();
      return;
    }
    // Conversion works in place, so a default value is created first; T must be default
    // constructible.
    out.emplace();
    C::convert(c, pos + value_at, *out);
  }
};

// ---- Records ----

// A record without fields: one zero byte, so that it still has an address.
template <class T>
struct EmptyCodec {
  static constexpr std::size_t size = 1;
  static constexpr std::size_t align = 1;
  using Resolver = NoResolver;
  static bool serialize(Writer&, const T&, Resolver&) { return true; }
  static void resolve(std::uint8_t* img, std::size_t, const Resolver&, const T&) { img[0] = 0; }
  static bool check(Checker&, std::size_t) { return true; }
  static void convert(Converter&, std::size_t, T&) {}
};

template <>
struct Codec<std::monostate> : EmptyCodec<std::monostate> {};

template <class T>
struct RecordCodec {
  static constexpr auto fields = RecordFields<T>::fields;
  static constexpr std::size_t N = std::tuple_size_v<std::remove_const_t<decltype(fields)>>;
  template <std::size_t I>
  using Field = typename std::remove_cvref_t<decltype(std::get<I>(fields))>::Type;

  template <std::size_t... I>
  static constexpr std::array<std::size_t, N + 2> layout(std::index_sequence<I...>) {
    // Holds the offset of each field, then the size at N and the alignment at N + 1. Fields of 1,
    // 4 and 2 bytes land at 0, 4 and 8; the end at 10 is rounded up to a size of 12, so that
    // records in a list stay aligned.
    std::array<std::size_t, N + 2> out{};
    std::size_t off = 0;
    std::size_t al = 1;
    ((off = align_up(off, Codec<Field<I>>::align), out[I] = off, off += Codec<Field<I>>::size,
      al = std::max(al, Codec<Field<I>>::align)),
     ...);
    out[N] = align_up(off, al);
    out[N + 1] = al;
    return out;
  }
  static constexpr auto kLayout = layout(std::make_index_sequence<N>{});
  static constexpr std::size_t size = kLayout[N];
  static constexpr std::size_t align = kLayout[N + 1];
  template <std::size_t I>
  static constexpr std::size_t offset = kLayout[I];

  template <class Seq>
  struct Resolvers;
  template <std::size_t... I>
  struct Resolvers<std::index_sequence<I...>> {
    using type = std::tuple<typename Codec<Field<I>>::Resolver...>;
  };
  using Resolver = typename Resolvers<std::make_index_sequence<N>>::type;

  static bool serialize(Writer& w, const T& v, Resolver& r) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      // The fold runs in listed order and stops at the first field that fails, leaving that
      // field's message in the Writer.
      return (Codec<Field<I>>::serialize(w, v.*(std::get<I>(fields).ptr), std::get<I>(r)) && ...);
    }
    (std::make_index_sequence<N>{});
  }
  static void resolve(std::uint8_t* img, std::size_t pos, const Resolver& r, const T& v) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (Codec<Field<I>>::resolve(img + offset<I>, pos + offset<I>, std::get<I>(r), v.*(std::get<I>(fields).ptr)), ...);
    }
    (std::make_index_sequence<N>{});
  }
  static bool check(Checker& c, std::size_t pos) {
    // Same order as serialize, which the moving lower bound requires: checking fields in another
    // order would refuse a correct archive.
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (Codec<Field<I>>::check(c, pos + offset<I>) && ...);
    }
    (std::make_index_sequence<N>{});
  }
  static void convert(Converter& c, std::size_t pos, T& out) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (Codec<Field<I>>::convert(c, pos + offset<I>, out.*(std::get<I>(fields).ptr)), ...);
    }
    (std::make_index_sequence<N>{});
  }
};

template <Record T>
struct Codec<T> : RecordCodec<T> {};

// Pairs and fixed arrays are records of their parts.
template <class A, class B>
struct Codec<std::pair<A, B>> {
  // The second part starts at its own alignment: a pair of an 8-bit and a 64-bit number has it at
  // 8 and takes 16 bytes.
  static constexpr std::size_t second_at = align_up(Codec<A>::size, Codec<B>::align);
  static constexpr std::size_t align = std::max(Codec<A>::align, Codec<B>::align);
  static constexpr std::size_t size = align_up(second_at + Codec<B>::size, align);
  using Resolver = std::pair<typename Codec<A>::Resolver, typename Codec<B>::Resolver>;
  static bool serialize(Writer& w, const std::pair<A, B>& v, Resolver& r) {
    return Codec<A>::serialize(w, v.first, r.first) && Codec<B>::serialize(w, v.second, r.second);
  }
  static void resolve(std::uint8_t* img, std::size_t pos, const Resolver& r, const std::pair<A, B>& v) {
    Codec<A>::resolve(img, pos, r.first, v.first);
    Codec<B>::resolve(img + second_at, pos + second_at, r.second, v.second);
  }
  static bool check(Checker& c, std::size_t pos) {
    return Codec<A>::check(c, pos) && Codec<B>::check(c, pos + second_at);
  }
  static void convert(Converter& c, std::size_t pos, std::pair<A, B>& out) {
    Codec<A>::convert(c, pos, out.first);
    Codec<B>::convert(c, pos + second_at, out.second);
  }
};

template <class T, std::size_t N>
struct Codec<std::array<T, N>> {
  using C = Codec<T>;
  static constexpr std::size_t align = C::align;
  // No gaps are needed between elements, as the codecs here have sizes that are multiples of their
  // alignment.
  static constexpr std::size_t size = C::size * N;
  using Resolver = std::array<typename C::Resolver, N>;
  static bool serialize(Writer& w, const std::array<T, N>& v, Resolver& r) {
    for (std::size_t i = 0; i < N; ++i) {
      if (!C::serialize(w, v[i], r[i])) return false;
    }
    return true;
  }
  static void resolve(std::uint8_t* img, std::size_t pos, const Resolver& r, const std::array<T, N>& v) {
    for (std::size_t i = 0; i < N; ++i) C::resolve(img + i * C::size, pos + i * C::size, r[i], v[i]);
  }
  static bool check(Checker& c, std::size_t pos) {
    for (std::size_t i = 0; i < N; ++i) {
      if (!C::check(c, pos + i * C::size)) return false;
    }
    return true;
  }
  static void convert(Converter& c, std::size_t pos, std::array<T, N>& out) {
    for (std::size_t i = 0; i < N; ++i) C::convert(c, pos + i * C::size, out[i]);
  }
};

// ---- Enumerations with data ----

template <class... Ts>
struct Codec<std::variant<Ts...>> {
  static constexpr std::size_t count = sizeof...(Ts);
  // Each alternative starts right after the tag at its own alignment, so the offsets differ: for
  // an 8-bit and a 64-bit alternative they are 1 and 8, and the image takes 16 bytes whichever is
  // held.
  static constexpr std::array<std::size_t, count> at = {align_up(1, Codec<Ts>::align)...};
  static constexpr std::size_t align = std::max({std::size_t{1}, Codec<Ts>::align...});
  static constexpr std::size_t size = [] {
    std::size_t biggest = 0;
    std::size_t i = 0;
    ((biggest = std::max(biggest, at[i] + Codec<Ts>::size), ++i), ...);
    return align_up(biggest, align);
  }();
  using Resolver = std::variant<typename Codec<Ts>::Resolver...>;
  using Value = std::variant<Ts...>;

  static bool serialize(Writer& w, const Value& v, Resolver& r) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      // Only the alternative that is held does any work. Resolvers are created and read by index,
      // not by type, because several alternatives can have the same resolver type.
      bool ok = true;
      ((v.index() == I ? (r.template emplace<I>(), ok = Codec<std::variant_alternative_t<I, Value>>::serialize(
                                                       w, std::get<I>(v), std::get<I>(r)))
                       : false),
       ...);
      return ok;
    }
    (std::index_sequence_for<Ts...>{});
  }
  static void resolve(std::uint8_t* img, std::size_t pos, const Resolver& r, const Value& v) {
    // The stored tag is the position in the type list, in one byte. Reordering the alternatives
    // changes the meaning of saved archives; new ones belong at the end, though even there a
    // larger one can change the image size.
    img[0] = static_cast<std::uint8_t>(v.index());
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((v.index() == I ? (Codec<std::variant_alternative_t<I, Value>>::resolve(img + at[I], pos + at[I], std::get<I>(r),
                                                                               std::get<I>(v)),
                          0)
                       : 0),
       ...);
    }
    (std::index_sequence_for<Ts...>{});
  }
  // One entry per alternative, so that a tag costs one indexed call rather than a chain of comparisons.
  template <std::size_t I>
  static bool check_alternative(Checker& c, std::size_t pos) {
    return Codec<std::variant_alternative_t<I, Value>>::check(c, pos + at[I]);
  }
  template <std::size_t I>
  static void convert_alternative(Converter& c, std::size_t pos, Value& out) {
    Codec<std::variant_alternative_t<I, Value>>::convert(c, pos + at[I], out.template emplace<I>());
  }
  static constexpr auto checks = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<bool (*)(Checker&, std::size_t), count>{&check_alternative<I>...};
  }(std::index_sequence_for<Ts...>{});
  static constexpr auto converts = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<void (*)(Converter&, std::size_t, Value&), count>{&convert_alternative<I>...};
  }(std::index_sequence_for<Ts...>{});

  static bool check(Checker& c, std::size_t pos) {
    const std::size_t tag = c.u8(pos);
    // This test also protects the table lookup on the next line and the one in convert, which
    // indexes by the tag without looking at it again.
    if (tag >= count) return c.reject("variant tag out of range");
    return checks[tag](c, pos);
  }
  static void convert(Converter& c, std::size_t pos, Value& out) { converts[c.data[pos]](c, pos, out); }
};

// ---- Hash maps and sets ----

template <class Entry, class Container, class Key, class MakeEntry, class Insert>
struct HashCodec {
  using E = Codec<Entry>;
  static constexpr std::size_t size = 12;
  static constexpr std::size_t align = 4;
  using Resolver = std::size_t;  // position of the control bytes; 0 when empty
  static constexpr std::size_t kSmallTable = 8;
  // Over the eleven entries a first insertion makes room for, so that one bucket takes them all.
  static constexpr float kSmallLoad = 16.0F;

  // Leaves at least one slot free and aims at seven eighths full: 1 entry gets 2 slots, 7 get 8
  // and 14 get 16. The result is stored in the image, so resolve must compute it from the same
  // count as serialize.
  static std::size_t capacity_for(std::size_t count) { return count == 0 ? 0 : std::max(count + 1, count * 8 / 7); }
  // One control byte per slot, rounded up to a group of 16, plus 15 more: 8 slots have 31 control
  // bytes.
  static std::size_t control_bytes(std::size_t capacity) { return align_up(capacity, 16) + 15; }

  static bool serialize(Writer& w, const Container& map, Resolver& at) {
    if (map.empty()) return true;
    // Entries take slots 0.. in key order, so the same list always gives the same bytes.
    std::vector<Entry> entries;
    entries.reserve(map.size());
    // Entries are copied because the container can neither be sorted nor keep them in a fixed
    // order.
    for (const auto& item : map) entries.push_back(MakeEntry{}(item));
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return Key{}(a) < Key{}(b); });
    const std::size_t cap = capacity_for(entries.size());
    const std::size_t ctrl_len = control_bytes(cap);
    std::vector<typename E::Resolver> rs(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!E::serialize(w, entries[i], rs[i])) return false;
    }
    w.pad(E::align);
    const std::size_t body = w.pos();
    const std::size_t ctrl = body + cap * E::size;
    w.buf.resize(ctrl + ctrl_len, 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // Slots run downward from the control bytes: entry 0 ends right where they begin and entry 1
      // lies before it. One stored offset therefore finds both halves of the table.
      const std::size_t slot = ctrl - (i + 1) * E::size;
      E::resolve(w.buf.data() + slot, slot, rs[i], entries[i]);
    }
    std::uint8_t* control = w.buf.data() + ctrl;
    std::memset(control, 0xFF, ctrl_len);
    // A byte below 0x80 marks a used slot and 0xFF a free one. The number is the slot index cut to
    // seven bits, so slot 130 gets 2; it is not a hash of the key, and convert looks only at the
    // top bit.
    for (std::size_t i = 0; i < entries.size(); ++i) control[i] = static_cast<std::uint8_t>(i & 0x7F);
    // Repeats the first control bytes behind the last slot as far as there is room: with 8 slots,
    // bytes 8 to 15 copy 0 to 7 and the rest stay 0xFF.
    for (std::size_t i = 0; i < cap && cap + i < ctrl_len; ++i) control[cap + i] = control[i];
    at = ctrl;
    return true;
  }
  static void resolve(std::uint8_t* img, std::size_t pos, const Resolver& at, const Container& map) {
    if (map.empty()) {
      // An empty table has no data to point at, so it stores the offset 1 with count and capacity
      // left at zero.
      put_u32(img, 1);
      return;
    }
    put_rel(img, pos, at);
    put_u32(img + 4, static_cast<std::uint32_t>(map.size()));
    put_u32(img + 8, static_cast<std::uint32_t>(capacity_for(map.size())));
  }
  static bool check(Checker& c, std::size_t pos) {
    const std::uint32_t count = c.u32(pos + 4);
    const std::uint32_t cap = c.u32(pos + 8);
    if (count == 0 && cap == 0) return true;
    // At least one slot must be free, as capacity_for leaves one.
    if (count >= cap) return false;
    if (cap > c.size / std::max<std::size_t>(E::size, 1)) return false;
    auto ctrl = c.target(pos, pos);
    // The slots lie before the control bytes, so the target must leave room for all of them;
    // otherwise the subtraction for body would wrap around.
    if (!ctrl || *ctrl < std::size_t{cap} * E::size) return false;
    const std::size_t ctrl_len = control_bytes(cap);
    const std::size_t body = *ctrl - std::size_t{cap} * E::size;
    // Slots and control bytes are claimed as one block, while the texts and lists of the entries
    // must lie before it.
    return c.enter(body, std::size_t{cap} * E::size + ctrl_len, E::align, [&] {
      std::size_t full = 0;
      for (std::size_t i = 0; i < cap; ++i) {
        if (c.u8(*ctrl + i) >= 0x80) continue;
        ++full;
        if (!E::check(c, *ctrl - (i + 1) * E::size)) return false;
      }
      // The number of used slots has to agree with the stored count, which convert relies on to
      // size the table.
      if (full != count) return false;
      const std::size_t last = std::min(ctrl_len - cap, std::size_t{2} * cap);
      for (std::size_t i = cap; i < last; ++i) {
        if (c.u8(*ctrl + i) != c.u8(*ctrl + i % cap)) return false;
      }
      return true;
    });
  }
  static void convert(Converter& c, std::size_t pos, Container& out) {
    out.clear();
    const std::uint32_t count = c.u32(pos + 4);
    const std::uint32_t cap = c.u32(pos + 8);
    if (count == 0) return;
    const std::size_t ctrl = c.target(pos, pos);
    // Most tables hold a handful of entries: those stay in the table's own single bucket, which
    // spares a bucket array per table. A lookup in them walks the few entries either way, and the
    // usual load factor comes back so that a later insertion grows the table as before.
    const bool small = count <= kSmallTable && out.bucket_count() == 1;
    // A table that already owns more buckets keeps them through clear and so takes the other
    // branch. The limit must be raised before the first insertion, or the table would grow while
    // filling.
    if (small) {
      out.max_load_factor(kSmallLoad);
    } else {
      out.reserve(count);
    }
    for (std::size_t i = 0; i < cap; ++i) {
      if (c.data[ctrl + i] < 0x80) Insert::convert(c, ctrl - (i + 1) * E::size, out);
    }
    if (small) out.max_load_factor(1.0F);
  }
};

template <class K, class V>
struct MapParts {
  using Entry = std::pair<K, V>;
  struct Key {
    const K& operator()(const Entry& e) const { return e.first; }
  };
  struct Make {
    // The map's own items have a const key, which sorting could not move, hence a pair with a
    // plain key.
    Entry operator()(const std::pair<const K, V>& item) const { return {item.first, item.second}; }
  };
  struct Insert {
    // The value is converted in its node: moving a record of maps is not free. A repeated key
    // converts over the earlier value, which every conversion overwrites whole.
    static void convert(Converter& c, std::size_t pos, std::unordered_map<K, V>& m) {
      K key{};
      Codec<K>::convert(c, pos, key);
      Codec<V>::convert(c, pos + Codec<Entry>::second_at, m.try_emplace(std::move(key)).first->second);
    }
  };
};

template <class K, class V>
struct Codec<std::unordered_map<K, V>>
    : HashCodec<std::pair<K, V>, std::unordered_map<K, V>, typename MapParts<K, V>::Key, typename MapParts<K, V>::Make,
                typename MapParts<K, V>::Insert> {};

template <class K>
struct SetParts {
  // In a set the element is its own key, so entry, key and stored value are the same thing.
  struct Key {
    const K& operator()(const K& k) const { return k; }
  };
  struct Make {
    K operator()(const K& k) const { return k; }
  };
  struct Insert {
    static void convert(Converter& c, std::size_t pos, std::unordered_set<K>& s) {
      K key{};
      Codec<K>::convert(c, pos, key);
      s.insert(std::move(key));
    }
  };
};

template <class K>
struct Codec<std::unordered_set<K>> : HashCodec<K, std::unordered_set<K>, typename SetParts<K>::Key,
                                                typename SetParts<K>::Make, typename SetParts<K>::Insert> {};

// ---- Maps ordered by key: a tree of nodes of up to five entries ----

template <class K, class V>
struct Codec<std::map<K, V>> {
  static constexpr std::size_t size = 8;
  static constexpr std::size_t align = 4;
  static constexpr std::size_t kFanout = 5;
  // A node holds a kind byte, room for five keys, room for five values, and a tail. The tail of a
  // leaf is its entry count, that of an inner node six child offsets. With 32-bit keys and values
  // the parts start at 4, 24 and 44, giving 48 bytes for a leaf and 68 for an inner node.
  static constexpr std::size_t keys_at = align_up(1, Codec<K>::align);
  static constexpr std::size_t values_at = align_up(keys_at + kFanout * Codec<K>::size, Codec<V>::align);
  static constexpr std::size_t tail_at = align_up(values_at + kFanout * Codec<V>::size, 4);
  static constexpr std::size_t leaf_size = tail_at + 4;
  static constexpr std::size_t inner_size = tail_at + 24;
  // Limits the recursion of check_node, so a chain of nested nodes in the input cannot exhaust the
  // stack.
  static constexpr int kMaxDepth = 32;
  using Resolver = std::size_t;  // root node, 0 when empty
  using Entry = std::pair<K, V>;

  // Writes the sorted entries from lo up to but not including hi as one subtree and returns its
  // node's position in at. Children are written before their parent, as the range rules of the
  // Checker demand.
  static bool write_node(Writer& w, const std::vector<Entry>& e, std::size_t lo, std::size_t hi, std::size_t& at) {
    const std::size_t n = hi - lo;
    std::array<std::size_t, 6> child{};  // 0: no child
    std::array<std::size_t, kFanout> key_index{};
    bool inner = n > kFanout;
    if (inner) {
      // Five keys split the rest into six groups of nearly equal size.
      const std::size_t rest = n - kFanout;
      std::size_t cursor = lo;
      for (std::size_t g = 0; g < 6; ++g) {
        // The first rest % 6 groups take one more entry. Twelve entries leave 7 for the groups, so
        // they take 2, 1, 1, 1, 1 and 1, and the entries at 2, 4, 6, 8 and 10 become this node's
        // keys.
        const std::size_t take = rest / 6 + (g < rest % 6 ? 1 : 0);
        if (take > 0 && !write_node(w, e, cursor, cursor + take, child[g])) return false;
        cursor += take;
        if (g < kFanout) key_index[g] = cursor++;
      }
    } else {
      for (std::size_t i = 0; i < n; ++i) key_index[i] = lo + i;
    }
    const std::size_t used = inner ? kFanout : n;
    std::array<typename Codec<K>::Resolver, kFanout> kr{};
    // Key data goes after the children and before the node itself; check_node visits them in that
    // order too.
    for (std::size_t i = 0; i < used; ++i) {
      if (!Codec<K>::serialize(w, e[key_index[i]].first, kr[i])) return false;
    }
    w.pad(4);
    at = w.pos();
    w.buf.resize(at + (inner ? inner_size : leaf_size), 0);
    std::uint8_t* img = w.buf.data() + at;
    img[0] = inner ? 1 : 0;
    for (std::size_t i = 0; i < used; ++i) {
      const std::size_t kp = keys_at + i * Codec<K>::size;
      const std::size_t vp = values_at + i * Codec<V>::size;
      Codec<K>::resolve(img + kp, at + kp, kr[i], e[key_index[i]].first);
      // An empty resolver suffices, because serialize admits only value types without outside
      // data.
      typename Codec<V>::Resolver vr{};
      Codec<V>::resolve(img + vp, at + vp, vr, e[key_index[i]].second);
    }
    if (inner) {
      for (std::size_t g = 0; g < 6; ++g) {
        const std::size_t field = tail_at + 4 * g;
        if (child[g] == 0) {
          put_u32(img + field, 1);
        } else {
          put_rel(img + field, at + field, child[g]);
        }
      }
    } else {
      put_u32(img + tail_at, static_cast<std::uint32_t>(n));
    }
    return true;
  }

  static bool serialize(Writer& w, const std::map<K, V>& m, Resolver& at) {
    static_assert(std::is_same_v<typename Codec<V>::Resolver, NoResolver>, "sorted map values carry no data");
    if (m.empty()) return true;
    std::vector<Entry> e(m.begin(), m.end());
    return write_node(w, e, 0, e.size(), at);
  }
  static void resolve(std::uint8_t* img, std::size_t pos, const Resolver& at, const std::map<K, V>& m) {
    if (m.empty()) {
      put_u32(img, 1);
      return;
    }
    put_rel(img, pos, at);
    put_u32(img + 4, static_cast<std::uint32_t>(m.size()));
  }

  static bool check_node(Checker& c, std::size_t at, std::size_t& entries, int depth) {
    // The kind byte is read before enter can claim the node, since it decides the node's size, so
    // its position has to be tested here first.
    if (depth > kMaxDepth || at >= c.end || at < c.start) return false;
    const std::uint8_t kind = c.u8(at);
    if (kind > 1) return false;
    const bool inner = kind == 1;
    return c.enter(at, inner ? inner_size : leaf_size, 4, [&] {
      std::size_t used = kFanout;
      if (inner) {
        for (std::size_t g = 0; g < 6; ++g) {
          const std::size_t field = at + tail_at + 4 * g;
          // Offset 1 means that there is no child. A real offset cannot be 1, as nodes and these
          // fields both lie on multiples of 4.
          if (c.i32(field) == 1) continue;
          auto t = c.target(field, field);
          if (!t || !check_node(c, *t, entries, depth + 1)) return false;
        }
      } else {
        used = c.u32(at + tail_at);
        // Must be refused before the loop below, which would otherwise read past the five places
        // of a leaf.
        if (used > kFanout) return false;
      }
      for (std::size_t i = 0; i < used; ++i) {
        if (!Codec<K>::check(c, at + keys_at + i * Codec<K>::size)) return false;
        if (!Codec<V>::check(c, at + values_at + i * Codec<V>::size)) return false;
      }
      // Summed over the whole tree, so that check can compare the total with the count beside the
      // root offset.
      entries += used;
      return true;
    });
  }
  static bool check(Checker& c, std::size_t pos) {
    const std::uint32_t count = c.u32(pos + 4);
    if (c.i32(pos) == 1) return count == 0;
    auto t = c.target(pos, pos);
    if (!t) return false;
    std::size_t entries = 0;
    return check_node(c, *t, entries, 0) && entries == count;
  }
  // The position given to the map is a hint: a key that does not belong at the end still lands in
  // its sorted place, and a repeated key replaces the earlier value.
  static void convert_entry(Converter& c, std::size_t at, std::size_t i, std::map<K, V>& out) {
    K k{};
    V v{};
    Codec<K>::convert(c, at + keys_at + i * Codec<K>::size, k);
    Codec<V>::convert(c, at + values_at + i * Codec<V>::size, v);
    // Visited in key order, so each entry goes at the end without a search.
    out.insert_or_assign(out.end(), std::move(k), v);
  }
  static void convert_node(Converter& c, std::size_t at, std::map<K, V>& out) {
    if (c.data[at] != 1) {
      const std::size_t used = c.u32(at + tail_at);
      for (std::size_t i = 0; i < used; ++i) convert_entry(c, at, i, out);
      return;
    }
    // Child g comes before key g, and the sixth child follows the last key, so the whole tree is
    // read in ascending key order.
    for (std::size_t g = 0; g < 6; ++g) {
      const std::size_t field = at + tail_at + 4 * g;
      if (static_cast<std::int32_t>(c.u32(field)) != 1) convert_node(c, c.target(field, field), out);
      if (g < kFanout) convert_entry(c, at, g, out);
    }
  }
  static void convert(Converter& c, std::size_t pos, std::map<K, V>& out) {
    out.clear();
    if (static_cast<std::int32_t>(c.u32(pos)) == 1) return;
    convert_node(c, c.target(pos, pos), out);
  }
};

template <class T>
struct IsStdArray : std::false_type {};
template <class T, std::size_t N>
struct IsStdArray<std::array<T, N>> : std::true_type {};

template <class T>
bool image_is_memory() {
  if constexpr (std::is_same_v<T, bool> || !std::is_trivially_copyable_v<T>) {
    return false;  // a bool's image is checked to be 0 or 1, not copied blind
  } else if constexpr (std::is_arithmetic_v<T>) {
    // Numbers qualify because hosts are little-endian, which makes the image equal to the value in
    // memory.
    return sizeof(T) == Codec<T>::size;
  } else if constexpr (IsStdArray<T>::value) {
    return image_is_memory<typename T::value_type>() && sizeof(T) == Codec<T>::size;
  } else if constexpr (Record<T> && std::is_standard_layout_v<T> && std::is_default_constructible_v<T>) {
    // Member offsets are only known at run time: compared once per type on a probe object.
    static const bool same = [] {
      using C = RecordCodec<T>;
      // Comparing size and alignment first rules out types whose compiler layout has other
      // padding; the fields' offsets are compared after that.
      if (sizeof(T) != C::size || alignof(T) != C::align) return false;
      const T probe{};
      const auto* base = reinterpret_cast<const unsigned char*>(&probe);
      return [&]<std::size_t... I>(std::index_sequence<I...>) {
        // Every field must itself be copyable this way and lie at the same offset in memory as in
        // the image. A single bool or enumeration member sends the whole list to the conversion
        // element by element.
        return ((image_is_memory<typename C::template Field<I>>() &&
                 reinterpret_cast<const unsigned char*>(&(probe.*(std::get<I>(C::fields).ptr))) - base ==
                     static_cast<std::ptrdiff_t>(C::template offset<I>)) &&
                ...);
      }(std::make_index_sequence<C::N>{});
    }();
    return same;
  } else {
    return false;
  }
}

}  // namespace krev_core::archive
