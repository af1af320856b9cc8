#include "krev_data_mgr/constants/fetcher.hpp"

#include <gtest/gtest.h>

#include <system_error>

#include "../support/events.hpp"
#include "../support/routed_rest_client.hpp"
#include "qh_test_log/capture.hpp"
#include "quillhaven_config/tables/blocking.hpp"

namespace {

using namespace constants_test;
using krev_data_mgr::constants::ConstantsFetcher;

constexpr std::string_view kNoManifest = "constants manifest unavailable, will use version-blind lookup: ";
constexpr std::string_view kChosenFailed = "constants build fetch failed, falling back to version-blind lookup: ";
constexpr std::string_view kListedFailed = "constants build fetch failed: ";

std::string listing(std::initializer_list<std::uint32_t> builds) {
  std::string out = "[";
  for (const auto build : builds) {
    if (out.size() > 1) out += ',';
    out += R"({"name":")" + std::to_string(build) + R"(.json","type":"file"})";
  }
  return out + "]";
}

std::unique_ptr<ConstantsFetcher> created() {
  auto fetcher = ConstantsFetcher::create();
  EXPECT_TRUE(fetcher) << fetcher.error().to_string();
  return fetcher ? std::move(*fetcher) : nullptr;
}

TEST(ConstantsFetcher, FailsWithoutRequestWhenTheRuntimeCannotBeMade) {
  InstalledClient client;
  qh_test::LogCapture log({std::string(kTarget)});
  const auto fetcher = ConstantsFetcher::create([]() -> std::shared_ptr<quillhaven_config::tables::Runtime> {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread");
  });
  ASSERT_FALSE(fetcher);
  EXPECT_EQ(fetcher.error().message(), "async runtime could not be created");
  EXPECT_TRUE(client->routes().empty());
  EXPECT_TRUE(log.messages().empty());
}

TEST(ConstantsFetcher, FailsWhenTheListingFailsEvenWithAManifest) {
  InstalledClient client;
  client->answer(kManifest, ok(R"({"7":{"version":"1.2"}})"));
  client->answer(kListing, status(500));
  qh_test::LogCapture log({std::string(kTarget)});
  const auto fetcher = ConstantsFetcher::create();
  ASSERT_FALSE(fetcher);
  EXPECT_EQ(fetcher.error().message(), "Failed to list constants builds from GitHub");
  EXPECT_EQ(client->routes(), (std::vector<std::string>{kManifest, kListing}));
  EXPECT_TRUE(log.messages().empty());
}

// A spent rate limit on the manifest leaves a fetcher that goes straight to the listed builds, on every
// lookup, and asks for the manifest and the listing never again.
TEST(ConstantsFetcher, WithoutManifestSearchesTheListOfCreationOnEveryLookup) {
  InstalledClient client;
  client->answer(kManifest, status(403, {{"x-ratelimit-remaining", "0"}}));
  client->answer(kListing, ok(listing({90, 100, 120})));
  client->answer(build_route(90), ok(R"({"z":1,"a":2})"));
  qh_test::LogCapture log({std::string(kTarget)});
  const auto fetcher = created();
  ASSERT_TRUE(fetcher);
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{manifest_failed(kRateLimited), std::string(kNoManifest) + kRateLimited}));
  EXPECT_EQ(fetcher->manifest(), std::nullopt);
  EXPECT_EQ(fetcher->builds(), (std::vector<std::uint32_t>{90, 100, 120}));
  EXPECT_EQ(client->routes(), (std::vector<std::string>{kManifest, kListing}));

  for (int lookup = 0; lookup < 2; ++lookup) {
    SCOPED_TRACE(lookup);
    const auto before = client->routes().size();
    log.clear();
    const auto found = fetcher->constants_for_build(110, "14.3.0");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->build, 90u);
    EXPECT_EQ(found->document.dump(), R"({"z":1,"a":2})");
    const auto routes = client->routes();
    EXPECT_EQ(std::vector<std::string>(routes.begin() + static_cast<std::ptrdiff_t>(before), routes.end()),
              (std::vector<std::string>{build_route(100), build_route(90)}));
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{build_failed(100, kHttp404), fallback_event(kListedFailed, kHttp404, 100)}));
  }
}

struct Lookup {
  const char* name;
  std::vector<std::pair<std::string, Answer>> documents;
  std::uint32_t build;
  std::string_view version;
  std::vector<std::string> routes;  // after the two of creation
  std::vector<std::string> events;
  std::optional<std::uint32_t> used;
};

// One fetcher made from this manifest and listing serves each lookup.
const std::string kManifestBody =
    R"({"100":{"version":"14.3"},"105":{"version":"14.3","patch":0.9},"110":{"version":"15.0"},"120":{"version":"15.1"}})";
const std::string kListingBody = listing({95, 100, 105, 108, 110});

std::vector<Lookup> lookups() {
  return {
      {"the manifest holds the asked build", {{build_route(110), ok("{}")}}, 110, "", {build_route(110)}, {}, 110u},
      {"two manifest entries match the version text and the newer one wins",
       {{build_route(105), ok("{}")}},
       103,
       "14.3.0",
       {build_route(105)},
       {},
       105u},
      {"no version text and a build outside the manifest searches at once",
       {{build_route(100), ok("{}")}},
       103,
       "",
       {build_route(100)},
       {},
       100u},
      {"the manifest's build is the asked one and fails, so the search asks it again",
       {{build_route(110), status(500)}, {build_route(108), ok("{}")}},
       110,
       "",
       {build_route(110), build_route(110), build_route(108)},
       {build_failed(110, kHttp500), fallback_event(kChosenFailed, kHttp500, 110), build_failed(110, kHttp500),
        fallback_event(kListedFailed, kHttp500, 110)},
       108u},
      {"the manifest's older choice fails and the search still starts at the asked build",
       {{build_route(105), status(500)}, {build_route(100), ok("{}")}},
       109,
       "14.3.0",
       {build_route(105), build_route(108), build_route(105), build_route(100)},
       {build_failed(105, kHttp500), fallback_event(kChosenFailed, kHttp500, 105), build_failed(108, kHttp404),
        fallback_event(kListedFailed, kHttp404, 108), build_failed(105, kHttp500),
        fallback_event(kListedFailed, kHttp500, 105)},
       100u},
      {"the manifest's document is no JSON: a fallback like any other failure",
       {{build_route(120), ok("{")}, {build_route(110), ok("{}")}},
       120,
       "",
       {build_route(120), build_route(110)},
       {request_event("parsing constants build", "data/versions/120.json", "<any>"), "<any>"},
       110u},
      {"nothing at or below the asked build", {}, 94, "", {}, {}, std::nullopt},
  };
}

TEST(ConstantsFetcher, LooksUpEachBuildFromTheManifestThenTheList) {
  for (auto& lookup : lookups()) {
    SCOPED_TRACE(lookup.name);
    InstalledClient client;
    client->answer(kManifest, ok(kManifestBody));
    client->answer(kListing, ok(kListingBody));
    for (auto& [route, answer] : lookup.documents) client->answer(route, std::move(answer));
    const auto fetcher = created();
    ASSERT_TRUE(fetcher);
    qh_test::LogCapture log({std::string(kTarget)});

    const auto found = fetcher->constants_for_build(lookup.build, lookup.version);

    auto routes = client->routes();
    ASSERT_GE(routes.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(routes.begin() + 2, routes.end()), lookup.routes);
    const auto messages = log.messages();
    ASSERT_EQ(messages.size(), lookup.events.size()) << testing::PrintToString(messages);
    for (std::size_t i = 0; i < messages.size(); ++i) {
      // A reader's own error text is not this module's to fix; the event's leading part is.
      const auto& expected = lookup.events[i];
      if (expected == "<any>") {
        EXPECT_TRUE(messages[i].starts_with(kChosenFailed) && messages[i].ends_with(" build=120")) << messages[i];
      } else if (expected.ends_with("<any>")) {
        EXPECT_TRUE(messages[i].starts_with(expected.substr(0, expected.size() - 5))) << messages[i];
      } else {
        EXPECT_EQ(messages[i], expected);
      }
    }
    ASSERT_EQ(found.has_value(), lookup.used.has_value());
    if (found) {
      EXPECT_EQ(found->build, *lookup.used);
    }
  }
}

TEST(ConstantsFetcher, WithAnEmptyListAndNoManifestFindsNothingWithoutRequests) {
  InstalledClient client;
  client->answer(kManifest, unreachable("connection refused"));
  client->answer(kListing, ok("[]"));
  const auto fetcher = created();
  ASSERT_TRUE(fetcher);
  EXPECT_EQ(fetcher->constants_for_build(110, "14.3.0"), std::nullopt);
  EXPECT_EQ(client->routes(), (std::vector<std::string>{kManifest, kListing}));
}

TEST(ConstantsFetcher, ServesADumpThroughItsFactory) {
  InstalledClient client;
  client->answer(kManifest, ok(R"({"7":{"version":"1.2"}})"));
  client->answer(kListing, ok("[]"));
  client->answer(build_route(7), ok(R"({"VERSION":{"BUILD":7}})"));
  auto source = krev_data_mgr::constants::constants_fetcher_factory()();
  ASSERT_TRUE(source) << source.error().to_string();
  const auto found = (*source)->constants_for_build(7, "");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->build, 7u);
  EXPECT_EQ(found->document["VERSION"]["BUILD"], 7);
}

}  // namespace
