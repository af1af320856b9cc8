#pragma once
// The resource unpacker's background jobs: writing the extraction queue below an output folder
// ("vfs-extract") and writing a build's game parameters as JSON or CBOR ("load-game-params"). Both report
// their progress on the status area's extraction channel and end with an outcome the user sees as a toast.

#include "dovuzeruro/data/assets_bin.hpp"
#include "dovuzeruro/data/vfs.hpp"
#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/pickle/value.hpp"
#include "quillhaven/app/status_area/status_area.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/util/threads/shared.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::ui::file_unpacker {

using app::status_area::ExtractionMessage;
using dovuzeruro::data::VirtualPath;
using Toasts = util::threads::Shared<std::vector<state::tab_state::Toast>>;

// The path below the output's res folder for an archive path ("/gui/a.png" gives "gui/a.png"); none when a
// segment is empty, ".", "..", holds "\", ":" or NUL, so an archive can never name a place outside it.
std::optional<std::filesystem::path> safe_relative_path(std::string_view archive_path);

struct ExtractionJob {
  std::vector<VirtualPath> entries;  // the queue when the job started
  std::filesystem::path root;        // the output folder's "res"
  bool decode = false;               // write Material, Visual and Model prototypes as JSON
  util::ui_channel::UiSender<ExtractionMessage> progress;
  std::shared_ptr<const std::atomic<bool>> cancel;  // read before each file
};

struct ExtractionOutcome {
  std::size_t total = 0;       // files found below the entries
  std::size_t written = 0;     // files (or their JSON) written
  std::size_t refused = 0;     // archive paths that would leave the output folder
  std::size_t unreadable = 0;  // sources that could not be opened
  std::size_t failed = 0;      // files that could not be written for a reason of their own (a name too long)
  std::size_t unlisted = 0;    // folders whose entries could not be read
  std::optional<std::string> first_failed;  // the first of those files with its reason
  std::size_t folders_created = 0;
  bool stopped = false;
  std::optional<std::string> failure;  // the message that ended the job, with the file and the system's error

  // The toast: done, stopped at i of N, or failed after i of N, with the skipped, failed and unlisted
  // entries when there were any.
  state::tab_state::Toast toast() const;
};

// The extraction itself; the thread below runs it. Each file is written to a temporary sibling and renamed,
// so a failed write leaves nothing under its name.
ExtractionOutcome run_extraction(const ExtractionJob& job);
// The body of "vfs-extract": runs the job, logs and toasts its outcome, then releases the channel.
void vfs_extract_thread(ExtractionJob job, Toasts toasts);

enum class GameParamsFormat : std::uint8_t { Json = 0, Cbor = 1, MinimalJson = 2, MinimalCbor = 3 };

struct GameParamsJob {
  std::filesystem::path output;
  VirtualPath source;  // content/GameParams.data of the build
  GameParamsFormat format = GameParamsFormat::Json;
  bool base_only = false;
  std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> provider;
  util::ui_channel::UiSender<ExtractionMessage> progress;
};

// A decoded parameter tree as JSON with two-space indentation (floats that are not finite as null) or as CBOR
// (integers beyond 64 bits as bignums); trees nested too deeply, cyclic ones and integers beyond 128 bits fail.
[[nodiscard]] std::expected<std::string, std::string> serialize_game_params_tree(const dovuzeruro::pickle::Value& tree,
                                                                                 bool cbor);

// Streams a tree in the form above through an 8 KiB buffer into a temporary ".part" file beside `output`,
// checks that it was written, flushed and closed whole, then renames it over `output`. The error text of the
// first failure; the temporary file is removed on a failure.
[[nodiscard]] std::expected<void, std::string> write_game_params_tree(const dovuzeruro::pickle::Value& tree, bool cbor,
                                                                      const std::filesystem::path& output);

// Writes the export to a temporary file beside the output, checks that it was written and flushed whole, then
// renames it over the output. The error text of the first failure; no file is left behind on a failure.
[[nodiscard]] std::expected<void, std::string> export_game_params(const GameParamsJob& job);
// Whether the build's parameters hold a base entry; the text a user is shown when they do not.
[[nodiscard]] std::expected<void, std::string> find_base_game_params(const VirtualPath& source);
// The check "Base As JSON" makes before it asks for a file name: sets `found` and wakes the window when there
// is a base entry, else toasts why there is nothing to write.
void check_base_game_params_thread(VirtualPath source, Toasts toasts, std::shared_ptr<std::atomic<bool>> found);
// The body of "load-game-params": runs the export and toasts its outcome.
void export_game_params_thread(GameParamsJob job, Toasts toasts);

// Reads a virtual file whole; the bytes read before a failure, possibly none.
std::vector<std::uint8_t> read_whole(const VirtualPath& file);
// The kind of a prototype that the unpacker converts to JSON (Material, Visual, Model), by the file name.
std::optional<dovuzeruro::data::PrototypeKind> convertible_prototype(std::string_view file_name);
// A Material, Visual or Model prototype as JSON text.
[[nodiscard]] std::expected<std::string, std::string> prototype_to_json(const VirtualPath& file,
                                                                        dovuzeruro::data::PrototypeKind kind);
// Writes `text` to `path` through a temporary file and a checked rename.
[[nodiscard]] std::expected<void, std::string> write_file_whole(const std::filesystem::path& path,
                                                                std::string_view text);

}  // namespace quillhaven::ui::file_unpacker
