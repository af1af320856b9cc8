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

// A listing's paths as walk() texts them, then its errors.
inline std::vector<std::string> listing_text(const dovuzeruro::data::PathListing& listing) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < listing.size(); ++i) out.emplace_back(listing.path(i).as_str());
  for (const auto& error : listing.errors()) out.push_back("error: " + error.to_string());
  return out;
}

}  // namespace test_support
