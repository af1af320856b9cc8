#pragma once
// How the replay inspector's panels ask the user for a file, and how they write the files the user chose:
// through a temporary sibling renamed over the target, so a failure never leaves a half-written file.

#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/util/threads/shared.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::replay::timeline_view {

// A file the user is asked for. The program's own picker answers it (App::menu_ports.pick); an open
// request filters by extension, a save request proposes a name.
struct FileRequest {
  enum class Kind : std::uint8_t { OpenFile, SaveFile };
  Kind kind = Kind::OpenFile;
  std::string filter_name;    // "Krev Replays"; open requests only
  std::string extension;      // without the dot; open requests only
  std::string proposed_name;  // one file-name component; save requests only
  bool operator==(const FileRequest&) const = default;
};
// Called with the chosen path on the frame the picker is answered; a cancel calls nothing.
using FileChosen = std::function<void(const std::filesystem::path&)>;
// Empty when no picker is wired: the entries that need one then do nothing.
using AskFile = std::function<void(FileRequest, FileChosen)>;

// A save request whose proposed name is `name` reduced to one file-name component (replay texts such as
// map and scenario names may hold separators or "..").
FileRequest save_request(std::string_view name);

using Toasts = util::threads::Locked<std::vector<state::tab_state::Toast>>;

// Writes `contents` to `target` through a temporary sibling. On failure logs at error level under
// "quillhaven::ui::replay_parser" as "<what>: <error>", adds an error toast with the translated
// `ui.messages.file_save_failed`, and returns false; the target is then as it was.
bool save_file(const std::filesystem::path& target, std::string_view contents, std::string_view what, Toasts& toasts);

}  // namespace quillhaven::replay::timeline_view
