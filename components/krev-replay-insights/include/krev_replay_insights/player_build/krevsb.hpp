#pragma once
// Links that open a resolved build in the outside ship-build planner: a short form with a plain-text build
// code, and a full form with the ship configuration as JSON, raw DEFLATE and Base64.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "krev_replay_insights/player_build/resolver.hpp"

namespace krev_replay_insights::player_build {

// The captain the planner shows when the build has none.
inline constexpr std::string_view kNoCaptainIndex = "PCW001";
inline constexpr int kBuildVersion = 2;

struct BuildLinkError {
  std::string step;  // "serialize ship config" or "deflate ship config"
  std::string detail;
  std::string to_string() const { return step + ": " + detail; }
};

// The nine-section build code, unescaped.
std::string krevsb_build_code_text(const BuildInventory& inventory, std::string_view name);
// The ship configuration as compact JSON with its keys in the planner's order.
std::string krevsb_ship_config_json(const BuildInventory& inventory, std::string_view name);

// `page_address` is the planner's ship page (a setting ending in "/ship"); the ship index, the code and the
// tag are written as they are.
std::string krevsb_build_code(const BuildInventory& inventory, std::string_view name,
                              std::optional<std::string_view> ref, std::string_view page_address);
[[nodiscard]] std::expected<std::string, BuildLinkError> krevsb_build_blob(const BuildInventory& inventory,
                                                                           std::string_view name,
                                                                           std::optional<std::string_view> ref,
                                                                           std::string_view page_address);

// Each skill id as decimal text.
std::vector<std::string> skill_ids_to_text(std::span<const std::uint8_t> skills);

}  // namespace krev_replay_insights::player_build
