#pragma once
// Game text keys: turning names from the game data into "IDS_" keys of the build's message
// catalogue and those into display text. Every function reads through GameDataLookup::translate_key
// and falls back as documented; none fails.

#include <optional>
#include <string>
#include <string_view>

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/rpc/ribbon.hpp"

namespace dovuzeruro::game_params {

struct TitleAndDescription {
  std::optional<std::string> title;
  std::optional<std::string> description;
  friend bool operator==(const TitleAndDescription&, const TitleAndDescription&) = default;
};

struct RibbonText {
  std::string title;
  std::string description;  // empty when the game has none
  std::string lower_name;
  bool is_sub_ribbon = false;
  friend bool operator==(const RibbonText&, const RibbonText&) = default;
};

// "IDS_" + upper-cased name.
std::optional<std::string> lookup_ids_text(std::string_view name, const GameDataLookup& lookup);
// As lookup_ids_text, else the name unchanged.
std::string translate_ids(std::string_view name, const GameDataLookup& lookup);
// "IDS_SCENARIO_" + upper-cased name, else the name unchanged.
std::string translate_scenario(std::string_view name, const GameDataLookup& lookup);
std::optional<std::string> lookup_consumable_title(std::string_view name, const GameDataLookup& lookup);
std::optional<std::string> lookup_consumable_description(std::string_view name, const GameDataLookup& lookup);
// The achievement keys keep the name's case.
std::optional<std::string> translate_achievement(std::string_view name, const GameDataLookup& lookup);
std::optional<std::string> translate_achievement_description(std::string_view name, const GameDataLookup& lookup);
// "IDS_TITLE_"/"IDS_DESC_" + upper-cased name; a description of "" or " " counts as absent.
TitleAndDescription translate_title_desc(std::string_view name, const GameDataLookup& lookup);
// translate_title_desc, falling back to "IDS_" + NAME (+ "_DESCRIPTION") and, for the title only,
// to the alternative key used verbatim.
TitleAndDescription translate_with_description(std::string_view name, std::optional<std::string_view> alternative_key,
                                               const GameDataLookup& lookup);
// The ribbon's texts; none when the game has no title for it.
std::optional<RibbonText> translate_ribbon(std::string_view ribbon_key, const GameDataLookup& lookup);
// The short English label that stands in when the game has no text for a ribbon.
std::string_view ribbon_short_label(rpc::Ribbon ribbon);

// How the ribbon panel names a ribbon it counts.
struct RibbonLabel {
  std::string title;
  std::optional<std::string> lower_name;
  bool is_sub_ribbon = false;
  friend bool operator==(const RibbonLabel&, const RibbonLabel&) = default;
};
RibbonLabel ribbon_label(rpc::Ribbon ribbon, const GameDataLookup& lookup);

}  // namespace dovuzeruro::game_params
