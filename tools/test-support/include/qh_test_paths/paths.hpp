#pragma once
// Where tests find the source tree, the build tree and the generated sample installation.
// The absolute paths live in one object file, so the other test objects stay the same in every
// checkout and a fresh clone reuses the compiler cache.

#include <filesystem>
#include <vector>

namespace qh_test_paths {

const std::filesystem::path& source_dir();
const std::filesystem::path& binary_dir();
const std::filesystem::path& sample_dir();
// The replay files of the sample installation in name order; the live stream temp.krevreplay is not one.
std::vector<std::filesystem::path> sample_replays();

}  // namespace qh_test_paths
