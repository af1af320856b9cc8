#include "dovuzeruro/rpc/file_source.hpp"

#include <fmt/format.h>

#include <fstream>
#include <iterator>

namespace dovuzeruro::rpc {

std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> FolderFileSource::read_file(
    std::string_view path) const {
  std::filesystem::path relative;
  std::string_view rest = path;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == ".." || part.find('\\') != std::string_view::npos || part.find('\0') != std::string_view::npos) {
      return std::unexpected(krev_core::ErrorReport(fmt::format("path leaves the game folder: {}", path)));
    }
    relative /= std::string(part);
  }
  std::filesystem::path full = root_ / relative;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(full, ec)) {
    return std::unexpected(krev_core::ErrorReport(fmt::format("file not found: {}", path)));
  }
  std::ifstream in(full, std::ios::binary);
  if (!in) return std::unexpected(krev_core::ErrorReport(fmt::format("file not found: {}", path)));
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(krev_core::ErrorReport(fmt::format("failed to read file: {}", path)));
  return bytes;
}

}  // namespace dovuzeruro::rpc
