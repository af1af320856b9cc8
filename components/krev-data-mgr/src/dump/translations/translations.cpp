#include "krev_data_mgr/dump/translations.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <string>
#include <system_error>
#include <utility>

#include "krev_core/file_bytes.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/replace_file.hpp"
#include "krev_core/utf8.hpp"
#include "krev_data_mgr/builds.hpp"
#include "krev_data_mgr/cas.hpp"
#include "krev_data_mgr/dump/derived.hpp"

namespace krev_data_mgr::dump {
namespace {

namespace fs = std::filesystem;
using krev_core::ErrorReport;

constexpr std::string_view kLogTarget = "krev_data_mgr::dump";

}  // namespace

std::expected<void, ErrorReport> store_translations(const fs::path& game_dir, std::uint32_t build,
                                                    const fs::path& cas_root,
                                                    std::map<std::string, std::string>& derived) {
  const fs::path texts = game_dir / "bin" / std::to_string(build) / "res" / "texts";
  std::error_code error;
  if (!fs::exists(texts, error)) {
    krev_core::logging::get(kLogTarget)->warn("Translations directory not found: {}", texts.string());
    return {};
  }
  fs::directory_iterator it(texts, error);
  if (error)
    return std::unexpected(
        ErrorReport(error.message()).context(fmt::format("Failed to read translations directory {}", texts.string())));
  for (; it != fs::directory_iterator(); it.increment(error)) {
    std::error_code entry_error;
    // A link to a language folder is not one.
    if (it->is_symlink(entry_error) || entry_error || !it->is_directory(entry_error) || entry_error) continue;
    const std::string lang = krev_core::utf8_lossy(it->path().filename().string());
    const std::string key = catalogue_name(lang);
    // A folder name that could not be a derived key would make the build's metadata unreadable.
    if (!is_safe_relative_key(key)) continue;
    const fs::path catalogue = it->path() / "LC_MESSAGES" / "global.mo";
    if (!fs::exists(catalogue, entry_error)) continue;
    auto bytes = krev_core::read_file_text(catalogue);
    if (!bytes)
      return std::unexpected(
          ErrorReport(bytes.error().message()).context(fmt::format("Failed to read {}", catalogue.string())));
    auto hash = CasStore::put(cas_root, *bytes);
    if (!hash) return std::unexpected(std::move(hash.error()));
    derived.insert_or_assign(key, std::move(*hash));
    if (lang != "en") continue;
    auto frame = zstd_compress(std::as_bytes(std::span(bytes->data(), bytes->size())));
    if (!frame) return std::unexpected(std::move(frame.error()));
    auto frame_hash = CasStore::put(cas_root, *frame);
    if (!frame_hash) return std::unexpected(std::move(frame_hash.error()));
    derived.insert_or_assign(std::string(kEnglishCatalogueZst), std::move(*frame_hash));
  }
  return {};
}

std::string pretty_constants_json(const constants::ConstantsDocument& document) { return document.dump(2); }

void write_constants_json(const fs::path& build_dir, std::uint32_t build, std::string_view version,
                          constants::ConstantsSource& source) {
  auto logger = krev_core::logging::get(kLogTarget);
  auto constants = source.constants_for_build(build, version);
  if (!constants) {
    logger->warn("No upstream constants available for build {}", build);
    return;
  }
  std::string text;
  try {
    text = pretty_constants_json(constants->document);
  } catch (const nlohmann::json::exception& e) {
    // Text members that are not UTF-8 cannot be written as JSON.
    logger->warn("Failed to serialize constants for build {}: {}", build, e.what());
    return;
  }
  // A torn constants.json beside a complete metadata.toml would break the build's loading for good.
  if (auto written = krev_core::replace_file(build_dir / "constants.json", text); !written) {
    logger->warn("Failed to write constants.json for build {}: {}", build, written.error().to_string());
    return;
  }
  if (constants->build != build)
    logger->info("Stored constants from build {} (fallback for {})", constants->build, build);
}

}  // namespace krev_data_mgr::dump
