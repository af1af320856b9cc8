/*
 * Translates species, mount species and component types to text through constant tables, and turns
 * species and mount names back into enumerators. The enumerator's value is the table index in both
 * directions, so the order of each table is a contract with its enum. The functions that return
 * text hand out views of string literals, which stay valid for the whole run. Separately, it
 * builds crew skill modifiers and picks the value that applies to a ship species.
 */
#include "dovuzeruro/game_params/types.hpp"

#include <algorithm>

namespace dovuzeruro::game_params {

namespace {

// Each position must equal the numeric value of its Species enumerator, so an entry inserted in
// the middle renumbers those after it. Too many entries fail to compile, but too few do not: the
// tail is then filled with empty views. The text is in byte order, upper case before lower, so
// "MSkin" precedes "Main" and "null" comes last; the lookup below does not rely on that.
constexpr std::array<std::string_view, kSpeciesCount> kSpeciesNames = {"AAircraft",
                                                                       "AbilitiesUnit",
                                                                       "AirBase",
                                                                       "AirCarrier",
                                                                       "Airship",
                                                                       "AntiAircraft",
                                                                       "Artillery",
                                                                       "ArtilleryUnit",
                                                                       "Auxiliary",
                                                                       "Battleship",
                                                                       "Bomb",
                                                                       "Bomber",
                                                                       "BuildingType",
                                                                       "Camoboost",
                                                                       "Camouflage",
                                                                       "Campaign",
                                                                       "CoastalArtillery",
                                                                       "CollectionAlbum",
                                                                       "CollectionCard",
                                                                       "Complex",
                                                                       "Cruiser",
                                                                       "DCharge",
                                                                       "DeathSettings",
                                                                       "DepthCharge",
                                                                       "Destroyer",
                                                                       "Dive",
                                                                       "DiveBomberTypeUnit",
                                                                       "DogTagDoll",
                                                                       "DogTagItem",
                                                                       "DogTagSlotsScheme",
                                                                       "DogTagUnique",
                                                                       "Drop",
                                                                       "DropVisual",
                                                                       "EngineUnit",
                                                                       "Ensign",
                                                                       "Event",
                                                                       "Fake",
                                                                       "Fighter",
                                                                       "FighterTypeUnit",
                                                                       "Fire control",
                                                                       "Flags",
                                                                       "FlightControlUnit",
                                                                       "Generator",
                                                                       "GlobalWeather",
                                                                       "Globalboost",
                                                                       "Hull",
                                                                       "HullUnit",
                                                                       "IndividualTask",
                                                                       "Laser",
                                                                       "LocalWeather",
                                                                       "MSkin",
                                                                       "Main",
                                                                       "MapBorder",
                                                                       "Military",
                                                                       "Mine",
                                                                       "Mission",
                                                                       "Modifier",
                                                                       "Multiboost",
                                                                       "NewbieQuest",
                                                                       "Operation",
                                                                       "Permoflage",
                                                                       "PlaneTracer",
                                                                       "PrimaryWeaponsUnit",
                                                                       "RayTower",
                                                                       "Rocket",
                                                                       "Scout",
                                                                       "Search",
                                                                       "Secondary",
                                                                       "SecondaryWeaponsUnit",
                                                                       "SensorTower",
                                                                       "Sinking",
                                                                       "Skin",
                                                                       "Skip",
                                                                       "SkipBomb",
                                                                       "SkipBomberTypeUnit",
                                                                       "SonarUnit",
                                                                       "SpaceStation",
                                                                       "Submarine",
                                                                       "SuoUnit",
                                                                       "Task",
                                                                       "Torpedo",
                                                                       "TorpedoBomberTypeUnit",
                                                                       "TorpedoesUnit",
                                                                       "Upgrade",
                                                                       "Wave",
                                                                       "null"};

// This numbering is independent of kSpeciesNames, although seven names occur in both: "AAircraft"
// is 2 here and 0 there. Convert between the two enums through the name, not with a cast.
constexpr std::array<std::string_view, 9> kMountSpeciesNames = {
    "Main", "Secondary", "AAircraft", "Torpedo", "DCharge", "Fire control", "Search", "MissileGun", "Decoration"};
// Runs parallel to kMountSpeciesNames and differs only at index 5, where the space is dropped.
// Change both tables together.
constexpr std::array<std::string_view, 9> kMountSpeciesIdentifiers = {
    "Main", "Secondary", "AAircraft", "Torpedo", "DCharge", "FireControl", "Search", "MissileGun", "Decoration"};

// Keys and labels pair up by position, not by source row, since the two lists wrap differently:
// index 2 is "atba" here and "Secondaries" below.
constexpr std::array<std::string_view, kComponentTypeCount> kComponentKeys = {
    "hull",    "artillery", "atba",      "airDefense",   "directors",
    "finders", "radars",    "torpedoes", "depthCharges", "airArmament"};
constexpr std::array<std::string_view, kComponentTypeCount> kComponentLabels = {
    "Hull",      "Main Battery",  "Secondaries",      "AA", "Directors", "Finders", "Radars",
    "Torpedoes", "Depth Charges", "Aircraft Armament"};

}  // namespace

// The index is not range checked, so the argument must be a real enumerator, with a value below
// kSpeciesCount.
std::string_view species_name(Species species) { return kSpeciesNames[static_cast<std::size_t>(species)]; }

// Replaces two table spellings and passes the rest through. Those two do not survive a round trip:
// species_from_name finds neither "FireControl" nor "Null", because the table holds "Fire control"
// and "null".
std::string_view species_identifier(Species species) {
  if (species == Species::FireControl) return "FireControl";
  if (species == Species::Null) return "Null";
  return species_name(species);
}

// Scans the table from the front and needs an exact match, including case and spaces: "Cruiser" is
// found, "cruiser" is not.
std::optional<Species> species_from_name(std::string_view name) {
  auto it = std::ranges::find(kSpeciesNames, name);
  // An empty result means unknown text. The literal name "null" is a table entry, so it yields a
  // value instead.
  if (it == kSpeciesNames.end()) return std::nullopt;
  // The distance from the start is the enumerator value: "AirCarrier" sits at 3, so it becomes the
  // Species with value 3, and species_name turns that back into the same text.
  return static_cast<Species>(it - kSpeciesNames.begin());
}

// Expects the spelling with the space: "Fire control" gives index 5, but "FireControl", as
// returned by mount_species_identifier, gives nothing.
std::optional<MountSpecies> mount_species_from_name(std::string_view name) {
  auto it = std::ranges::find(kMountSpeciesNames, name);
  if (it == kMountSpeciesNames.end()) return std::nullopt;
  return static_cast<MountSpecies>(it - kMountSpeciesNames.begin());
}

// Only values from 0 to 8 are valid, as the table access has no range check.
std::string_view mount_species_identifier(MountSpecies species) {
  return kMountSpeciesIdentifiers[static_cast<std::size_t>(species)];
}

std::string_view component_type_key(ComponentType type) { return kComponentKeys[static_cast<std::size_t>(type)]; }
std::string_view component_type_display_name(ComponentType type) {
  return kComponentLabels[static_cast<std::size_t>(type)];
}

// Gives the six ship species the same value, so value_for_species returns it for each of them and
// still 1.0 for the rest.
CrewSkillModifier CrewSkillModifier::uniform(std::string name, float value, std::vector<std::string> excluded) {
  // The initialisation is positional: name, six floats, exclusions. A new per-species field needs
  // another value here and a case in value_for_species.
  return CrewSkillModifier{std::move(name), value, value, value, value, value, value, std::move(excluded)};
}

// Chooses by ship species alone and does not consult the exclusion list, so a caller that cares
// about exclusions must check them itself. With uniform("x", 0.9F, {}), Cruiser gives 0.9 and
// Fighter gives 1.0.
float CrewSkillModifier::value_for_species(Species species) const {
  switch (species) {
    case Species::AirCarrier: return aircraft_carrier;
    case Species::Auxiliary: return auxiliary;
    case Species::Battleship: return battleship;
    case Species::Cruiser: return cruiser;
    case Species::Destroyer: return destroyer;
    case Species::Submarine: return submarine;
    // Neutral as a multiplier: species outside the six leave a product unchanged.
    default: return 1.0F;
  }
}

}  // namespace dovuzeruro::game_params
