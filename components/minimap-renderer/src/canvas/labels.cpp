/*
 * Turns a HUD label into its display text: std::visit picks the handler for the alternative held,
 * and coded values become words through one bounds-checked table lookup.
 */
#include "krev_minimap_renderer/canvas/labels.hpp"

#include <array>
#include <string_view>

namespace krev_minimap_renderer {
namespace {

// Merges the call operators of several lambdas into one visitor. A new alternative that no handler
// accepts then stops the build.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

constexpr std::array<std::string_view, 3> kOutcomes{"VICTORY", "DEFEAT", "DRAW"};
// The code is the position, so "Mission failed" stands at both 4 and 9 and entries cannot be
// merged or reordered.
constexpr std::array<std::string_view, 12> kEndReasons{
    "Battle ended",        "All enemy ships destroyed", "Base captured",         "Time expired",
    "Mission failed",      "Technical finish",          "Score limit reached",   "Score lead at time limit",
    "Mission accomplished", "Mission failed",           "Score depleted",        "Score limit exceeded"};
constexpr std::array<std::string_view, 4> kAdvantages{"Absolute", "Strong", "Moderate", "Weak"};

// A value past the table gives an empty string: outcome 3 is "", outcome 2 is "DRAW".
template <std::size_t N>
std::string pick(const std::array<std::string_view, N>& table, std::uint8_t value) {
  return value < N ? std::string(table[value]) : std::string();
}

}  // namespace

std::string DefaultLabelProvider::text(const HudLabel& label) const {
  return std::visit(
      Overloaded{
          [](const HudLabel::Outcome& o) { return pick(kOutcomes, o.value); },
          [](const HudLabel::EndReason& e) {
            // The reason is itself a variant: a code goes through the table, free text passes
            // unchanged.
            return std::visit(Overloaded{[](std::uint8_t v) { return pick(kEndReasons, v); },
                                         [](const std::string& free) { return free; }},
                              e.reason);
          },
          [](const HudLabel::BattleStartsIn&) { return std::string("BATTLE STARTS IN"); },
          [](const HudLabel::Advantage& a) { return pick(kAdvantages, a.level); },
      },
      label.kind);
}

}  // namespace krev_minimap_renderer
