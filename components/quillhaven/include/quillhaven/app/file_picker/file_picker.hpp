#pragma once
// The program's own file and folder picker: a modal window asked for on one frame and answered on a later
// one. `PickerModel` holds the listing, filter, navigation and choice without drawing anything;
// `PickerHost` shows one model at a time and hands the choice to whoever asked.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::app::file_picker {

enum class PickMode : std::uint8_t { OpenFile, SaveFile, Folder };

struct PickOptions {
  PickMode mode = PickMode::OpenFile;
  std::string title;        // empty: the mode's own title
  std::string filter_name;  // "Krev Replays"; shown beside the list
  // Without the dot, matched regardless of case; empty: every file.
  std::vector<std::string> extensions;
  std::string proposed_name;  // the save mode's file name at the start
  // Empty or missing: for an export the last export's folder, else the last folder shown, else the home
  // folder.
  std::filesystem::path start_folder;
  // What is chosen receives exported files (always so for a save): it starts in, and moves, the last
  // export folder.
  bool export_target = false;
};

struct PickerEntry {
  std::string name;  // for display: invalid UTF-8 replaced
  std::filesystem::path path;
  bool is_folder = false;  // also a link to a folder, which is entered like one
  bool is_link = false;
};

// What OK would give: the path, and whether saving there replaces something already present (a link
// counts as present, even a broken one; it is never followed to decide this).
struct PickerChoice {
  std::filesystem::path path;
  bool replaces_existing = false;
};

class PickerModel {
 public:
  // Lists `options.start_folder`, else `fallback_folder`, else the file system's root.
  PickerModel(PickOptions options, const std::filesystem::path& fallback_folder);

  const PickOptions& options() const { return options_; }
  const std::filesystem::path& folder() const { return folder_; }
  // Folders first, then files matching the filter (none in folder mode); each group by name, case ignored.
  const std::vector<PickerEntry>& entries() const { return entries_; }
  // The translated reason the folder could not be listed or the last step failed; empty when all is well.
  const std::string& error() const { return error_; }

  // Lists `folder`; a folder that cannot be listed stays shown, empty, with the reason.
  void enter(const std::filesystem::path& folder);
  void go_up();
  void refresh() { enter(folder_); }
  // The text of the path row: a folder is entered; in open mode an existing file is chosen (selected
  // in its folder); in save mode a new file in an existing folder becomes the folder and file name.
  // False, with the reason, for anything else.
  bool go_to_typed(std::string_view text);

  bool show_hidden() const { return show_hidden_; }
  void set_show_hidden(bool show);

  std::optional<std::size_t> selected() const { return selected_; }
  // Selects a row; in save mode a file's name becomes the file name.
  void select(std::size_t index);
  // A double click: a folder is entered (false), a file is chosen (true, selected).
  bool activate(std::size_t index);

  std::string file_name;  // save mode

  // The path OK gives now, or the translated reason there is none.
  [[nodiscard]] std::expected<PickerChoice, std::string> choice() const;

 private:
  PickOptions options_;
  std::filesystem::path folder_;
  std::vector<PickerEntry> entries_;
  std::string error_;
  bool show_hidden_ = false;
  std::optional<std::size_t> selected_;
};

// True when `name` ends in one of `extensions` (without the dot, case ignored); true for no extensions.
bool matches_filter(std::string_view name, const std::vector<std::string>& extensions);
// A file name typed into the save field is one plain name: no separator, not "." or "..", no NUL.
bool is_plain_file_name(std::string_view name);

// The picker window for one model: draws it inside the current frame and says how it ended.
enum class PickerOutcome : std::uint8_t { Open, Chosen, Cancelled };
struct PickerView {
  explicit PickerView(PickerModel picker) : model(std::move(picker)) {}
  PickerModel model;
  std::string typed_path;
  bool confirm_replace = false;  // asking whether to replace an existing file
  bool question_room = false;    // the window has grown by the replace question's line
  bool popup_opened = false;
  std::string problem;  // why the last OK chose nothing
  std::optional<std::filesystem::path> chosen;
};
// Draws the modal window; `Chosen` leaves the path in `view.chosen`.
PickerOutcome draw_picker(PickerView& view);

// Shows at most one picker; a new question replaces an unanswered one, which then counts as cancelled.
class PickerHost {
 public:
  using Answer = std::function<void(const std::filesystem::path&)>;

  // Opens the picker from the next drawn frame; `answer` runs on the frame OK is pressed, never for a cancel.
  void ask(PickOptions options, Answer answer);
  bool is_open() const { return view_.has_value(); }
  // Draws the open picker, if any; runs the answer when it is chosen.
  void draw();
  // The open picker's model, for callers that drive it without drawing.
  PickerModel* model() { return view_ ? &view_->model : nullptr; }
  // Chooses what OK would choose, as a press of OK does; false when there is no choice yet.
  bool accept();
  void cancel();

  // Where the picker starts when the question names no folder; the last folder shown once one was.
  std::filesystem::path fallback_folder;
  // The folder the last export went to (a saved file's folder, or a chosen export folder), where an
  // export that names no folder starts.
  std::filesystem::path last_export_folder;

 private:
  void finish(std::optional<std::filesystem::path> chosen);

  std::optional<PickerView> view_;
  Answer answer_;
};

// The home folder ($HOME), else the current folder.
std::filesystem::path home_folder();

}  // namespace quillhaven::app::file_picker
