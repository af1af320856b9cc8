/*
 * Turns a game parameter into the ship object that the replay analyzer reads, and puts it inside a
 * shared player. The summary is attached after construction and only when the caller passes one,
 * so the same helper yields players with and without it.
 */
#pragma once
// A roster player as a battle report hands it over: a game parameter as its ship and, optionally, the
// battle summary the report wrote into it.

#include <memory>
#include <optional>
#include <string>

#include "dovuzeruro/game_params/types.hpp"
#include "krev_battle_world/report/players.hpp"
#include "krev_replays/analyzer/replay_player.hpp"

namespace roster_test {

namespace gp = dovuzeruro::game_params;

class ShipOf final : public krev_replays::analyzer::ShipParam {
 public:
  explicit ShipOf(gp::Param param) : param_(std::move(param)) {}
  krev_core::GameParamId id() const override { return krev_core::GameParamId(param_.id.value); }
  std::string_view index() const override { return param_.index; }
  std::string_view name() const override { return param_.name; }
  // An absent species gives an empty view, while one the game data does not know gives the raw
  // text it came with, so callers can tell the two apart.
  std::string_view species() const override {
    if (!param_.species) return {};
    if (const auto* known = param_.species->known()) return gp::species_name(*known);
    return *param_.species->unknown();
  }

 private:
  // Held by value: the player may outlive the parameter the caller passed in.
  gp::Param param_;
};

inline std::shared_ptr<krev_replays::analyzer::ReplayPlayer> roster_player(
    const gp::Param& ship, std::optional<krev_battle_world::report::PlayerBattleSummary> summary,
    krev_replays::analyzer::PlayerStateData state = {}, std::uint32_t relation = 1) {
  auto player = std::make_shared<krev_replays::analyzer::ReplayPlayer>(std::move(state),
                                                                       std::make_shared<const ShipOf>(ship), relation);
  if (summary) player->set_summary(std::move(*summary));
  return player;
}

}  // namespace roster_test
