#pragma once
// The sample installation's game files, and small in-memory trees made from its files.

#include "dovuzeruro/data/game_vfs.hpp"
#include "dovuzeruro/data/vfs.hpp"
#include "qh_test_paths/paths.hpp"

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mm_assets_test {

inline const dovuzeruro::data::BuildVfs& sample_vfs() {
  static const auto vfs = [] {
    const auto& dir = qh_test_paths::sample_dir();
    const auto build = dovuzeruro::data::find_game_builds(dir).value().at(0);
    return dovuzeruro::data::build_game_vfs(dir, build, false).value();
  }();
  return vfs;
}

// A file of the sample installation as the generator wrote it, outside the archives.
inline std::vector<std::uint8_t> sample_file(const std::string& game_path) {
  std::ifstream in(qh_test_paths::sample_dir() / "unpacked" / game_path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline dovuzeruro::data::BuildVfs memory_vfs(const std::map<std::string, std::vector<std::uint8_t>>& files) {
  return dovuzeruro::data::BuildVfs(std::make_shared<dovuzeruro::data::MemoryFs>(files));
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace mm_assets_test
