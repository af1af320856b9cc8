#include "dovuzeruro/rpc/entity_defs.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "memory_source.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"

namespace {

using namespace dovuzeruro::rpc;
using rpc_test::MemorySource;

std::string fmt_alias(int i) {
  return "<alias name=\"L" + std::to_string(i) + "\" type=\"ARRAY\" of=\"L" + std::to_string(i - 1) + "\"/>";
}

const EntitySpec& find_spec(const std::vector<EntitySpec>& specs, std::string_view name) {
  auto it = std::find_if(specs.begin(), specs.end(), [&](const EntitySpec& s) { return s.name == name; });
  if (it == specs.end()) throw std::runtime_error("no spec " + std::string(name));
  return *it;
}

TEST(EntityDefs, LoadsSampleDefinitionsWithWireIds) {
  FolderFileSource files((qh_test_paths::sample_dir() / "unpacked"));
  qh_test::LogCapture logs({"dovuzeruro::game_params::provider"});
  auto specs = load_entity_specs(files);
  ASSERT_TRUE(specs) << specs.error().to_string();
  // Each definition file is asked for as the game-data provider asks for its files.
  const auto requests = logs.messages();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front(), "requesting file: scripts/entity_defs/alias.xml");

  std::vector<std::string> names;
  for (const EntitySpec& spec : *specs) names.push_back(spec.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Avatar", "Vehicle", "BattleLogic", "Building", "SmokeScreen",
                                             "InteractiveZone", "BattleEntity"}));

  // The parent's property comes first; a server-only property has no wire id.
  const EntitySpec& vehicle = find_spec(*specs, "Vehicle");
  EXPECT_EQ(vehicle.parent, "TeamEntity");
  EXPECT_EQ(vehicle.client_property_id("teamId"), 0u);
  EXPECT_EQ(vehicle.client_property_id("burningFlags"), 4u);
  EXPECT_EQ(vehicle.client_property_id("aiTargetId"), std::nullopt);
  EXPECT_EQ(vehicle.client_property_count(), 15u);
  ASSERT_NE(vehicle.client_property(14), nullptr);
  EXPECT_EQ(vehicle.client_property(14)->name, "shipConfig");
  EXPECT_EQ(vehicle.client_property(15), nullptr);

  // Own-client properties are visible to the recording client and keep their declaration order.
  const EntitySpec& avatar = find_spec(*specs, "Avatar");
  EXPECT_EQ(avatar.client_property_id("privateVehicleState"), 1u);
  EXPECT_EQ(avatar.client_property_id("selectedWeapon"), 2u);
  EXPECT_EQ(avatar.base_methods.size(), 1u);
  EXPECT_EQ(avatar.cell_methods.size(), 1u);

  auto ribbon = avatar.client_method_id("onRibbon");
  ASSERT_TRUE(ribbon);
  EXPECT_EQ(avatar.client_method(*ribbon)->args.at(0).type, ArgType::scalar(ArgType::Kind::Int8));

  // Aliases resolve through arrays and nested dictionaries.
  const Method* torpedoes = avatar.client_method(*avatar.client_method_id("receiveTorpedoes"));
  const ArgType& packs = torpedoes->args.at(0).type;
  ASSERT_EQ(packs.kind, ArgType::Kind::Array);
  const ArgType& pack = *packs.element;
  ASSERT_EQ(pack.kind, ArgType::Kind::FixedDict);
  EXPECT_EQ(pack.fields.at(4).name, "torpedoes");
  const ArgType& torpedo = *pack.fields.at(4).type->element;
  EXPECT_EQ(torpedo.fields.at(4).name, "maneuverDump");
  EXPECT_TRUE(torpedo.fields.at(4).type->allow_none);
  EXPECT_EQ(torpedo.fields.at(4).type->fields.at(5).type->describe(), "VECTOR3");
  EXPECT_EQ(torpedo.fields.at(0).type->describe(), "VECTOR3");

  const EntitySpec& smoke = find_spec(*specs, "SmokeScreen");
  EXPECT_EQ(smoke.client_property(1)->type.describe(), "ARRAY<VECTOR2>");
}

constexpr const char* kAliases = R"(<aliases>
  <alias name="ENTITY_ID" type="UINT32"/>
  <alias name="POINT" type="FIXED_DICT" nullable="true"><field name="id" type="ENTITY_ID"/></alias>
</aliases>)";

MemorySource valid_files() {
  MemorySource files;
  files.files["scripts/entity_defs/alias.xml"] = kAliases;
  files.files["scripts/entities.xml"] =
      R"(<entities><ClientServerEntities><entity name="A"/><entity name="B"/></ClientServerEntities></entities>)";
  files.files["scripts/entity_defs/Base.def"] = R"(<entity><property name="owner" type="ENTITY_ID"/>
      <client-method name="ping"/></entity>)";
  files.files["scripts/entity_defs/A.def"] = R"(<entity parent="Base">
      <property name="point" type="POINT" flags="OTHER_CLIENTS"/>
      <property name="secret" type="UINT8" flags="SERVER_ONLY"/>
      <property name="ids" type="ARRAY" of="ENTITY_ID" flags="OWN_CLIENT"/>
      <client-method name="hit"><arg name="where" type="VECTOR3"/><arg type="POINT"/></client-method></entity>)";
  files.files["scripts/entity_defs/B.def"] = R"(<entity/>)";
  return files;
}

TEST(EntityDefs, MergesParentsAndAssignsIds) {
  MemorySource files = valid_files();
  auto specs = load_entity_specs(files);
  ASSERT_TRUE(specs) << specs.error().to_string();
  const EntitySpec& a = specs->at(0);
  ASSERT_EQ(a.properties.size(), 4u);
  EXPECT_EQ(a.client_property_id("owner"), 0u);
  EXPECT_EQ(a.client_property_id("ids"), 2u);
  EXPECT_EQ(a.client_property(1)->flags, PropertyFlags::OtherClients);
  EXPECT_EQ(a.client_method_id("ping"), 0u);
  EXPECT_EQ(a.client_method_id("hit"), 1u);
  EXPECT_EQ(a.client_method(1)->args.at(1).type.describe(), "FIXED_DICT?{id:UINT32}");
  EXPECT_TRUE(specs->at(1).properties.empty());
}

TEST(EntityDefs, BadInputNamesFileAndField) {
  struct Case {
    const char* what;
    std::string path;
    std::string content;  // empty: remove the file
    GameFileError::Kind kind;
    std::string file;
    std::string field;
  } cases[] = {
      {"malformed XML", "scripts/entity_defs/alias.xml", "<aliases><alias name=\"X\"", GameFileError::Kind::Xml,
       "scripts/entity_defs/alias.xml", ""},
      {"alias refers to a later one", "scripts/entity_defs/alias.xml",
       R"(<aliases><alias name="A" type="B"/><alias name="B" type="UINT8"/></aliases>)", GameFileError::Kind::Field,
       "scripts/entity_defs/alias.xml", "alias[A].type"},
      {"alias shadows a built-in", "scripts/entity_defs/alias.xml",
       R"(<aliases><alias name="UINT8" type="UINT16"/></aliases>)", GameFileError::Kind::Field,
       "scripts/entity_defs/alias.xml", "alias[UINT8]"},
      {"no entity list", "scripts/entities.xml", "<entities/>", GameFileError::Kind::Field, "scripts/entities.xml",
       "ClientServerEntities"},
      {"entity name leaves the folder", "scripts/entities.xml",
       R"(<entities><ClientServerEntities><entity name="../A"/></ClientServerEntities></entities>)",
       GameFileError::Kind::Field, "scripts/entities.xml", "ClientServerEntities.entity[0].name"},
      {"entity listed twice", "scripts/entities.xml",
       R"(<entities><ClientServerEntities><entity name="A"/><entity name="A"/></ClientServerEntities></entities>)",
       GameFileError::Kind::Field, "scripts/entities.xml", "ClientServerEntities.entity[1].name"},
      {"wrong root", "scripts/entity_defs/B.def", "<def/>", GameFileError::Kind::Field, "scripts/entity_defs/B.def",
       "def"},
      {"unknown property type", "scripts/entity_defs/B.def", R"(<entity><property name="p" type="FOO"/></entity>)",
       GameFileError::Kind::Field, "scripts/entity_defs/B.def", "property[p].type"},
      {"array without element", "scripts/entity_defs/B.def", R"(<entity><property name="p" type="ARRAY"/></entity>)",
       GameFileError::Kind::Field, "scripts/entity_defs/B.def", "property[p].of"},
      {"unknown flags", "scripts/entity_defs/B.def",
       R"(<entity><property name="p" type="UINT8" flags="EVERYONE"/></entity>)", GameFileError::Kind::Field,
       "scripts/entity_defs/B.def", "property[p].flags"},
      {"bad argument type", "scripts/entity_defs/B.def",
       R"(<entity><client-method name="m"><arg type="UINT8"/><arg type="NOPE"/></client-method></entity>)",
       GameFileError::Kind::Field, "scripts/entity_defs/B.def", "client-method[m].arg[1].type"},
      {"method declared twice", "scripts/entity_defs/B.def",
       R"(<entity><client-method name="m"/><client-method name="m"/></entity>)", GameFileError::Kind::Field,
       "scripts/entity_defs/B.def", "client-method[m]"},
      {"property repeats the parent's", "scripts/entity_defs/A.def",
       R"(<entity parent="Base"><property name="owner" type="UINT8"/></entity>)", GameFileError::Kind::Field,
       "scripts/entity_defs/A.def", "property[owner]"},
      {"parents make a loop", "scripts/entity_defs/Base.def", R"(<entity parent="A"/>)", GameFileError::Kind::Field,
       "scripts/entity_defs/Base.def", "entity.parent"},
      {"missing definition", "scripts/entity_defs/B.def", "", GameFileError::Kind::Read, "scripts/entity_defs/B.def",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySource files = valid_files();
    if (c.content.empty()) {
      files.files.erase(c.path);
    } else {
      files.files[c.path] = c.content;
    }
    auto specs = load_entity_specs(files);
    ASSERT_FALSE(specs);
    EXPECT_EQ(specs.error().kind, c.kind);
    EXPECT_EQ(specs.error().file, c.file);
    EXPECT_EQ(specs.error().field, c.field) << specs.error().to_string();
  }
}

TEST(EntityDefs, ReadFailureKeepsItsCause) {
  MemorySource files = valid_files();
  files.files.erase("scripts/entities.xml");
  auto specs = load_entity_specs(files);
  ASSERT_FALSE(specs);
  ASSERT_TRUE(specs.error().cause);
  EXPECT_EQ(specs.error().to_string(), "scripts/entities.xml: file not found: scripts/entities.xml");
  krev_core::ErrorReport report = specs.error().to_report();
  ASSERT_NE(report.find<GameFileError>(), nullptr);
  EXPECT_EQ(report.root_message(), "file not found: scripts/entities.xml");
}

TEST(EntityDefs, MalformedXmlReportsLine) {
  std::string text = "<aliases>\n<alias name=\"A\" type=\"UINT8\"/>\n<alias name=</aliases>";
  auto aliases = parse_alias_xml(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), "x.xml");
  ASSERT_FALSE(aliases);
  EXPECT_NE(aliases.error().message.find("line 3"), std::string::npos) << aliases.error().message;
}

TEST(EntityDefs, RefusesTypesNestedTooDeep) {
  auto parse = [](const std::string& text) {
    return parse_alias_xml(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), "alias.xml");
  };
  // Through aliases: L0 nests one level, each later alias one more.
  std::string chain = R"(<aliases><alias name="L0" type="ARRAY" of="UINT8"/>)";
  for (int i = 1; i <= 40; ++i) chain += fmt_alias(i);
  auto aliases = parse(chain + "</aliases>");
  ASSERT_FALSE(aliases);
  EXPECT_EQ(aliases.error().field, "alias[L32]");

  // Inline, far deeper than any stack allows when read recursively.
  std::string deep = R"(<aliases><alias name="D" type="FIXED_DICT">)";
  constexpr int kLevels = 100000;
  for (int i = 0; i < kLevels; ++i) deep += R"(<field name="f" type="FIXED_DICT">)";
  for (int i = 0; i < kLevels; ++i) deep += "</field>";
  aliases = parse(deep + "</alias></aliases>");
  ASSERT_FALSE(aliases);
  EXPECT_NE(aliases.error().message.find("nest deeper than 32"), std::string::npos) << aliases.error().message;
}

TEST(FolderFileSource, RefusesPathsOutsideItsFolder) {
  FolderFileSource files((qh_test_paths::sample_dir() / "unpacked/scripts"));
  EXPECT_TRUE(files.read_file("/entity_defs/alias.xml"));
  EXPECT_FALSE(files.read_file("../unpacked/scripts/entities.xml"));
  EXPECT_FALSE(files.read_file("entity_defs"));  // a folder is not a file
  EXPECT_FALSE(files.read_file("missing.xml"));
}

}  // namespace
