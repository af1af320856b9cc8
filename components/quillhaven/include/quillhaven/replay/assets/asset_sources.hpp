#pragma once
// Where a build's minimap icons and fonts come from when its own files lack them: the builds dumped into
// the local game-data store, listed by its builds.toml.

#include "dovuzeruro/data/vfs.hpp"
#include "krev_core/game_version.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace quillhaven::replay::assets {

using dovuzeruro::data::BuildVfs;
using VersionKey = std::optional<krev_core::GameVersion>;

// Opens the file tree of one dumped build from its folder; none when the dump does not open.
using DumpOpener = std::function<std::optional<BuildVfs>(const std::filesystem::path& dump_folder)>;

// The files of a dump in the game-data store, served from its content store (or an older dump's own
// folder); none when the folder holds no readable metadata.toml. The program's DumpOpener.
std::optional<BuildVfs> open_dumped_build_files(const std::filesystem::path& dump_folder);

// The file system a build's icons are read from, and the version of the build it belongs to.
struct IconSource {
  BuildVfs fs;
  VersionKey version;
};

// The build's own files when they have the minimap's GUI icons; otherwise the dump with the highest build
// number (the last of equals in the index), when one opens. Logs at info level when it borrows.
IconSource resolve_icon_source(const BuildVfs& fs, const VersionKey& version,
                               const std::optional<std::filesystem::path>& game_data_dir, const DumpOpener& open_dump);

// Every dump that opens, highest build first (equal builds in index order): where fonts are looked for
// after the build's own files.
std::vector<BuildVfs> font_fallback_sources(const std::optional<std::filesystem::path>& game_data_dir,
                                            const DumpOpener& open_dump);

}  // namespace quillhaven::replay::assets
