#pragma once

#include "quillhaven/app/shell/window.hpp"

#include <filesystem>
#include <string>

namespace quillhaven::app::shell {

// Writes an RGBA screenshot as PNG; false with a message in `error` on failure.
bool save_png(const Screenshot& shot, const std::filesystem::path& path, std::string& error);

}  // namespace quillhaven::app::shell
