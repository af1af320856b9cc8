#pragma once
// The narrow file access the definition and constants readers need: read one whole game file by
// its path ("scripts/entities.xml"). A build's overlay file system implements it; so does a plain
// folder holding the unpacked game files.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>
#include <vector>

#include "dovuzeruro/data/vfs.hpp"
#include "krev_core/error_report.hpp"

namespace dovuzeruro::rpc {

class GameFileSource {
 public:
  virtual ~GameFileSource() = default;
  // Paths use "/" and are relative to the build's root; a leading "/" is accepted.
  [[nodiscard]] virtual std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> read_file(
      std::string_view path) const = 0;
};

// Game files in a host folder. Paths that would leave the folder ("..", absolute parts) are refused.
class FolderFileSource final : public GameFileSource {
 public:
  explicit FolderFileSource(std::filesystem::path root) : root_(std::move(root)) {}
  [[nodiscard]] std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> read_file(
      std::string_view path) const override;

 private:
  std::filesystem::path root_;
};

// Game files of a build's overlay file system. A failure keeps the file system's VfsError in the
// report, under the context "failed to join path", "failed to open file" or "failed to read file".
class VfsFileSource final : public GameFileSource {
 public:
  explicit VfsFileSource(data::BuildVfs root) : root_(std::move(root)) {}
  [[nodiscard]] std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> read_file(
      std::string_view path) const override;

 private:
  data::BuildVfs root_;
};

}  // namespace dovuzeruro::rpc
