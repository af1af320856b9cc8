/*
 * Follows a player's ship build from the replay-side data to the request that uploads it. A player
 * with a loadout is turned into a record by resolving parameter ids to index strings, the record
 * is written as JSON, and the body is placed in a POST request. The tests compare bodies as exact
 * text, so field order and spacing are part of what they hold fixed.
 */
#include "qh_test_json/cpython.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>

#include "quillhaven_viewmodel/build_site/build_site.hpp"

using namespace quillhaven_viewmodel::build_site;

namespace {

gp::SharedParam param(std::uint64_t id, std::string index, std::optional<gp::ParamSpecies> species = std::nullopt) {
  gp::Param p;
  p.id = {id};
  p.index = std::move(index);
  p.species = std::move(species);
  return std::make_shared<const gp::Param>(std::move(p));
}

// A lookup backed by a plain map. Names and translations resolve to nothing, so a record can only
// be built from what by_id holds and from the player itself.
class Params final : public gp::GameDataLookup {
 public:
  std::map<std::uint64_t, gp::SharedParam> by_id;
  std::optional<std::string> localized_param_name(const gp::Param&) const override { return std::nullopt; }
  std::optional<std::string> translate_key(std::string_view) const override { return std::nullopt; }
  std::optional<gp::SharedParam> game_param_by_id(gp::GameParamId id) const override {
    auto it = by_id.find(id.value);
    return it == by_id.end() ? std::nullopt : std::optional(it->second);
  }
  std::span<const dovuzeruro::rpc::EntitySpec> entity_specs() const override { return {}; }
};

// Signal 99 is never registered, and both submarine and destroyer skills are filled, so a test can
// tell whether ids are resolved and whether the species picks the right list. There is no captain.
BuildSitePlayer submarine_player() {
  BuildSitePlayer p;
  p.account_id = 5;
  p.ship = param(1, "PASS001", gp::ParamSpecies{gp::Species::Submarine});
  PlayerLoadout loadout;
  loadout.modules = {10};
  loadout.signals = {20, 99, 21};
  loadout.submarine_skills = {3, 1, 2};
  loadout.destroyer_skills = {9};
  p.loadout = loadout;
  return p;
}

}  // namespace

TEST(BuildSite, RecordOfAPlayer) {
  Params params;
  for (auto [id, index] : {std::pair{10u, "PAUA001"}, {20u, "PCEF001"}, {21u, "PCEF002"}}) {
    params.by_id[id] = param(id, index);
  }
  auto record = ship_build_site_record(submarine_player(), "eu", {13, 5, 1, 0}, "pvp", params);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->ship_kind, "Submarine");
  // The player has no captain, so this index stands in for one.
  EXPECT_EQ(record->captain, "PCW001");
  EXPECT_EQ(record->skills, (std::vector<std::uint8_t>{3, 1, 2}));
  EXPECT_EQ(record->signals, (std::vector<std::string>{"PCEF001", "PCEF002"})) << "an unknown id is left out";
  // Build 0 is written as null; build 7 further down is written as a number.
  EXPECT_EQ(record->body(),
            R"({"game_version":{"major":13,"minor":5,"patch":1,"build":null},"player_id":5,"realm":"eu",)"
            R"("ship_id":"PASS001","ship_kind":"Submarine","modules":["PAUA001"],"upgrades":[],"captain":"PCW001",)"
            R"("skills":[3,1,2],"consumables":[],"signals":["PCEF001","PCEF002"],"game_type":"pvp"})");

  auto with_captain = submarine_player();
  with_captain.captain = param(30, "PCW123");
  EXPECT_EQ(
      nlohmann::json::parse(
          ship_build_site_record(with_captain, "eu", {13, 5, 1, 7}, "pvp", params)->body())["game_version"]["build"],
      7);
  EXPECT_EQ(ship_build_site_record(with_captain, "eu", {}, "pvp", params)->captain, "PCW123");
}

TEST(BuildSite, BodyIsExactAndGoesOutAsJson) {
  Params params;
  params.by_id[40] = param(40, "MOD_1");
  auto player = submarine_player();
  // Account ids are signed, and a negative one must reach the body unchanged.
  player.account_id = -42;
  player.ship = param(1, "SHIP_D", gp::ParamSpecies{gp::Species::Destroyer});
  // Only 40 is registered. Id 41 is dropped from the modules and leaves the upgrades as an empty
  // array, not a missing field.
  player.loadout->modules = {40, 41};
  player.loadout->upgrades = {41};
  player.loadout->consumables.clear();
  player.loadout->signals.clear();
  player.loadout->destroyer_skills = {4, 14};
  // The realm keeps its surrounding blanks and its case; nothing is normalized on the way to the
  // body.
  const auto payload = ship_build_site_record(player, " EU ", {13, 6, 0, 0}, "RandomBattle", params).value();
  const auto request = serialize(payload, ShipBuildRequest{});
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/api/ship_builds");
  EXPECT_EQ(request.content_type, "application/json");
  ASSERT_TRUE(request.body);
  EXPECT_EQ(*request.body,
            R"({"game_version":{"major":13,"minor":6,"patch":0,"build":null},"player_id":-42,"realm":" EU ",)"
            R"("ship_id":"SHIP_D","ship_kind":"Destroyer","modules":["MOD_1"],"upgrades":[],"captain":"PCW001",)"
            R"("skills":[4,14],"consumables":[],"signals":[],"game_type":"RandomBattle"})");

  auto odd = payload;
  odd.realm = "a\"b\\c\x1f\x08\t\u00e9";
  ShipBuildRequest typed;
  // A content type that is already set is kept; only an empty request gets application/json.
  typed.content_type = "text/plain";
  const auto kept = serialize(odd, typed);
  EXPECT_EQ(kept.content_type, "text/plain");
  EXPECT_NE(kept.body->find(R"("realm":"a\"b\\c\u001f\b\t)"
                            "\u00e9\""),
            std::string::npos)
      << *kept.body;
  EXPECT_TRUE(qh_test::cpython_json_mismatches({*request.body, *kept.body}).empty());
}

TEST(BuildSite, SpeciesDecideSkillsOrRefusal) {
  Params params;
  auto auxiliary = submarine_player();
  // A known species without a skill list still gives a record, with empty skills. A species known
  // only as a string, or a missing loadout, gives no record at all.
  auxiliary.ship = param(1, "PXSA001", gp::ParamSpecies{gp::Species::Auxiliary});
  auto record = ship_build_site_record(auxiliary, "eu", {}, "pvp", params);
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->skills.empty());

  auto unknown = submarine_player();
  unknown.ship = param(1, "PXXX001", gp::ParamSpecies{std::string("Hovercraft")});
  EXPECT_EQ(ship_build_site_record(unknown, "eu", {}, "pvp", params), std::nullopt);
  auto no_loadout = submarine_player();
  no_loadout.loadout.reset();
  EXPECT_EQ(ship_build_site_record(no_loadout, "eu", {}, "pvp", params), std::nullopt);
}
