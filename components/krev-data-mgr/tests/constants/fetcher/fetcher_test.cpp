/*
 * Checks which requests a ConstantsFetcher makes, in what order, and which build's document it
 * ends up with, against scripted answers instead of a network. Creation asks for the manifest and
 * then the listing; a lookup first tries the build chosen from the manifest and, failing that,
 * walks the listed builds downwards from the asked one. Each test sets up its script before making
 * the fetcher, then compares the routes asked with the routes scripted, so an extra, missing or
 * reordered request fails the test. Captured log messages show which fallback was taken.
 */
#include "krev_data_mgr/constants/fetcher.hpp"

#include <gtest/gtest.h>

#include <system_error>

#include "../support/installed_script.hpp"
#include "qh_test_log/capture.hpp"
#include "quillhaven_config/tables/blocking.hpp"

namespace {

using namespace constants_test;
using krev_data_mgr::constants::ConstantsFetcher;

// Openings of the fallback messages; the text of the failure follows directly, so the trailing
// space belongs to the message.
constexpr std::string_view kNoManifest = "constants manifest unavailable, will use version-blind lookup: ";
constexpr std::string_view kChosenFailed = "constants build fetch failed, falling back to version-blind lookup: ";
constexpr std::string_view kListedFailed = "constants build fetch failed: ";

// A failed creation is recorded here but does not stop the test, so callers assert on the returned
// pointer before using it.
std::unique_ptr<ConstantsFetcher> created() {
  auto fetcher = ConstantsFetcher::create();
  EXPECT_TRUE(fetcher) << fetcher.error().to_string();
  return fetcher ? std::move(*fetcher) : nullptr;
}

TEST(ConstantsFetcher, FailsWithoutRequestWhenTheRuntimeCannotBeMade) {
  InstalledScript script({});
  qh_test::LogCapture log({std::string(kTarget)});
  // The runtime maker is passed in so that it can throw; create() must turn the exception into an
  // error, and do so before the first request.
  const auto fetcher = ConstantsFetcher::create([]() -> std::shared_ptr<quillhaven_config::tables::Runtime> {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread");
  });
  ASSERT_FALSE(fetcher);
  EXPECT_EQ(fetcher.error().message(), "async runtime could not be created");
  EXPECT_TRUE(script.routes().empty());
  EXPECT_TRUE(log.messages().empty());
}

TEST(ConstantsFetcher, FailsWhenTheListingFailsEvenWithAManifest) {
  // The manifest answers properly here, which shows that it cannot stand in for a failed listing.
  InstalledScript script({{kManifest, ok(R"({"7":{"version":"1.2"}})")}, {kListing, reply(500)}});
  qh_test::LogCapture log({std::string(kTarget)});
  const auto fetcher = ConstantsFetcher::create();
  ASSERT_FALSE(fetcher);
  EXPECT_EQ(fetcher.error().message(), "Failed to list constants builds from GitHub");
  EXPECT_EQ(script.routes(), script.expected_routes());
  EXPECT_TRUE(log.messages().empty());
}

// A spent rate limit on the manifest leaves a fetcher that goes straight to the listed builds, on every
// lookup, and asks for the manifest and the listing never again.
TEST(ConstantsFetcher, WithoutManifestSearchesTheListOfCreationOnEveryLookup) {
  // The 403 counts as a spent rate limit because the remaining count in its header is 0.
  std::vector<Exchange> exchanges{{kManifest, reply(403, {}, {{"x-ratelimit-remaining", "0"}})},
                                  {kListing, ok(listing({90, 100, 120}))}};
  // Both lookups need their own pair of answers: neither the 404 for 100 nor the document of 90 is
  // remembered. Asked for 110, the search skips 120 as too new, fails on 100 and takes 90.
  for (int lookup = 0; lookup < 2; ++lookup) {
    exchanges.emplace_back(build_route(100), reply(404));
    exchanges.emplace_back(build_route(90), ok(R"({"z":1,"a":2})"));
  }
  InstalledScript script(std::move(exchanges));
  qh_test::LogCapture log({std::string(kTarget)});
  const auto fetcher = created();
  ASSERT_TRUE(fetcher);
  // Both messages come from creation, so the capture has to start before created() is called.
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{manifest_failed(kRateLimited), std::string(kNoManifest) + kRateLimited}));
  EXPECT_EQ(fetcher->manifest(), std::nullopt);
  EXPECT_EQ(fetcher->builds(), (std::vector<std::uint32_t>{90, 100, 120}));

  for (int lookup = 0; lookup < 2; ++lookup) {
    SCOPED_TRACE(lookup);
    log.clear();
    const auto found = fetcher->constants_for_build(110, "14.3.0");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->build, 90u);
    // "z" stays ahead of "a": the document keeps the members in the order served, not sorted.
    EXPECT_EQ(found->document.dump(), R"({"z":1,"a":2})");
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{build_failed(100, kHttp404), fallback_event(kListedFailed, kHttp404, 100)}));
  }
  EXPECT_EQ(script.routes(), script.expected_routes());
}

struct Lookup {
  const char* name;
  std::vector<Exchange> documents;  // the lookup's requests, in order, after the two of creation
  std::uint32_t build;
  std::string_view version;
  std::vector<std::string> events;  // "<prefix>*" matches any text after the prefix
  // The build whose document is returned, or empty when the lookup finds none.
  std::optional<std::uint32_t> used;
};

// One fetcher made from this manifest and listing serves each lookup.
const std::string kManifestBody =
    R"({"100":{"version":"14.3"},"105":{"version":"14.3","patch":0.9},"110":{"version":"15.0"},"120":{"version":"15.1"}})";
// Differs from the manifest on purpose: 120 is only in the manifest, 95 and 108 only here, so the
// routes tell which source picked a build.
const std::string kListingBody = listing({95, 100, 105, 108, 110});

// Each failed request adds two events, the request's own and the fallback's. For 109 with
// "14.3.0", the manifest lacks 109 but its 105 matches by version, the patch 0.9 counting as 0.
// After 105 fails, the search starts at 108, the highest listed build not above 109, asks 105 a
// second time and ends at 100: four requests, six events.
std::vector<Lookup> lookups() {
  return {
      {"the manifest holds the asked build", {{build_route(110), ok("{}")}}, 110, "", {}, 110u},
      {"two manifest entries match the version text and the newer one wins",
       {{build_route(105), ok("{}")}},
       103,
       "14.3.0",
       {},
       105u},
      {"no version text and a build outside the manifest searches at once",
       {{build_route(100), ok("{}")}},
       103,
       "",
       {},
       100u},
      {"the manifest's build is the asked one and fails, so the search asks it again",
       {{build_route(110), reply(500)}, {build_route(110), reply(500)}, {build_route(108), ok("{}")}},
       110,
       "",
       {build_failed(110, kHttp500), fallback_event(kChosenFailed, kHttp500, 110), build_failed(110, kHttp500),
        fallback_event(kListedFailed, kHttp500, 110)},
       108u},
      {"the manifest's older choice fails and the search still starts at the asked build",
       {{build_route(105), reply(500)},
        {build_route(108), reply(404)},
        {build_route(105), reply(500)},
        {build_route(100), ok("{}")}},
       109,
       "14.3.0",
       {build_failed(105, kHttp500), fallback_event(kChosenFailed, kHttp500, 105), build_failed(108, kHttp404),
        fallback_event(kListedFailed, kHttp404, 108), build_failed(105, kHttp500),
        fallback_event(kListedFailed, kHttp500, 105)},
       100u},
      {"the manifest's document is no JSON: a fallback like any other failure",
       {{build_route(120), ok("{")}, {build_route(110), ok("{}")}},
       120,
       "",
       {request_event("parsing constants build", "data/versions/120.json",
                      "GitHub returned data that is not valid JSON: *"),
        std::string(kChosenFailed) + "GitHub returned data that is not valid JSON: *"},
       110u},
      {"nothing at or below the asked build", {}, 94, "", {}, std::nullopt},
  };
}

// The JSON reader's own text is not this module's to fix: an expected event ending in "*" fixes only what
// comes before it.
bool event_matches(const std::string& event, const std::string& expected) {
  if (!expected.ends_with('*')) return event == expected;
  // Dropping the last character cannot underflow, since the text is known to end in "*".
  return event.starts_with(expected.substr(0, expected.size() - 1));
}

TEST(ConstantsFetcher, LooksUpEachBuildFromTheManifestThenTheList) {
  for (auto& lookup : lookups()) {
    SCOPED_TRACE(lookup.name);
    std::vector<Exchange> exchanges{{kManifest, ok(kManifestBody)}, {kListing, ok(kListingBody)}};
    // Moving the answers out is fine because lookups() builds a fresh table for this loop.
    std::ranges::move(lookup.documents, std::back_inserter(exchanges));
    InstalledScript script(std::move(exchanges));
    const auto fetcher = created();
    ASSERT_TRUE(fetcher);
    // Capturing starts after creation, so only the lookup's own events are compared.
    qh_test::LogCapture log({std::string(kTarget)});

    const auto found = fetcher->constants_for_build(lookup.build, lookup.version);

    EXPECT_EQ(script.routes(), script.expected_routes());
    const auto messages = log.messages();
    // Must stop the test on a mismatch, as the loop below indexes the expected events by the
    // position of the captured ones.
    ASSERT_EQ(messages.size(), lookup.events.size()) << testing::PrintToString(messages);
    for (std::size_t i = 0; i < messages.size(); ++i) {
      EXPECT_TRUE(event_matches(messages[i], lookup.events[i])) << messages[i];
    }
    ASSERT_EQ(found.has_value(), lookup.used.has_value());
    if (found) {
      EXPECT_EQ(found->build, *lookup.used);
    }
  }
}

TEST(ConstantsFetcher, WithAnEmptyListAndNoManifestFindsNothingWithoutRequests) {
  // An empty listing is a valid answer, unlike a failed one, so creation succeeds even with no
  // manifest.
  InstalledScript script({{kManifest, no_answer("connection refused")}, {kListing, ok("[]")}});
  const auto fetcher = created();
  ASSERT_TRUE(fetcher);
  EXPECT_EQ(fetcher->constants_for_build(110, "14.3.0"), std::nullopt);
  EXPECT_EQ(script.routes(), script.expected_routes());
}

TEST(ConstantsFetcher, ServesADumpThroughItsFactory) {
  // With nothing listed, build 7 can only be found through the manifest.
  InstalledScript script({{kManifest, ok(R"({"7":{"version":"1.2"}})")},
                          {kListing, ok("[]")},
                          {build_route(7), ok(R"({"VERSION":{"BUILD":7}})")}});
  // The first call gives the factory, the second runs it and makes the fetcher, which sends the
  // two creation requests.
  auto source = krev_data_mgr::constants::constants_fetcher_factory()();
  ASSERT_TRUE(source) << source.error().to_string();
  const auto found = (*source)->constants_for_build(7, "");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->build, 7u);
  EXPECT_EQ(found->document["VERSION"]["BUILD"], 7);
  EXPECT_EQ(script.routes(), script.expected_routes());
}

}  // namespace
