#pragma once
// A replay file made ready for a video export: its bytes, map, duration and build data, a label for the user
// and the base name of the video it becomes.

#include "krev_core/game_version.hpp"
#include "quillhaven/data/game_data/build_data.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillhaven::data::game_data {
struct GameDataRegistry;
}

namespace quillhaven::replay::video_export {

struct VideoExportJob {
  std::vector<std::uint8_t> meta_json;    // the metadata text as the file holds it
  std::vector<std::uint8_t> packet_data;  // deciphered and decompressed
  std::string map_name;                   // the metadata's mapName, unchanged
  std::string label;                      // "{player} - {map title}[ - {file stem}]"
  // The video's base name, without extension. It carries replay text: it is reduced to one file name
  // wherever it is joined to a folder.
  std::string output_name;
  data::game_data::SharedBuildData game_data;
  float duration = 0;  // seconds
};

// The build data of a game version, loading it on first use; none when the build is not available.
using ResolveBuild = std::function<std::optional<data::game_data::SharedBuildData>(const krev_core::GameVersion&)>;
[[nodiscard]] ResolveBuild registry_resolver(const data::game_data::GameDataRegistry& registry);

// None, after a warning in the log, when the file cannot be read, its client version is not four numbers, or
// no game data is available for it. Reads the whole file and may load a build: call it off the GUI thread.
[[nodiscard]] std::optional<VideoExportJob> prepare_video_export_job(const std::filesystem::path& path,
                                                                     const ResolveBuild& resolve);

// The file stem as text (invalid UTF-8 replaced); none when the path has no file name.
[[nodiscard]] std::optional<std::string> file_stem_text(const std::filesystem::path& path);

}  // namespace quillhaven::replay::video_export
