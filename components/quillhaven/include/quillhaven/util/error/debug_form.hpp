#pragma once
// Builders of the diagnostic ("debug") form that log lines use: `Name`, `Name(a, b)` or
// `Name { field: value }`; the pretty form puts each field on its own line, indented by four spaces.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillhaven::util::error {

enum class DebugStyle { Compact, Pretty };

// `Name { a: 1, b: "x" }`; values are already in their debug form.
std::string debug_struct(std::string_view name, const std::vector<std::pair<std::string_view, std::string>>& fields,
                         DebugStyle style = DebugStyle::Compact);
// `Name(1, "x")`.
std::string debug_tuple(std::string_view name, const std::vector<std::string>& fields,
                        DebugStyle style = DebugStyle::Compact);
// `[1, 2]`.
std::string debug_list(const std::vector<std::string>& items);

// Texts print in their quoted form (krev_replays::quoted).
std::string debug_text(std::string_view text);
std::string debug_path(const std::filesystem::path& path);

}  // namespace quillhaven::util::error
