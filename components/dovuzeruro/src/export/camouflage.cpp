/*
 * Reads camouflages.xml into a catalogue and answers which definition, colours and texture apply
 * to a ship and its parts. Parsing is strict: pugixml runs with options that keep what it would
 * otherwise drop, well_formed then refuses documents that break the listed XML rules, and only
 * after that are elements read. Since references are left undecoded by the parser, text has to go
 * through element_text to get its real characters. Element and part names are stored in lower case
 * for textures and UVs, which is what the kinds from classify_camo_part are matched against.
 */
#include "dovuzeruro/export/camouflage.hpp"

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <utility>

#include "krev_core/ascii.hpp"
#include "krev_core/unicode.hpp"
#include "krev_core/utf8.hpp"

namespace dovuzeruro::model_export {
namespace {

// Fragment mode keeps text outside the root element, which pugixml's document mode drops silently,
// so that it can be refused. References are left undecoded so that undefined entities can be found.
constexpr unsigned kParseOptions = (pugi::parse_default | pugi::parse_comments | pugi::parse_doctype | pugi::parse_pi |
                                    pugi::parse_declaration | pugi::parse_ws_pcdata | pugi::parse_fragment) &
                                   ~pugi::parse_escapes;

// The character range of XML 1.0: tab, line feed and carriage return are the only control
// characters below 0x20, and surrogates, U+FFFE and U+FFFF are excluded.
bool is_xml_char(std::uint32_t cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
         (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Expects a valid code point; decode_references checks numeric ones first. U+00E9, for instance,
// becomes the two bytes C3 A9.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Replaces the five predefined entities and character references. False on any other reference
// (without a document type nothing else is declared) or a reference to a character XML forbids;
// `out` may be null to only check.
bool decode_references(std::string_view raw, std::string* out) {
  std::size_t pos = 0;
  while (pos < raw.size()) {
    std::size_t amp = raw.find('&', pos);
    if (out != nullptr) out->append(raw.substr(pos, amp == std::string_view::npos ? raw.size() - pos : amp - pos));
    if (amp == std::string_view::npos) return true;
    std::size_t semi = raw.find(';', amp + 1);
    if (semi == std::string_view::npos) return false;
    // The text between "&" and ";". For "a&#x41;b" it is "#x41", which yields "A" between the two
    // copied letters.
    std::string_view ref = raw.substr(amp + 1, semi - amp - 1);
    std::uint32_t cp = 0;
    if (ref == "amp") {
      cp = '&';
    } else if (ref == "lt") {
      cp = '<';
    } else if (ref == "gt") {
      cp = '>';
    } else if (ref == "quot") {
      cp = '"';
    } else if (ref == "apos") {
      cp = '\'';
    } else if (ref.size() >= 2 && ref[0] == '#') {
      int base = 10;
      std::string_view digits = ref.substr(1);
      if (digits[0] == 'x') {
        base = 16;
        digits.remove_prefix(1);
      }
      // Refuses "&#;" and "&#x;" as well as very long numbers. An upper-case "X" is not taken as a
      // hex mark, so "&#X41;" fails in the number parsing below.
      if (digits.empty() || digits.size() > 8) return false;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, base);
      if (ec != std::errc() || end != digits.data() + digits.size() || !is_xml_char(cp)) return false;
    } else {
      return false;
    }
    // Text is appended as the scan goes on, so after a false result `out` may hold the part before
    // the bad reference.
    if (out != nullptr) append_utf8(*out, cp);
    pos = semi + 1;
  }
  return true;
}

// Refuses control bytes other than tab and line ends. Bytes of multi-byte UTF-8 characters are
// 0x80 or above and pass.
bool has_allowed_bytes(std::string_view text) {
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return false;
  }
  return true;
}

bool only_white_space(std::string_view text) { return krev_core::trim_unicode(text).empty(); }

// Visits every node below `root` in document order without recursion (nesting depth is the file's).
template <class Visit>
void for_each_descendant(pugi::xml_node root, Visit&& visit) {
  pugi::xml_node node = root.first_child();
  while (node) {
    // A node is visited before its children, and its links are followed afterwards, so the visitor
    // must leave the tree unchanged.
    visit(node);
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && node != root && !node.next_sibling()) node = node.parent();
    // The climb stops at `root`, so siblings of `root` are never visited.
    if (!node || node == root) break;
    node = node.next_sibling();
  }
}

// What pugixml accepts beyond well-formed XML: several or no root elements, text outside the root,
// a late XML declaration, undefined entities, "]]>" in text, "<" in attribute values and repeated
// attributes. A document type declaration is refused as well.
bool well_formed(const pugi::xml_document& doc) {
  int roots = 0;
  bool first = true;
  for (pugi::xml_node node : doc.children()) {
    switch (node.type()) {
      case pugi::node_element: ++roots; break;
      case pugi::node_pcdata:
        if (!only_white_space(node.value())) return false;
        break;
      case pugi::node_declaration:
        // A declaration is accepted only as the very first top-level node; even a comment before
        // it makes the document refused.
        if (!first) return false;
        break;
      case pugi::node_comment:
      case pugi::node_pi: break;
      default: return false;  // doctype, cdata
    }
    first = false;
  }
  if (roots != 1) return false;
  bool ok = true;
  for_each_descendant(doc, [&](pugi::xml_node node) {
    // The walk cannot be stopped from inside, so after the first failure the remaining visits
    // return at once.
    if (!ok) return;
    switch (node.type()) {
      case pugi::node_pcdata: {
        std::string_view value = node.value();
        // The value is still raw text here, which is what makes an undefined reference visible.
        if (value.find("]]>") != std::string_view::npos || !decode_references(value, nullptr)) ok = false;
        break;
      }
      case pugi::node_element: {
        // Views into the document, which outlives this set; a failed insertion means a repeated
        // attribute.
        std::unordered_set<std::string_view> names;
        for (pugi::xml_attribute attribute : node.attributes()) {
          std::string_view value = attribute.value();
          if (value.find('<') != std::string_view::npos || !decode_references(value, nullptr) ||
              !names.emplace(attribute.name()).second) {
            ok = false;
          }
        }
        break;
      }
      case pugi::node_doctype: ok = false; break;
      case pugi::node_declaration:
        if (node.parent() != doc) ok = false;
        break;
      default: break;
    }
  });
  return ok;
}

// Drops a namespace prefix, so "a:name" and "name" are treated alike.
std::string_view local_name(pugi::xml_node node) {
  std::string_view name = node.name();
  std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Returns a null node when nothing matches. pugixml treats such a node as empty, so callers can
// pass the result straight on without a check.
pugi::xml_node first_child_named(pugi::xml_node node, std::string_view name) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element && local_name(child) == name) return child;
  }
  return {};
}

template <class Visit>
void for_each_child_element(pugi::xml_node node, Visit&& visit) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element) visit(child);
  }
}

// The text of the first child node when that is text; nothing for a missing element, an empty
// one, or one that starts with an element, comment or processing instruction.
std::optional<std::string> element_text(pugi::xml_node node) {
  if (!node) return std::nullopt;
  pugi::xml_node first = node.first_child();
  // CDATA is returned as it is, since "&" has no special meaning inside it.
  if (first.type() == pugi::node_cdata) return std::string(first.value());
  if (first.type() != pugi::node_pcdata) return std::nullopt;
  std::string text;
  decode_references(first.value(), &text);  // checked by well_formed
  return text;
}

std::optional<std::string> trimmed_text(pugi::xml_node node) {
  auto text = element_text(node);
  if (!text) return std::nullopt;
  return std::string(krev_core::trim_unicode(*text));
}

// Treats an element with only white space like a missing one, which lets callers skip nameless
// entries with one test.
std::optional<std::string> non_empty_trimmed_text(pugi::xml_node node) {
  auto text = trimmed_text(node);
  if (!text || text->empty()) return std::nullopt;
  return text;
}

// Returns views into `text`, so the caller must keep that string alive while it uses the pieces.
std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // The length in bytes of the white space at this place, or 0. Non-ASCII spaces take several
    // bytes, hence the step by `ws`.
    std::size_t ws = krev_core::white_space_at(text, pos);
    if (ws == 0) {
      ++pos;
      continue;
    }
    if (pos > start) pieces.push_back(text.substr(start, pos - start));
    pos += ws;
    start = pos;
  }
  if (pos > start) pieces.push_back(text.substr(start, pos - start));
  return pieces;
}

// A decimal float as the game writes it ("0.5", "-1", "2e3", "inf"); a value beyond the f32 range
// becomes an infinity or zero rather than being dropped.
std::optional<float> parse_f32(std::string_view piece) {
  // std::from_chars takes no leading plus, so one is removed. "+-1" and "++1" keep theirs and are
  // therefore refused.
  if (piece.size() > 1 && piece[0] == '+' && piece[1] != '-' && piece[1] != '+') piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  float value = 0.0F;
  const char* end = piece.data() + piece.size();
  auto [ptr, ec] = std::from_chars(piece.data(), end, value);
  // The whole piece must be a number: "1.5x" gives nothing, not 1.5.
  if (ptr != end) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    bool negative = piece[0] == '-';
    double wide = 0.0;
    bool tiny = false;
    // An out-of-range result does not say in which direction, so the piece is read again as a
    // double: "1e-60" is below 1 and becomes 0, "1e60" becomes infinity.
    if (std::from_chars(piece.data(), end, wide).ec == std::errc()) {
      tiny = std::fabs(wide) < 1.0;
    } else {
      // Beyond the double range too, the sign of the exponent decides: "1e-400" becomes 0 and
      // "1e400" infinity.
      std::size_t exponent = piece.find_first_of("eE");
      tiny = exponent != std::string_view::npos && exponent + 1 < piece.size() && piece[exponent + 1] == '-';
    }
    if (tiny) return negative ? -0.0F : 0.0F;
    return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  }
  if (ec != std::errc()) return std::nullopt;
  // std::from_chars also accepts "nan(...)", which is refused; a plain "nan" passes and
  // linear_to_srgb_byte later counts it as 0.
  if (std::isnan(value) && piece.find('(') != std::string_view::npos) return std::nullopt;
  return value;
}

std::vector<float> numbers_of(pugi::xml_node node) {
  std::vector<float> numbers;
  auto text = element_text(node);
  if (!text) return numbers;
  for (std::string_view piece : split_white_space(*text)) {
    // Pieces that are no numbers are skipped, so "1 x 2" gives {1, 2}. Callers have to check how
    // many numbers they got.
    if (auto value = parse_f32(piece)) numbers.push_back(*value);
  }
  return numbers;
}

// Only "true" in any ASCII case counts; a missing element, "1" or "yes" gives false.
bool flag_of(pugi::xml_node node) {
  auto text = trimmed_text(node);
  return text && krev_core::ascii_iequals(*text, "true");
}

void read_ship_groups(pugi::xml_node root, CamoCatalogue& catalogue) {
  // Looked up only among the direct children of the root. When it is absent, the null node has no
  // children and the catalogue simply has no groups.
  pugi::xml_node groups = first_child_named(root, "shipgroups.xml");
  for_each_child_element(groups, [&](pugi::xml_node group) {
    auto ships = element_text(first_child_named(group, "ships"));
    if (!ships) return;
    ShipIdSet set;
    for (std::string_view ship : split_white_space(*ships)) set.emplace(ship);
    // A group that appears twice keeps the ships of its last occurrence.
    catalogue.ship_groups.insert_or_assign(std::string(local_name(group)), std::move(set));
  });
}

void read_color_scheme(pugi::xml_node element, CamoCatalogue& catalogue) {
  auto name = non_empty_trimmed_text(first_child_named(element, "name"));
  if (!name) return;
  CamoColorScheme scheme;
  scheme.name = *name;
  static constexpr std::array<std::string_view, 4> kColorTags = {"color0", "color1", "color2", "color3"};
  for (std::size_t i = 0; i < kColorTags.size(); ++i) {
    std::vector<float> numbers = numbers_of(first_child_named(element, kColorTags[i]));
    // A colour with fewer than four numbers keeps its default; numbers after the fourth are
    // ignored.
    if (numbers.size() >= 4) scheme.colors[i] = {numbers[0], numbers[1], numbers[2], numbers[3]};
  }
  // A later scheme of the same name replaces the earlier one, unlike camouflages, which are
  // collected side by side.
  catalogue.color_schemes.insert_or_assign(std::move(*name), std::move(scheme));
}

void read_camouflage(pugi::xml_node element, CamoCatalogue& catalogue) {
  auto name = non_empty_trimmed_text(first_child_named(element, "name"));
  if (!name) return;
  CamoDefinition def;
  def.name = *name;
  def.tiled = flag_of(first_child_named(element, "tiled"));
  def.use_color_scheme = flag_of(first_child_named(element, "useColorScheme"));

  for_each_child_element(first_child_named(element, "Textures"), [&](pugi::xml_node texture) {
    std::string_view tag = local_name(texture);
    // Compared before lower-casing, so only these lower-case endings are skipped.
    if (tag.ends_with("_mgn") || tag.ends_with("_animmap")) return;
    auto path = non_empty_trimmed_text(texture);
    if (!path) return;
    def.textures.insert_or_assign(krev_core::to_lower_unicode(tag), std::move(*path));
  });

  if (auto schemes = element_text(first_child_named(element, "colorSchemes"))) {
    // Only the first name listed is kept, as a definition holds a single colour scheme.
    auto pieces = split_white_space(*schemes);
    if (!pieces.empty()) def.color_scheme = std::string(pieces.front());
  }
  if (auto groups = element_text(first_child_named(element, "shipGroups"))) {
    for (std::string_view group : split_white_space(*groups)) def.ship_groups.emplace_back(group);
  }
  // Goes through the children by hand because "targetShip" may be repeated, with one ship in each,
  // whereas "shipGroups" is one element holding a list.
  for_each_child_element(element, [&](pugi::xml_node child) {
    if (local_name(child) != "targetShip") return;
    if (auto ship = non_empty_trimmed_text(child)) def.target_ships.push_back(std::move(*ship));
  });

  for_each_child_element(first_child_named(element, "UV"), [&](pugi::xml_node part) {
    CamoUvTransform transform;
    std::vector<float> scale = numbers_of(first_child_named(part, "scale"));
    // Both numbers are needed; otherwise the transform keeps its default scale.
    if (scale.size() >= 2) {
      transform.scale_u = scale[0];
      transform.scale_v = scale[1];
    }
    std::vector<float> offset = numbers_of(first_child_named(part, "offset"));
    if (offset.size() >= 2) {
      transform.offset_u = offset[0];
      transform.offset_v = offset[1];
    }
    def.uv.insert_or_assign(krev_core::to_lower_unicode(local_name(part)), transform);
  });

  // One name may have several definitions for different ships. They stay in document order, which
  // CamoCatalogue::find uses to choose among equals.
  catalogue.camouflages[std::move(*name)].push_back(std::move(def));
}

}  // namespace

// A missing file, an unreadable one and one that parse refuses all give nothing, so the caller
// cannot tell them apart.
std::optional<CamoCatalogue> CamoCatalogue::load(const data::GamePath& vfs_root) {
  auto path = vfs_root.join("camouflages.xml");
  if (!path) return std::nullopt;
  auto bytes = path->read_bytes();
  if (!bytes) return std::nullopt;
  return parse(*bytes);
}

std::optional<CamoCatalogue> CamoCatalogue::parse(std::span<const std::uint8_t> bytes) {
  std::string text = krev_core::utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!has_allowed_bytes(text)) return std::nullopt;
  pugi::xml_document doc;
  if (!doc.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8)) return std::nullopt;
  if (!well_formed(doc)) return std::nullopt;

  CamoCatalogue catalogue;
  pugi::xml_node root = doc.document_element();
  read_ship_groups(root, catalogue);
  // Colour schemes and camouflages are picked up at any depth, not just below the root.
  for_each_descendant(doc, [&](pugi::xml_node node) {
    if (node.type() != pugi::node_element) return;
    std::string_view name = local_name(node);
    if (name == "colorScheme") {
      read_color_scheme(node, catalogue);
    } else if (name == "camouflage") {
      read_camouflage(node, catalogue);
    }
  });
  return catalogue;
}

// Chooses in the order named ship, ship group, unrestricted definition. The pointer refers into
// the catalogue and stays valid only as long as its definitions are not changed.
const CamoDefinition* CamoCatalogue::find(std::string_view camo_name, std::optional<std::string_view> ship) const {
  auto it = camouflages.find(camo_name);
  if (it == camouflages.end() || it->second.empty()) return nullptr;
  const std::vector<CamoDefinition>& defs = it->second;
  const CamoDefinition* unrestricted = nullptr;
  for (const CamoDefinition& def : defs) {
    if (def.unrestricted()) {
      unrestricted = &def;
      break;
    }
  }
  // With no ship to match, any definition is better than none, so the first one is the last
  // resort.
  if (!ship) return unrestricted != nullptr ? unrestricted : &defs.front();

  // All target lists are checked before any group, so a later definition that names the ship beats
  // an earlier one that matches only through a group.
  for (const CamoDefinition& def : defs) {
    for (const std::string& target : def.target_ships) {
      if (target == *ship) return &def;
    }
  }
  if (!ship_groups.empty()) {
    for (const CamoDefinition& def : defs) {
      for (const std::string& group : def.ship_groups) {
        auto members = ship_groups.find(group);
        if (members != ship_groups.end() && members->second.contains(*ship)) return &def;
      }
    }
  }
  // Null when the name exists only for other ships; their definitions are not used as a
  // substitute.
  return unrestricted;
}

const CamoColorScheme* CamoCatalogue::color_scheme(std::string_view name) const {
  auto it = color_schemes.find(name);
  return it == color_schemes.end() ? nullptr : &it->second;
}

CamoPartKind classify_camo_part(std::string_view material_name) {
  // The word tests run on the lower-case copy and the first match wins, so "x_glass_hull" is
  // "tile" and not "glass".
  std::string lower = krev_core::to_lower_unicode(material_name);
  std::string_view l = lower;
  if (l.ends_with("_hull")) return "tile";
  if (l.ends_with("_deckhouse")) return "deckhouse";
  if (l.contains("_bulge")) return "bulge";
  if (l.contains("glass")) return "glass";
  if (l.ends_with("_wire")) return "wire";
  if (l.contains("_alpha") || l.contains("razlom")) return "net";
  // Turret and equipment parts are named by a capital letter and a code letter ("XGM001_Turret").
  std::string_view n = material_name;
  if (n.size() >= 4 && n[0] >= 'A' && n[0] <= 'Z') {
    switch (n[1]) {
      case 'A': return "plane";
      case 'D':
      case 'F': return "director";
      // The third letter separates launchers from guns: "XGT001" is "torpedo" and "XGM001" is
      // "gun". The length test above makes reading `n[2]` valid.
      case 'G': return n[2] == 'T' ? "torpedo" : "gun";
      case 'R': return "misc";
      default: break;
    }
  }
  return "tile";
}

const std::string* camo_texture_for_part(const krev_core::StringMap<std::string>& textures, CamoPartKind part_kind,
                                         bool tiled) {
  // Nets and glass get no camouflage texture, even from a tiled scheme.
  if (part_kind == "net" || part_kind == "glass") return nullptr;
  // The kind "tile" stands for the hull, whose texture is stored under "hull".
  std::string_view key = part_kind == "tile" ? std::string_view("hull") : part_kind;
  if (textures.empty()) return nullptr;
  if (auto it = textures.find(key); it != textures.end()) return &it->second;
  // Only a tiled scheme may lend its general texture to other parts. A "gun" without its own entry
  // then takes "tile", or "hull" if that is missing; otherwise it stays without a texture.
  if (!tiled) return nullptr;
  if (auto it = textures.find("tile"); it != textures.end()) return &it->second;
  if (auto it = textures.find("hull"); it != textures.end()) return &it->second;
  return nullptr;
}

}  // namespace dovuzeruro::model_export
