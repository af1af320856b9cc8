/*
 * Checks a camouflage catalogue reader from raw XML bytes through to the texture picked for one
 * material. One sample document, parsed once and shared read-only, serves the tests of ship
 * groups, colour schemes, definitions and lookup by name and ship. The other catalogue tests build
 * a tiny document or edit one spot of the sample, so that a single rule decides the result. The
 * last tests cover the two free functions that turn a material name into a part kind and a part
 * kind into a texture path.
 */
#include "dovuzeruro/export/camouflage.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "krev_core/temp_dir.hpp"

namespace {

using namespace dovuzeruro::model_export;
using dovuzeruro::data::GamePath;
using dovuzeruro::data::MemoryFs;

// One small file with the awkward cases: restricted and unrestricted definitions of one name, blank
// and short colour and scale texts, skipped texture tags, comments and CDATA as first children.
constexpr std::string_view kCamouflagesXml = R"(<?xml version="1.0" encoding="utf-8"?>
<data>
  <shipgroups.xml>
    <Cruisers><ships> PASC001_Alpha	PASC002_Beta
      PASC003_Gamma </ships></Cruisers>
    <NoShips><other>PASC001_Alpha</other></NoShips>
    <Commented><ships><!-- none -->PASC001_Alpha</ships></Commented>
    <Twice><ships>Old</ships></Twice>
    <Twice><ships>New</ships></Twice>
  </shipgroups.xml>
  <colorSchemes>
    <colorScheme>
      <name> Scheme_A </name>
      <color0>0.1 0.2 0.3 0.4</color0>
      <color1>1 2 3</color1>
      <color2>0.5 0.25 x 1</color2>
      <color3>0.5 0.25 0.1 1 7</color3>
    </colorScheme>
    <colorScheme><name>  </name><color0>1 1 1 1</color0></colorScheme>
    <colorScheme><name><!-- c -->Hidden</name></colorScheme>
    <colorScheme><name>Twice</name><color0>1 1 1 1</color0></colorScheme>
    <colorScheme><name>Twice</name><color0>2 2 2 2</color0></colorScheme>
  </colorSchemes>
  <camouflages>
    <camouflage>
      <name>X</name>
      <shipGroups>Unknown Cruisers</shipGroups>
      <Textures><Hull>textures/x_group.dds</Hull></Textures>
    </camouflage>
    <camouflage>
      <name>X</name>
      <targetShip>PASC002_Beta</targetShip>
      <Textures><Hull>textures/x_target.dds</Hull></Textures>
    </camouflage>
    <camouflage>
      <name> X </name>
      <tiled> True </tiled>
      <useColorScheme>TRUE</useColorScheme>
      <colorSchemes>  Scheme_A Scheme_B </colorSchemes>
      <Textures>
        <Tile_mgn>textures/x_mgn.dds</Tile_mgn>
        <Hull> textures/x.dds </Hull>
        <Gun_animmap>textures/x_anim.dds</Gun_animmap>
        <DeckHouse>  </DeckHouse>
        <Misc><!-- c -->textures/misc.dds</Misc>
        <Plane><![CDATA[textures/plane&.dds]]></Plane>
        <Gun>textures/gun_old.dds</Gun>
        <GUN>textures/gun.dds</GUN>
      </Textures>
      <UV>
        <Tile><scale>2</scale></Tile>
        <Gun><scale>2 3</scale><offset>0.25 0.5 9</offset></Gun>
      </UV>
    </camouflage>
    <camouflage>
      <name>Restricted</name>
      <tiled>1</tiled>
      <useColorScheme>yes</useColorScheme>
      <targetShip>PASC009_Zeta</targetShip>
      <targetShip>  </targetShip>
      <targetShip>PASC008_Eta</targetShip>
      <Textures><Hull>r1.dds</Hull></Textures>
    </camouflage>
    <camouflage>
      <name>Restricted</name>
      <shipGroups>Cruisers</shipGroups>
      <Textures><Hull>r2.dds</Hull></Textures>
    </camouflage>
    <camouflage><name>  </name><Textures><Hull>skipped.dds</Hull></Textures></camouflage>
    <camouflage><name><!-- c -->Skipped</name></camouflage>
    <camouflage><name>Amp &amp; &#x41;&#66;</name></camouflage>
  </camouflages>
</data>
)";

// Copies the characters one for one and adds no terminator, so the parser sees exactly the bytes
// of the view.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

std::optional<CamoCatalogue> parse_text(std::string_view text) { return CamoCatalogue::parse(bytes_of(text)); }

const CamoCatalogue& sample() {
  // The static is built on first use and lives until the program ends, so references and pointers
  // into it may be held across a test. If the sample fails to parse, an empty catalogue stands in
  // for it, which avoids reading an empty optional.
  static const CamoCatalogue catalogue = parse_text(kCamouflagesXml).value_or(CamoCatalogue{});
  return catalogue;
}

// Changes only the first occurrence. This matters for "<name>X</name>", which the sample holds
// twice: only the group-restricted definition is edited. If `from` is absent, the expectation
// fails and the text comes back unchanged.
std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
  std::string out(text);
  std::size_t at = out.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) out.replace(at, from.size(), to);
  return out;
}

TEST(CamoCatalogue, ReadsShipGroups) {
  // sample() hides a failed parse behind an empty catalogue, so the parse result itself is
  // asserted here.
  ASSERT_TRUE(parse_text(kCamouflagesXml));
  const auto& groups = sample().ship_groups;
  EXPECT_EQ(groups.size(), 2U);  // NoShips has no "ships"; Commented's "ships" starts with a comment
  ASSERT_TRUE(groups.contains("Cruisers"));
  // The ids in the sample are separated by a tab and by a line break with indentation, and a space
  // leads the list, so this covers splitting on mixed white space.
  EXPECT_EQ(groups.at("Cruisers"), (ShipIdSet{"PASC001_Alpha", "PASC002_Beta", "PASC003_Gamma"}));
  ASSERT_TRUE(groups.contains("Twice"));
  // A repeated group replaces the earlier one; the two lists are not merged, or "Old" would still
  // be present.
  EXPECT_EQ(groups.at("Twice"), (ShipIdSet{"New"}));
}

TEST(CamoCatalogue, ReadsColorSchemes) {
  const auto& schemes = sample().color_schemes;
  // Five elements leave two schemes: the blank name and the name that starts with a comment are
  // dropped, and the two called "Twice" share one entry.
  EXPECT_EQ(schemes.size(), 2U);
  const CamoColorScheme* a = sample().color_scheme("Scheme_A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->name, "Scheme_A");
  EXPECT_EQ(a->colors[0], (CamoColor{0.1F, 0.2F, 0.3F, 0.4F}));
  EXPECT_EQ(a->colors[1], (CamoColor{0, 0, 0, 0}));  // three numbers
  EXPECT_EQ(a->colors[2], (CamoColor{0, 0, 0, 0}));  // "x" dropped leaves three
  // Numbers after the fourth are ignored, here the 7. With fewer than four usable numbers, as in
  // the two colours above, the whole colour stays zero and is not partly filled.
  EXPECT_EQ(a->colors[3], (CamoColor{0.5F, 0.25F, 0.1F, 1.0F}));
  EXPECT_EQ(sample().color_scheme("Scheme_B"), nullptr);
  EXPECT_EQ(sample().color_scheme("Hidden"), nullptr);
  EXPECT_EQ(sample().color_scheme("scheme_a"), nullptr);
  ASSERT_NE(sample().color_scheme("Twice"), nullptr);
  // The later scheme of the same name wins, as with ship groups.
  EXPECT_EQ(sample().color_scheme("Twice")->colors[0], (CamoColor{2, 2, 2, 2}));
  EXPECT_EQ(CamoCatalogue{}.color_scheme("Scheme_A"), nullptr);
}

TEST(CamoCatalogue, ReadsDefinitionFields) {
  const auto& camos = sample().camouflages;
  EXPECT_EQ(camos.size(), 3U);  // X, Restricted, and the one named with references
  ASSERT_TRUE(camos.contains("X"));
  const auto& xs = camos.at("X");
  // Definitions of one name are all kept, in document order, unlike groups and schemes. The name
  // is trimmed first, so the third one, written " X ", joins the same list.
  ASSERT_EQ(xs.size(), 3U);
  // Group names are stored as written. "Unknown" matches no group in the sample and is still kept.
  EXPECT_EQ(xs[0].ship_groups, (std::vector<std::string>{"Unknown", "Cruisers"}));
  EXPECT_EQ(xs[1].target_ships, (std::vector<std::string>{"PASC002_Beta"}));

  const CamoDefinition& x = xs[2];
  EXPECT_EQ(x.name, "X");
  EXPECT_TRUE(x.tiled);
  EXPECT_TRUE(x.use_color_scheme);
  // The element lists Scheme_A and Scheme_B; the first one is taken.
  EXPECT_EQ(x.color_scheme, "Scheme_A");
  EXPECT_TRUE(x.unrestricted());
  // Eight tags leave three entries. The _mgn and _animmap tags, the blank DeckHouse and the Misc
  // that starts with a comment are skipped. Hull is trimmed, and CDATA keeps its "&" literally.
  // Gun and GUN lower-case to the same key, where the later path wins.
  EXPECT_EQ(x.textures,
            (krev_core::StringMap<std::string>{
                {"hull", "textures/x.dds"}, {"plane", "textures/plane&.dds"}, {"gun", "textures/gun.dds"}}));
  ASSERT_EQ(x.uv.size(), 2U);
  // A scale with one number is not enough for two axes, so the entry exists but keeps its default
  // values.
  EXPECT_EQ(x.uv.at("tile"), CamoUvTransform{});
  EXPECT_TRUE(x.uv.at("tile").is_identity());
  // Scale comes first in the transform, then offset. The third offset number, 9, is ignored.
  EXPECT_EQ(x.uv.at("gun"), (CamoUvTransform{2, 3, 0.25F, 0.5F}));

  ASSERT_TRUE(camos.contains("Restricted"));
  const CamoDefinition& r = camos.at("Restricted")[0];
  // Only the word "true" sets a flag; this definition says "1" and "yes".
  EXPECT_FALSE(r.tiled);
  EXPECT_FALSE(r.use_color_scheme);
  EXPECT_EQ(r.color_scheme, std::nullopt);
  // The blank targetShip between the two is left out, and the order of the others is kept.
  EXPECT_EQ(r.target_ships, (std::vector<std::string>{"PASC009_Zeta", "PASC008_Eta"}));
  // The name is written with an entity, a hexadecimal reference (x41 is A) and a decimal one (66
  // is B), all resolved before it becomes a key.
  EXPECT_TRUE(camos.contains("Amp & AB"));
}

TEST(CamoCatalogue, FindsDefinitionForShip) {
  struct Case {
    std::string_view camo;
    std::optional<std::string_view> ship;
    std::optional<std::string_view> hull;  // the chosen definition's hull texture; none for no definition
  };
  // A target ship beats a group, and a group beats an unrestricted definition, whatever the
  // document order. PASC002_Beta is in Cruisers, and the group definition stands first, yet the
  // second definition is chosen because it names the ship. Without a ship, the unrestricted
  // definition is taken, or the first one if all are restricted.
  const Case cases[] = {
      {"X", "PASC001_Alpha", "textures/x_group.dds"},  // in Cruisers
      {"X", "PASC002_Beta", "textures/x_target.dds"},  // target ships before groups
      {"X", "PASC007_Other", "textures/x.dds"},        // unrestricted
      {"X", std::nullopt, "textures/x.dds"},           // no ship: unrestricted
      {"X", "Cruisers", "textures/x.dds"},             // a group name is not a ship
      {"Restricted", std::nullopt, "r1.dds"},          // all restricted: the first
      {"Restricted", "PASC008_Eta", "r1.dds"},         // second target ship
      {"Restricted", "PASC003_Gamma", "r2.dds"},       // by group
      {"Restricted", "PASC007_Other", std::nullopt},   // named by none
      {"Unknown", std::nullopt, std::nullopt},         // no such name
      {"x", "PASC001_Alpha", std::nullopt},            // names are case-sensitive
  };
  for (const Case& c : cases) {
    const CamoDefinition* def = sample().find(c.camo, c.ship);
    SCOPED_TRACE(std::string(c.camo) + " / " + std::string(c.ship.value_or("(none)")));
    if (!c.hull) {
      EXPECT_EQ(def, nullptr);
    } else {
      // A fatal assertion leaves the whole test, so the cases after a failing one do not run; the
      // dereference below depends on it.
      ASSERT_NE(def, nullptr);
      EXPECT_EQ(def->textures.at("hull"), *c.hull);
    }
  }
}

TEST(CamoCatalogue, IgnoresGroupsWhenCatalogueHasNone) {
  auto catalogue = parse_text(
      "<r><camouflage><name>X</name><shipGroups>G</shipGroups><Textures><Hull>g</Hull></Textures></camouflage>"
      "<camouflage><name>X</name><Textures><Hull>u</Hull></Textures></camouflage></r>");
  ASSERT_TRUE(catalogue);
  EXPECT_TRUE(catalogue->ship_groups.empty());
  ASSERT_NE(catalogue->find("X", "S"), nullptr);
  // Group G is not defined, so its definition cannot match the ship even though it comes first,
  // and the unrestricted one is used.
  EXPECT_EQ(catalogue->find("X", "S")->textures.at("hull"), "u");
  EXPECT_EQ(CamoCatalogue{}.find("X", std::nullopt), nullptr);
}

TEST(CamoCatalogue, ParsesNumbersAndFlags) {
  struct Case {
    std::string_view scale;
    CamoUvTransform expected;
  };
  // A token counts only if all of it is a plain decimal number; otherwise it is dropped whole. "2f
  // 3 4" therefore gives 3 and 4, not 2 and 3. Values outside the float range are kept as infinity
  // or zero. An empty expected transform means the scale was unusable and the defaults remain.
  const Case cases[] = {
      {"2", {}},
      {"2 3", {2, 3, 0, 0}},
      {"\u00A02\u20033\u3000", {2, 3, 0, 0}},  // Unicode white space separates
      {"+2 -3.5e1", {2, -35, 0, 0}},
      {"2f 3 4", {3, 4, 0, 0}},
      {"0x2 nan(1) 3 4", {3, 4, 0, 0}},
      {"1e60 -1e-60", {std::numeric_limits<float>::infinity(), -0.0F, 0, 0}},
      {"<!-- c -->2 3", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    auto catalogue = parse_text("<r><camouflage><name>X</name><UV><Hull><scale>" + std::string(c.scale) +
                                "</scale></Hull></UV></camouflage></r>");
    ASSERT_TRUE(catalogue);
    // at() throws for an absent key, so each case also requires that an unusable scale still
    // leaves a "hull" entry.
    EXPECT_EQ(catalogue->camouflages.at("X")[0].uv.at("hull"), c.expected);
  }

  // The text is trimmed and compared without regard to case, but it must be the whole word: "true
  // x" is false.
  const std::pair<std::string_view, bool> flags[] = {{" True ", true}, {"TRUE", true},    {"tRuE", true}, {"1", false},
                                                     {"yes", false},   {"true x", false}, {"", false}};
  for (const auto& [text, expected] : flags) {
    SCOPED_TRACE(text);
    auto catalogue =
        parse_text("<r><camouflage><name>X</name><tiled>" + std::string(text) + "</tiled></camouflage></r>");
    ASSERT_TRUE(catalogue);
    EXPECT_EQ(catalogue->camouflages.at("X")[0].tiled, expected);
  }
}

// Lower-casing only ASCII letters would leave the "Ä" as it is and the key would not match. The
// namespace prefix is dropped too, so ns:Hull is found as "hull".
TEST(CamoCatalogue, LowerCasesTagsWithUnicode) {
  auto catalogue = parse_text(
      "<r xmlns:ns=\"urn:x\"><camouflage><name>X</name><Textures><ÄUßERES>a</ÄUßERES><ns:Hull>h</ns:Hull></Textures>"
      "</camouflage></r>");
  ASSERT_TRUE(catalogue);
  EXPECT_EQ(catalogue->camouflages.at("X")[0].textures,
            (krev_core::StringMap<std::string>{{"äußeres", "a"}, {"hull", "h"}}));
}

TEST(CamoCatalogue, ReplacesInvalidUtf8) {
  // The byte FF cannot occur in UTF-8. It is replaced by U+FFFD, whose encoding is EF BF BD, and
  // the document still loads.
  std::vector<std::uint8_t> bytes = bytes_of("<r><camouflage><name>A\xFF</name></camouflage></r>");
  auto catalogue = CamoCatalogue::parse(bytes);
  ASSERT_TRUE(catalogue);
  EXPECT_TRUE(catalogue->camouflages.contains("A\xEF\xBF\xBD"));
}

// Writes `text` to a file and asks xmllint whether it is well-formed XML.
std::optional<bool> xmllint_well_formed(const std::string& text) {
  // An empty result means that no verdict could be had, which the caller must keep apart from
  // false.
  if (!std::filesystem::exists("/usr/bin/xmllint")) return std::nullopt;
  krev_core::TempDir dir("camo");
  std::filesystem::path file = dir.path() / "camouflages.xml";
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file before xmllint opens it. Binary mode keeps the bytes exactly as given.
  std::ofstream(file, std::ios::binary) << text;
  std::string command = "/usr/bin/xmllint --noout --nonet '" + file.string() + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

TEST(CamoCatalogue, RefusesWhatIsNotWellFormed) {
  const std::string base(kCamouflagesXml);
  struct Case {
    std::string_view label;
    std::string text;
    bool xml_well_formed;  // what an independent XML reader says
    bool loads;
  };
  // The two verdicts differ in one case: a document type is well-formed XML, but the catalogue
  // does not load it. A comment as first child affects only the text that is read, so that
  // document still loads.
  const Case cases[] = {
      {"the sample", base, true, true},
      {"a byte order mark", "\xEF\xBB\xBF" + base, true, true},
      {"a comment as first child", replaced(base, "<name>X</name>", "<name><!-- first -->X</name>"), true, true},
      {"a document type", replaced(base, "<data>", "<!DOCTYPE data>\n<data>"), true, false},
      {"a missing closing tag", replaced(base, "</Cruisers>", ""), false, false},
      {"a second root", base + "<more/>", false, false},
      {"text after the root", base + "tail", false, false},
      {"text before the root", replaced(base, "<data>", "head<data>"), false, false},
      {"an undefined entity", replaced(base, "&amp;", "&nbsp;"), false, false},
      {"a reference to NUL", replaced(base, "&#66;", "&#0;"), false, false},
      {"a control character", replaced(base, "Scheme_A ", "Scheme_A\x01"), false, false},
      {"a late XML declaration", base + "<?xml version=\"1.0\"?>", false, false},
      {"a repeated attribute", replaced(base, "<data>", "<data a=\"1\" a=\"2\">"), false, false},
      {"\"]]>\" in text", replaced(base, "r1.dds", "r1]]>.dds"), false, false},
      {"no root", "<?xml version=\"1.0\"?>\n<!-- empty -->\n", false, false},
  };
  bool have_xmllint = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(parse_text(c.text).has_value(), c.loads);
    if (auto verdict = xmllint_well_formed(c.text)) {
      EXPECT_EQ(*verdict, c.xml_well_formed);
    } else {
      have_xmllint = false;
    }
  }
  // The skip comes after the loop so that the parser is checked in every case even without
  // xmllint. An expectation that failed earlier still makes the test fail.
  if (!have_xmllint) GTEST_SKIP() << "xmllint is not installed: well-formedness not confirmed independently";
}

TEST(CamoCatalogue, CommentAsFirstChildMeansNoText) {
  auto catalogue = parse_text(replaced(kCamouflagesXml, "<name>X</name>", "<name><!-- first -->X</name>"));
  ASSERT_TRUE(catalogue);
  // The group-restricted definition lost its name; the other two remain.
  ASSERT_EQ(catalogue->camouflages.at("X").size(), 2U);
  // This ship is in Cruisers and would get textures/x_group.dds from the unedited sample. With
  // that definition gone, the lookup falls through to the unrestricted one.
  EXPECT_EQ(catalogue->find("X", "PASC001_Alpha")->textures.at("hull"), "textures/x.dds");
}

TEST(CamoCatalogue, LoadsFromGameFiles) {
  // Builds an in-memory file system from a map of path to contents, so no real files are needed.
  auto root = [](std::map<std::string, std::vector<std::uint8_t>> files) {
    return GamePath(std::make_shared<MemoryFs>(files));
  };
  auto loaded = CamoCatalogue::load(root({{"camouflages.xml", bytes_of(kCamouflagesXml)}}));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->camouflages.size(), 3U);
  // The file is looked for directly under the given root, not in a subfolder.
  EXPECT_FALSE(CamoCatalogue::load(root({{"content/camouflages.xml", bytes_of(kCamouflagesXml)}})));
  EXPECT_FALSE(CamoCatalogue::load(root({{"camouflages.xml/inner", bytes_of("x")}})));  // a folder
  EXPECT_FALSE(CamoCatalogue::load(root({{"camouflages.xml", bytes_of("<data><camouflage></data>")}})));
}

TEST(CamoPart, ClassifiesMaterialNames) {
  // Suffixes are tested first, without regard to case, so XGM_Hull is "tile" although its letters
  // point to a gun. Next come the code letters after a leading ASCII capital: XGM001 gives "gun",
  // XGT001 "torpedo". "tile" is also the fallback for names that match nothing, such as
  // XZ01_Other.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"XSB001_Sample_Hull", "tile"},
      {"Aft_DeckHouse", "deckhouse"},
      {"XGM001_Turret", "gun"},
      {"XGT001_Launcher", "torpedo"},
      {"XF001_Finder", "director"},
      {"XD01_Director", "director"},
      {"XR01_Radar", "misc"},
      {"XA01_Plane", "plane"},
      {"Bridge_Glass", "glass"},
      {"XGM", "tile"},   // too short for the code letters
      {"xGun", "tile"},  // first letter not a capital
      {"Side_Bulge_Front", "bulge"},
      {"Mast_Wire", "wire"},
      {"Net_Alpha_1", "net"},
      {"RAZLOM_Deck", "net"},
      {"XGM_Hull", "tile"},       // the suffix comes first
      {"XGM001_Glass", "glass"},  // before the code letters
      {"XGM001_WIRE", "wire"},
      {"_hull", "tile"},
      {"XZ01_Other", "tile"},
      {"\u00C9GM001", "tile"},              // a non-ASCII first letter is no capital
      {"XGM_DEC\u212AHOUSE", "deckhouse"},  // the Kelvin sign lower-cases to "k"
  };
  for (const auto& [name, kind] : cases) {
    EXPECT_EQ(classify_camo_part(name), kind) << name;
  }
}

TEST(CamoPart, PicksTextureForPartKind) {
  const krev_core::StringMap<std::string> both = {{"hull", "h"}, {"tile", "t"}};
  const krev_core::StringMap<std::string> hull_only = {{"hull", "h"}, {"gun", "g"}};
  const krev_core::StringMap<std::string> none;
  struct Case {
    const krev_core::StringMap<std::string>* textures;
    CamoPartKind kind;
    bool tiled;
    const char* expected;
  };
  // A part's own texture comes first: "gun" gives "g" even when not tiled. The kind "tile" reads
  // the hull entry when not tiled. Only a tiled camouflage lends a texture to parts without their
  // own, the tile entry if present and otherwise the hull: "gun" gets "t" from the first map,
  // "misc" gets "h" from the second. "net" and "glass" get nothing from that fallback.
  const Case cases[] = {
      {&both, "tile", false, "h"},     {&both, "gun", true, "t"},
      {&both, "gun", false, nullptr},  {&both, "net", true, nullptr},
      {&both, "glass", true, nullptr}, {&hull_only, "gun", false, "g"},
      {&hull_only, "misc", true, "h"}, {&hull_only, "misc", false, nullptr},
      {&none, "tile", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + (c.tiled ? " tiled" : ""));
    const std::string* path = camo_texture_for_part(*c.textures, c.kind, c.tiled);
    // A null pointer means that the camouflage has no texture for this part, which differs from an
    // empty path.
    if (c.expected == nullptr) {
      EXPECT_EQ(path, nullptr);
    } else {
      ASSERT_NE(path, nullptr);
      EXPECT_EQ(*path, c.expected);
    }
  }
}

}  // namespace
