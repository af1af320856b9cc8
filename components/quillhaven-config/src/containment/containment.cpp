/*
 * Decides whether one path is a directory or lies beneath it, by comparing whole path components
 * instead of text.
 */
#include "quillhaven_config/containment.hpp"

#include <system_error>

namespace quillhaven_config {

namespace {

std::filesystem::path lexical_absolute(const std::filesystem::path& p) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(p, ec);
  return (ec ? p : absolute).lexically_normal();
}

}  // namespace

bool path_within_directory(const std::filesystem::path& directory, const std::filesystem::path& path) {
  if (directory.empty()) return false;
  std::error_code dir_error;
  std::error_code path_error;
  auto dir = std::filesystem::canonical(directory, dir_error);
  auto other = std::filesystem::canonical(path, path_error);
  // Canonical fails for a path that does not exist; both sides then fall back together, so they
  // stay comparable.
  if (dir_error || path_error) {
    dir = lexical_absolute(directory);
    other = lexical_absolute(path);
  }
  // "/a/b" holds "/a/b/c" and itself, but not "/a/bc".
  auto it = other.begin();
  for (const auto& component : dir) {
    if (component.empty()) continue;  // the trailing separator of "a/b/"
    while (it != other.end() && it->empty()) ++it;
    if (it == other.end() || *it != component) return false;
    ++it;
  }
  return true;
}

}  // namespace quillhaven_config
