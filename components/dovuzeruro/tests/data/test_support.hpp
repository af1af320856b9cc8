#pragma once

#include "dovuzeruro/data/vfs.hpp"

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// A private temporary folder, removed with everything in it.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qh-data-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

inline std::string error_text(const std::expected<dovuzeruro::data::VfsReader, dovuzeruro::data::VfsError>& r) {
  return r ? std::string("(no error)") : r.error().to_string();
}

}  // namespace test_support
