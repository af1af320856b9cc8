/*
 * Presents an installed game build as one virtual file system and lists the builds that are there.
 * build_game_vfs parses the build's idx files into a first layer, reads content/assets.bin through
 * that layer and adds its records as a second one, so the order of the steps is fixed. Errors come
 * back as reports with context, except for an idx file that does not parse, which only causes a
 * warning.
 */
#include "dovuzeruro/data/game_vfs.hpp"

#include "dovuzeruro/data/assets_bin.hpp"
#include "dovuzeruro/data/game_data_error.hpp"
#include "dovuzeruro/data/idx.hpp"
#include "krev_core/mapped_file.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include <fmt/format.h>

namespace dovuzeruro::data {
namespace {

krev_core::ErrorReport io_report(const std::error_code& ec, std::string context) {
  return krev_core::ErrorReport(ec.message()).context(std::move(context));
}

std::string header_hex(std::span<const std::uint8_t> bytes) {
  std::string hex;
  for (const auto b : bytes.first(std::min<std::size_t>(bytes.size(), 16))) hex += fmt::format("{:02x}", b);
  return hex;
}

}  // namespace

std::expected<VirtualPath, krev_core::ErrorReport> build_game_vfs(const std::filesystem::path& game_folder,
                                                                  std::uint32_t build, bool idx_only) {
  namespace fs = std::filesystem;
  const auto idx_dir = game_folder / "bin" / std::to_string(build) / "idx";
  const auto packages_dir = game_folder / "res_packages";
  // With an error code, is_directory gives false instead of throwing, so a folder that cannot be
  // examined is reported as not found.
  std::error_code ec;
  // The two missing folders keep their kind in the report, so callers can tell them apart.
  if (!fs::is_directory(idx_dir, ec)) {
    std::string text = fmt::format("idx directory not found: {}", idx_dir.string());
    GameDataError error{GameDataError::Kind::BuildNotFound, text, std::nullopt, build};
    return std::unexpected(krev_core::ErrorReport::from(std::move(error), std::move(text)));
  }
  if (!fs::is_directory(packages_dir, ec)) {
    std::string text = fmt::format("res_packages not found: {}", packages_dir.string());
    GameDataError error{GameDataError::Kind::ResPackagesNotFound, text, std::nullopt};
    return std::unexpected(krev_core::ErrorReport::from(std::move(error), std::move(text)));
  }

  std::vector<fs::path> names;
  // An error while listing ends the loop and is reported after it, so a partial list is never
  // used.
  for (fs::directory_iterator it(idx_dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".idx") names.push_back(it->path());
  }
  if (ec) return std::unexpected(io_report(ec, fmt::format("failed to list {}", idx_dir.string())));
  // Directory order is unspecified; sorting hands the files to IdxVfs in the same order on each
  // run.
  std::sort(names.begin(), names.end());

  std::vector<IdxFile> files;
  files.reserve(names.size());
  for (const auto& name : names) {
    auto mapped = MappedFile::open(name);
    if (!mapped) {
      return std::unexpected(
          krev_core::ErrorReport(mapped.error()).context(fmt::format("failed to read idx file {}", name.string())));
    }
    auto parsed = IdxFile::parse((*mapped)->bytes());
    if (!parsed) {
      std::fputs(fmt::format("WARN: Failed to parse idx file {}: {} (header: {})\n", name.string(),
                             parsed.error().to_string(), header_hex((*mapped)->bytes()))
                     .c_str(),
                 stderr);
      // A file that cannot be opened ends the build, but one that does not parse is skipped and
      // the rest still load.
      continue;
    }
    files.push_back(std::move(*parsed));
  }

  auto idx = IdxVfs::from_idx_files(files, packages_dir);
  if (!idx) {
    return std::unexpected(krev_core::ErrorReport::from(idx.error(), idx.error().to_string())
                               .context(fmt::format("failed to build the file system of build {}", build)));
  }
  VirtualPath idx_root(std::move(*idx));
  // Stops before assets.bin is touched, so this mode also works for a build where that file cannot
  // be read.
  if (idx_only) return idx_root;

  auto reader = open_vfs_file(idx_root, "content/assets.bin");
  if (!reader) {
    return std::unexpected(krev_core::ErrorReport::from(reader.error(), reader.error().to_string())
                               .context("failed to read content/assets.bin"));
  }
  auto assets = AssetsBinVfs::create(reader->content());
  if (!assets) return std::unexpected(std::move(assets.error()).context("failed to read content/assets.bin"));
  std::vector<std::shared_ptr<const FileSystem>> layers{idx_root.fs(), std::move(*assets)};
  return VirtualPath(std::make_shared<OverlayFs>(std::move(layers)));
}

std::expected<std::vector<std::uint32_t>, krev_core::ErrorReport> find_game_builds(
    const std::filesystem::path& game_folder) {
  namespace fs = std::filesystem;
  const auto bin = game_folder / "bin";
  std::vector<std::uint32_t> builds;
  std::error_code ec;
  for (fs::directory_iterator it(bin, ec), end; !ec && it != end; it.increment(ec)) {
    // Kept apart from `ec`, which controls the loop: an entry whose status cannot be read is
    // skipped without ending the listing.
    std::error_code status_ec;
    if (!fs::is_directory(it->symlink_status(status_ec))) continue;  // links do not count
    const auto name = it->path().filename().string();
    std::uint32_t number = 0;
    const auto [ptr, parse_ec] = std::from_chars(name.data(), name.data() + name.size(), number);
    // The whole name has to be a number that fits 32 bits: "1234" counts, while "1234_old" and
    // "4294967296" are passed over.
    if (name.empty() || parse_ec != std::errc{} || ptr != name.data() + name.size()) continue;
    builds.push_back(number);
  }
  if (ec) return std::unexpected(io_report(ec, fmt::format("failed to read {}", bin.string())));
  std::sort(builds.begin(), builds.end());
  return builds;
}

}  // namespace dovuzeruro::data
