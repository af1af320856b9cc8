/*
 * Holds the picker's state without drawing: the open folder, its filtered and sorted entries, the
 * selection and the file name for a save. Moves to another folder go through enter(), which
 * rebuilds the listing and drops the selection and the error. choice() then turns that state into
 * a path or a message, according to the mode. Filesystem failures are collected in error codes and
 * shown as text.
 */
#include "krev_core/utf8.hpp"
#include "quillhaven/app/file_picker/file_picker.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace quillhaven::app::file_picker {
namespace fs = std::filesystem;
namespace {

// Bytes outside A to Z pass unchanged, so multi-byte UTF-8 sequences stay intact and the locale
// plays no part.
char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower_ascii(x) == lower_ascii(y); });
}

// Case ignored first, so "b" sorts between "A" and "C"; bytes break ties so the order is total.
bool name_before(const PickerEntry& a, const PickerEntry& b) {
  const auto folded = std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                                   [](char x, char y) { return lower_ascii(x) < lower_ascii(y); });
  if (folded) return true;
  const auto folded_after =
      std::lexicographical_compare(b.name.begin(), b.name.end(), a.name.begin(), a.name.end(),
                                   [](char x, char y) { return lower_ascii(x) < lower_ascii(y); });
  // "a" and "A" are equal once folded, so the byte comparison decides and puts "A" first.
  return !folded_after && a.name < b.name;
}

std::string display(const fs::path& path) { return krev_core::utf8_lossy(path.native()); }

std::string with_values(std::string_view key, std::string_view name, std::string_view value) {
  return quillhaven_i18n::fill_placeholders(quillhaven_i18n::text(key), {{name, value}});
}

}  // namespace

// Extensions are given without their dot, and an empty list accepts every name. Something must
// stand before the dot: for "txt", "a.TXT" passes with 5 characters against 4, while ".txt" has
// just 4 and fails.
bool matches_filter(std::string_view name, const std::vector<std::string>& extensions) {
  if (extensions.empty()) return true;
  return std::any_of(extensions.begin(), extensions.end(), [&](const std::string& extension) {
    return name.size() > extension.size() + 1 && name[name.size() - extension.size() - 1] == '.' &&
           equal_ignoring_case(name.substr(name.size() - extension.size()), extension);
  });
}

// Accepts a single path component, so that joining it to a folder cannot lead out of that folder
// or into a subfolder.
bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// An empty HOME counts as unset; the current directory comes next, and "/" if even that cannot be
// read.
fs::path home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return fs::path(home);
  std::error_code error;
  auto current = fs::current_path(error);
  return error ? fs::path("/") : current;
}

// Tries the asked folder, then the fallback, then "/". A candidate that is gone or is no folder is
// passed over without an error.
PickerModel::PickerModel(PickOptions options, const fs::path& fallback_folder) : options_(std::move(options)) {
  file_name = options_.proposed_name;
  std::error_code error;
  fs::path start = "/";
  if (!options_.start_folder.empty() && fs::is_directory(options_.start_folder, error)) {
    start = options_.start_folder;
  } else if (!fallback_folder.empty() && fs::is_directory(fallback_folder, error)) {
    start = fallback_folder;
  }
  enter(start);
}

void PickerModel::enter(const fs::path& folder) {
  std::error_code error;
  fs::path absolute = fs::absolute(folder, error);
  folder_ = (error ? folder : absolute).lexically_normal();
  // "/a/b/" normalises to "/a/b/"; the row and the parent step want "/a/b".
  if (folder_.has_relative_path() && !folder_.has_filename()) folder_ = folder_.parent_path();
  entries_.clear();
  // The selection is an index into entries_, so it must go whenever they are rebuilt; choice()
  // relies on this and indexes without a range check.
  selected_.reset();
  error_.clear();

  // An unreadable folder is an error to show, not an empty listing.
  fs::directory_iterator it(folder_, error);
  // A failure halfway through also ends the loop through `error`, and the rows gathered so far are
  // then discarded with it.
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    const fs::directory_entry& item = *it;
    PickerEntry entry;
    entry.path = item.path();
    entry.name = display(entry.path.filename());
    if (!show_hidden_ && entry.name.starts_with('.')) continue;
    // Kept apart from `error`, so one entry that cannot be examined does not end the whole
    // listing.
    std::error_code kind_error;
    entry.is_link = item.is_symlink(kind_error);
    // A broken link, or one that cannot be looked at, is listed as a file.
    entry.is_folder = item.is_directory(kind_error);
    // Folders ignore the extension filter, since they are the way to files further down; folder
    // mode lists no files at all.
    if (entry.is_folder || (options_.mode != PickMode::Folder && matches_filter(entry.name, options_.extensions))) {
      entries_.push_back(std::move(entry));
    }
  }
  if (error) {
    entries_.clear();
    error_ = with_values("ui.file_picker.cannot_list", "reason", error.message());
  }
  std::stable_sort(entries_.begin(), entries_.end(), [](const PickerEntry& a, const PickerEntry& b) {
    if (a.is_folder != b.is_folder) return a.is_folder;
    return name_before(a, b);
  });
}

// Does nothing at the root, which has no relative part.
void PickerModel::go_up() {
  if (folder_.has_relative_path()) enter(folder_.parent_path());
}

// Tries the text as a folder, then as an existing file when opening, then as a new file name when
// saving. On failure the listing stays and just the error changes. True means the text was
// resolved, not that the folder could be read: enter() may still have set an error, so callers
// check that too.
bool PickerModel::go_to_typed(std::string_view text) {
  fs::path typed{std::string(text)};
  if (!text.empty() && text.front() == '~' && (text.size() == 1 || text[1] == '/')) {
    // "~/docs" drops two characters and gives "docs" under home; a bare "~" drops one and gives
    // home itself. "~name" does not get here and is taken as relative to the open folder.
    typed = home_folder() / std::string(text.substr(text.size() > 1 ? 2 : 1));
  } else if (typed.is_relative()) {
    typed = folder_ / typed;
  }
  std::error_code error;
  const auto status = fs::status(typed, error);
  if (fs::is_directory(status)) {
    enter(typed);
    return true;
  }
  if (options_.mode == PickMode::OpenFile && fs::exists(status) && !fs::is_directory(status) && typed.has_filename()) {
    const auto name = typed.filename();
    enter(typed.parent_path());
    // Compares the real file names, as an entry's display name may have had invalid bytes
    // replaced.
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const PickerEntry& entry) { return entry.path.filename() == name; });
    if (found == entries_.end()) {
      // Hidden, or outside the filter: still the file the user typed.
      entries_.push_back({display(name), folder_ / name, false, false});
      selected_ = entries_.size() - 1;
    } else {
      selected_ = static_cast<std::size_t>(found - entries_.begin());
    }
    return true;
  }
  // A save names the file in the row as well: its folder is entered and its name becomes the file name.
  if (options_.mode == PickMode::SaveFile && typed.has_filename() && !fs::exists(status) &&
      is_plain_file_name(typed.filename().native()) && fs::is_directory(typed.parent_path(), error)) {
    enter(typed.parent_path());
    file_name = typed.filename().native();
    return true;
  }
  error_ = with_values("ui.file_picker.not_found", "path", krev_core::utf8_lossy(text));
  return false;
}

void PickerModel::set_show_hidden(bool show) {
  // An unchanged value returns early, so the listing is refreshed only on a real change.
  if (show == show_hidden_) return;
  show_hidden_ = show;
  refresh();
}

// When saving, clicking a file takes over its name, while clicking a folder leaves the typed name
// alone. An index past the end is ignored.
void PickerModel::select(std::size_t index) {
  if (index >= entries_.size()) return;
  selected_ = index;
  if (options_.mode == PickMode::SaveFile && !entries_[index].is_folder) file_name = entries_[index].name;
}

// True means a file was selected and the caller may go on to choose it; a folder is entered
// instead and gives false.
bool PickerModel::activate(std::size_t index) {
  if (index >= entries_.size()) return false;
  if (entries_[index].is_folder) {
    // Copied because enter() takes a reference and clears the entries it would point into.
    const auto path = entries_[index].path;
    enter(path);
    return false;
  }
  select(index);
  return true;
}

// Changes nothing, so it can be called repeatedly to see what OK would give. Folder mode prefers a
// selected folder and otherwise gives the open one, whereas opening needs a selected file.
std::expected<PickerChoice, std::string> PickerModel::choice() const {
  switch (options_.mode) {
    case PickMode::Folder:
      if (selected_ && entries_[*selected_].is_folder) return PickerChoice{entries_[*selected_].path, false};
      return PickerChoice{folder_, false};
    case PickMode::OpenFile:
      if (selected_ && !entries_[*selected_].is_folder) return PickerChoice{entries_[*selected_].path, false};
      return std::unexpected(std::string(quillhaven_i18n::text("ui.file_picker.choose_a_file")));
    case PickMode::SaveFile: {
      if (!is_plain_file_name(file_name))
        return std::unexpected(std::string(quillhaven_i18n::text("ui.file_picker.bad_name")));
      std::string name = file_name;
      // With "txt" as first extension, "notes" becomes "notes.txt" and "notes.md" becomes
      // "notes.md.txt", while "notes.TXT" already matches and stays.
      if (!options_.extensions.empty() && !matches_filter(name, options_.extensions)) {
        name += "." + options_.extensions.front();
      }
      fs::path target = folder_ / name;
      std::error_code error;
      // The link itself is what a save replaces, so it is looked at without following it.
      const auto status = fs::symlink_status(target, error);
      if (fs::is_directory(status)) {
        return std::unexpected(with_values("ui.file_picker.is_folder", "name", krev_core::utf8_lossy(name)));
      }
      // The status is that of the link, so a broken link or a link to a folder also counts as
      // something to be replaced.
      return PickerChoice{std::move(target), fs::exists(status)};
    }
  }
  return std::unexpected(std::string(quillhaven_i18n::text("ui.file_picker.choose_a_file")));
}

}  // namespace quillhaven::app::file_picker
