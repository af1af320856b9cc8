#pragma once
// Whole-file reads and writes of the data manager's tests; the write makes the file's folders.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace krev_data_mgr_test {

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace krev_data_mgr_test
