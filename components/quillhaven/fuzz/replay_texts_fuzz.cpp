// libFuzzer target: a replay's date and player name made into its label and the label's file name.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quillhaven/replay/label/replay_label.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto rest = text.substr(size / 2);
  krev_replays::ReplayMeta meta;
  meta.dateTime = std::string(text.substr(0, size / 2));
  meta.playerName = std::string(rest);
  const auto label = quillhaven::replay::label::format_replay_timestamp(meta, "map", rest);
  // Whatever the replay says, its video stays in the chosen folder.
  if (auto path = quillhaven::replay::label::label_file_path("/videos", label, ".mp4");
      path && path->parent_path() != "/videos")
    __builtin_trap();
  return 0;
}
