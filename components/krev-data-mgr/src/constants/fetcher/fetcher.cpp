#include "krev_data_mgr/constants/fetcher.hpp"

#include <spdlog/spdlog.h>

#include <exception>

#include "krev_core/logging.hpp"
#include "krev_data_mgr/constants/build_file.hpp"
#include "krev_data_mgr/constants/listing.hpp"
#include "krev_data_mgr/constants/lookup.hpp"
#include "quillhaven_config/tables/blocking.hpp"

namespace krev_data_mgr::constants {
namespace {

using quillhaven_config::tables::Runtime;

auto logger() { return krev_core::logging::get("krev_data_mgr::constants"); }

}  // namespace

std::expected<std::unique_ptr<ConstantsFetcher>, krev_core::ErrorReport> ConstantsFetcher::create() {
  return create([] { return Runtime::current_thread(); });
}

std::expected<std::unique_ptr<ConstantsFetcher>, krev_core::ErrorReport> ConstantsFetcher::create(
    const RuntimeFactory& make_runtime) {
  std::shared_ptr<Runtime> runtime;
  try {
    runtime = make_runtime();
  } catch (const std::exception& error) {
    return std::unexpected(krev_core::ErrorReport(error.what()).context("async runtime could not be created"));
  }
  if (!runtime) return std::unexpected(krev_core::ErrorReport("async runtime could not be created"));

  std::optional<ConstantsManifest> manifest;
  if (auto read = block_on(*runtime, [] { return fetch_constants_manifest(); })) {
    manifest = std::move(*read);
  } else {
    logger()->warn("constants manifest unavailable, will use version-blind lookup: {}", read.error().to_string());
  }
  // Read whether or not the manifest was had: without a list there is no fetcher.
  auto builds = block_on(*runtime, [] { return list_constants_builds(); });
  if (!builds) return std::unexpected(std::move(builds.error()));
  return std::unique_ptr<ConstantsFetcher>(
      new ConstantsFetcher(std::move(runtime), std::move(manifest), std::move(*builds)));
}

ConstantsFetcher::ConstantsFetcher(std::shared_ptr<Runtime> runtime, std::optional<ConstantsManifest> manifest,
                                   std::vector<std::uint32_t> builds)
    : runtime_(std::move(runtime)), manifest_(std::move(manifest)), builds_(std::move(builds)) {}

ConstantsFetcher::~ConstantsFetcher() = default;

std::optional<BuildConstants> ConstantsFetcher::constants_for_build(std::uint32_t build, std::string_view version) {
  const auto version_text = version.empty() ? std::nullopt : std::optional<std::string_view>(version);
  if (manifest_) {
    if (const auto chosen = resolve_manifest_build(*manifest_, build, version_text)) {
      auto document = block_on(*runtime_, [&] { return fetch_constants_build(*chosen); });
      if (document) return BuildConstants{std::move(*document), *chosen};
      logger()->warn("constants build fetch failed, falling back to version-blind lookup: {} build={}",
                     document.error().to_string(), *chosen);
    }
  }
  // The list of creation serves every call, and the search starts from the asked build.
  return block_on(*runtime_, [&] { return constants_for_build_async(builds_, build); });
}

ConstantsSourceFactory constants_fetcher_factory() {
  return []() -> std::expected<std::unique_ptr<ConstantsSource>, krev_core::ErrorReport> {
    auto fetcher = ConstantsFetcher::create();
    if (!fetcher) return std::unexpected(std::move(fetcher.error()));
    return std::unique_ptr<ConstantsSource>(std::move(*fetcher));
  };
}

}  // namespace krev_data_mgr::constants
