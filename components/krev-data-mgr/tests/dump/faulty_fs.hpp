#pragma once
// A game file system for the dump and download tests whose chosen paths fail to open or to list.

#include <cstdint>
#include <expected>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dovuzeruro/data/vfs.hpp"

namespace dump_test {

// A file system over MemoryFs whose chosen paths fail to open or to list.
class FaultyFs final : public dovuzeruro::data::FileSystem {
 public:
  FaultyFs(const std::map<std::string, std::vector<std::uint8_t>>& files, std::set<std::string> failing_opens,
           std::set<std::string> failing_listings)
      : inner_(files), failing_opens_(std::move(failing_opens)), failing_listings_(std::move(failing_listings)) {}

  std::expected<std::vector<std::string>, dovuzeruro::data::VfsError> read_dir(std::string_view path) const override {
    if (failing_listings_.contains(std::string(path)))
      return std::unexpected(dovuzeruro::data::VfsError::other("listing broke", std::string(path)));
    return inner_.read_dir(path);
  }
  std::expected<dovuzeruro::data::VfsReader, dovuzeruro::data::VfsError> open_file(
      std::string_view path) const override {
    if (failing_opens_.contains(std::string(path)))
      return std::unexpected(dovuzeruro::data::VfsError::other("open broke", std::string(path)));
    return inner_.open_file(path);
  }
  std::expected<dovuzeruro::data::Metadata, dovuzeruro::data::VfsError> metadata(std::string_view path) const override {
    return inner_.metadata(path);
  }
  std::expected<bool, dovuzeruro::data::VfsError> exists(std::string_view path) const override {
    return inner_.exists(path);
  }

 private:
  dovuzeruro::data::MemoryFs inner_;
  std::set<std::string> failing_opens_;
  std::set<std::string> failing_listings_;
};

}  // namespace dump_test
