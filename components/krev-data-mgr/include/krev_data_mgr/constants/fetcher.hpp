#pragma once
// The constants source of a game-data dump: reads the manifest and the listing of builds once, when it is
// made, and answers one build's lookup from them with document requests only.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "krev_core/error_report.hpp"
#include "krev_data_mgr/constants/manifest.hpp"
#include "krev_data_mgr/constants/source.hpp"

namespace quillhaven_config::tables {
class Runtime;
}

namespace krev_data_mgr::constants {

class ConstantsFetcher final : public ConstantsSource {
 public:
  // Makes the private single-threaded runtime; may throw, which fails the creation.
  using RuntimeFactory = std::function<std::shared_ptr<quillhaven_config::tables::Runtime>()>;

  // Two requests, the manifest and then the listing. A failed manifest is only logged; a failed listing
  // is the creation's error, as is a runtime that could not be made. Must not be called from a thread that
  // drives a runtime.
  [[nodiscard]] static std::expected<std::unique_ptr<ConstantsFetcher>, krev_core::ErrorReport> create();
  [[nodiscard]] static std::expected<std::unique_ptr<ConstantsFetcher>, krev_core::ErrorReport> create(
      const RuntimeFactory& make_runtime);

  ~ConstantsFetcher() override;

  // The manifest's build for `build` or `version` (empty: no version text) when its document is had, else
  // the search of the listed builds from `build` down; nothing when no document was had. Each call asks
  // for its documents again.
  std::optional<BuildConstants> constants_for_build(std::uint32_t build, std::string_view version) override;

  const std::optional<ConstantsManifest>& manifest() const { return manifest_; }
  const std::vector<std::uint32_t>& builds() const { return builds_; }

 private:
  ConstantsFetcher(std::shared_ptr<quillhaven_config::tables::Runtime> runtime,
                   std::optional<ConstantsManifest> manifest, std::vector<std::uint32_t> builds);

  std::shared_ptr<quillhaven_config::tables::Runtime> runtime_;
  std::optional<ConstantsManifest> manifest_;
  std::vector<std::uint32_t> builds_;
};

// The factory a dump makes its constants source with: a new ConstantsFetcher each time.
ConstantsSourceFactory constants_fetcher_factory();

}  // namespace krev_data_mgr::constants
