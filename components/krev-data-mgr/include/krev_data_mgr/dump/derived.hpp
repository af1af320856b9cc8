#pragma once
// The derived files of a dumped build: the game-parameter archive, the message catalogues and the
// Zstandard copies of two of them, stored in the content store and recorded in the metadata's `derived`.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dovuzeruro/data/vfs.hpp"
#include "krev_core/error_report.hpp"
#include "krev_data_mgr/builds.hpp"

namespace krev_data_mgr::dump {

inline constexpr std::string_view kGameParamsArchive = "game_params.rkyv";
inline constexpr std::string_view kGameParamsArchiveZst = "game_params.rkyv.zst";
inline constexpr std::string_view kEnglishCatalogue = "translations/en/LC_MESSAGES/global.mo";
inline constexpr std::string_view kEnglishCatalogueZst = "translations/en/LC_MESSAGES/global.mo.zst";

// "translations/<lang>/LC_MESSAGES/global.mo".
std::string catalogue_name(std::string_view lang);

// One Zstandard frame at level 1.
[[nodiscard]] std::expected<std::vector<std::byte>, krev_core::ErrorReport> zstd_compress(
    std::span<const std::byte> bytes);

// Decodes the build's content/GameParams.data into the cache archive. May throw: the pickle decoder can end
// abnormally on a format it does not know, and the caller guards against that.
using GameParamsDeriver = std::function<std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport>(
    const dovuzeruro::data::VirtualPath&)>;

// GameMetadataProvider::from_vfs, then GameParamsCache::build.
std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> derive_game_params(
    const dovuzeruro::data::VirtualPath& root);

struct DerivedFilesOptions {
  GameParamsDeriver derive = derive_game_params;
  // Where the two re-derivation failure lines go; standard error when null.
  std::ostream* diagnostics = nullptr;
};

// Derives the build's game-parameter archive anew (falling back to a plain game_params.rkyv, then to the
// recorded entry), stores the catalogues of `build_dir`/translations, and rebuilds `metadata.derived`, keeping
// earlier entries that were not produced again. With `materialized`, each derived file also becomes a link at
// its name in the build folder. On failure `derived` is left incomplete and must not be saved.
[[nodiscard]] std::expected<void, krev_core::ErrorReport> refresh_derived_files(
    const std::filesystem::path& build_dir, const std::filesystem::path& cas_root, BuildMetadata& metadata,
    const DerivedFilesOptions& options = {});

}  // namespace krev_data_mgr::dump
