#pragma once
// The label of a replay: its date and time in a file-name friendly form, the recording player, the map and
// the rest of the file name. Renderer windows show it and the video exports name their files after it.

#include "krev_replays/replay_meta.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillhaven::replay::label {

// "2024-03-05_21-07-09 - Alpha - Islands - ship_map": the metadata's date when it is a valid date and time,
// else the date at the head of `stem` (YYYYMMDD_HHMMSS, not validated), then the player, the map text and
// what is left of the stem. Never fails.
std::string format_replay_timestamp(const krev_replays::ReplayMeta& meta, std::string_view map_text,
                                    std::optional<std::string_view> stem);

// The label as a file in `folder` ("<label><extension>"): the label carries replay text, so it goes through
// the file-name sanitiser and the result must lie directly in `folder`; none otherwise.
std::optional<std::filesystem::path> label_file_path(const std::filesystem::path& folder, std::string_view label,
                                                     std::string_view extension);

}  // namespace quillhaven::replay::label
