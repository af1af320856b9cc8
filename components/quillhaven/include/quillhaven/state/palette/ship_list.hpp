#pragma once
// The ship catalogue that the palette's armor search walks: nations, their classes, their ships.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::state::palette {

// The ship classes the catalogue holds, in the order a nation lists them.
enum class ShipClass : std::uint8_t { Destroyer, Cruiser, Battleship, AirCarrier, Submarine, Auxiliary };

struct ShipEntry {
  std::string identifier;    // the game parameter's index text ("PJSB018")
  std::string display_name;  // shown to the user, any script
  std::string search_key;    // the display name in plain lower-case ASCII
  std::uint32_t tier = 0;
  bool operator==(const ShipEntry&) const = default;
};

struct ShipClassGroup {
  ShipClass ship_class = ShipClass::Destroyer;
  std::vector<ShipEntry> ships;  // by tier, then display name in byte order
  bool operator==(const ShipClassGroup&) const = default;
};

struct NationGroup {
  std::string nation;
  std::vector<ShipClassGroup> classes;  // in ShipClass order, only classes with ships
  bool operator==(const NationGroup&) const = default;
};

// Nations in byte order of their text.
using ShipList = std::vector<NationGroup>;

// One ship as the game data describes it, before grouping.
struct ShipListSource {
  std::string identifier;
  std::string display_name;
  std::string nation;
  ShipClass ship_class = ShipClass::Destroyer;
  std::uint32_t tier = 0;
};

// Text transliterated to plain ASCII ("Ōyodo" -> "oyodo", "Киров" -> "kirov", "ß" -> "ss") and lower-cased;
// characters above U+FFFE and what has no ASCII spelling are dropped. The catalogue's keys and every
// search query go through it.
std::string ship_search_key(std::string_view text);

// "I" .. "XI" for tiers 1 to 11, "?" for any other.
std::string_view tier_numeral(std::uint32_t tier);

// Groups and orders the ships; each entry's search key comes from its display name.
ShipList build_ship_list(std::vector<ShipListSource> ships);

// The entries whose search key contains `text` (transliterated like the keys), in list order, at most
// `limit`; every entry matches an empty text.
std::vector<ShipEntry> search_ship_list(const ShipList& list, std::string_view text, std::size_t limit);

}  // namespace quillhaven::state::palette
