/*
 * Reads whole game files by slash-separated path, either from a folder on disk or from a virtual
 * file system. Both sources return the bytes or an ErrorReport. The folder source rebuilds the
 * path part by part before touching the disk, while the virtual one leaves path handling to join.
 */
#include "dovuzeruro/rpc/file_source.hpp"

#include <fmt/format.h>

#include "krev_core/file_bytes.hpp"

namespace dovuzeruro::rpc {

std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> FolderFileSource::read_file(
    std::string_view path) const {
  std::filesystem::path relative;
  std::string_view rest = path;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    // The last part has no slash after it. Without the npos test, slash + 1 would wrap to 0 and
    // the loop would never end.
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    // Dropping empty parts also removes a leading slash, so "/a//./b" becomes a/b below root_.
    if (part.empty() || part == ".") continue;
    // A backslash separates directories on Windows, so a part holding one could hide a ".." from
    // this loop.
    if (part == ".." || part.find('\\') != std::string_view::npos || part.find('\0') != std::string_view::npos) {
      return std::unexpected(krev_core::ErrorReport(fmt::format("path leaves the game folder: {}", path)));
    }
    relative /= std::string(part);
  }
  std::filesystem::path full = root_ / relative;
  std::error_code ec;
  // The error_code overload turns a file system error into false instead of an exception; a
  // directory is also reported as not found.
  if (!std::filesystem::is_regular_file(full, ec)) {
    return std::unexpected(krev_core::ErrorReport(fmt::format("file not found: {}", path)));
  }
  auto bytes = krev_core::read_file_bytes(full);
  if (!bytes) return std::unexpected(krev_core::ErrorReport(fmt::format("failed to read file: {}", path)));
  return std::move(*bytes);
}

std::expected<std::vector<std::uint8_t>, krev_core::ErrorReport> VfsFileSource::read_file(std::string_view path) const {
  auto fail = [](data::VfsError error, const char* context) {
    // The text is taken before the error is moved; in a single call the order of evaluating the
    // arguments would not be fixed.
    std::string text = error.to_string();
    return std::unexpected(krev_core::ErrorReport::from(std::move(error), std::move(text)).context(context));
  };
  auto file = root_.join(path);
  if (!file) return fail(std::move(file.error()), "failed to join path");
  auto reader = file->open_file();
  if (!reader) return fail(std::move(reader.error()), "failed to open file");
  std::vector<std::uint8_t> bytes;
  if (auto read = reader->read_to_end(bytes); !read) return fail(std::move(read.error()), "failed to read file");
  return bytes;
}

}  // namespace dovuzeruro::rpc
