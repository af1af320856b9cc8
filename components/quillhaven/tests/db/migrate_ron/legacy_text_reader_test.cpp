/*
 * Exercises the token level of the text reader: whitespace, comments, attributes, identifiers,
 * numbers, strings and the skipping of unknown values. Small wrappers run one reader method over a
 * whole text through read_text, so leftover characters count as failures too. Tables then pair
 * texts with a value or an error kind, and in some cases a position. The last tests cover nesting
 * depth on a small stack and the wording of error messages.
 */
#include "quillhaven/db/migrate_ron/legacy_text_reader.hpp"

#include "krev_core/try.hpp"
#include "legacy_test_support.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace quillhaven::db::migrate_ron {
namespace {

using testing::bits;
using testing::ExpectedError;
using testing::fails_with;
using testing::read_text;
using K = LegacyErrorKind;

[[nodiscard]] LegacyResult<bool> read_bool(std::string_view text) {
  return read_text(text, [](LegacyTextReader& r) { return r.read_bool(); });
}
[[nodiscard]] LegacyResult<std::uint64_t> read_u64(std::string_view text) {
  return read_text(text, [](LegacyTextReader& r) { return r.read_u64(); });
}
[[nodiscard]] LegacyResult<std::int64_t> read_i64(std::string_view text) {
  return read_text(text, [](LegacyTextReader& r) { return r.read_i64(); });
}
[[nodiscard]] LegacyResult<std::string> read_string(std::string_view text) {
  return read_text(text, [](LegacyTextReader& r) { return r.read_string(); });
}
// Skipping yields no value, so the lambda returns true to give read_text something to carry.
// Success means that one well-formed value was passed over and nothing followed it.
[[nodiscard]] LegacyResult<bool> skip(std::string_view text) {
  return read_text(text, [](LegacyTextReader& r) -> LegacyResult<bool> {
    KREV_TRY(r.skip_value());
    return true;
  });
}

TEST(LegacyNotation, WhitespaceAndCommentsAroundTokens) {
  // Besides the ASCII characters, the next line and the line and paragraph separators count as
  // whitespace, as do the two direction marks. Block comments nest, so the first closing mark
  // doesn't end the outer comment.
  const std::string cases[] = {
      "\t\n\v\f\r true \t",
      "\xC2\x85true\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xA8\xE2\x80\xA9",
      "/* a /* nested */ still comment */ true // trailing",
      "// line\ntrue",
      "true/**/",
  };
  for (const auto& text : cases) {
    auto got = read_bool(text);
    ASSERT_TRUE(got.has_value()) << text << ": " << got.error().to_string();
    EXPECT_TRUE(*got);
  }
}

TEST(LegacyNotation, LexicalFailuresCarryKindAndPosition) {
  struct Case {
    std::string text;
    K kind;
    std::size_t line, column;
  };
  // Columns count from 1. An unclosed comment is reported where the outermost one starts, not at
  // the inner one in column 4. A malformed attribute points to its start, while an unknown
  // extension points to its name, in column 11.
  const Case cases[] = {
      {"\xEF\xBB\xBFtrue", K::ExpectedValue, 1, 1},  // a byte-order mark is no whitespace
      {"/* /* */ true", K::UnclosedComment, 1, 1},
      {"true / x", K::MalformedComment, 1, 6},
      {"true\n  x", K::TrailingCharacters, 2, 3},
      {"tru\xFF", K::InvalidUtf8, 1, 4},
      {"#[enable(implicit_some)] true", K::MalformedAttribute, 1, 1},
      {"#![enable(something_else)] true", K::UnknownExtension, 1, 11},
      {"#![enable(implicit_some] true", K::MalformedAttribute, 1, 1},
      {"#![other = \"x\"] true", K::MalformedAttribute, 1, 1},
  };
  for (const auto& c : cases) {
    auto got = read_bool(c.text);
    ASSERT_TRUE(fails_with(got, {c.kind})) << c.text;
    EXPECT_EQ(got.error().line, c.line) << c.text;
    EXPECT_EQ(got.error().column, c.column) << c.text;
  }
}

TEST(LegacyNotation, AttributesEnableExtensions) {
  // Attributes may follow a comment and be split over several groups and lines. type and schema
  // are accepted but enable nothing.
  auto reader = LegacyTextReader::create(
      "// lead\n#![enable(implicit_some, unwrap_newtypes,)] /* c */ #![type = \"x\"]\n#![schema=\"y\"] true");
  ASSERT_TRUE(reader.has_value()) << reader.error().to_string();
  EXPECT_TRUE(reader->has(LegacyExtension::ImplicitSome));
  EXPECT_TRUE(reader->has(LegacyExtension::UnwrapNewtypes));
  EXPECT_FALSE(reader->has(LegacyExtension::ExplicitStructNames));
  EXPECT_TRUE(reader->read_bool().value());
}

TEST(LegacyNotation, Identifiers) {
  // The r# prefix is dropped from the result. It allows dots and hyphens and lets a word such as
  // true serve as a name.
  const std::pair<std::string, std::string> cases[] = {
      {"r#a.b-c", "a.b-c"}, {"_x9", "_x9"}, {"r#true", "true"}, {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}};
  for (const auto& [text, want] : cases) {
    auto got = read_text(text, [](LegacyTextReader& r) -> LegacyResult<std::string> {
      auto id = KREV_TRY(r.read_identifier());
      return std::string(id);
    });
    ASSERT_TRUE(got.has_value()) << text;
    EXPECT_EQ(*got, want);
  }
  EXPECT_FALSE(read_text("9a", [](LegacyTextReader& r) { return r.read_identifier(); }).has_value());
}

TEST(LegacyNotation, UnsignedIntegers) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> want;
    K kind = K::ExpectedValue;
  };
  // A suffix narrows the range: 256u8 fails although the field holds 64 bits. A byte literal reads
  // as its number, so b'a' is 97. A value of another shape, such as 1.5, is an unexpected value,
  // while broken digits such as 0x or 12abc are a malformed number. Minus zero is accepted, but -1
  // is out of range.
  const Case cases[] = {
      {"0x10", 16},
      {"0o17", 15},
      {"0b101", 5},
      {"1_000", 1000},
      {"7u8", 7},
      {"+5", 5},
      {"-0", 0},
      {"b'a'", 97},
      {"b'\\n'", 10},
      {"0xFF_FFu16", 0xFFFF},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt, K::IntegerOutOfRange},
      {"256u8", std::nullopt, K::IntegerOutOfRange},
      {"-1", std::nullopt, K::IntegerOutOfRange},
      {"1.5", std::nullopt, K::ExpectedValue},
      {"1e3", std::nullopt, K::ExpectedValue},
      {"_1", std::nullopt, K::ExpectedValue},
      {"\"5\"", std::nullopt, K::ExpectedValue},
      {"0x", std::nullopt, K::MalformedNumber},
      {"12abc", std::nullopt, K::MalformedNumber},
      {"1f32", std::nullopt, K::ExpectedValue},
  };
  for (const auto& c : cases) {
    auto got = read_u64(c.text);
    if (c.want) {
      ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().to_string();
      EXPECT_EQ(*got, *c.want) << c.text;
    } else {
      EXPECT_TRUE(fails_with(got, {c.kind})) << c.text;
    }
  }
}

TEST(LegacyNotation, SignedIntegerLimits) {
  // The lowest value has no positive counterpart in 64 bits, so the sign must be taken into
  // account before the range is checked.
  EXPECT_EQ(read_i64("-9223372036854775808").value(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(read_i64("9223372036854775807").value(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(read_i64("-128i8").value(), -128);
  EXPECT_TRUE(fails_with(read_i64("-9223372036854775809"), {K::IntegerOutOfRange}));
  EXPECT_TRUE(fails_with(read_i64("9223372036854775808"), {K::IntegerOutOfRange}));
  EXPECT_TRUE(fails_with(read_i64("128i8"), {K::IntegerOutOfRange}));
  // -1 would fit the signed field; it fails because of its own u8 suffix.
  EXPECT_TRUE(fails_with(read_i64("-1u8"), {K::IntegerOutOfRange}));
  auto i32 = read_text("2147483648", [](LegacyTextReader& r) { return r.read_i32(); });
  EXPECT_TRUE(fails_with(i32, {K::IntegerOutOfRange}));
  auto u32 = read_text("4294967296", [](LegacyTextReader& r) { return r.read_u32(); });
  EXPECT_TRUE(fails_with(u32, {K::IntegerOutOfRange}));
}

TEST(LegacyNotation, Floats) {
  auto f64 = [](std::string_view t) { return read_text(t, [](LegacyTextReader& r) { return r.read_f64(); }); };
  auto f32 = [](std::string_view t) { return read_text(t, [](LegacyTextReader& r) { return r.read_f32(); }); };
  EXPECT_EQ(f64("-inf").value(), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(f64("NaN").value()));
  EXPECT_EQ(f64("+inf").value(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(f64("1.5f32").value(), 1.5);
  // Underscores are ignored on both sides of the point: 10.25 times 10 is 102.5.
  EXPECT_EQ(f64("1_0.2_5e1").value(), 102.5);
  EXPECT_EQ(f64("-2.5").value(), -2.5);
  EXPECT_EQ(f64("0x10").value(), 16.0);
  EXPECT_EQ(f64("4").value(), 4.0);
  // A number too large for the type becomes infinity rather than an error, unlike integers, which
  // fail when out of range.
  EXPECT_EQ(f64("1e400").value(), std::numeric_limits<double>::infinity());
  // The suffix rounds to 32 bits first and then widens, so the result differs from the double
  // nearest to 0.1.
  EXPECT_EQ(f64("0.1f32").value(), static_cast<double>(0.1f));
  // Values worked out with Python's struct.pack('<f', ...).
  EXPECT_EQ(bits(f32("0.3").value()), 0x3E99999Au);
  EXPECT_EQ(bits(f32("0.97").value()), 0x3F7851ECu);
  EXPECT_EQ(bits(f32("1e39").value()), 0x7F800000u);
  // Rounded once from the decimal; through a double it would come out as 0x3F800000.
  EXPECT_EQ(bits(f32("1.0000000596046447753906251").value()), 0x3F800001u);
  // A point or an exponent mark needs digits after it, and a point needs digits before it. An
  // integer suffix doesn't fit a fraction.
  for (const char* bad : {"1.", "1e", ".5", "1.5u8", "true", "\"1\""}) {
    EXPECT_FALSE(f64(bad).has_value()) << bad;
  }
}

TEST(LegacyNotation, FloatsBeyondTheRangeGoToZeroOrInfinityByTheirMagnitude) {
  // Bits from Python: struct.pack('<d', float(text)); for 32 bits rounded once from the exact decimal.
  const std::string zeros400(400, '0');
  // The long runs of zeros separate the number's length from its size. With 500 zeros, e-100 still
  // leaves 1e400, which is infinite, while e-480 leaves an ordinary 1e20. Looking at the digits or
  // the exponent alone would get one of them wrong.
  const std::string zeros500(500, '0');
  constexpr std::uint64_t kInf64 = 0x7FF0000000000000;
  constexpr std::uint64_t kNeg64 = 0x8000000000000000;
  // The pairs near the limits straddle a rounding point: 2.4703282292062328e-324 lies just above
  // half the smallest double and rounds up to it, while the value ending in 7 rounds to zero.
  // Exponents too long for any integer type must still give zero or infinity, and a zero mantissa
  // stays zero whatever its exponent.
  const std::pair<std::string, std::uint64_t> f64_cases[] = {
      {"0." + zeros400 + "1", 0},
      {"-0." + zeros400 + "1", kNeg64},
      {"1" + zeros500 + "e-100", kInf64},
      {"-1" + zeros500 + "e-100", kNeg64 | kInf64},
      {"1" + zeros500 + "e-480", 0x4415AF1D78B58C40},   // 1e20
      {"0." + zeros400 + "1e400", 0x3FB999999999999A},  // 0.1
      {"1" + zeros400 + ".5e-400", 0x3FF0000000000000},
      {"0." + std::string(320, '0') + "1", 0xCA},  // 1e-321, subnormal
      {"4.9406564584124654e-324", 1},
      {"2.4703282292062328e-324", 1},
      {"2.4703282292062327e-324", 0},
      {"1.7976931348623157e308", 0x7FEFFFFFFFFFFFFF},
      {"1.7976931348623159e308", kInf64},
      {"1e-400", 0},
      {"-1e-400", kNeg64},
      {"1e99999999999999999999", kInf64},
      {"1e-99999999999999999999", 0},
      {"0e99999999999999999999", 0},
      // Suffixed f32: the 32-bit float, kept in the 64-bit field.
      {"0." + std::string(60, '0') + "1f32", 0},
      {"1" + std::string(50, '0') + "f32", kInf64},
  };
  for (const auto& [text, want] : f64_cases) {
    auto got = read_text(text, [](LegacyTextReader& r) { return r.read_f64(); });
    ASSERT_TRUE(got.has_value()) << text << ": " << got.error().to_string();
    // Bits are compared because -0 equals 0, which would hide a lost sign.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*got), want) << text;
  }
  // The same limits for 32 bits. Half the smallest float is about 7.006e-46, so 7.1e-46 rounds up
  // to it and 7e-46 goes to zero.
  const std::pair<std::string, std::uint32_t> f32_cases[] = {
      {"0." + zeros400 + "1", 0},
      {"1" + zeros500 + "e-100", 0x7F800000},
      {"0." + std::string(50, '0') + "1", 0},
      {"1" + std::string(50, '0'), 0x7F800000},
      {"1" + std::string(60, '0') + "e-30", 0x7149F2CA},  // 1e30
      {"1.4e-45", 1},
      {"7.1e-46", 1},
      {"7e-46", 0},
      {"-1e-50", 0x80000000},
      {"-1" + zeros500, 0xFF800000},
      {"3.4028235677973366e38", 0x7F7FFFFF},
      {"3.4028236e38", 0x7F800000},
  };
  for (const auto& [text, want] : f32_cases) {
    auto got = read_text(text, [](LegacyTextReader& r) { return r.read_f32(); });
    ASSERT_TRUE(got.has_value()) << text << ": " << got.error().to_string();
    EXPECT_EQ(bits(*got), want) << text;
  }
}

TEST(LegacyNotation, Strings) {
  struct Case {
    const char* text;
    std::optional<std::string> want;
    K kind = K::MalformedEscape;
  };
  // Raw C++ strings pass the escapes on to the reader undecoded. Byte escapes must together form
  // valid UTF-8, so \xC3 alone fails but followed by \xA9 gives one character. Unicode escapes
  // take one to six digits and reject surrogates and values above 10FFFF. The third case needs its
  // length of 11 because it ends in a null character, which would otherwise be cut off.
  const Case cases[] = {
      {R"("\xC3\xA9")", "\xC3\xA9"},
      {R"("\u{1F600}")", "\xF0\x9F\x98\x80"},
      {R"("a\\b\"c\'d\n\r\t\0")", std::string("a\\b\"c'd\n\r\t\0", 11)},
      {"\"line\nbreak\"", "line\nbreak"},
      {R"(r##"a"#b"##)", "a\"#b"},
      {R"(r"C:\dir")", "C:\\dir"},
      {R"("")", ""},
      {R"("\xC3")", std::nullopt},
      {R"("\xFF")", std::nullopt},
      {R"("\xC3\xA9\xC3")", std::nullopt},
      {R"("\u{D800}")", std::nullopt},
      {R"("\u{110000}")", std::nullopt},
      {R"("\u{}")", std::nullopt},
      {R"("\u{0000041}")", std::nullopt},
      {R"("\q")", std::nullopt},
      {R"("open)", std::nullopt, K::MalformedString},
      {R"(r#"open"")", std::nullopt, K::MalformedString},
      {"'c'", std::nullopt, K::ExpectedValue},
      {"b\"x\"", std::nullopt, K::ExpectedValue},
  };
  for (const auto& c : cases) {
    auto got = read_string(c.text);
    if (c.want) {
      ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().to_string();
      EXPECT_EQ(*got, *c.want) << c.text;
    } else {
      EXPECT_TRUE(fails_with(got, {c.kind})) << c.text;
    }
  }
}

TEST(LegacyNotation, SkipsAnyWellFormedValue) {
  // The skipper knows no types, so it must accept every form an unknown field could take: records
  // with or without names, variants, maps with mixed key types, raw strings and character
  // literals.
  const char* good[] = {
      "Foo(a: [1, (x: 2)], b: {1: \"x\", \"k\": None}, c: Some(r#\"q\"#),)",
      "(1, 'c', b\"\\xFF\", b'x', -inf, NaN, 1.5e-3f64, true)",
      "Charts(3,)",
      "Unit",
      "[]",
      "{}",
      "()",
      "'\\u{1F600}'",
      "[Some(x: 1.0, y: 2.0), Window((), ())]",
  };
  for (const char* text : good) {
    auto got = skip(text);
    EXPECT_TRUE(got.has_value()) << text << ": " << got.error().to_string();
  }
  // A skipped value is still checked for matching brackets, separators and valid escapes, since a
  // wrong guess about its end would misread the fields after it.
  const char* bad[] = {"[1, 2)", "(a: )", "{1 2}", "[1 2]", "(a: 1", "'ab'", "Foo(", "\"\\q\"", ":"};
  for (const char* text : bad) EXPECT_FALSE(skip(text).has_value()) << text;
}

TEST(LegacyNotation, NestingBudgetBoundary) {
  // Each list takes one level and its element one more: 64 nested lists fit in 128, 65 do not.
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(skip(nested(64)).has_value());
  EXPECT_TRUE(fails_with(skip(nested(65)), {K::NestingTooDeep}));
}

// Runs on the thread made by the test below. It reports through the bool that out points to, which
// the starting test must keep alive until the thread ends.
void* deep_nesting_case(void* out) {
  auto& ok = *static_cast<bool*>(out);
  // The depths are far beyond the budget of 128, and neither text is closed. The expected error is
  // the depth one, so the reader has to stop at the limit instead of running on to the end.
  const std::string lists(10000, '[');
  const std::string records = [] {
    std::string s;
    for (int i = 0; i < 5000; ++i) s += "A(x:";
    return s;
  }();
  ok = fails_with(skip(lists), {K::NestingTooDeep}) && fails_with(skip(records), {K::NestingTooDeep});
  // Nested comments are counted, not recursed into, and the one open at the end is reported.
  std::string comments;
  for (int i = 0; i < 100000; ++i) comments += "/*";
  ok = ok && fails_with(skip(comments + " 1"), {K::UnclosedComment});
  // Adds the missing closing marks to the same text, so the comment is now balanced and the value
  // after it can be read.
  for (int i = 0; i < 100000; ++i) comments += "*/";
  ok = ok && skip(comments + " 1").has_value();
  return nullptr;
}

TEST(LegacyNotation, DeepInputFailsOnSmallStack) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // With 256 KiB, far less than the usual default, recursion that grew with the input would
  // overflow the stack and crash the test.
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  bool ok = false;
  ASSERT_EQ(pthread_create(&thread, &attr, deep_nesting_case, &ok), 0);
  // ok lives on this stack and is written by the thread, so it may be read only after the join.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_TRUE(ok);
}

TEST(LegacyNotation, ErrorTextNeverQuotesStringContents) {
  // A malformed escape inside a credential-like string: the message names kind and place only.
  auto got = read_string(R"("SECRET-MARKER\q")");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().to_string().find("SECRET"), std::string::npos);
  // The opening quote is column 1 and the 13 characters before the escape fill columns 2 to 14, so
  // the backslash is at column 15.
  EXPECT_EQ(got.error().to_string(), "malformed escape at line 1, column 15");
}

}  // namespace
}  // namespace quillhaven::db::migrate_ron
