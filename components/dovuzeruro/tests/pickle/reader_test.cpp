/*
 * Feeds pickled bytes to the reader and checks either the decoded values or the error code.
 * Fixture lines supply the pickle as hex plus the expected text, and render turns a decoded value
 * into that same textual form, so one string comparison covers a whole nested value. Hand-written
 * byte strings cover what the fixtures do not: old string opcodes, malformed input, memo growth,
 * trailing bytes and extreme nesting. The later tests build dict pickles from chosen keys and
 * check the order of the entries and the lookups. The fixture list is loaded once and shared by
 * the tests that ask for it.
 */
#include "dovuzeruro/pickle/reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "qh_test_paths/paths.hpp"

namespace dovuzeruro::pickle {
namespace {

// Reads two digits per byte, so "0aff" becomes 0x0a, 0xff. The bound i + 1 < size drops an odd
// last digit, and std::stoi throws when a pair does not start with a hex digit.
std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

// Returns a new vector. Passed straight to read, it is a temporary that is gone once that
// statement ends, before the test looks at the result.
std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

std::string hex(std::string_view s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // The loop variable is unsigned so that bytes above 0x7F do not become negative indexes: 0xE9
  // gives digits 14 and 9, written "e9".
  for (unsigned char c : s) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// The canonical rendering that make_fixtures.py computes from the Python values.
std::string render(const Value& v);

// Sorts its own copy of the rendered parts, which makes the text of sets and dicts independent of
// their iteration order. The order is that of the strings, not of the values: "i10" comes before
// "i2". The expected text has to be sorted the same way.
std::string join_sorted(std::vector<std::string> parts) {
  std::ranges::sort(parts);
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    out += (i == 0 ? "" : ",") + parts[i];
  }
  return out;
}

// Keeps the order of the items, because order is part of the value of a list or tuple. It calls
// render for each item and render calls it back, so the recursion is as deep as the value.
std::string join(const Items& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += (i == 0 ? "" : ",") + render(*items[i]);
  }
  return out;
}

// Each kind gets its own prefix or brackets so that values of different kinds never compare equal
// by accident: the integer 1 is "i1", the text "1" is "s31" and the bytes "1" are "b31". Int and
// BigInt share "i" on purpose of the format: how an integer is stored does not show in the text.
std::string render(const Value& v) {
  switch (v.kind()) {
    case Kind::None: return "N";
    case Kind::Bool: return *v.as<bool>() ? "T" : "F";
    case Kind::Int: return "i" + std::to_string(*v.as<std::int64_t>());
    case Kind::BigInt: return "i" + v.as<BigInt>()->to_decimal();
    case Kind::Float: {
      // Sixteen hex digits and the terminating zero.
      char buf[17];
      // Prints the bit pattern rather than a decimal number, so the comparison is exact and tells
      // -0.0 from 0.0. The value 1.0 becomes "f3ff0000000000000".
      std::snprintf(buf, sizeof buf, "%016llx",
                    static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(*v.as<double>())));
      return std::string("f") + buf;
    }
    case Kind::Bytes: return "b" + hex(v.as<Bytes>()->data);
    case Kind::Text: return "s" + hex(*v.text());
    case Kind::List: return "[" + join(v.as<List>()->items) + "]";
    case Kind::Tuple: return "(" + join(v.as<Tuple>()->items) + ")";
    case Kind::Set:
    case Kind::FrozenSet: {
      const auto& items = v.kind() == Kind::Set ? v.as<Set>()->items : v.as<FrozenSet>()->items;
      std::vector<std::string> parts;
      for (const auto& e : items) parts.push_back(render(*e));
      // The outer brackets are what separates a set from a frozenset, as their elements render
      // alike.
      return v.kind() == Kind::Set ? "S{" + join_sorted(parts) + "}" : "<" + join_sorted(parts) + ">";
    }
    case Kind::Dict: {
      std::vector<std::string> parts;
      // Key and value are joined before sorting, so a value stays with its key.
      for (const auto& [k, x] : v.dict()->entries) parts.push_back(render(*k) + ":" + render(*x));
      return "D{" + join_sorted(parts) + "}";
    }
    case Kind::Object: {
      const Object& o = *v.as<Object>();
      std::string out = "O" + o.class_name();
      // Missing arguments and an empty argument tuple render the same, with no brackets. Arguments
      // that are present must be a tuple, since the result of the cast is used directly.
      if (o.args != nullptr && !o.args->as<Tuple>()->items.empty()) out += "[" + render(*o.args) + "]";
      // An absent state renders as "N", the same as a state of None.
      return out + "(" + (o.state ? render(*o.state) : "N") + ")";
    }
  }
  return "?";
}

// One line of the fixture file: name, protocol, pickle in hex and expected result, split by tabs.
// The expected field holds either a rendering or "!" followed by the name of an error.
struct Fixture {
  std::string name;
  int protocol;
  std::vector<std::uint8_t> data;
  std::string expected;
};

// The static is filled on the first call, and the vector is not changed afterwards, so references
// to its elements stay valid for the rest of the run. A file that cannot be opened yields an empty
// list, not an error here; the callers notice it.
const std::vector<Fixture>& fixtures() {
  static const std::vector<Fixture> all = [] {
    std::vector<Fixture> out;
    std::ifstream in((qh_test_paths::source_dir() / "components/dovuzeruro/tests/pickle/fixtures.txt"));
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      Fixture f;
      std::string protocol, data;
      std::getline(fields, f.name, '\t');
      std::getline(fields, protocol, '\t');
      std::getline(fields, data, '\t');
      std::getline(fields, f.expected, '\t');
      // Throws on a blank line or a protocol that is not a number. The exception leaves the static
      // uninitialised, so the next call loads the file again.
      f.protocol = std::stoi(protocol);
      f.data = from_hex(data);
      out.push_back(std::move(f));
    }
    return out;
  }();
  return all;
}

// Returns the first match and throws when there is none, so a mistyped name fails the test with
// that name in the message.
const Fixture& fixture(std::string_view name, int protocol) {
  for (const auto& f : fixtures()) {
    if (f.name == name && f.protocol == protocol) return f;
  }
  throw std::runtime_error("no fixture " + std::string(name));
}

TEST(PickleReader, ReadsWhatCPythonWroteInEveryProtocol) {
  // Without this check a missing fixture file would let the loop below pass with nothing tested.
  ASSERT_GT(fixtures().size(), 50U);
  for (const auto& f : fixtures()) {
    SCOPED_TRACE(f.name + " protocol " + std::to_string(f.protocol));
    auto v = read(f.data);
    // A "!" marks a pickle that must be refused. Only "!Cycle" is told apart; other names are
    // checked as InvalidUtf8.
    if (f.expected.starts_with("!")) {
      ASSERT_FALSE(v.has_value());
      EXPECT_EQ(v.error().code, f.expected == "!Cycle" ? ErrorCode::Cycle : ErrorCode::InvalidUtf8) << f.expected;
      continue;
    }
    ASSERT_TRUE(v.has_value()) << v.error().to_string();
    EXPECT_EQ(render(**v), f.expected);
  }
}

TEST(PickleReader, KeepsSharedValuesSharedAndKeysInByteOrder) {
  for (int protocol : {0, 2, 5}) {
    auto v = read(fixture("shared", protocol).data);
    ASSERT_TRUE(v.has_value());
    const Dict& d = *(*v)->dict();
    // find returns pointers, so this compares addresses: both keys must lead to the same object,
    // not to two equal ones.
    EXPECT_EQ(d.find("a"), d.find("b"));
    EXPECT_EQ(d.find("c")->as<Tuple>()->items[0], d.find("a"));

    auto order = read(fixture("order", protocol).data);
    ASSERT_TRUE(order.has_value());
    std::vector<std::string> keys;
    for (const auto& [k, x] : (*order)->dict()->entries) keys.emplace_back(*k->text());
    // The entries come out sorted by bytes, not in the order they were written: "B" (0x42) is
    // before "a" (0x61), and "a" is before the longer "ab".
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "ab", "b", "c"}));
    EXPECT_EQ(*(*order)->dict()->find("ab")->as<std::int64_t>(), 5);
    EXPECT_EQ((*order)->dict()->find("x"), nullptr);
  }
}

TEST(PickleReader, ObjectsAreInertRecords) {
  auto v = read(fixture("objects", 2).data);
  ASSERT_TRUE(v.has_value());
  const Value* plain = (*v)->dict()->find("plain");
  const Object& o = *plain->as<Object>();
  // The class is kept as its module and name in text form; the test needs no such class to exist.
  EXPECT_EQ(o.class_name(), "__main__.Plain");
  EXPECT_TRUE(o.called);
  // The attributes are reached through the object's state, which here is a dict with a "name" key.
  ASSERT_NE(plain->dict_or_object_state(), nullptr);
  EXPECT_EQ(*plain->dict_or_object_state()->find("name")->text(), "PASB001");
}

TEST(PickleReader, ReadsPython2Strings) {
  // Protocol 0 STRING with escapes, SHORT_BINSTRING, BINSTRING of an encoded surrogate, INT
  // booleans, INST and OBJ records, a dict with a repeated key (the last one wins).
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes in the BINSTRING length, where a plain literal would end.
  // The first MARK stays open until the l near the end gathers everything into a list; the inner
  // marks are used up by INST, OBJ and DICT.
  const std::string p =
      "(S'a\\'b\\n\\x41'\nU\x02hiT\x05\0\0\0x\xed\xa0\x80y"
      "I01\nI00\n(imod\nCls\n(cmod\nCls2\nK\x07o(S'k'\nI1\nS'k'\nI2\ndl."s;
  auto v = read(bytes_of(p));
  ASSERT_TRUE(v.has_value()) << v.error().to_string();
  const auto& items = (*v)->as<List>()->items;
  ASSERT_EQ(items.size(), 8U);
  EXPECT_EQ(*items[0]->text(), "a'b\nA");
  EXPECT_EQ(*items[1]->text(), "hi");
  // The three bytes ED A0 80 would encode a lone surrogate, so they are replaced together by one
  // U+FFFD, EF BF BD.
  EXPECT_EQ(*items[2]->text(), "x\xEF\xBF\xBDy");
  // I01 and I00 are the protocol 0 spellings of booleans, while I2 in the dict below stays an
  // integer.
  EXPECT_EQ(*items[3]->as<bool>(), true);
  EXPECT_EQ(*items[4]->as<bool>(), false);
  EXPECT_EQ(items[5]->as<Object>()->class_name(), "mod.Cls");
  EXPECT_EQ(items[6]->as<Object>()->class_name(), "mod.Cls2");
  // The 7 pushed after the class and before OBJ ends up in the argument tuple.
  EXPECT_EQ(render(*items[6]->as<Object>()->args), "(i7)");
  EXPECT_EQ(render(*items[7]), "D{s6b:i2}");

  // Not read as text, byte strings stay as they are, UTF-8 or not.
  ReadOptions raw;
  raw.decode_strings = false;
  auto kept = read(bytes_of("(U\x02hiT\x02\0\0\0\xff\xfel."s), raw);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ((*kept)->as<List>()->items[0]->as<Bytes>()->data, "hi");
  EXPECT_EQ((*kept)->as<List>()->items[1]->as<Bytes>()->data, "\xff\xfe");
}

TEST(PickleReader, RejectsMalformedInput) {
  // The strings with an explicit length contain zero bytes. Some literals are split in two because
  // a hex escape takes in all hex digits that follow: "\xff" directly before "abc" would be read
  // as one escape.
  struct Case {
    const char* name;
    std::string bytes;
    ErrorCode code;
  };
  // Similar inputs are paired to pin down which error comes first. APPEND with one value on the
  // stack is StackUnderflow, but with two integers there is enough to pop and the target is wrong,
  // giving BadOperand. In the self-appended case, the list is stored in memo slot 0, fetched again
  // and appended to itself, so the result contains itself and is reported as Cycle.
  const std::vector<Case> cases = {
      {"empty", "", ErrorCode::Truncated},
      {"no stop", "\x80\x02K\x01", ErrorCode::Truncated},
      {"unknown opcode", "\x80\x02\xff.", ErrorCode::UnknownOpcode},
      {"protocol 6", "\x80\x06N.", ErrorCode::UnsupportedProtocol},
      {"persistent id", "\x80\x02K\x01Q.", ErrorCode::Unsupported},
      {"extension", std::string("\x80\x02\x82\x01.", 5), ErrorCode::Unsupported},
      {"out-of-band buffer", "\x80\x05\x97.", ErrorCode::Unsupported},
      {"inflated length",
       std::string("X\xff\xff\xff\xff"
                   "abc.",
                   9),
       ErrorCode::Truncated},
      {"inflated frame", std::string("\x95\xff\xff\xff\xff\xff\xff\xff\x7fN.", 11), ErrorCode::Truncated},
      {"negative BINSTRING", std::string("T\xff\xff\xff\xff.", 6), ErrorCode::BadOperand},
      {"pop past empty", "0.", ErrorCode::MarkMissing},
      {"append without list",
       "K\x01"
       "a.",
       ErrorCode::StackUnderflow},
      {"append to int",
       "K\x01K\x02"
       "a.",
       ErrorCode::BadOperand},
      {"setitem to list", "]K\x01K\x02s.", ErrorCode::BadOperand},
      {"stop on empty", ".", ErrorCode::StackUnderflow},
      {"memo missing", "h\x05.", ErrorCode::MemoMissing},
      {"list as key", "}]K\x01s.", ErrorCode::Unhashable},
      {"list in set", "\x8f(]\x90.", ErrorCode::Unhashable},
      {"reduce of non-class", "K\x01)R.", ErrorCode::BadOperand},
      {"build of a list", "]}b.", ErrorCode::BadOperand},
      {"bad INT line", "I12x\n.", ErrorCode::BadLine},
      {"unquoted STRING", "Sabc\n.", ErrorCode::BadLine},
      {"huge decimal", "L" + std::string(5000, '9') + "\n.", ErrorCode::TooLarge},
      {"self-appended list",
       std::string("]q\x00h\x00"
                   "a.",
                   7),
       ErrorCode::Cycle},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = read(bytes_of(c.bytes));
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error().code, c.code) << v.error().to_string();
    EXPECT_FALSE(v.error().to_string().empty());
  }
}

TEST(PickleReader, EveryCutOfAPickleFailsCleanly) {
  for (const char* name : {"objects", "containers", "texts"}) {
    const auto& data = fixture(name, 2).data;
    // Stops one short of the full size, since the whole pickle is valid. The cut at 0 is the empty
    // input, and each longer cut lacks the final STOP.
    for (std::size_t n = 0; n < data.size(); ++n) {
      auto v = read(std::span(data.data(), n));
      ASSERT_FALSE(v.has_value()) << name << " cut at " << n;
    }
  }
}

TEST(PickleReader, FindsAMemoKeyPutFarAheadAfterTheMemoGrowsPastIt) {
  // Writes LONG_BINPUT with a four-byte index. The index is copied as it lies in memory, which
  // matches the format's little-endian order on a little-endian host.
  auto put = [](std::string& p, std::uint32_t index) {
    p += 'r';
    p.append(reinterpret_cast<const char*>(&index), 4);
  };
  std::string p = "\x80\x02K\x07";
  put(p, 5000);  // far ahead of the memo so far
  // Pops the 7, so from here on only the memo holds it.
  p += '0';
  // Fills the slots from 0 to 5009 around the early one. Slot 5000 is skipped so that nothing
  // overwrites the 7, and each None is popped again to leave the stack empty.
  for (std::uint32_t i = 0; i < 5010; ++i) {
    if (i == 5000) continue;
    p += 'N';
    put(p, i);
    p += '0';
  }
  const std::uint32_t key = 5000;
  // LONG_BINGET fetches slot 5000. An entry lost while the memo grew would show up as an error or
  // as a value other than 7.
  p += 'j';
  p.append(reinterpret_cast<const char*>(&key), 4);
  p += '.';
  auto v = read(std::span(reinterpret_cast<const std::uint8_t*>(p.data()), p.size()));
  ASSERT_TRUE(v.has_value()) << v.error().to_string();
  EXPECT_EQ(*(*v)->as<std::int64_t>(), 7);
}

TEST(PickleReader, TrailingBytesAreRejectedUnlessReadingAPrefix) {
  auto data = fixture("scalars", 4).data;
  const std::size_t size = data.size();
  // One byte after STOP is enough to make read refuse the input, though the pickle before it is
  // complete.
  data.push_back('N');
  auto whole = read(data);
  ASSERT_FALSE(whole.has_value());
  EXPECT_EQ(whole.error().code, ErrorCode::TrailingBytes);
  // A cycle that the result does not reach is dropped without a leak.
  auto unreachable =
      read(bytes_of(std::string("]q\x00h\x00"
                                "a0N.",
                                9)));
  // The list that contains itself is popped by the 0 opcode before None is pushed, so no Cycle
  // error is due.
  ASSERT_TRUE(unreachable.has_value());
  EXPECT_TRUE((*unreachable)->is_none());

  auto prefix = read_prefix(data);
  ASSERT_TRUE(prefix.has_value());
  // The prefix reader stops after STOP and reports the original size, without the added byte.
  EXPECT_EQ(prefix->consumed, size);
}

TEST(PickleReader, LimitsNestingWithoutRecursing) {
  // A million nested lists: rejected, and freeing them neither overflows the stack nor leaks.
  constexpr std::size_t kLevels = 1'000'000;
  // Pushes all lists first, then each APPEND puts the top list into the one below. That takes one
  // APPEND fewer than there are lists and leaves a single value for STOP.
  std::string deep = "\x80\x02" + std::string(kLevels, ']') + std::string(kLevels - 1, 'a') + ".";
  auto v = read(bytes_of(deep));
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().code, ErrorCode::TooDeep);

  ReadOptions shallow;
  // The limit is inclusive and counts the outermost list: three nested lists pass, four are
  // refused.
  shallow.max_depth = 3;
  EXPECT_TRUE(read(bytes_of("\x80\x02]]]aa."), shallow).has_value());
  EXPECT_FALSE(read(bytes_of("\x80\x02]]]]aaa."), shallow).has_value());
}

TEST(PickleValue, BigIntDecimalAndKeyOrder) {
  // The bytes are little-endian two's complement of any length. No bytes mean 0, a single 0xff is
  // -1, and eight zero bytes followed by 0x01 or 0xff give plus or minus 2 to the power of 64,
  // just beyond what 64 bits hold.
  const struct {
    std::vector<std::uint8_t> bytes;
    const char* decimal;
  } cases[] = {
      {{}, "0"},
      {{0xff}, "-1"},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, "18446744073709551616"},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff}, "-18446744073709551616"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BigInt{c.bytes}.to_decimal(), c.decimal);
  }
  // The two differ only in the top byte. Compared as plain bytes, 0xff would put the negative
  // number last, so the sign has to decide.
  const std::uint8_t minus[] = {0, 0, 0, 0, 0, 0, 0, 0, 0xff};
  const std::uint8_t plus[] = {0, 0, 0, 0, 0, 0, 0, 0, 0x01};
  EXPECT_LT(compare_keys(Value(BigInt{minus}), Value(BigInt{plus})), 0);
  EXPECT_LT(compare_keys(Value(std::string_view("B")), Value(std::string_view("a"))), 0);
}

}  // namespace
}  // namespace dovuzeruro::pickle

namespace dovuzeruro::pickle {
namespace {

// Keys that differ only past eight bytes, by length, by zero bytes and by bytes above 0x7F.
std::vector<std::string> tricky_keys() {
  // The keys must be distinct, because the tests use a key's position as its value and expect one
  // entry for each. The explicit lengths keep the zero bytes, without which "a\0" would collapse
  // into "a".
  std::vector<std::string> keys = {"", "a", "ab", "abc", "abcd", "abcde", "abcdefg", "abcdefgh", "abcdefghi",
                                   "abcdefgh\x01", "abcdefgg", "b", "ba", std::string("a\0", 2),
                                   std::string("a\0b", 3), "\xc3\xa9", "\xc3\xa9t\xc3\xa9", "Z", "zzzzzzzzzzzz",
                                   "model", "models", "modem", "HP_AGM_1", "HP_AGM_10", "HP_AGM_2"};
  return keys;
}

// PROTO 2, EMPTY_DICT, MARK, (BINUNICODE key, BININT1 value)..., SETITEMS, STOP.
std::string dict_pickle(const std::vector<std::pair<std::string, int>>& items) {
  std::string p = "\x80\x02}(";
  for (const auto& [key, value] : items) {
    const auto n = static_cast<std::uint32_t>(key.size());
    p += 'X';
    p.append(reinterpret_cast<const char*>(&n), 4);
    p += key;
    p += 'K';
    // BININT1 carries one unsigned byte, so values must lie between 0 and 255.
    p += static_cast<char>(value);
  }
  return p + "u.";
}

TEST(PickleValue, DictKeysSortAndFindInByteOrder) {
  const auto keys = tricky_keys();
  std::vector<std::pair<std::string, int>> items;
  // Writes the keys from last to first, so the sorted order must come from the reader. Testing i
  // before the decrement ends the loop at 0 without wrapping the unsigned counter.
  for (std::size_t i = keys.size(); i-- > 0;) items.emplace_back(keys[i], static_cast<int>(i));
  items.emplace_back("abcde", 99);  // a repeated key: the value written last wins
  const std::string p = dict_pickle(items);
  auto v = read(std::span(reinterpret_cast<const std::uint8_t*>(p.data()), p.size()));
  ASSERT_TRUE(v.has_value()) << v.error().to_string();
  const Dict& d = *(*v)->dict();

  auto expected = keys;
  // string_view compares chars as unsigned bytes, which places the keys starting with 0xC3 after
  // "zzzzzzzzzzzz".
  std::ranges::sort(expected, [](const std::string& a, const std::string& b) {
    return std::string_view(a) < std::string_view(b);
  });
  std::vector<std::string> order;
  for (const auto& [k, x] : d.entries) order.emplace_back(*k->text());
  // Also shows that the repeated "abcde" left one entry, as the expected list holds it once.
  EXPECT_EQ(order, expected);

  for (std::size_t i = 0; i < keys.size(); ++i) {
    const Value* found = d.find(keys[i]);
    ASSERT_NE(found, nullptr) << "key " << i;
    // "abcde" was first written with its position, 5, and then overwritten by 99.
    EXPECT_EQ(*found->as<std::int64_t>(), keys[i] == "abcde" ? 99 : static_cast<std::int64_t>(i));
  }
  // Near misses of present keys: one shares its first eight bytes with "abcdefgh\x01", "abcdef"
  // falls between "abcde" and "abcdefg", and "mode" is a prefix of "model".
  const std::string_view absent[] = {"abcdefgh\x02", "abcdef", "mode", "\xff", "HP_AGM_3", "aa"};
  for (std::string_view key : absent) EXPECT_EQ(d.find(key), nullptr) << key;

  // Small dicts are searched without an index: every run of up to three neighbouring keys.
  for (std::size_t n = 1; n <= 3; ++n) {
    // Adding n on the left avoids a subtraction that could wrap. With 25 keys and n of 3 the last
    // run starts at 22.
    for (std::size_t first = 0; first + n <= keys.size(); ++first) {
      std::vector<std::pair<std::string, int>> few;
      for (std::size_t i = first; i < first + n; ++i) few.emplace_back(keys[i], static_cast<int>(i));
      const std::string q = dict_pickle(few);
      auto small = read(std::span(reinterpret_cast<const std::uint8_t*>(q.data()), q.size()));
      ASSERT_TRUE(small.has_value());
      const Dict& sd = *(*small)->dict();
      for (const auto& [key, value] : few) {
        ASSERT_NE(sd.find(key), nullptr) << key;
        EXPECT_EQ(*sd.find(key)->as<std::int64_t>(), value);
      }
      for (std::string_view key : absent) EXPECT_EQ(sd.find(key), nullptr) << key;
    }
  }
}

TEST(PickleValue, ADictOfEntriesWithRoomLeftHasNoKeyIndex) {
  // CPython: pickle.dumps(collections.OrderedDict(a=1, b=2, c=3, d=4, e=5), protocol=2). SETITEMS
  // fills the object's entries, which keep the room the reader left while it grew them.
  const std::string p{
      "\x80\x02"
      "ccollections\nOrderedDict\nq\x00)Rq\x01(X\x01\x00\x00\x00"
      "aq\x02K\x01X\x01\x00\x00\x00"
      "bq\x03K\x02X\x01\x00\x00\x00"
      "cq\x04K\x03X\x01\x00\x00\x00"
      "dq\x05K\x04X\x01\x00\x00\x00"
      "eq\x06K\x05u.",
      86};
  auto v = read(bytes_of(p));
  ASSERT_TRUE(v.has_value()) << v.error().to_string();
  const Object& ordered = *(*v)->as<Object>();
  // SETITEMS on an object puts the pairs in dict_items, separate from its state.
  ASSERT_EQ(ordered.dict_items.size(), 5U);
  // Read as a dict (its keys are in order), it is searched, not looked up in an index it lacks.
  const Dict d(ordered.dict_items);
  for (std::int64_t i = 0; i < 5; ++i) {
    const std::string key(1, static_cast<char>('a' + i));
    ASSERT_NE(d.find(key), nullptr) << key;
    EXPECT_EQ(*d.find(key)->as<std::int64_t>(), i + 1);
  }
  // "f" sorts after the last key, so the search has to end cleanly past the final entry.
  EXPECT_EQ(d.find("f"), nullptr);
}

}  // namespace
}  // namespace dovuzeruro::pickle
