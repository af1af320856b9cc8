#pragma once
// The two readers behind deserialize_mod_manager, apart for the tests and the fuzz target that compare them.

#include "quillhaven/db/stored_forms/mod_manager.hpp"

#include <optional>

namespace quillhaven::db::stored_forms {

// Only text in the writer's own form (known keys once each, values of their types); none for anything else.
std::optional<mods::ModManagerInfo> deserialize_mod_manager_fast(std::string_view text);
// Every form the stored text may take, with the error texts.
[[nodiscard]] std::expected<mods::ModManagerInfo, std::string> deserialize_mod_manager_strict(std::string_view text);

}  // namespace quillhaven::db::stored_forms
