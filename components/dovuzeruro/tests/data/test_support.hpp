#pragma once

#include "dovuzeruro/data/vfs.hpp"
#include "krev_core/temp_dir.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// The core's private temporary folder, its path as a member.
struct TempDir {
  krev_core::TempDir dir{"qh-data"};
  std::filesystem::path path = dir.path();
};

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

inline std::string error_text(const std::expected<dovuzeruro::data::VfsReader, dovuzeruro::data::VfsError>& r) {
  return r ? std::string("(no error)") : r.error().to_string();
}

}  // namespace test_support
