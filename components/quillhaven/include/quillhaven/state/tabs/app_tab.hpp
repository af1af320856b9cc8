#pragma once
// The kinds of the main dock's tabs. The order of the kinds is their stored discriminant.

#include <cstdint>

namespace quillhaven::state::tabs {

enum class AppTabKind : std::uint8_t {
  Unpacker = 0,
  ReplayParser = 1,  // with a workspace id; 0 is the main replay workspace
  Settings = 2,
  PlayerTracker = 3,
  ModManager = 4,
  ArmorViewer = 5,
  Stats = 6,
  Search = 7,
};

struct AppTab {
  AppTabKind kind = AppTabKind::ReplayParser;
  std::uint64_t workspace = 0;  // ReplayParser only; 0 for every other kind
  bool operator==(const AppTab&) const = default;

  static constexpr AppTab of(AppTabKind kind) { return AppTab{kind, 0}; }
  static constexpr AppTab replay_parser(std::uint64_t workspace) { return AppTab{AppTabKind::ReplayParser, workspace}; }
};

}  // namespace quillhaven::state::tabs
