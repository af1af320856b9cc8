#pragma once
// Comparing paths component by component, so that separators and redundant separators do not matter.

#include "quillhaven_config/paths.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::state::workspaces {

using quillhaven_config::PathStyle;

// The components of a path text: the prefix ("C:" or a UNC share), the root, then the names. Empty
// names (repeated separators) and "." after the first component are left out; Windows takes "\" and
// "/" alike as separators.
std::vector<std::string> path_components(std::string_view text, PathStyle style = quillhaven_config::HOST_PATH_STYLE);
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b,
               PathStyle style = quillhaven_config::HOST_PATH_STYLE);
// `path` is `base` or lies below it, component by component.
bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& base,
                      PathStyle style = quillhaven_config::HOST_PATH_STYLE);

}  // namespace quillhaven::state::workspaces
