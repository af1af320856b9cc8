/*
 * Checks the manifest that maps build numbers to versions: parsing it, fetching it and choosing a
 * build from it. One table of texts serves two tests, one against written expectations and one
 * against CPython, so a new row is checked both ways. Single entries are also parsed on their own
 * through ConstantsVersion::from_json. The last test covers resolve_manifest_build, which takes
 * the asked build if it is listed and otherwise the newest one whose version and patch form the
 * given text.
 */
#include "krev_data_mgr/constants/manifest.hpp"
#include "krev_data_mgr/constants/build_file.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "../support/scripted_rest_client.hpp"
#include "python_json.hpp"
#include "qh_test_log/capture.hpp"

namespace krev_data_mgr::constants {
namespace {

using testing::reply;
using testing::ScriptedRestClient;

// One manifest text with the entries it must give, or with the error it must cause.
struct ManifestCase {
  std::string text;
  // The entries as (build, version, patch), or none when the manifest is invalid.
  std::optional<std::vector<std::tuple<std::uint32_t, std::string, double>>> entries;
  // Left empty, it matches any error text, because an empty string is found in every string.
  std::string error = {};  // a part of the error text, when it matters
};

using Entries = std::vector<std::tuple<std::uint32_t, std::string, double>>;

const std::vector<ManifestCase>& manifest_cases() {
  // Keys that are no 32-bit number are left out, but their values must still be valid entries:
  // "latest" with an object is skipped, while "latest" with a string refuses the manifest. When
  // the same key text repeats, the later value wins. When different spellings give the same build,
  // the rows keep "7" over "07" and "07" over "+7". A missing patch becomes 0, but a patch of null
  // is an error.
  static const std::vector<ManifestCase> cases = {
      {"{}", Entries{}},
      {"{} \t\r\n", Entries{}},
      {"{} x", std::nullopt},
      {"{}{}", std::nullopt},
      {"[]", std::nullopt},
      {"\"manifest\"", std::nullopt},
      {"", std::nullopt},
      {"\xEF\xBB\xBF{}", std::nullopt},
      {R"({"7":{"version":"a","patch":1},"07":{"version":"b"},"+7":["c",3],"latest":{"version":"x"},)"
       R"("4294967296":{"version":"y"},"-1":{"version":"z"},"":{"version":"e"},)"
       R"("4294967295":{"version":"m","extra":[1,{"q":null}]}})",
       Entries{{7, "a", 1.0}, {4294967295u, "m", 0.0}}},
      {R"({"latest":"x"})", std::nullopt},
      {R"({"1":{"version":"a","patch":null}})", std::nullopt, "f64"},
      {R"({"1":{"version":3}})", std::nullopt, "expected a string"},
      {R"({"1":{"version":"a","version":"b"}})", std::nullopt, "duplicate field `version`"},
      {R"({"1":{"version":"a","patch":1,"patch":2}})", std::nullopt, "duplicate field `patch`"},
      {R"({"1":{"patch":1}})", std::nullopt, "missing field `version`"},
      {R"({"1":{"Version":"a"}})", std::nullopt, "missing field `version`"},
      {R"({"1":5})", std::nullopt, "struct ConstantsVersion"},
      {R"({"1":null})", std::nullopt, "struct ConstantsVersion"},
      {R"({"1":[]})", std::nullopt, "struct ConstantsVersion with 2 elements"},
      {R"({"1":["a",2,3]})", std::nullopt},
      {R"({"1":[3]})", std::nullopt},
      {R"({"1":["a","b"]})", std::nullopt},
      {R"({"1":[["a"]]})", std::nullopt},
      {R"({"1":{"version":"a","patch":true}})", std::nullopt},
      {R"({"1":{"version":"a","patch":"2"}})", std::nullopt},
      {R"({"1":{"version":"a","patch":1e400}})", std::nullopt},
      {R"({"1":["a"]})", Entries{{1, "a", 0.0}}},
      {R"({"1":["a",2.5]})", Entries{{1, "a", 2.5}}},
      {R"({"1":{"version":"a","patch":-3}})", Entries{{1, "a", -3.0}}},
      {R"({"1":{"x":{"version":1,"patch":null},"version":"a","y":[{"patch":[]}]}})", Entries{{1, "a", 0.0}}},
      {R"({"7":{"version":"early"},"7":{"version":"late"}})", Entries{{7, "late", 0.0}}},
      // Every value counts, a replaced one too.
      {R"({"7":{"version":1},"7":{"version":"late"}})", std::nullopt},
      {R"({"\u0037":{"version":"escaped"},"2":{"version":"\u00e9"}})",
       Entries{{2, "\xC3\xA9", 0.0}, {7, "escaped", 0.0}}},
      {R"({"07":{"version":"b"},"+7":{"version":"c"}})", Entries{{7, "b", 0.0}}},
      {R"({"1":{"version":"a"},"2":{"version":"b"}} )", Entries{{1, "a", 0.0}, {2, "b", 0.0}}},
  };
  return cases;
}

TEST(ConstantsManifest, ReadsEntriesByTheirBuildNumbers) {
  for (const auto& c : manifest_cases()) {
    SCOPED_TRACE(c.text);
    const auto manifest = parse_constants_manifest(c.text);
    if (!c.entries) {
      ASSERT_FALSE(manifest.has_value());
      // Checks a fragment only, and the full text is printed on a mismatch.
      EXPECT_NE(manifest.error().find(c.error), std::string::npos) << manifest.error();
      continue;
    }
    ASSERT_TRUE(manifest.has_value()) << manifest.error();
    Entries got;
    // The manifest is walked in ascending build order, not in file order: the row that lists build
    // 7 before build 2 expects 2 first.
    for (const auto& [build, entry] : *manifest) got.emplace_back(build, entry.version, entry.patch);
    EXPECT_EQ(got, *c.entries);
  }
}

TEST(ConstantsManifest, AgreesWithCPython) {
  std::vector<std::string> texts;
  for (const auto& c : manifest_cases()) texts.push_back(c.text);
  // True asks the judge for manifest entries, which the loop below compares as triples of build,
  // version and patch.
  const auto verdicts = testing::python_json_verdicts(texts, true);
  ASSERT_EQ(verdicts.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    const auto manifest = parse_constants_manifest(texts[i]);
    // Has to hold before the values are read, as the last line of the loop uses both.
    ASSERT_EQ(manifest.has_value(), verdicts[i].has_value());
    if (!manifest) continue;
    nlohmann::json ours = nlohmann::json::array();
    for (const auto& [build, entry] : *manifest) ours.push_back({build, entry.version, entry.patch});
    EXPECT_EQ(ours, *verdicts[i]);
  }
}

TEST(ConstantsManifest, RefusesDeepNestingEvenInSkippedValues) {
  // The manifest object and its entry are two levels already, so the arrays add depth - 2. For
  // depth 4 the value of "x" is "[[]]". A depth below 2 would wrap around, as the type is
  // unsigned.
  const auto manifest = [](std::size_t depth) {
    return "{\"1\":{\"version\":\"a\",\"x\":" + std::string(depth - 2, '[') + std::string(depth - 2, ']') + "}}";
  };
  // The field "x" has no meaning to the parser, yet its nesting counts towards the limit, which is
  // itself still allowed.
  EXPECT_TRUE(parse_constants_manifest(manifest(MAX_CONSTANTS_JSON_DEPTH)).has_value());
  const auto deep = parse_constants_manifest(manifest(MAX_CONSTANTS_JSON_DEPTH + 1));
  ASSERT_FALSE(deep.has_value());
  EXPECT_NE(deep.error().find("nesting"), std::string::npos);
}

TEST(ConstantsVersion, ReadsTheObjectAndTheArrayForm) {
  struct Case {
    std::string_view text;
    std::optional<ConstantsVersion> value;
    std::string_view error = {};
  };
  // An entry is either an object, with its fields in any order and unknown ones ignored, or an
  // array of the version and an optional patch. An array with no elements or with three is refused
  // by its length. A repeated field is an error even if both values agree, unlike a repeated build
  // key in the manifest. Blanks around the value are accepted, but other text after it is not.
  const std::vector<Case> cases = {
      {R"({"version":"14.3"})", ConstantsVersion{"14.3", 0}},
      {R"({"patch":3,"version":"14.3"})", ConstantsVersion{"14.3", 3}},
      {R"( {"version":"14.3","patch":2.5} )", ConstantsVersion{"14.3", 2.5}},
      {R"(["14.3",1])", ConstantsVersion{"14.3", 1}},
      {R"(["14.3"])", ConstantsVersion{"14.3", 0}},
      {R"({"patch":1})", std::nullopt, "missing field `version`"},
      {R"({"version":"a","version":"b"})", std::nullopt, "duplicate field `version`"},
      {R"({"version":"a","patch":1,"patch":1})", std::nullopt, "duplicate field `patch`"},
      {R"(["a",null])", std::nullopt, "invalid type"},
      {R"({"version":"a","patch":null})", std::nullopt, "invalid type"},
      {R"({"version":"a","patch":"1"})", std::nullopt, "invalid type"},
      {R"({"version":1})", std::nullopt, "invalid type"},
      {R"({"version":"a","extra":{"broken":})", std::nullopt},
      {R"([])", std::nullopt, "struct ConstantsVersion with 2 elements"},
      {R"(["a",1,2])", std::nullopt, "struct ConstantsVersion with 2 elements"},
      {R"("14.3")", std::nullopt, "expected struct ConstantsVersion"},
      {R"({"version":"a"} x)", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto value = ConstantsVersion::from_json(c.text);
    ASSERT_EQ(value.has_value(), c.value.has_value()) << (value ? "" : value.error());
    if (value) {
      EXPECT_EQ(*value, *c.value);
    } else {
      // Rows without an error text pass with any message, since they only require a failure.
      EXPECT_NE(value.error().find(c.error), std::string::npos) << value.error();
    }
  }
}

TEST(ConstantsManifest, FetchParsesTheBodyAndLogsAParseFailureOnce) {
  {
    ScriptedRestClient client({reply(200, R"({"5":{"version":"1.2"}})")});
    qh_test::LogCapture log({"krev_data_mgr::constants"});
    const auto manifest = fetch_constants_manifest(client);
    ASSERT_TRUE(manifest.has_value());
    EXPECT_EQ(manifest->size(), 1u);
    EXPECT_EQ(client.routes(),
              std::vector<std::string>{"/repos/owner/krev-constants/contents/manifest.json?ref=heads/main"});
    EXPECT_TRUE(log.events().empty());
  }
  // Both statuses count as success and carry an empty body, so the failure must come from the
  // parser and be logged under the parsing step.
  for (const std::uint16_t status : {200, 204}) {
    ScriptedRestClient client({reply(status, "")});
    qh_test::LogCapture log({"krev_data_mgr::constants"});
    const auto manifest = fetch_constants_manifest(client);
    ASSERT_FALSE(manifest.has_value());
    EXPECT_EQ(manifest.error().kind(), ConstantsFetchError::Kind::InvalidJson);
    EXPECT_TRUE(manifest.error().to_string().starts_with("GitHub returned data that is not valid JSON: "));
    const auto messages = log.messages();
    // Stops the test before messages[0] is read from an empty list, and rules out a second event.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "parsing constants manifest host=api.test:8443 path=manifest.json err=" + manifest.error().to_string());
  }
  {
    // A bad status ends the fetch before any parsing, so the event names the fetching step.
    ScriptedRestClient client({reply(404)});
    qh_test::LogCapture log({"krev_data_mgr::constants"});
    ASSERT_EQ(fetch_constants_manifest(client).error(), ConstantsFetchError::http_status(404));
    EXPECT_EQ(log.messages(), std::vector<std::string>{"fetching constants manifest host=api.test:8443 "
                                                       "path=manifest.json err=GitHub returned HTTP 404"});
  }
}

TEST(ResolveManifestBuild, PrefersTheBuildThenTheNewestMatchingVersion) {
  // The texts formed from these entries are "14.3.1" for builds 100 and 105, "9.9.0" for 110 and
  // "14.3.0" for 120.
  const ConstantsManifest manifest = {{100, {"14.3", 1}}, {105, {"14.3", 1.9}}, {110, {"9.9", 0}}, {120, {"14.3", 0}}};
  struct Case {
    std::uint32_t build;
    std::optional<std::string_view> version;
    std::optional<std::uint32_t> expected;
  };
  // The match is on the exact text, so a missing patch, a trailing blank or "01" for the patch
  // finds nothing. The chosen build may be newer than the asked one: 103 with "14.3.0" gives 120.
  // Without a version text only the build number itself can match.
  const std::vector<Case> cases = {
      {110, "14.3.1", 110u},  // a listed build wins even when its entry does not match
      {103, "14.3.1", 105u},  // patch 1.9 is truncated to 1
      {103, std::nullopt, std::nullopt},
      {103, "14.3.0", 120u},
      {103, "14.3", std::nullopt},
      {103, "14.3.1 ", std::nullopt},
      {103, "14.3.01", std::nullopt},
      {103, "9.9.0", 110u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_manifest_build(manifest, c.build, c.version), c.expected)
        << c.build << " " << c.version.value_or("-");
  }
  // With no entries there is nothing to choose, which is an empty result and not an error.
  EXPECT_EQ(resolve_manifest_build({}, 5, "1.2.3"), std::nullopt);
  // The formed text of odd patches: truncation toward zero, saturation, the sign.
  const ConstantsManifest odd = {{1, {"14.3", -0.5}}, {2, {"a", 1e30}},
                                 {3, {"b", -1e30}},   {4, {"c", -2.5}},
                                 {5, {"14.3.0", 0}},  {6, {"d", std::numeric_limits<double>::infinity()}}};
  // Build 9 is not listed, so the version text decides. The patch -0.5 is cut to 0 and loses its
  // sign, which gives "14.3.0". Build 5 is newer and has that very version, but its patch is still
  // appended.
  EXPECT_EQ(resolve_manifest_build(odd, 9, "14.3.0"), 1u);
  // A patch too large for a signed 64-bit number ends at that type's maximum, and the next line
  // shows the minimum for the negative side.
  EXPECT_EQ(resolve_manifest_build(odd, 9, "a.9223372036854775807"), 2u);
  EXPECT_EQ(resolve_manifest_build(odd, 9, "b.-9223372036854775808"), 3u);
  // Cutting goes toward zero, so -2.5 becomes -2 and not -3.
  EXPECT_EQ(resolve_manifest_build(odd, 9, "c.-2"), 4u);
  EXPECT_EQ(resolve_manifest_build(odd, 9, "14.3.0.0"), 5u);
  // Infinity is held at the same maximum as 1e30.
  EXPECT_EQ(resolve_manifest_build(odd, 9, "d.9223372036854775807"), 6u);
}

}  // namespace
}  // namespace krev_data_mgr::constants
