/*
 * Turns a request for an icon into file paths and finds the first one that exists in the game's
 * file tree. The request's variant selects a folder from a constant table and a naming pattern,
 * giving candidates in order of preference. read_icon_file probes them in that order and
 * load_icon_image reads the bytes of the one found. Names that are not a plain path component
 * yield no candidates, and lookup failures end as an empty optional.
 */
#include "dovuzeruro/game_params/icons.hpp"

#include <array>

namespace dovuzeruro::game_params {
namespace {

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return is_upper(c) || is_lower(c); }
// Works on ASCII letters only and ignores the locale, so the bytes of a UTF-8 name pass through
// unchanged.
char ascii_lower(char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto part : parts) out += part;
  return out;
}

// Indexed by the numeric value of the visibility, without a bounds check, so the entries must keep
// the order of that enum; index 1 gives "_dead".
constexpr std::array<std::string_view, 4> kVisibilitySuffix = {"", "_dead", "_invisible", "_last_visible"};
// Also indexed directly by an enum value, so the order must match the relation's cases.
constexpr std::array<std::string_view, 3> kRelation = {"ally", "enemy", "neutral"};

struct IconFolder {
  std::string_view name;
  std::string_view dir;  // of PlaneMarkers: the common part, followed by the marker kind's folder
};
// The position of an entry is its key: folder() and debug_string() index by the enum value and
// never search by name. A new kind therefore needs its entry at the matching place.
constexpr std::array<IconFolder, 16> kIconFolders = {{
    {"ShipClassIcons", "gui/fla/minimap/ship_icons"},
    {"SelfShipIcons", "gui/fla/minimap/ship_icons_self"},
    {"PlaneMarkers", "gui/battle_hud/markers_minimap/plane/"},
    {"BuildingIcons", "gui/battle_hud/markers/building_icons/normal"},
    {"Consumables", "gui/consumables"},
    {"CrewSkills", "gui/crew_commander/skills"},
    {"Modernizations", "gui/modernization_icons"},
    {"SignalFlags", "gui/signal_flags"},
    {"DeathCauseIcons", "gui/battle_hud/icon_frag"},
    {"PowerupDrops", "gui/powerups/drops"},
    {"CapturePoint", "gui/battle_hud/markers/capture_point"},
    {"Ribbons", "gui/ribbons"},
    {"SubRibbons", "gui/ribbons/subribbons"},
    {"Achievements", "gui/achievements"},
    {"NationFlags", "gui/nation_flags/tiny"},
    {"Silhouettes", "gui/ships_silhouettes"},
}};
// Checks the number of entries, not their order; swapping two rows still compiles but sends both
// kinds to the wrong folder. Silhouettes has to stay the last case for the count to mean anything.
static_assert(kIconFolders.size() == static_cast<std::size_t>(AssetIconKind::Silhouettes) + 1);

std::string_view folder(AssetIconKind::Case kind) { return kIconFolders.at(static_cast<std::size_t>(kind)).dir; }

struct PlaneFolder {
  std::string_view name;
  std::string_view dir;
};
constexpr std::array<PlaneFolder, 3> kPlaneFolders = {
    {{"Consumables", "consumables"}, {"Controllable", "controllable"}, {"AirSupport", "airsupport"}}};
static_assert(kPlaneFolders.size() == static_cast<std::size_t>(PlaneMarkerKind::AirSupport) + 1);

// Merges the lambdas into one callable for std::visit, which picks the overload by the type held.
// An alternative that no lambda accepts is a compile error, so a new request type cannot be
// forgotten.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

}  // namespace

std::vector<std::string> AssetIconKind::candidate_dirs() const {
  std::string dir(folder(value));
  // The table entry for PlaneMarkers ends in a slash, so the subfolder can be appended directly,
  // for example "gui/battle_hud/markers_minimap/plane/airsupport".
  if (value == PlaneMarkers) dir += kPlaneFolders.at(static_cast<std::size_t>(plane_marker)).dir;
  return {std::move(dir)};
}

// Plane markers also show their subkind, as in "PlaneMarkers(Controllable)"; plane_marker is
// ignored for other kinds.
std::string AssetIconKind::debug_string() const {
  std::string out(kIconFolders.at(static_cast<std::size_t>(value)).name);
  if (value == PlaneMarkers)
    out.append("(").append(kPlaneFolders.at(static_cast<std::size_t>(plane_marker)).name) += ')';
  return out;
}

bool is_safe_path_component(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    // Where char is signed, the bytes of a UTF-8 name are negative and would count as below 0x20;
    // the cast lets them through.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

// Separators are dropped, and words also break at lower to upper case, between letters and digits,
// and before the last capital of a run when a lower-case letter follows. "HTTPServer2x" gives
// "HTTP", "Server", "2" and "x". Adjacent or trailing separators make no empty words.
std::vector<std::string> split_name_words(std::string_view name) {
  std::vector<std::string> words;
  std::string word;
  auto flush = [&] {
    if (!word.empty()) words.push_back(std::move(word));
    // A moved-from string has an unspecified value, so it is cleared before the next word is
    // collected.
    word.clear();
  };
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '_' || c == '-' || c == ' ') {
      flush();
      continue;
    }
    if (!word.empty()) {
      const char prev = word.back();
      // Looking one character ahead keeps a run of capitals together: in "HTTPServer" the P is
      // followed by S and stays, while the S is followed by e and starts a new word.
      const bool next_lower = i + 1 < name.size() && is_lower(name[i + 1]);
      if ((is_lower(prev) && is_upper(c)) || (is_letter(prev) && is_digit(c)) || (is_digit(prev) && is_letter(c)) ||
          (is_upper(prev) && is_upper(c) && next_lower)) {
        flush();
      }
    }
    word.push_back(c);
  }
  flush();
  return words;
}

std::string snake_case(std::string_view name) {
  std::string out;
  for (const auto& word : split_name_words(name)) {
    if (!out.empty()) out.push_back('_');
    out += ascii_lower(word);
  }
  return out;
}

// The order of the returned paths matters, because the first existing file wins. An empty result
// means that the name was rejected, not that files were looked for.
std::vector<std::string> IconRequest::candidate_paths() const {
  auto named = [](AssetIconKind::Case kind, std::string_view prefix, std::string_view name, std::string_view suffix) {
    // Names come from replays: anything that is not one plain file name finds no icon.
    if (!is_safe_path_component(name)) return std::vector<std::string>{};
    return std::vector<std::string>{join({folder(kind), "/", prefix, name, suffix})};
  };
  return std::visit(
      Overloaded{
          [](const MinimapShip& r) {
            return std::vector<std::string>{
                join({folder(AssetIconKind::ShipClassIcons), "/minimap_", ascii_lower(species_name(r.species)),
                      kVisibilitySuffix[static_cast<std::size_t>(r.visibility)], ".svg"})};
          },
          [](const MinimapSelf& r) {
            const std::string_view state = r.alive ? "alive" : "dead";
            const std::string species = ascii_lower(species_name(r.species));
            // The icon for the species comes first; the one that depends only on the state is the
            // fallback.
            return std::vector<std::string>{
                join({folder(AssetIconKind::SelfShipIcons), "/minimap_self_", state, "_", species, ".svg"}),
                join({folder(AssetIconKind::SelfShipIcons), "/minimap_self_", state, ".svg"})};
          },
          [&](const Consumable& r) { return named(AssetIconKind::Consumables, "consumable_", r.name, ".png"); },
          [&](const Achievement& r) { return named(AssetIconKind::Achievements, "icon_achievement_", r.name, ".png"); },
          [&](const Ribbon& r) { return named(AssetIconKind::Ribbons, "", r.name, ".png"); },
          [&](const SubRibbon& r) { return named(AssetIconKind::SubRibbons, "", r.name, ".png"); },
          [&](const Modernization& r) {
            return named(AssetIconKind::Modernizations, "icon_modernization_", r.name, ".png");
          },
          [&](const SignalFlag& r) { return named(AssetIconKind::SignalFlags, "", r.name, ".png"); },
          [&](const NationFlag& r) { return named(AssetIconKind::NationFlags, "flag_", r.name, ".png"); },
          [&](const Silhouette& r) { return named(AssetIconKind::Silhouettes, "", r.name, ".png"); },
          [](const CapturePointFlag& r) {
            // With the relation at index 1 the path ends in "/icon_base_enemy_flag.png".
            return std::vector<std::string>{join({folder(AssetIconKind::CapturePoint), "/icon_base_",
                                                  kRelation[static_cast<std::size_t>(r.relation)], "_flag.png"})};
          },
          [](const CrewSkill& r) {
            // This branch builds several paths instead of calling named, so it has to repeat the
            // name check.
            if (!is_safe_path_component(r.name)) return std::vector<std::string>{};
            // The snake_case file is preferred; the other three keep the name's own spelling and
            // differ in folder and prefix.
            return std::vector<std::string>{
                join({folder(AssetIconKind::CrewSkills), "/", snake_case(r.name), ".png"}),
                join({folder(AssetIconKind::CrewSkills), "/big/icon_perk_", r.name, ".png"}),
                join({folder(AssetIconKind::CrewSkills), "/small/icon_perk_", r.name, ".png"}),
                join({folder(AssetIconKind::CrewSkills), "/small/icon_perk_small_", r.name, ".png"})};
          },
      },
      value);
}

// Returns the located entry without reading it. A candidate whose join or existence check fails is
// skipped like a missing one, so an error on one path does not stop the search.
std::optional<data::BuildVfs> read_icon_file(const IconRequest& request, const data::BuildVfs& root) {
  for (const auto& candidate : request.candidate_paths()) {
    auto joined = root.join(candidate);
    if (!joined) continue;
    // The join normalises; anything but the plain concatenation has left the icon folders.
    if (joined->fs_path() != root.fs_path() + "/" + candidate) continue;
    auto exists = joined->exists();
    if (exists && *exists) return std::move(*joined);
  }
  return std::nullopt;
}

// Reads only the entry that read_icon_file chose: if opening or reading it fails, later candidates
// are not tried. An empty file counts as no icon, so a returned vector holds at least one byte.
std::optional<std::vector<std::uint8_t>> load_icon_image(const IconRequest& request, const data::BuildVfs& root) {
  auto file = read_icon_file(request, root);
  if (!file) return std::nullopt;
  auto reader = file->open_file();
  if (!reader) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  if (!reader->read_to_end(bytes) || bytes.empty()) return std::nullopt;
  return bytes;
}

}  // namespace dovuzeruro::game_params
