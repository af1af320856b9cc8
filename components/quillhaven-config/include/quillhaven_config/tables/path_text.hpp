#pragma once
// Paths stored as text: the bytes of the path with every invalid UTF-8 sequence replaced by U+FFFD.

#include <filesystem>
#include <string>
#include <string_view>

namespace quillhaven_config::tables {

std::string path_to_text(const std::filesystem::path& path);
std::string lossy_utf8(std::string_view bytes);

}  // namespace quillhaven_config::tables
