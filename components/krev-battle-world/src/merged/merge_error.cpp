/*
 * Turns whichever of the three merge failures is held into one line of text; merge numbers count
 * from 1, because 0 is the primary.
 */
#include "krev_battle_world/merged/merge_error.hpp"

#include <fmt/format.h>

namespace krev_battle_world::merged {

std::string MergeError::to_string() const {
  if (const auto* v = get_if<VersionMismatch>()) {
    return fmt::format("merge replay version mismatch (primary={}, merge #{}={}, player={})", v->primary, v->index,
                       v->other, v->player);
  }
  if (const auto* u = get_if<UnusablePrimary>()) return u->reason;
  // With the other two kinds ruled out above, std::get cannot throw here.
  const auto& a = std::get<ArenaIdMismatch>(detail_);
  return fmt::format("arena ID mismatch: replays are not from the same match (primary={}, merge #{}={})", a.primary,
                     a.index, a.other);
}

}  // namespace krev_battle_world::merged
