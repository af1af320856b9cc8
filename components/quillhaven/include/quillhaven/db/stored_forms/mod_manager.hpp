#pragma once
// The stored JSON of the mod manager's state (column `data` of the single `mod_manager` row).

#include "quillhaven/state/tabs/mod_manager_types.hpp"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace quillhaven::db::stored_forms {

namespace mods = state::tabs::mods;

inline constexpr std::size_t INDEX_MOD_INFO_FIELD_COUNT = 11;
// The position of an `IndexModInfo` field by its exact key; INDEX_MOD_INFO_FIELD_COUNT for a key to skip.
std::size_t index_mod_info_field_from_name(std::string_view key);

// Compact JSON of every key. Each mod entry's mutex is held while that entry is written, and inside it its
// path list's; never two entries at once. Fails, writing nothing, when a path is not valid UTF-8.
[[nodiscard]] std::expected<std::string, std::string> serialize_mod_manager(const mods::ModManagerInfo& info);

// Every entry gets a new handle (and a new path-list handle); nothing is merged. The working state beside
// the stored fields is at its default.
[[nodiscard]] std::expected<mods::ModManagerInfo, std::string> deserialize_mod_manager(std::string_view text);

}  // namespace quillhaven::db::stored_forms
