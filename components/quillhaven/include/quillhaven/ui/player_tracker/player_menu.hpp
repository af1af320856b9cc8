#pragma once
// The player context menu, its outside pages, and the cells and members of a clan row.

#include "quillhaven/ui/player_tracker/rows.hpp"
#include "quillhaven_viewmodel/match_stats/match_stats.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace quillhaven::ui::player_tracker {

// The fields of a roster player that the context menu reads.
struct PlayerMenuTarget {
  std::optional<AccountId> find_account;
  std::optional<AccountId> link_account;
  std::string name;
  std::optional<quillhaven_viewmodel::match_stats::Realm> realm;
};

}  // namespace quillhaven::ui::player_tracker
