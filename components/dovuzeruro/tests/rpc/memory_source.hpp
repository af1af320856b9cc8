#pragma once
// Game files held in memory, for tests that need a malformed or missing file.

#include <map>
#include <string>

#include "dovuzeruro/rpc/file_source.hpp"

namespace rpc_test {

struct MemorySource final : dovuzeruro::rpc::GameFileSource {
  std::map<std::string, std::string, std::less<>> files;

  [[nodiscard]] std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> read_file(
      std::string_view path) const override {
    auto it = files.find(path);
    if (it == files.end()) return std::unexpected(krev_core::ErrorReport("file not found: " + std::string(path)));
    return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
  }
};

}  // namespace rpc_test
