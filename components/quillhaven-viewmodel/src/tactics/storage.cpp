/*
 * Keeps tactics presets as one "<name>.json" file each in a "tactics_presets" folder under the app
 * data directory. Reading, saving and deleting all start at storage_file, which finds or creates
 * the folder and turns the name into a path inside it, so a refused name fails before a preset
 * file is touched. Listing goes the other way and recovers names from the file names. No state is
 * held between calls, and failures come back as TacticsPresetError values.
 */
#include "quillhaven_viewmodel/tactics/storage.hpp"

#include "krev_core/replace_file.hpp"
#include "krev_core/utf8.hpp"
#include "quillhaven_config/containment.hpp"
#include "quillhaven_config/paths.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace quillhaven_viewmodel::tactics {
namespace {

namespace fs = std::filesystem;
using Kind = TacticsPresetError::Kind;

// The cause is stored without a lead-in, because to_string puts the general sentence in front of
// it.
TacticsPresetError io_error(std::string cause) { return {Kind::Io, std::move(cause)}; }

// The preset file of a name: the name is one file-name component, so separators, ":" and NUL are refused.
std::expected<fs::path, TacticsPresetError> preset_file(const fs::path& dir, std::string_view name) {
  // The length 4 is given explicitly because a view built from the bare literal would stop at the
  // NUL and leave it out of the set.
  if (name.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos) {
    return std::unexpected(io_error(std::make_error_code(std::errc::invalid_argument).message() +
                                    ": a preset name must not contain a path separator, \":\" or NUL"));
  }
  // The suffix is added before the containment check, so ".." becomes the ordinary file name
  // "...json" and not a step to the parent folder.
  fs::path file = dir / (std::string(name) + ".json");
  if (!quillhaven_config::path_within_directory(dir, file)) {
    return std::unexpected(io_error(std::make_error_code(std::errc::invalid_argument).message() +
                                    ": the preset file would lie outside the presets folder"));
  }
  return file;
}

std::expected<fs::path, TacticsPresetError> storage_file(std::string_view name, const qh_platform::EnvLookup& env) {
  const auto dir = tactics_presets_dir(env);
  // A missing folder has its own kind and an empty cause, since to_string prints no cause for it.
  if (!dir) return std::unexpected(TacticsPresetError{Kind::NoStorageDir, {}});
  return preset_file(*dir, name);
}

}  // namespace

std::string TacticsPresetError::to_string() const {
  switch (kind) {
    case Kind::NoStorageDir: return "there is no storage directory to keep presets in";
    case Kind::Io: return "the preset file could not be read or written: " + cause;
    case Kind::Parse: return "the preset did not parse: " + cause;
  }
  return {};
}

std::optional<fs::path> tactics_presets_dir(const qh_platform::EnvLookup& env) {
  const auto data = quillhaven_config::app_data_dir(env);
  if (!data) return std::nullopt;
  fs::path dir = *data / "tactics_presets";
  // create_directories returns false without an error when the folder already exists, so its
  // result is ignored. The error code and is_directory decide, and a plain file under that name
  // gives nullopt.
  std::error_code error;
  fs::create_directories(dir, error);
  if (error || !fs::is_directory(dir, error)) return std::nullopt;
  return dir;
}

std::vector<std::string> list_tactics_presets(const qh_platform::EnvLookup& env) {
  std::vector<std::string> names;
  const auto dir = tactics_presets_dir(env);
  if (!dir) return names;
  std::error_code error;
  fs::directory_iterator it(*dir, error);
  if (error) return names;
  // The error-code form of increment does not throw on a file-system error; the names found up to
  // then are still returned.
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    std::string file = krev_core::utf8_lossy(it->path().filename().native());
    if (!file.ends_with(".json")) continue;
    // Cuts the five characters of ".json", so "alpha.json" gives "alpha". The suffix test above
    // guarantees the length.
    file.resize(file.size() - 5);
    names.push_back(std::move(file));
  }
  std::ranges::sort(names);
  // Different file names can turn into the same text in the lossy conversion, so repeats are
  // dropped. This relies on the sort just before it, as unique removes only neighbours.
  names.erase(std::ranges::unique(names).begin(), names.end());
  return names;
}

std::expected<TacticsPreset, TacticsPresetError> read_tactics_preset(std::string_view name,
                                                                     const qh_platform::EnvLookup& env) {
  auto file = storage_file(name, env);
  if (!file) return std::unexpected(file.error());
  std::ifstream in(*file, std::ios::binary);
  std::error_code error;
  // On some platforms a directory can be opened as a stream, so it is tested for separately and
  // reported as not found.
  if (!in || fs::is_directory(*file, error)) {
    return std::unexpected(io_error(std::make_error_code(std::errc::no_such_file_or_directory).message() + ": " +
                                    file->filename().string()));
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(io_error(std::make_error_code(std::errc::io_error).message()));
  // Checked before parsing, so bad encoding is reported as Io and not as Parse.
  if (!krev_core::is_valid_utf8(text)) return std::unexpected(io_error("stream did not contain valid UTF-8"));
  auto preset = TacticsPreset::from_json(text);
  if (!preset) return std::unexpected(TacticsPresetError{Kind::Parse, preset.error().message});
  return std::move(*preset);
}

std::expected<void, TacticsPresetError> save_tactics_preset(const TacticsPreset& preset,
                                                            const qh_platform::EnvLookup& env) {
  auto file = storage_file(preset.name, env);
  if (!file) return std::unexpected(file.error());
  // The text is made before anything is written, so a preset that cannot be serialised leaves an
  // existing file as it was. That failure also uses the Parse kind.
  auto text = preset.to_json();
  if (!text) return std::unexpected(TacticsPresetError{Kind::Parse, text.error().message});
  // Written to a sibling and renamed over the file, so a failed save never leaves half a preset.
  if (auto written = krev_core::replace_file(*file, *text); !written) {
    return std::unexpected(io_error(written.error().to_string()));
  }
  return {};
}

std::expected<void, TacticsPresetError> delete_tactics_preset(std::string_view name,
                                                              const qh_platform::EnvLookup& env) {
  auto file = storage_file(name, env);
  if (!file) return std::unexpected(file.error());
  std::error_code error;
  // fs::remove would also delete an empty directory, so directories are refused first.
  if (fs::is_directory(*file, error)) return std::unexpected(io_error(std::make_error_code(std::errc::is_a_directory).message()));
  if (!fs::remove(*file, error)) {
    // remove returns false with no error when the file does not exist. An error is filled in here,
    // so deleting the same preset twice fails the second time with a not-found message.
    if (!error) error = std::make_error_code(std::errc::no_such_file_or_directory);
    return std::unexpected(io_error(error.message()));
  }
  return {};
}

}  // namespace quillhaven_viewmodel::tactics
