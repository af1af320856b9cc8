#pragma once
// Paths stored as text. A path that is valid UTF-8 is its own text. A byte that is not part of a valid
// UTF-8 character becomes the private-use character U+10FF00 + the byte, and a character of that range in
// the name itself is written byte by byte the same way, so every path comes back from its text as it was.

#include <filesystem>
#include <string>
#include <string_view>

namespace quillhaven_config::tables {

std::string path_to_text(const std::filesystem::path& path);
// The path whose text `text` is; a text no path gave is read as the bytes it holds.
std::filesystem::path path_from_text(std::string_view text);

}  // namespace quillhaven_config::tables
