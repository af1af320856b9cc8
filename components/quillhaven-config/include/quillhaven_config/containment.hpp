#pragma once
// Whether a path lies inside a folder, for checks on paths that come from outside.

#include <filesystem>

namespace quillhaven_config {

// True when `path` is `directory` itself or lies below it. Both are resolved to canonical form;
// when either cannot be (it does not exist), both are made absolute and normalised lexically, so
// "<dir>/../x" is never inside <dir>. Components compare exactly (case-sensitive). An empty
// directory contains nothing.
bool path_within_directory(const std::filesystem::path& directory, const std::filesystem::path& path);

}  // namespace quillhaven_config
