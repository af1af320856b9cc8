/*
 * Rebuilds the table of derived files in a build's metadata: the GameParams archive, the
 * translation catalogues, and Zstandard copies of the archive and the English catalogue.
 * refresh_derived_files sets the old table aside, lets DerivedRecorder put results in the content
 * store and in the emptied table, then fills the gaps from the old one. The archive comes from a
 * deriver run on a virtual view of the build, else from the plain file in the build folder. A
 * failed derivation costs only that source, while a failed read, compression or store ends the
 * refresh with an error.
 */
#include "krev_data_mgr/dump/derived.hpp"

#include <zstd.h>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <iostream>
#include <ostream>
#include <system_error>
#include <utility>

#include "dovuzeruro/game_params/cache.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "krev_core/file_bytes.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/utf8.hpp"
#include "krev_data_mgr/cas.hpp"
#include "krev_data_mgr/cas_vfs.hpp"

namespace krev_data_mgr::dump {
namespace {

namespace fs = std::filesystem;
using krev_core::ErrorReport;

constexpr std::string_view kLogTarget = "krev_data_mgr::dump";

// Metadata can be read with links followed; an error counts as absent.
bool path_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

std::expected<std::string, ErrorReport> read_whole(const fs::path& path) {
  auto text = krev_core::read_file_text(path);
  if (!text)
    return std::unexpected(
        ErrorReport(text.error().message()).context(fmt::format("Failed to read {}", path.string())));
  return std::move(*text);
}

// The result is a view and owns nothing, so the string behind `text` must outlive it.
std::span<const std::byte> as_bytes(std::string_view text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

// Holds references, not copies: the two paths and the metadata must outlive the recorder.
// refresh_derived_files meets this by keeping it as a local beside its own parameters.
class DerivedRecorder {
 public:
  DerivedRecorder(const fs::path& build_dir, const fs::path& cas_root, BuildMetadata& metadata)
      : build_dir_(build_dir), cas_root_(cas_root), metadata_(metadata) {}

  // The table entry is written last, so a failed put or link leaves no record of `name`. With
  // `materialized` false the bytes go to the store alone and the build folder is left as it is.
  std::expected<void, ErrorReport> store(std::string_view name, std::span<const std::byte> bytes) {
    auto hash = CasStore::put(cas_root_, bytes);
    if (!hash) return std::unexpected(std::move(hash.error()));
    if (metadata_.materialized) {
      const fs::path destination = build_dir_ / fs::path(std::string(name));
      std::error_code ignored;
      // The name is cleared before the link is made. Nothing is lost, since the bytes are already
      // in the store by now, and a missing destination is no error here.
      fs::remove(destination, ignored);
      if (auto linked = CasStore::materialize(cas_root_, *hash, destination); !linked)
        return std::unexpected(std::move(linked.error()));
    }
    metadata_.derived.insert_or_assign(std::string(name), std::move(*hash));
    return {};
  }

  // The bytes, then their Zstandard frame under `name` + ".zst".
  std::expected<void, ErrorReport> store_compressed(std::string_view name, std::span<const std::byte> bytes) {
    auto frame = zstd_compress(bytes);
    if (!frame) return std::unexpected(std::move(frame.error()));
    return store(std::string(name) + ".zst", *frame);
  }

 private:
  const fs::path& build_dir_;
  const fs::path& cas_root_;
  BuildMetadata& metadata_;
};

// Step 4 under its guard: any failure, thrown or returned, is one line on `diagnostics` and no archive.
std::optional<std::vector<std::uint8_t>> rederive_game_params(const dovuzeruro::data::VirtualPath& root,
                                                              const GameParamsDeriver& derive,
                                                              std::ostream& diagnostics) {
  // The deriver can be supplied by the caller and may throw anything, hence the catch-all. Both
  // failure paths fall through to the flush and the empty result, so the caller can go on to its
  // fallback.
  try {
    auto archive = derive(root);
    if (archive) return std::move(*archive);
    diagnostics << "WARN: GameParams re-derivation failed: " << krev_core::format_error_chain(archive.error()) << '\n';
  } catch (...) {
    diagnostics << "WARN: GameParams re-derivation panicked (incompatible pickle format)\n";
  }
  diagnostics.flush();
  return std::nullopt;
}

}  // namespace

// For "en" this gives "translations/en/LC_MESSAGES/global.mo", which serves both as the key in the
// derived table and as the path below the build folder.
std::string catalogue_name(std::string_view lang) { return fmt::format("translations/{}/LC_MESSAGES/global.mo", lang); }

std::expected<std::vector<std::byte>, ErrorReport> zstd_compress(std::span<const std::byte> bytes) {
  // The deleter frees the context on every return path below.
  std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
  if (!context) return std::unexpected(ErrorReport("Failed to create a Zstandard compressor"));
  ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, 1);
  // A frame checksum lets `zstd -t` and every later reader tell a damaged copy.
  ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1);
  // The bound is the worst-case frame size, so the call cannot run out of room; the resize below
  // cuts the buffer to the bytes written. Empty input still gives a valid, non-empty frame.
  std::vector<std::byte> frame(ZSTD_compressBound(bytes.size()));
  const std::size_t written = ZSTD_compress2(context.get(), frame.data(), frame.size(), bytes.data(), bytes.size());
  if (ZSTD_isError(written) != 0)
    return std::unexpected(ErrorReport(fmt::format("Zstandard compression failed: {}", ZSTD_getErrorName(written))));
  frame.resize(written);
  return frame;
}

// The default deriver: loads the parameters through the provider, copies them into a plain vector
// and serializes that. An unreadable source, a source without records and a failed serialization
// each come back as an error.
std::expected<std::vector<std::uint8_t>, ErrorReport> derive_game_params(const dovuzeruro::data::VirtualPath& root) {
  using dovuzeruro::game_params::GameMetadataProvider;
  auto provider = GameMetadataProvider::from_vfs(root);
  if (!provider) return std::unexpected(ErrorReport::from(provider.error(), provider.error().to_string()));
  // A file that held entries but gave no record would be cached as an empty build.
  if (!(*provider)->params_cacheable())
    return std::unexpected(ErrorReport("content/GameParams.data gave no parameter record"));
  std::vector<dovuzeruro::game_params::Param> params;
  params.reserve((*provider)->params().size());
  for (const auto& param : (*provider)->params()) params.push_back(*param);
  // `params` has its own elements by now, so the provider can go before the archive is built and
  // the two need not be held in memory together.
  provider->reset();
  auto archive = dovuzeruro::game_params::GameParamsCache::build(params);
  if (!archive)
    return std::unexpected(ErrorReport(fmt::format("Failed to serialize: {}", archive.error().to_string())));
  return std::move(*archive);
}

std::expected<void, ErrorReport> refresh_derived_files(const fs::path& build_dir, const fs::path& cas_root,
                                                       BuildMetadata& metadata, const DerivedFilesOptions& options) {
  std::ostream& diagnostics = options.diagnostics != nullptr ? *options.diagnostics : std::cerr;
  // Emptying the table first lets the merge at the end tell fresh entries from old ones. That
  // merge is reached only on success, so after an error `metadata` lacks old entries and must not
  // be saved; migrate_builds_to_cas drops it in that case.
  const std::map<std::string, std::string> previous = std::exchange(metadata.derived, {});
  DerivedRecorder recorder(build_dir, cas_root, metadata);

  // The derivation reads a handful of the build's files: a tree of all of them would cost more than those reads.
  const auto root = CasVfs::view_parts(build_dir, cas_root, metadata);
  std::optional<std::vector<std::uint8_t>> archive;
  const auto params_file = root.join("content/GameParams.data");
  if (params_file) {
    // A failed existence check counts as absent. An empty `options.derive` selects
    // derive_game_params.
    if (const auto present = params_file->exists(); present && *present)
      archive = rederive_game_params(root, options.derive ? options.derive : GameParamsDeriver(derive_game_params),
                                     diagnostics);
  }

  // The archive, else the plain file of the older layout; whichever is held, `params_bytes` views it.
  std::string plain_archive;
  std::optional<std::span<const std::byte>> params_bytes;
  if (archive) {
    params_bytes = std::as_bytes(std::span(*archive));
  } else if (const fs::path plain = build_dir / kGameParamsArchive; path_exists(plain)) {
    // Read in full before recording, because store() may remove this very name from the build
    // folder.
    auto bytes = read_whole(plain);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    plain_archive = std::move(*bytes);
    params_bytes = as_bytes(plain_archive);
  } else if (previous.contains(std::string(kGameParamsArchive))) {
    krev_core::logging::get(kLogTarget)
        ->warn(
            "build {}: kept the recorded game_params.rkyv; it could not be re-derived from this build's "
            "GameParams.data",
            metadata.build);
  }
  if (params_bytes) {
    if (auto stored = recorder.store(kGameParamsArchive, *params_bytes); !stored) return stored;
    if (auto stored = recorder.store_compressed(kGameParamsArchive, *params_bytes); !stored) return stored;
  }
  // Both buffers are released before the catalogues are read; swapping with an empty string gives
  // up the capacity too. `params_bytes` dangles from here on and must not be used.
  archive.reset();
  std::string().swap(plain_archive);

  if (const fs::path translations = build_dir / "translations"; path_exists(translations)) {
    std::error_code error;
    fs::directory_iterator it(translations, error);
    if (error)
      return std::unexpected(
          ErrorReport(error.message()).context(fmt::format("Failed to read {}", translations.string())));
    for (; it != fs::directory_iterator(); it.increment(error)) {
      std::error_code entry_error;
      // A link to a folder is not a language folder.
      if (!it->is_directory(entry_error) || entry_error || it->is_symlink(entry_error) || entry_error) continue;
      // Invalid UTF-8 in the folder name is replaced, and the path below is built from the
      // replaced name, so such a folder is normally not found and is passed over.
      const std::string name = catalogue_name(krev_core::utf8_lossy(it->path().filename().string()));
      // A folder name that could not be a derived key would make the metadata unreadable.
      if (!is_safe_relative_key(name)) continue;
      const fs::path catalogue = build_dir / name;
      if (!path_exists(catalogue)) continue;
      auto bytes = read_whole(catalogue);
      if (!bytes) return std::unexpected(std::move(bytes.error()));
      if (auto stored = recorder.store(name, as_bytes(*bytes)); !stored) return stored;
    }
  }

  // The loop above recorded the plain catalogue; this adds only the ".zst" entry. It comes after
  // the loop, so the name may be a link by now, which the check and the read follow.
  if (const fs::path english = build_dir / kEnglishCatalogue; path_exists(english)) {
    auto bytes = read_whole(english);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (auto stored = recorder.store_compressed(kEnglishCatalogue, as_bytes(*bytes)); !stored) return stored;
  }

  // try_emplace keeps what was just recorded: with old {a: 1, b: 2} and fresh {a: 3}, the result
  // is {a: 3, b: 2}. This is also what keeps a recorded archive that could not be derived again.
  for (const auto& [name, hash] : previous) metadata.derived.try_emplace(name, hash);
  return {};
}

}  // namespace krev_data_mgr::dump
