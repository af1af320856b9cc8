#pragma once
// Whole-file reads and writes of the tests.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace qh_test {

// The whole file; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Makes the file's folders first.
inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace qh_test
