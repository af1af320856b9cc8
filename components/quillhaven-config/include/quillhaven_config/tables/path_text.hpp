#pragma once
// Paths stored as text: the bytes of the path with every invalid UTF-8 sequence replaced by U+FFFD.

#include <filesystem>
#include <string>

namespace quillhaven_config::tables {

std::string path_to_text(const std::filesystem::path& path);

}  // namespace quillhaven_config::tables
