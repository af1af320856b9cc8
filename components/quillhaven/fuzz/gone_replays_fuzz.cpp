// libFuzzer target: which indexed replays a listing finds gone, for any listed names, any stored texts and a
// listing that may fail. The folder is empty on disk, so every indexed replay of it that the listing does not
// name is gone: a whole listing that holds a replay gives exactly those (with the mass removal allowed), a
// cut or replay-less one gives none, and the guard never lets most of a folder go at once.
//
// Input: a first byte of flags (1: the listing fails after its names, 2: mass removal allowed), then
// NUL-separated tokens: "L<name>" a listed name, "I<name>" an indexed replay of the folder, "R<text>" an
// indexed text of another folder.
#include "krev_core/logging.hpp"
#include "krev_core/temp_dir.hpp"
#include "quillhaven/task/directory_scan/listing.hpp"
#include "quillhaven/task/directory_scan/walk.hpp"
#include "quillhaven_config/tables/path_text.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace scan = quillhaven::task::directory_scan;

const krev_core::TempDir& folder() {
  static const krev_core::TempDir dir("qh-gone-fuzz");
  return dir;
}

// A name that can be a file directly in the folder.
bool plain_name(std::string_view name) {
  return !name.empty() && name.size() <= 255 && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || folder().path().empty()) return 0;
  static const bool quiet = [] {
    krev_core::logging::get("quillhaven::replay_index")->set_level(spdlog::level::off);
    return true;
  }();
  (void)quiet;
  const bool fails = (data[0] & 1) != 0;
  const bool mass_removal = (data[0] & 2) != 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const fs::path& dir = folder().path();

  scan::FolderNames listed;
  if (fails) listed.error = std::make_error_code(std::errc::io_error);
  std::unordered_set<std::string> indexed;
  std::set<std::string> in_folder;  // the texts of the folder's indexed replays
  for (std::size_t at = 0; at <= rest.size();) {
    const std::size_t end = std::min(rest.find('\0', at), rest.size());
    const std::string_view token = rest.substr(at, end - at);
    at = end + 1;
    if (token.empty()) continue;
    const std::string_view body = token.substr(1);
    if (token[0] == 'L') {
      listed.names.emplace_back(body);
    } else if (token[0] == 'I' && plain_name(body)) {
      const std::string text = quillhaven_config::tables::path_to_text(dir / fs::path(std::string(body)));
      indexed.insert(text);
      in_folder.insert(text);
    } else if (token[0] == 'R') {
      // Relative, so never the folder's own, whatever the fuzzer learns of the folder's name.
      indexed.insert("elsewhere/" + std::string(body));
    }
  }
  const bool holds_replay = std::any_of(listed.names.begin(), listed.names.end(),
                                        [](const std::string& name) { return scan::is_scanned_replay_name(name); });
  const std::set<std::string> names(listed.names.begin(), listed.names.end());
  std::vector<std::string> expected;
  for (const auto& text : in_folder) {
    if (!names.contains(quillhaven_config::tables::path_from_text(text).filename().native())) expected.push_back(text);
  }

  const auto gone = scan::gone_replay_paths(dir, indexed, scan::GoneRule{[&](const fs::path&) { return listed; }, mass_removal});
  if (!std::is_sorted(gone.begin(), gone.end())) std::abort();
  for (const auto& text : gone) {
    if (!indexed.contains(text)) std::abort();
  }
  if ((fails || !holds_replay) && !gone.empty()) std::abort();
  if (!fails && holds_replay) {
    // Stored texts that are not the folder's own give nothing the folder's replays do not.
    const bool guarded = !mass_removal && expected.size() > scan::kFewGoneReplays && expected.size() * 2 > in_folder.size();
    if (gone != (guarded ? std::vector<std::string>{} : expected)) std::abort();
  }
  return 0;
}
