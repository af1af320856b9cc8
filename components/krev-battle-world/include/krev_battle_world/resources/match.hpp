#pragma once
// The match as a whole.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "dovuzeruro/rpc/enums.hpp"

namespace krev_battle_world {

struct WinnerUnknown {
  friend bool operator==(const WinnerUnknown&, const WinnerUnknown&) = default;
};

struct WinnerNoWinner {
  friend bool operator==(const WinnerNoWinner&, const WinnerNoWinner&) = default;
};

struct WinnerTeam {
  std::int64_t team_id = 0;
  friend bool operator==(const WinnerTeam&, const WinnerTeam&) = default;
};

// Unknown (no outcome yet), NoWinner, or the winning team.
struct MatchWinner {
  using Unknown = WinnerUnknown;
  using NoWinner = WinnerNoWinner;
  using Team = WinnerTeam;
  std::variant<Unknown, NoWinner, Team> value;
  friend bool operator==(const MatchWinner&, const MatchWinner&) = default;
};

inline constexpr std::uint8_t kUnknownBattleStage = 255;

struct MatchState {
  std::optional<std::uint64_t> arena_id{};  // the first one seen stays
  std::optional<std::int64_t> time_left{};  // the latest "timeLeft"
  MatchWinner winner{};
  std::optional<std::string> battle_results{};  // the post-battle results text, unchanged
  std::optional<dovuzeruro::rpc::FinishType> finish_reason{};
  std::optional<float> waiting_stage_clock{};  // the first stage update to WAITING: the battle start
  std::optional<float> battle_end_clock{};     // the latest battle-end event
  std::optional<float> winner_known_clock{};   // "battleResult" first gave a usable winner
  bool battle_ended = false;
  std::uint8_t battle_stage = kUnknownBattleStage;  // a BattleStage code
  friend bool operator==(const MatchState&, const MatchState&) = default;
};

}  // namespace krev_battle_world
