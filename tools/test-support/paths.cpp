/*
 * Hands tests the directories fixed at build time by macros, and a sorted list of the sample
 * replays.
 */
#include "qh_test_paths/paths.hpp"

#include <algorithm>

namespace qh_test_paths {

const std::filesystem::path& source_dir() {
  static const std::filesystem::path dir = QH_SOURCE_DIR;
  return dir;
}

const std::filesystem::path& binary_dir() {
  static const std::filesystem::path dir = QH_BINARY_DIR;
  return dir;
}

const std::filesystem::path& sample_dir() {
  static const std::filesystem::path dir = QH_SAMPLE_DIR;
  return dir;
}

std::vector<std::filesystem::path> sample_replays() {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // With `ec`, a missing directory yields an empty list instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(sample_dir() / "replays", ec)) {
    if (entry.path().extension() == ".krevreplay" && entry.path().filename() != "temp.krevreplay")
      files.push_back(entry.path());
  }
  // Directory iteration has no specified order; sorting makes runs comparable.
  std::ranges::sort(files);
  return files;
}

}  // namespace qh_test_paths
