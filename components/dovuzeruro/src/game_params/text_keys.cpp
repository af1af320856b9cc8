/*
 * Builds translation keys from game names and looks them up, with fallbacks where a text has
 * several possible keys. Most functions add a prefix to the upper-cased name; the achievement and
 * ribbon ones use the name as given. Functions that return an optional leave a missing text to the
 * caller, while those that return a plain string fall back to the name or a short built-in label.
 */
#include "dovuzeruro/game_params/text_keys.hpp"

#include <array>

#include "krev_core/unicode.hpp"

namespace dovuzeruro::game_params {
namespace {

// Reserves the full length first, so the appends need no further allocation.
std::string concat(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string out;
  out.reserve(a.size() + b.size() + c.size());
  out.append(a).append(b).append(c);
  return out;
}

std::optional<std::string> upper_key(std::string_view prefix, std::string_view name, const GameDataLookup& lookup) {
  return lookup.translate_key(concat(prefix, krev_core::to_upper_unicode(name)));
}

// clang-format off
constexpr std::array<std::string_view, rpc::kRibbonKindCount + 1> kShortLabels = {
    "Plane", "Incap", "Fire", "Citadel", "Sec Hit", "Overpen", "Pen", "Shatter", "Ricochet", "Torp Belt", "Cap",
    "Assist Cap", "Spotted", "Destroyed", "Torp Hit", "Defended", "Flood", "Bomb Pen", "Rocket Pen", "Rocket Sht",
    "Rocket Belt", "DC Hit", "Air Kill", "Buff", "Sonar 1", "Sonar 2", "Sonar Neut", "Main Bty", "Bomb",
    "Suppressed", "Bldg Kill", "Bomb Overpen", "Bomb Shatter", "Bomb Ric", "Rocket", "Bomb Belt", "Drop",
    "Rocket Ric", "Rocket Overpen", "Wave Kill Torp", "Wave Cut", "Wave Hit", "Sonar New", "Sonar Curr",
    "Sonar Block", "Acid", "DC Full", "DC Partial", "Mine", "Demine", "Demine Field", "Photon Torp",
    "Photon Splash", "Photon Pulse", "Phaser", "Shield Hit", "Shield Down", "Assist", "Missile", "Missile Kill",
    "Wave", "Photon", "Shield", "???"};
// clang-format on

}  // namespace

std::optional<std::string> lookup_ids_text(std::string_view name, const GameDataLookup& lookup) {
  return upper_key("IDS_", name, lookup);
}

// Never empty-handed: without a translation the name comes back unchanged, in its original case.
std::string translate_ids(std::string_view name, const GameDataLookup& lookup) {
  return lookup_ids_text(name, lookup).value_or(std::string(name));
}

std::string translate_scenario(std::string_view name, const GameDataLookup& lookup) {
  return upper_key("IDS_SCENARIO_", name, lookup).value_or(std::string(name));
}

std::optional<std::string> lookup_consumable_title(std::string_view name, const GameDataLookup& lookup) {
  return upper_key("IDS_DOCK_CONSUME_TITLE_", name, lookup);
}

std::optional<std::string> lookup_consumable_description(std::string_view name, const GameDataLookup& lookup) {
  return upper_key("IDS_DOCK_CONSUME_DESCRIPTION_", name, lookup);
}

// The name goes into the key as it is, so the caller must supply it in the case the catalog uses.
std::optional<std::string> translate_achievement(std::string_view name, const GameDataLookup& lookup) {
  return lookup.translate_key(concat("IDS_ACHIEVEMENT_", name));
}

std::optional<std::string> translate_achievement_description(std::string_view name, const GameDataLookup& lookup) {
  return lookup.translate_key(concat("IDS_ACHIEVEMENT_DESCRIPTION_", name));
}

TitleAndDescription translate_title_desc(std::string_view name, const GameDataLookup& lookup) {
  const std::string upper = krev_core::to_upper_unicode(name);
  TitleAndDescription out;
  out.title = lookup.translate_key(concat("IDS_TITLE_", upper));
  out.description = lookup.translate_key(concat("IDS_DESC_", upper));
  // The game fills descriptions it has none for with one blank.
  if (out.description && (out.description->empty() || *out.description == " ")) out.description.reset();
  return out;
}

// For the name "abc" the title is the first hit among IDS_TITLE_ABC, IDS_ABC and the alternative
// key, and the description the first among IDS_DESC_ABC and IDS_ABC_DESCRIPTION. The alternative
// key is used whole, without a prefix, and serves the title only.
TitleAndDescription translate_with_description(std::string_view name, std::optional<std::string_view> alternative_key,
                                               const GameDataLookup& lookup) {
  TitleAndDescription out = translate_title_desc(name, lookup);
  std::string ascii_upper(name);
  // Only a to z change here, unlike the Unicode upper-casing in `translate_title_desc`, so a name
  // with other letters can yield different spellings in the two sets of keys.
  for (char& c : ascii_upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  auto ids_title = lookup.translate_key(concat("IDS_", ascii_upper));
  auto ids_description = lookup.translate_key(concat("IDS_", ascii_upper, "_DESCRIPTION"));
  std::optional<std::string> alternative;
  if (alternative_key) alternative = lookup.translate_key(*alternative_key);
  if (!out.title) out.title = ids_title ? std::move(ids_title) : std::move(alternative);
  if (!out.description) out.description = std::move(ids_description);
  return out;
}

std::optional<RibbonText> translate_ribbon(std::string_view ribbon_key, const GameDataLookup& lookup) {
  RibbonText out;
  if (auto title = lookup.translate_key(concat("IDS_RIBBON_", ribbon_key))) {
    out.title = std::move(*title);
  } else if (auto sub_title = lookup.translate_key(concat("IDS_RIBBON_SUB", ribbon_key))) {
    // The sub-ribbon flag depends on which title key matched. The key follows "SUB" directly, with
    // no underscore added.
    out.title = std::move(*sub_title);
    out.is_sub_ribbon = true;
  } else {
    return std::nullopt;
  }
  // Chosen independently of the title: a ribbon found under its main key may still take the SUB
  // description. With neither present the description is an empty string, not a failure.
  auto description = lookup.translate_key(concat("IDS_RIBBON_DESCRIPTION_", ribbon_key));
  if (!description) description = lookup.translate_key(concat("IDS_RIBBON_DESCRIPTION_SUB", ribbon_key));
  out.description = description.value_or(std::string());
  out.lower_name = krev_core::to_lower_unicode(ribbon_key);
  return out;
}

// The subscript is unchecked, so a ribbon code must not exceed `kRibbonKindCount`, the last index
// of the table.
std::string_view ribbon_short_label(rpc::Ribbon ribbon) { return kShortLabels[ribbon.code()]; }

RibbonLabel ribbon_label(rpc::Ribbon ribbon, const GameDataLookup& lookup) {
  if (auto key = rpc::Ribbon::game_key(ribbon)) {
    if (auto text = translate_ribbon(*key, lookup)) {
      return {std::move(text->title), std::move(text->lower_name), text->is_sub_ribbon};
    }
  }
  // Reached when the ribbon has no game key or the key has no title; the missing lower-case name
  // tells the caller that the label is the built-in one.
  return {std::string(ribbon_short_label(ribbon)), std::nullopt, false};
}

}  // namespace dovuzeruro::game_params
