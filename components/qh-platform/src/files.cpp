/*
 * Reads a file in one go through its stream buffer; an empty file gives an empty string, not none.
 */
#include "qh_platform/files.hpp"

#include <fstream>
#include <sstream>

namespace qh_platform {

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

}  // namespace qh_platform
