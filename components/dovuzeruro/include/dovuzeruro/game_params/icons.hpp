#pragma once
// Where the game keeps its interface pictures: the archive paths at which an icon may lie, the
// first of them that exists in a build, and its raw bytes. Nothing here decodes a picture.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dovuzeruro/data/vfs.hpp"
#include "dovuzeruro/game_params/types.hpp"

namespace dovuzeruro::game_params {

// The three folders of the minimap's plane markers.
enum class PlaneMarkerKind : std::uint8_t { Consumables, Controllable, AirSupport };

// A folder of game icons that the program loads as a whole.
struct AssetIconKind {
  enum class Case : std::uint8_t {
    ShipClassIcons,
    SelfShipIcons,
    PlaneMarkers,
    BuildingIcons,
    Consumables,
    CrewSkills,
    Modernizations,
    SignalFlags,
    DeathCauseIcons,
    PowerupDrops,
    CapturePoint,
    Ribbons,
    SubRibbons,
    Achievements,
    NationFlags,
    Silhouettes,
  };
  using enum Case;

  Case value = ShipClassIcons;
  PlaneMarkerKind plane_marker = PlaneMarkerKind::Consumables;  // of PlaneMarkers only

  constexpr AssetIconKind(Case kind) : value(kind) {}  // NOLINT(google-explicit-constructor): a plain kind
  constexpr explicit AssetIconKind(PlaneMarkerKind marker) : value(PlaneMarkers), plane_marker(marker) {}

  // The folders to look in, relative to the build's root, "/"-separated; each kind has one.
  std::vector<std::string> candidate_dirs() const;
  // The kind's name, with the plane marker kind in parentheses: "Ribbons", "PlaneMarkers(AirSupport)".
  std::string debug_string() const;

  bool operator==(const AssetIconKind& other) const {
    return value == other.value && (value != PlaneMarkers || plane_marker == other.plane_marker);
  }
};

enum class MinimapVisibility : std::uint8_t { Visible, Dead, Invisible, LastVisible };
enum class CapturePointRelation : std::uint8_t { Ally, Enemy, Neutral };

struct IconRequest {
  struct MinimapShip {
    Species species = Species::Null;
    MinimapVisibility visibility = MinimapVisibility::Visible;
  };
  struct MinimapSelf {
    Species species = Species::Null;
    bool alive = true;
  };
  struct Consumable {
    std::string_view name;
  };
  struct Achievement {
    std::string_view name;
  };
  struct Ribbon {
    std::string_view name;
  };
  struct SubRibbon {
    std::string_view name;
  };
  struct Modernization {
    std::string_view name;
  };
  struct SignalFlag {
    std::string_view name;
  };
  struct NationFlag {
    std::string_view name;
  };
  struct Silhouette {
    std::string_view name;
  };
  struct CapturePointFlag {
    CapturePointRelation relation = CapturePointRelation::Neutral;
  };
  struct CrewSkill {
    const std::string& name;
  };

  std::variant<MinimapShip, MinimapSelf, Consumable, Achievement, Ribbon, SubRibbon, Modernization, SignalFlag,
               NationFlag, Silhouette, CapturePointFlag, CrewSkill>
      value;

  // The paths to try, in order: relative to the build's root, "/"-separated. Empty when a name
  // cannot be one file name (it comes from replays and must never reach outside the icon folders).
  std::vector<std::string> candidate_paths() const;
};

// True when `name` can be one component of a path: not empty, not "." or "..", and free of "/",
// "\", NUL and other control characters.
bool is_safe_path_component(std::string_view name);

// The name cut into words: at "_", "-" and " " (dropped), between a lower-case and an upper-case
// letter, between letters and digits, and before the last capital of an upper-case run that a
// lower-case letter follows.
std::vector<std::string> split_name_words(std::string_view name);
// The words of split_name_words in lower case joined with "_".
std::string snake_case(std::string_view name);

// The first candidate that exists below `root`; errors count as missing.
std::optional<data::BuildVfs> read_icon_file(const IconRequest& request, const data::BuildVfs& root);
// The whole content of that file; none when missing, unreadable or empty.
std::optional<std::vector<std::uint8_t>> load_icon_image(const IconRequest& request, const data::BuildVfs& root);

}  // namespace dovuzeruro::game_params
