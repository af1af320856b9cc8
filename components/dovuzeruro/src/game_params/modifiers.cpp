/*
 * Turns named modifier values into display text: a number, a unit and a translated title. Callers
 * settle one value for the species in hand, then `format_modifier` finds the name's row in a
 * sorted static table and applies that row's rules for sign, unit, precision and title. The rows
 * also decide whether a value is shown, so an empty result is a normal outcome and not an error.
 * No state is kept between calls; translations come through the look-up object passed in.
 */
#include "dovuzeruro/game_params/modifiers.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <cmath>

#include "krev_core/unicode.hpp"

#include "modifier_defs.inc"

namespace dovuzeruro::game_params {

namespace {

// The look-up is a binary search.
static_assert(std::ranges::is_sorted(detail::kModifierDefs, std::less<>{}, &detail::NamedModifierDef::name));

// Indexed by the row's unit number, so the order must follow `ModifierUnit`. A unit of 7 or more
// has no entry here and gets no unit text.
constexpr std::array<std::string_view, 7> kUnitKeys = {
    "IDS_METER", "IDS_SECOND", "IDS_KILOMETER", "IDS_KNOT", "IDS_PERCENT", "IDS_DEGREE_SECOND", "IDS_UNITS_SECOND"};
constexpr auto kPercent = static_cast<std::uint8_t>(ModifierUnit::Percent);

// Rounded half away from zero to `precision` decimals, written with trailing zeros stripped.
std::string number_text(float value, int precision) {
  const float scale = std::pow(10.0F, static_cast<float>(precision));
  float rounded = std::round(value * scale) / scale;
  if (rounded == 0.0F) rounded = 0.0F;  // no "-0"
  std::string text = fmt::format("{:.{}f}", rounded, precision);
  // Only text with a point is stripped, since "100" at precision 0 must keep its zeros. At
  // precision 2, 2.5 goes from "2.50" to "2.5", and 3 from "3.00" through "3." to "3".
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

std::string title_of(std::string_view name, Species species, const GameDataLookup& lookup) {
  // For the name "abc" this tries IDS_PARAMS_MODIFIER_ABC, then the same key with "_" and the
  // upper-case species name, and at last returns "abc" itself.
  const std::string key = "IDS_PARAMS_MODIFIER_" + krev_core::to_upper_unicode(name);
  if (auto title = lookup.translate_key(key)) return *title;
  if (auto title = lookup.translate_key(key + "_" + krev_core::to_upper_unicode(species_name(species)))) return *title;
  return std::string(name);
}

// The slots follow the order in which `to_display_modifiers` fills them. A species without a case
// of its own reads slot 2, the battleship value.
float value_for(const DisplayModifier::PerSpecies& values, Species species) {
  switch (species) {
    case Species::AirCarrier: return values[0];
    case Species::Auxiliary: return values[1];
    case Species::Cruiser: return values[3];
    case Species::Destroyer: return values[4];
    case Species::Submarine: return values[5];
    default: return values[2];
  }
}

}  // namespace

std::optional<ModifierDef> lookup_modifier_def(const krev_core::GameVersion& /*version*/, std::string_view name) {
  const auto* end = std::end(detail::kModifierDefs);
  const auto* it =
      std::lower_bound(std::begin(detail::kModifierDefs), end, name,
                       [](const detail::NamedModifierDef& row, std::string_view n) { return row.name < n; });
  // The search stops at the first row not less than the name, which can be the next larger name,
  // so equality must be checked before the row is used.
  if (it == end || it->name != name) return std::nullopt;
  return it->def;
}

std::optional<std::string> format_modifier(const krev_core::GameVersion& version, std::string_view name, float value,
                                           Species species, const GameDataLookup& lookup) {
  const auto def = lookup_modifier_def(version, name);
  if (!def || def->hidden) return std::nullopt;
  // Must come before the neutral and special-value tests, which then see the magnitude: -5 matches
  // a special value of 5.
  if (def->sign_mode == SignMode::Magnitude) value = std::fabs(value);
  if (def->sign_mode != SignMode::Always && value == def->neutral) return std::nullopt;
  for (const auto& special : def->special_values) {
    if (value == special.value) return lookup.translate_key(special.key).value_or(std::string(special.key));
  }
  std::string title = title_of(name, species, lookup);
  if (def->sign_mode == SignMode::Always || def->title_only) return title;

  // Percent rows show the distance from neutral: with neutral 1, a value of 1.15 gives about 15
  // and 0.9 about -10. Other units only scale the value.
  const float display = def->unit == kPercent ? (value - def->neutral) * 100.0F : value * def->multiplier;
  std::string unit;
  if (def->unit < kUnitKeys.size()) unit = lookup.translate_key(kUnitKeys[def->unit]).value_or(std::string());
  // Small results keep two decimals so that they do not round away: with 0 decimals in the row,
  // 0.25 stays "0.25" while 12.4 becomes "12".
  const int precision = std::fabs(display) < 2.0F ? 2 : def->decimals;
  std::string number = number_text(display, precision);
  if (def->plus_sign && !number.starts_with('-')) number.insert(0, "+");
  std::string out = def->unit == kPercent ? number + unit : number + " " + unit;
  return out + " " + title;
}

std::vector<ModifierLine> describe_modifiers(std::span<const DisplayModifier> modifiers,
                                             const ModifierContext& context) {
  std::vector<ModifierLine> lines;
  for (const auto& modifier : modifiers) {
    float value = 0;
    if (const auto* single = std::get_if<float>(&modifier.values)) {
      value = *single;
    } else if (context.species) {
      value = value_for(std::get<DisplayModifier::PerSpecies>(modifier.values), *context.species);
    } else {
      lines.push_back({modifier.name, modifier.name + " (per-species; no ship context)", true});
      continue;
    }
    // Separates the two causes of missing text: a known modifier that is hidden or neutral adds no
    // line, while an unknown one is listed as raw "name = value" with the flag set.
    if (lookup_modifier_def(context.version, modifier.name)) {
      if (auto text = format_modifier(context.version, modifier.name, value,
                                      context.species.value_or(Species::Battleship), context.lookup)) {
        lines.push_back({modifier.name, std::move(*text), false});
      }
    } else {
      lines.push_back({modifier.name, fmt::format("{} = {}", modifier.name, value), true});
    }
  }
  return lines;
}

std::vector<ModifierLine> describe_param_values(std::span<const DisplayModifier> modifiers,
                                                const FormatContext& context, std::optional<Species> species) {
  return describe_modifiers(modifiers, ModifierContext{context.lookup, context.version, species});
}

std::vector<std::string> modifier_lines(std::span<const CrewSkillModifier> modifiers, Species species,
                                        const FormatContext& context) {
  std::vector<std::string> lines;
  for (const auto& m : modifiers) {
    // Unlike `describe_modifiers`, this drops unknown names without a trace, as `format_modifier`
    // returns nothing for them too.
    if (auto line = format_modifier(context.version, m.name, m.value_for_species(species), species, context.lookup)) {
      lines.push_back(std::move(*line));
    }
  }
  return lines;
}

std::vector<DisplayModifier> to_display_modifiers(std::span<const CrewSkillModifier> modifiers) {
  std::vector<DisplayModifier> out;
  out.reserve(modifiers.size());
  for (const auto& m : modifiers) {
    out.push_back({m.name, DisplayModifier::PerSpecies{m.aircraft_carrier, m.auxiliary, m.battleship, m.cruiser,
                                                       m.destroyer, m.submarine}});
  }
  return out;
}

}  // namespace dovuzeruro::game_params
