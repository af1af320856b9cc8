/*
 * Checks how a build number, with an optional version text, is turned into a constants document
 * through a chain of fallbacks. The lookup reads the manifest first and fetches the build it
 * names. If the manifest fails, names no build, or names one whose fetch fails, the lookup lists
 * the stored builds and tries them from the asked number downwards. Each scenario scripts the HTTP
 * exchanges in order and states the warnings and the outcome, so an extra, missing or reordered
 * request fails the test. The last test drives the search over listed builds directly, without
 * manifest or listing.
 */
#include "krev_data_mgr/constants/lookup.hpp"

#include <gtest/gtest.h>

#include <variant>

#include "../support/installed_script.hpp"
#include "qh_test_log/capture.hpp"

namespace {

using namespace constants_test;
using krev_data_mgr::constants::constants_for_build_async;
using krev_data_mgr::constants::fetch_constants_for_build;

// The three prefixes tell where the lookup was when it failed: no manifest, the build chosen from
// the manifest, or a build tried from the listing. Only the first two announce the switch to the
// listing.
constexpr std::string_view kManifestDown = "constants manifest unavailable, falling back to version-blind lookup: ";
constexpr std::string_view kChosenFailed = "constants build fetch failed, falling back to version-blind lookup: ";
constexpr std::string_view kListedFailed = "constants build fetch failed: ";

std::string document_of(std::uint32_t build) { return R"({"VERSION":{"BUILD":)" + std::to_string(build) + "}}"; }

// One row of the lookup table. The test moves exchanges into the script, so they are gone from the
// row afterwards, while events and outcome are still read after the call.
struct Scenario {
  const char* name;
  std::vector<Exchange> exchanges;  // every request expected, in order
  std::uint32_t target;
  std::optional<std::string_view> version;
  std::vector<std::string> events;
  // The build whose document comes back, or the outermost text of the error.
  std::variant<std::uint32_t, std::string> outcome;
};

// The text matched against is the version, a dot and the patch cut to a whole number. Builds 100
// and 105 therefore both read "14.3.0", as 0.5 becomes 0, and 110 reads "9.9.0" because a missing
// patch counts as 0.
const std::string kManifest100and105 =
    R"({"100":{"version":"14.3","patch":0},"105":{"version":"14.3","patch":0.5},"110":{"version":"9.9"}})";

// Returns a fresh vector by value, which lets the test move parts out of the rows. Some served
// documents are "{}" or "[]" and still yield build 100, so the reported build comes from the file
// that was asked for and not from the document's content.
std::vector<Scenario> scenarios() {
  // Each failed build gives two warnings, the failed request and then the fallback. Take target
  // 110 with version "14.3.0" and a manifest that holds only build 100: 100 fails, the listing
  // offers 95, 100, 105, 110 and 120, and the search asks for 110, 105, 100 and 95. Build 120 lies
  // above the target and is skipped, and 100 is asked twice because the first failure is not
  // remembered. That makes five failures and ten warnings. A spent rate limit does not end the
  // search early either.
  return {
      {"the manifest's own build is served",
       {{kManifest, ok(R"({"110":{"version":"14.3"}})")}, {build_route(110), ok(document_of(110))}},
       110,
       std::nullopt,
       {},
       110u},
      {"the manifest chooses the newest build of the version text, newer than the asked one",
       {{kManifest, ok(kManifest100and105)}, {build_route(105), ok(document_of(105))}},
       103,
       "14.3.0",
       {},
       105u},
      {"a version text whose entry carries a patch of its own matches nothing",
       {{kManifest, ok(R"({"100":{"version":"14.3.0","patch":0}})")}, {kListing, ok(listing({}))}},
       103,
       "14.3.0",
       {},
       std::string("No constants found for build 103 or any older build")},
      {"no version text and the build not in the manifest goes straight to the listing",
       {{kManifest, ok(kManifest100and105)}, {kListing, ok(listing({100, 120}))}, {build_route(100), ok("{}")}},
       103,
       std::nullopt,
       {},
       100u},
      {"the manifest's build fails and is asked again from the listing",
       {{kManifest, ok(R"({"110":{"version":"14.3"}})")},
        {build_route(110), reply(500)},
        {kListing, ok(listing({100, 110}))},
        {build_route(110), reply(500)},
        {build_route(100), ok(document_of(100))}},
       110,
       std::nullopt,
       {build_failed(110, kHttp500), fallback_event(kChosenFailed, kHttp500, 110), build_failed(110, kHttp500),
        fallback_event(kListedFailed, kHttp500, 110)},
       100u},
      {"the search starts at the asked build, not at the manifest's older choice",
       {{kManifest, ok(R"({"100":{"version":"14.3","patch":0}})")},
        {build_route(100), reply(404)},
        {kListing, ok(listing({95, 100, 105, 110, 120}))},
        {build_route(110), reply(404)},
        {build_route(105), reply(404)},
        {build_route(100), reply(404)},
        {build_route(95), reply(404)}},
       110,
       "14.3.0",
       {build_failed(100, kHttp404), fallback_event(kChosenFailed, kHttp404, 100), build_failed(110, kHttp404),
        fallback_event(kListedFailed, kHttp404, 110), build_failed(105, kHttp404),
        fallback_event(kListedFailed, kHttp404, 105), build_failed(100, kHttp404),
        fallback_event(kListedFailed, kHttp404, 100), build_failed(95, kHttp404),
        fallback_event(kListedFailed, kHttp404, 95)},
       std::string("No constants found for build 110 or any older build")},
      {"the manifest is down and the next older listed build answers",
       {{kManifest, reply(500)},
        {kListing, ok(listing({90, 100, 110, 120}))},
        {build_route(110), reply(500)},
        {build_route(100), ok(R"({"k":1})")}},
       110,
       std::nullopt,
       {manifest_failed(kHttp500), fallback_event(kManifestDown, kHttp500, 110), build_failed(110, kHttp500),
        fallback_event(kListedFailed, kHttp500, 110)},
       100u},
      {"an unlisted target tries the newest older build first",
       {{kManifest, ok("{}")}, {kListing, ok(listing({90, 100, 120}))}, {build_route(100), ok("[]")}},
       110,
       std::nullopt,
       {},
       100u},
      {"every older build is tried despite a spent rate limit",
       {{kManifest, ok("{}")},
        {kListing, ok(listing({100, 105, 120}))},
        {build_route(105), reply(403, {}, {{"x-ratelimit-remaining", "0"}})},
        {build_route(100), reply(403, {}, {{"x-ratelimit-remaining", "0"}})}},
       110,
       std::nullopt,
       {build_failed(105, kRateLimited), fallback_event(kListedFailed, kRateLimited, 105),
        build_failed(100, kRateLimited), fallback_event(kListedFailed, kRateLimited, 100)},
       std::string("No constants found for build 110 or any older build")},
      {"only builds above the target are listed",
       {{kManifest, ok("{}")}, {kListing, ok(listing({120, 130}))}},
       110,
       std::nullopt,
       {},
       std::string("No constants found for build 110 or any older build")},
      {"a failed listing after a failed manifest is the listing's error",
       {{kManifest, no_answer("connection refused")}, {kListing, reply(403, {}, {{"x-ratelimit-remaining", "0"}})}},
       110,
       std::nullopt,
       {manifest_failed("could not reach GitHub: connection refused"),
        fallback_event(kManifestDown, "could not reach GitHub: connection refused", 110)},
       std::string("Failed to list constants builds from GitHub")},
  };
}

TEST(VersionedConstantsLookup, FollowsManifestThenListedBuilds) {
  for (auto& scenario : scenarios()) {
    SCOPED_TRACE(scenario.name);
    InstalledScript script(std::move(scenario.exchanges));
    // The capture has to exist before the call, since it can only hold events logged during its
    // lifetime.
    qh_test::LogCapture log({std::string(kTarget)});

    const auto result = fetch_constants_for_build(scenario.target, scenario.version);

    // Compared before the outcome, so a wrong request order is reported even when the assertions
    // below end the test.
    EXPECT_EQ(script.routes(), script.expected_routes());
    EXPECT_EQ(log.messages(), scenario.events);
    for (const auto& event : log.events()) EXPECT_EQ(event.level, spdlog::level::warn) << event.message;
    // A number in the variant means success with that build, and a string means failure with that
    // message.
    if (const auto* build = std::get_if<std::uint32_t>(&scenario.outcome)) {
      ASSERT_TRUE(result) << result.error().to_string();
      EXPECT_EQ(result->build, *build);
    } else {
      ASSERT_FALSE(result);
      // Only the outermost message is compared; the full chain of causes is printed when the
      // comparison fails.
      EXPECT_EQ(result.error().message(), std::get<std::string>(scenario.outcome)) << result.error().to_string();
    }
  }
}

// The document comes back as served, members in the file's order.
TEST(VersionedConstantsLookup, ReturnsTheDocumentInItsOrder) {
  // Both levels have names out of alphabetical order. A JSON type that sorts its members would
  // return "a" before "b" and "y" before "z".
  InstalledScript script(
      {{kManifest, ok(R"({"7":{"version":"1.2"}})")}, {build_route(7), ok(R"({"b":1,"a":{"z":2,"y":3}})")}});
  const auto result = fetch_constants_for_build(7, std::nullopt);
  ASSERT_TRUE(result) << result.error().to_string();
  EXPECT_EQ(result->document.dump(), R"({"b":1,"a":{"z":2,"y":3}})");
}

TEST(VersionedConstantsLookup, SearchAsksForAListedTargetOnceHoweverOftenItIsListed) {
  // A listing can repeat a number, since names such as "512.json" and "0512.json" stand for the
  // same build. The list is ascending, as the listing parser returns it.
  const std::vector<std::uint32_t> repeated{90, 100, 100};
  {
    // Target 110 is not listed, so the newest older build, 100, is asked and its success ends the
    // search.
    InstalledScript script({{build_route(100), ok("{}")}});
    const auto found = constants_for_build_async(repeated, 110);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->build, 100u);
    EXPECT_EQ(script.routes(), script.expected_routes());
  }
  // Here the target itself is listed twice and fails. The next request must be for 90; a second
  // one for 100 would not match the script.
  InstalledScript script({{build_route(100), reply(404)}, {build_route(90), ok("{}")}});
  const auto fallback = constants_for_build_async(repeated, 100);
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->build, 90u);
  EXPECT_EQ(script.routes(), script.expected_routes());
}

}  // namespace
