#pragma once
// File names made from outside text (replay names, player names, map names): the text reduced to one
// path component that cannot leave the folder it is joined to. What is shown on screen stays as it was.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace krev_core {

// The text as one file name: invalid UTF-8 replaced, separators, ":", wildcard and quote characters,
// NUL and control characters turned into "_", trailing dots and blanks dropped, a reserved device name
// ("CON", "com1.txt", ...) prefixed with "_", cut to at most 255 bytes on a character boundary keeping a
// short extension; "_" when nothing usable is left ("", ".", "..").
std::string file_name_component(std::string_view text);

// The stem as a file name that ends in `suffix` (" (2).mp4"), which program text makes: the stem is cut
// on a character boundary so that the whole suffix fits.
std::string file_name_with_suffix(std::string_view stem, std::string_view suffix);

// `folder` joined with the sanitised `name`, or none when the result would not lie directly in `folder`.
std::optional<std::filesystem::path> join_file_name(const std::filesystem::path& folder, std::string_view name);

}  // namespace krev_core
