#pragma once
// The stored JSON of the renderer's options (column `data` of the single `render_options` row).

#include "quillhaven/state/render_options/render_options.hpp"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace quillhaven::db::stored_forms {

inline constexpr std::size_t RENDER_OPTIONS_FIELD_COUNT = 38;

// The field a stored key names, exact and case-sensitive; "show_turret_direction" names
// `show_camera_direction`. RENDER_OPTIONS_FIELD_COUNT for any other key.
std::size_t render_options_field_from_name(std::string_view key);

// All 38 keys in declaration order, compact. Cannot fail.
std::string serialize_render_options(const state::render_options::SavedRenderOptions& options);

// A key that is absent takes its key-missing default, which differs from a new record's for
// `show_armament` (false), `show_chat` (true) and `show_team_rosters` (true).
[[nodiscard]] std::expected<state::render_options::SavedRenderOptions, std::string> deserialize_render_options(
    std::string_view text);

}  // namespace quillhaven::db::stored_forms
