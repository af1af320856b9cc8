/*
 * Checks the values and type descriptions used for remote call arguments. A value holds one of
 * several kinds, and its as_ views give the content in a requested form or report that it does not
 * fit. The dictionary tests insert named fields and look them up again, including names that are
 * almost alike. The last test composes a nested type and compares its printed form and equality.
 */
#include "dovuzeruro/rpc/arg_value.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace dovuzeruro::rpc;

TEST(ArgValue, IntegerViewsKeepOrRefuseTheValue) {
  // One stored value with the result expected from each view, where nullopt means refused. The
  // 64-bit views keep the exact number or refuse: -1 has no unsigned form and UINT64_MAX no signed
  // one. The bits view keeps the low 32 bits instead, so 0x1'0000'0005 gives 5 and an int8 of -1
  // widens to 0xFFFFFFFF. A float is not rounded and the text "1" is not parsed.
  struct Case {
    ArgValue value;
    std::optional<std::int64_t> i64;
    std::optional<std::uint64_t> u64;
    std::optional<std::uint32_t> bits;
  } cases[] = {
      {{std::int8_t{-1}}, -1, std::nullopt, 0xFFFFFFFFu},
      {{std::uint8_t{200}}, 200, 200u, 200u},
      {{std::int16_t{-2}}, -2, std::nullopt, 0xFFFFFFFEu},
      {{std::uint64_t{0x1'0000'0005}}, 0x1'0000'0005, 0x1'0000'0005u, 5u},
      {{std::uint64_t{UINT64_MAX}}, std::nullopt, UINT64_MAX, 0xFFFFFFFFu},
      {{std::int64_t{INT64_MIN}}, INT64_MIN, std::nullopt, 0u},
      {{1.5f}, std::nullopt, std::nullopt, std::nullopt},
      {{StringValue{{'1'}}}, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value.index());
    EXPECT_EQ(c.value.as_i64(), c.i64);
    EXPECT_EQ(c.value.as_u64(), c.u64);
    EXPECT_EQ(c.value.as_u32_bits(), c.bits);
    EXPECT_EQ(c.value.is_integer(), c.bits.has_value());
  }
  EXPECT_EQ(ArgValue{std::int32_t{-7}}.as_f64(), -7.0);
  EXPECT_EQ(ArgValue{2.5}.as_f64(), 2.5);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ((ArgValue{Vector2{1, 2}}.as_f64()), std::nullopt);
}

// Names of every length up to past 16 bytes, each beside names that differ from it only in its first, a
// middle or its last byte: a lookup finds exactly its own field.
TEST(ArgValue, DictionaryFindsFieldsByExactNameOfAnyLength) {
  FixedDict dict;
  std::vector<std::string> names;
  for (std::size_t n = 0; n <= 20; ++n) {
    std::string name;
    for (std::size_t i = 0; i < n; ++i) name += static_cast<char>('a' + i);
    names.push_back(name);
    if (n == 0) continue;
    // For short names these positions coincide: with n of 1 all three are 0. The search before
    // push_back then keeps a name from being added twice, which would leave two expected values
    // for it.
    for (const std::size_t at : {std::size_t{0}, n / 2, n - 1}) {
      std::string near = name;
      near[at] = 'Z';
      if (std::ranges::find(names, near) == names.end()) names.push_back(near);
    }
  }
  for (std::size_t i = 0; i < names.size(); ++i) dict.insert(names[i], ArgValue{static_cast<std::uint32_t>(i)});
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto* found = dict.get(names[i]);
    ASSERT_NE(found, nullptr) << names[i];
    EXPECT_EQ(*found, ArgValue{static_cast<std::uint32_t>(i)}) << names[i];
  }
  // Absent names of 21, 16 and 8 bytes. The first is one letter longer than the longest name; the
  // others use Y, because the variants with Z are present.
  EXPECT_EQ(dict.get("abcdefghijklmnopqrstu"), nullptr);
  EXPECT_EQ(dict.get("abcdefghijklmnoY"), nullptr);
  EXPECT_EQ(dict.get("Ybcdefgh"), nullptr);
}

TEST(ArgValue, DictionariesAndBytes) {
  FixedDict dict;
  dict.insert("vehicleID", ArgValue{std::uint32_t{7}});
  dict.insert("damage", ArgValue{12.5f});
  EXPECT_EQ(dict.size(), 2u);
  ASSERT_NE(dict.get("damage"), nullptr);
  EXPECT_EQ(*dict.get("damage"), ArgValue{12.5f});
  EXPECT_EQ(dict.get("missing"), nullptr);

  ArgValue present{NullableFixedDict{dict}};
  ArgValue absent{NullableFixedDict{}};
  ArgValue plain{dict};
  // as_dict looks through the nullable wrapper, so callers read present and plain dictionaries
  // alike and get a null pointer for an absent one.
  EXPECT_EQ(present.as_dict()->get("vehicleID")->as_u64(), 7u);
  EXPECT_EQ(plain.as_dict()->size(), 2u);
  EXPECT_EQ(absent.as_dict(), nullptr);
  EXPECT_NE(present, plain);  // the kinds differ even when the fields agree

  EXPECT_EQ((ArgValue{StringValue{{'h', 'i'}}}.as_bytes()), "hi");
  EXPECT_EQ(ArgValue{UnicodeValue{"žal"}}.as_bytes(), "žal");
  EXPECT_EQ((ArgValue{BlobValue{{0, 1}}}.as_bytes()->size()), 2u);
  EXPECT_EQ(ArgValue{ArgValue::Array{ArgValue{std::uint8_t{1}}}}.as_array()->size(), 1u);
}

TEST(ArgType, DescribesNestedTypes) {
  ArgType dict = ArgType::scalar(ArgType::Kind::FixedDict);
  dict.allow_none = true;
  dict.fields.push_back({"pos", std::make_shared<const ArgType>(ArgType::scalar(ArgType::Kind::Vector3))});
  dict.fields.push_back(
      {"ids", std::make_shared<const ArgType>(ArgType::array_of(ArgType::scalar(ArgType::Kind::Uint32)))});
  EXPECT_EQ(ArgType::array_of(dict).describe(), "ARRAY<FIXED_DICT?{pos:VECTOR3,ids:ARRAY<UINT32>}>");
  // The copy has the same fields, so the inequality can come only from allow_none, the flag
  // printed as "?" above.
  ArgType other = dict;
  other.allow_none = false;
  EXPECT_FALSE(dict == other);
}

}  // namespace
