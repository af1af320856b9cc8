#pragma once
// How far each expanded row of the player tracker's tables has opened: a value from 0 to 1 per row
// position that follows the row's expanded state over a short animation.

#include "quillhaven_viewmodel/tracker_views/clans.hpp"

#include <imgui.h>

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace quillhaven::ui::player_tracker {

using quillhaven_viewmodel::player_tracker::AccountId;
using quillhaven_viewmodel::player_tracker::clans::ClanRow;

inline constexpr std::string_view kHistoricalRowId = "player_tracker_historical_row";
inline constexpr std::string_view kClanRowId = "player_tracker_clan_row";
// The time a boolean's value takes to pass from 0 to 1.
inline constexpr float kBoolAnimationSeconds = 1.0F / 12.0F;

// The animated value of a boolean under `id` in the current window: it moves evenly towards 1 (`target`
// set) or 0 over kBoolAnimationSeconds, and starts at its target the first time it is asked for. Asking
// again in the same frame gives the same value.
float animate_bool(ImGuiID id, bool target);
// The same for a row that is mostly closed: none (and nothing kept) while it is closed and has never been
// asked for, and a row asked for the first time while open starts from 0, so it opens over the animation.
std::optional<float> animate_row(ImGuiID id, bool open);

// For each row in display order whose value under `id_text` and its position is above 0, its position and
// that value. The animation belongs to the position, as the table draws it.
std::map<std::size_t, float> expanded_row_fades(std::string_view id_text, std::span<const AccountId> rows,
                                                const std::set<AccountId>& expanded);
std::map<std::size_t, float> expanded_row_fades(std::string_view id_text, std::span<const ClanRow> rows,
                                                const std::set<std::string>& expanded);

}  // namespace quillhaven::ui::player_tracker
