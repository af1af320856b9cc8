/*
 * Checks the clan trajectory record at three levels: the coordinate, date and map helpers alone,
 * the sampler on a scripted battle, and the whole extraction on a sample replay. The scripted
 * battle stands in for a replay stream: the sampler calls advance(), which applies the next step
 * to a real battle world and returns its clock, then reads the world through view(). Expected
 * positions come partly from reference.py, run as a separate process, so the arithmetic is not
 * merely compared with itself. Scripts queue their steps before sampling starts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bw_test/events.hpp"
#include "bw_test/fixtures.hpp"
#include "dovuzeruro/gettext/catalog.hpp"
#include "krev_battle_world/battle_world.hpp"
#include "krev_battle_world/ingest/index.hpp"
#include "krev_battle_world/ship_lookup.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_json/cpython.hpp"
#include "qh_test_paths/paths.hpp"
#include "qh_test_run/output.hpp"
#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/integrations/clan_trajectories/clan_trajectories.hpp"
#include "quillhaven/integrations/clan_trajectories/sampling.hpp"

namespace quillhaven::integrations::clan_trajectories {
namespace {

namespace bw = krev_battle_world;
namespace gp = dovuzeruro::game_params;
using json = nlohmann::ordered_json;
using Error = ClanTrajectoryExtractError;

std::filesystem::path reference_script() {
  return qh_test_paths::source_dir() / "components/quillhaven/tests/integrations/clan_trajectories/reference.py";
}

// The Python reference's position in the frame, 4 decimals.
std::pair<double, double> reference_frame(int size, std::string kind, double a, double b) {
  // The numbers travel as text with six decimals: 349.99F reaches the script as "349.989990",
  // close enough for a comparison at four decimals.
  const auto out =
      qh_test::program_output({"/usr/bin/python3", reference_script().string(), "frame", std::to_string(size),
                               std::move(kind), std::to_string(a), std::to_string(b)});
  // The failure is recorded here and (0, 0) returned, so the caller's comparison may fail as well.
  if (!out) {
    ADD_FAILURE() << "the reference did not run";
    return {};
  }
  std::istringstream in(*out);
  double x = 0;
  double y = 0;
  in >> x >> y;
  return {x, y};
}

// Rounds to the reference's four decimals, which is what allows the exact comparison of doubles in
// the tests.
std::pair<double, double> rounded_pair(std::pair<float, float> p) {
  return {rounded_number(p.first, 4).get<double>(), rounded_number(p.second, 4).get<double>()};
}

TEST(ClanTrajectoiresFrame, PositionsAgreeWithThePythonReference) {
  struct Case {
    int size;
    std::string kind;
    float a, b;
  };
  const std::vector<Case> cases = {
      {1000, "world", 250, -250},      {5000, "world", -1234.5F, 2222.25F}, {5000, "minimap", 0.5F, 0.5F},
      {5000, "minimap", 1.0F, -0.25F}, {1000, "minimap", -1.4F, 3.3F},      {700, "world", 349.99F, -0.01F},
  };
  for (const auto& c : cases) {
    const auto ours =
        c.kind == "world" ? frame_position_from_world(c.a, c.b, c.size) : frame_position_from_minimap(c.a, c.b, c.size);
    EXPECT_EQ(rounded_pair(ours), reference_frame(c.size, c.kind, c.a, c.b)) << c.kind << " " << c.a << " " << c.b;
  }
  // Fixed values that hold without the reference: on a map of 1000 units, x = 250 is 0.5 +
  // 250/1000 = 0.75, and since the frame's y grows southward, z = -250 is 0.5 + 250/1000 = 0.75
  // too.
  EXPECT_EQ(rounded_pair(frame_position_from_world(250, -250, 1000)), (std::pair{0.75, 0.75}));
  // The middle of the minimap is not quite the middle of the frame: on a map of 5000 units it lies
  // 0.0002 to the right and 0.0002 up.
  EXPECT_EQ(rounded_pair(frame_position_from_minimap(0.5F, 0.5F, 5000)), (std::pair{0.5002, 0.4998}));
}

TEST(ClanTrajectoiresTexts, BattleDateAndMapKey) {
  // Only a date of exactly three dot-separated parts is turned round; a missing time becomes
  // midnight. Slashes or a fourth part leave the text as it was. The parts are not checked: "..
  // x" has three empty ones, giving "--", and everything after the first space is kept, giving "T
  // x".
  const std::vector<std::pair<std::string, std::string>> dates = {
      {"15.12.2026 21:57:20", "2026-12-15T21:57:20"},
      {"15.12.2026", "2026-12-15T00:00:00"},
      {"2026/12/15 21:57", "2026/12/15 21:57"},
      {"1.2.3.4 10:00:00", "1.2.3.4 10:00:00"},
      {"..  x", "--T x"},
      {"", ""},
  };
  for (const auto& [in, out] : dates) EXPECT_EQ(format_battle_date(in), out) << in;
  // Only the exact lower-case prefix "spaces/" is removed; "Spaces/x" stays whole, and the bare
  // prefix leaves an empty key.
  EXPECT_EQ(map_key("spaces/00_example_map"), "00_example_map");
  EXPECT_EQ(map_key("00_example_map"), "00_example_map");
  EXPECT_EQ(map_key("spaces/"), "");
  EXPECT_EQ(map_key("Spaces/x"), "Spaces/x");
}

// ------------------------------------------------------------------------------------------------ scripted world

constexpr std::uint64_t kCruiser = 3002;
constexpr std::uint64_t kDestroyer = 3001;

// Two ships with known tiers, only one of them translated: the cruiser shows up as "Croiseur
// Huit", while the destroyer falls back to its index, PASD006. The map's key is stored in upper
// case with Î, so finding it from "spaces/17_îles" takes upper-casing beyond ASCII.
std::shared_ptr<gp::GameMetadataProvider> provider_with_tiers() {
  const auto ship = [](std::uint64_t id, std::string index, gp::Species species, std::uint32_t tier) {
    gp::Vehicle vehicle;
    vehicle.level = tier;
    return gp::Param{
        gp::GameParamId{id}, std::move(index), "", gp::ParamSpecies{species}, "USA", gp::ParamData{std::move(vehicle)}};
  };
  auto provider = gp::GameMetadataProvider::from_parts(
      {ship(kCruiser, "PASC008", gp::Species::Cruiser, 8), ship(kDestroyer, "PASD006", gp::Species::Destroyer, 6)}, {});
  provider->set_translations(dovuzeruro::gettext::MessageCatalog::from_map({
      {"IDS_PASC008", "Croiseur Huit"},
      {"IDS_SPACES/17_ÎLES", "Les Îles"},
  }));
  return provider;
}

// A battle world changed by a table of steps, each at its packet clock.
class ScriptedBattle final : public TrajectoryBattle {
 public:
  using Step = std::function<void(ScriptedBattle&)>;

  // The metadata has to be filled in before the world is created from it, which is why battle_ is
  // an optional set in the body and not in the initializer list.
  ScriptedBattle() : provider_(provider_with_tiers()), constants_(bw_test::test_constants()) {
    meta_.clientVersionFromExe = "0,12,3,0";
    meta_.mapName = "spaces/17_îles";
    meta_.mapDisplayName = "17_îles";
    meta_.dateTime = "05.04.2026 20:15:30";
    meta_.matchGroup = "clan";
    meta_.clientVersionFromXml = "0.12.3.0";
    meta_.playerName = "Skipper";
    auto world = bw::BattleWorld::create(meta_, *provider_, &constants_);
    // A constructor cannot return a failure, and GoogleTest's fatal assertions do not compile in
    // one; a world that cannot be created ends the run.
    if (!world) std::abort();
    battle_.emplace(std::move(*world));
  }

  // Steps run in the order they are added and are not sorted by clock, so a script has to add them
  // in ascending time.
  void at(float clock, Step step) { steps_.emplace_back(clock, std::move(step)); }

  // Applies one step for each call. An empty optional means the stream has ended; an error means
  // the step called fail(), which is looked at after the step has run, so that step's clock is
  // never returned.
  std::expected<std::optional<float>, std::string> advance() override {
    if (next_ == steps_.size()) return std::optional<float>{};
    auto& [clock, step] = steps_[next_++];
    // The tick moves on before the step, so the step's changes belong to the new tick.
    world().advance_tick();
    step(*this);
    if (failure_) return std::unexpected(*failure_);
    return clock;
  }
  bw::WorldView view() override { return battle_->view(); }
  std::optional<std::int64_t> arena_id() const override { return arena_; }
  // Comes from the script's own setting of latest_; adding steps does not move it.
  float latest_clock() const override { return latest_; }

  bw::ComponentWorld& world() { return battle_->world(); }

  // The ship's entity id doubles as the player id. The vehicle is looked up in the provider, so
  // param has to be one of the two ships defined there.
  void player(std::uint32_t ship, std::string name, std::string clan, std::int64_t team, std::uint64_t param,
              bool bot = false) {
    bw_test::PlayerSpec spec;
    spec.ship_entity = ship;
    spec.player_id = ship;
    spec.name = std::move(name);
    spec.team_id = team;
    auto state = bw_test::player_state(spec);
    state.clan = std::move(clan);
    state.is_bot = bot;
    auto vehicle = bw::ProviderShipLookup(*provider_).game_param_by_id(krev_core::GameParamId(param));
    world().res_mut<bw::BattlePlayers>().emplace(
        bw::EntityId{ship}, std::make_shared<krev_replays::analyzer::ReplayPlayer>(state, vehicle, 1));
  }
  // The clock is that of the position and may be older than the step's own, which lets a script
  // deliver a stale position.
  void place(std::uint32_t ship, float x, float z, float clock) {
    const auto e = bw::entity_for_game_id(world(), bw::EntityId{ship});
    world().insert(e, bw::Transform3d{{x, 0, z}, {}, clock});
  }
  void minimap(std::uint32_t ship, float x, float y, bool seen) {
    const auto e = bw::entity_for_game_id(world(), bw::EntityId{ship});
    bw::MinimapPlacement placement;
    placement.x = x;
    placement.y = y;
    placement.seen = seen;
    world().insert(e, placement);
  }
  void kill(std::uint32_t ship, float clock) {
    world().res_mut<bw::DeathRecords>().insert_or_assign(bw::EntityId{ship}, bw::DeathRecord{{}, {}, clock});
  }
  // The index is the list's size before the push, so points are numbered 0, 1, ... in the order of
  // the calls, and the record names them A, B, ... accordingly. A point may lack a position.
  void capture_point(std::optional<bw::Vector3> position, float radius, std::int64_t owner) {
    bw::CapturePointData data;
    data.index = world().res<bw::CapturePointList>().size();
    data.position = position;
    data.radius = radius;
    data.team_id = owner;
    const auto e = world().spawn(bw::CapturePoint{}, std::move(data));
    world().res_mut<bw::CapturePointList>().push_back(e);
  }
  void owner(std::size_t slot, std::int64_t team) {
    world().get_mut<bw::CapturePointData>(world().res<bw::CapturePointList>()[slot])->team_id = team;
  }
  // The end clock is independent of the step's clock, so a step may announce an end that lies in
  // the past.
  void end(float clock, bw::MatchWinner winner) {
    auto& match = world().res_mut<bw::MatchState>();
    match.battle_end_clock = clock;
    match.winner = std::move(winner);
  }
  void fail(std::string text) { failure_ = std::move(text); }

  // The inputs point into this object and must not outlive it. The map size is fixed at 1000,
  // which makes the expected positions easy to work out by hand.
  TrajectoryInputs inputs(float battle_start, std::vector<std::int64_t> perspectives = {0}) const {
    TrajectoryInputs in;
    in.meta = &meta_;
    in.lookup = provider_.get();
    in.map_size = 1000;
    in.battle_start = battle_start;
    in.perspective_teams = std::move(perspectives);
    return in;
  }

  // Negative and beyond 2^53, so a double could not hold it exactly; the record carries it as
  // text.
  std::optional<std::int64_t> arena_ = -994074541918794257;
  float latest_ = 0;

 private:
  std::shared_ptr<gp::GameMetadataProvider> provider_;
  dovuzeruro::rpc::GameConstants constants_;
  krev_replays::ReplayMeta meta_;
  // Declared after the provider, constants and metadata it is created from, so it is destroyed
  // before them.
  std::optional<bw::BattleWorld> battle_;
  std::vector<std::pair<float, Step>> steps_;
  std::size_t next_ = 0;
  std::optional<std::string> failure_;
};

// A battle from 100 to 158 s of game time (map 1000 units): four ships, two capture points, a 25 s gap in the
// stream and a late joiner.
void script_battle(ScriptedBattle& b) {
  // Ten seconds before the start at 100, so the roster and points are already there for the first
  // snapshot.
  b.at(90, [](ScriptedBattle& s) {
    s.player(10, "Skipper", "Q_R_V", 0, kCruiser);
    s.player(20, "Skipper", "Q_R_V", 0, kDestroyer, true);  // a bot under the clan tag
    s.player(30, "Rival", "OTHER", 1, kDestroyer);
    s.player(40, "Lurker", "Q_R_V", 1, kDestroyer);
    s.capture_point(bw::Vector3{0, 0, 100}, 50, 0);
    s.capture_point(std::nullopt, 80, -1);
    s.place(10, 250, -250, 90);
  });
  b.at(100, [](ScriptedBattle& s) {
    s.place(10, 250, -250, 100);
    // The one position ship 20 ever gets: its track is a single point at t = 0, and it counts as
    // seen in 1 of 6 samples, 0.1667.
    s.place(20, -500, 500, 100);
    // With no sighting on the minimap either, this old position gives ship 40 no point at t = 0.
    s.place(40, 0, 0, 96.5F);  // 3.5 s old at the first snapshot
    s.minimap(40, 0.5F, 0.5F, false);
    // Dead at the very start: a death time of 0, no living samples and an empty track.
    s.kill(30, 100);
  });
  b.at(110, [](ScriptedBattle& s) {
    s.place(10, 250, -250, 110);
    // From here ship 40 is placed by the minimap, on the five samples from 10 to 50 s: 5 of 6 is
    // 0.8333.
    s.minimap(40, 0.5F, 0.5F, true);
  });
  b.at(120, [](ScriptedBattle& s) {
    s.place(10, 250, -250, 120);
    // The second point passes to team 1 at 120, giving the record's only capture: B at t = 20.
    s.owner(1, 1);
    s.player(50, "Late", "Q_R_V", 0, kCruiser);  // after the roster was taken: never listed
  });
  b.at(130, [](ScriptedBattle& s) { s.place(10, 250, -250, 130); });
  // No step falls between 130 and 155, yet the samples at 40 and 50 s must still appear in the
  // tracks.
  b.at(155, [](ScriptedBattle& s) {
    s.place(10, 250, -250, 155);
    // Team 0 holds the first point already, so this must not be recorded as a capture.
    s.owner(0, 0);
  });
  // Death at t = 57 comes after the last sample at 50, so ship 20 still counts 6 living samples.
  b.at(157, [](ScriptedBattle& s) { s.kill(20, 157); });
  // Ends the battle at 158 - 100 = 58 s, before a sample at 60 could be taken.
  b.at(158, [](ScriptedBattle& s) { s.end(158, bw::MatchWinner{bw::WinnerTeam{0}}); });
  // A move after the end; were it sampled, ship 10 would gain a point in the middle of the map.
  b.at(170, [](ScriptedBattle& s) { s.place(10, 0, 0, 170); });
  b.latest_ = 170;
}

TEST(ClanTrajectoiresSampling, ScriptedBattleGivesTheWholeRecord) {
  ScriptedBattle battle;
  script_battle(battle);
  const auto record = sample_clan_trajectoires(battle, battle.inputs(100));
  ASSERT_TRUE(record) << record.error().to_string();

  // Ship 40's minimap position goes through the reference because of the small shift at the map's
  // centre.
  const auto [lx, ly] = reference_frame(1000, "minimap", 0.5, 0.5);
  json lurker_track = json::array();
  for (double t : {10.0, 20.0, 30.0, 40.0, 50.0}) lurker_track.push_back({t, lx, ly});
  // The raw string needs its own delimiter J, because the text contains a closing bracket followed
  // by a quote, which would end a plain one.
  json expected = json::parse(R"J({
    "format": 1, "arena_id": "-994074541918794257", "date": "2026-04-05T20:15:30", "carte": "17_îles",
    "carte_nom": "Les Îles", "mode": "clan", "version_jeu": "0.12.3.0", "duree_s": 58.0, "vainqueur_equipe": 0,
    "perspective_equipe": 0, "perspectives_equipes": [0], "sources": 1,
    "repere": {"type": "normalise_0_1",
               "origine": "coin haut-gauche de la minimap (x vers l'est, y vers le sud)",
               "taille_carte_unites_monde": 1000, "pas_echantillon_s": 10.0,
               "t": "secondes depuis le debut de la bataille (fin du compte a rebours)"},
    "points": [{"nom": "A", "x": 0.5, "y": 0.4, "rayon": 0.05}, {"nom": "B", "x": null, "y": null, "rayon": 0.08}],
    "captures": [{"t": 20.0, "point": "B", "equipe": 1}],
    "navires": [
      {"entite": 10, "equipe": 0, "clan_qrv": true, "joueur": "Skipper", "ship_id": 3002, "navire": "Croiseur Huit",
       "classe": "Cruiser", "tier": 8, "mort_t": null, "vu": 1.0, "echantillons_vivant": 6,
       "trajectoire": [[0.0, 0.75, 0.75], [10.0, 0.75, 0.75], [20.0, 0.75, 0.75], [30.0, 0.75, 0.75],
                       [40.0, 0.75, 0.75], [50.0, 0.75, 0.75]]},
      {"entite": 20, "equipe": 0, "clan_qrv": false, "joueur": null, "ship_id": 3001, "navire": "PASD006",
       "classe": "Destroyer", "tier": 6, "mort_t": 57.0, "vu": 0.1667, "echantillons_vivant": 6,
       "trajectoire": [[0.0, 0.0, 0.0]]},
      {"entite": 30, "equipe": 1, "clan_qrv": false, "joueur": null, "ship_id": 3001, "navire": "PASD006",
       "classe": "Destroyer", "tier": 6, "mort_t": 0.0, "vu": 0.0, "echantillons_vivant": 0, "trajectoire": []},
      {"entite": 40, "equipe": 1, "clan_qrv": true, "joueur": "Lurker", "ship_id": 3001, "navire": "PASD006",
       "classe": "Destroyer", "tier": 6, "mort_t": null, "vu": 0.8333, "echantillons_vivant": 6,
       "trajectoire": []}
    ]})J",
                              nullptr, true, false);
  // The literal leaves this track empty, and the computed points are put in before the comparison.
  expected["navires"][3]["trajectoire"] = lurker_track;
  EXPECT_EQ(*record, expected) << record->dump(1);

  // The members are written in the server's order: read back by Python with its pairs kept.
  krev_core::TempDir dir{"qh-traj"};
  const auto file = dir.path() / "record.json";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // Python opens it.
  std::ofstream(file, std::ios::binary) << record->dump();
  const auto keys = qh_test::program_output({"/usr/bin/python3", reference_script().string(), "keys", file.string()});
  ASSERT_TRUE(keys);
  const auto order = nlohmann::json::parse(*keys);
  const std::vector<std::string> ship_keys = {"entite",
                                              "equipe",
                                              "clan_qrv",
                                              "joueur",
                                              "ship_id",
                                              "navire",
                                              "classe",
                                              "tier",
                                              "mort_t",
                                              "vu",
                                              "echantillons_vivant",
                                              "trajectoire"};
  // The script returns lists of member names, and JSON arrays compare by position, so a changed
  // order fails even though this json type sorts object members.
  EXPECT_EQ(order["record"],
            nlohmann::json({"format", "arena_id", "date", "carte", "carte_nom", "mode", "version_jeu", "duree_s",
                            "vainqueur_equipe", "perspective_equipe", "perspectives_equipes", "sources", "repere",
                            "points", "captures", "navires"}));
  EXPECT_EQ(order["repere"],
            nlohmann::json({"type", "origine", "taille_carte_unites_monde", "pas_echantillon_s", "t"}));
  EXPECT_EQ(order["points"][1], nlohmann::json({"nom", "x", "y", "rayon"}));
  EXPECT_EQ(order["captures"][0], nlohmann::json({"t", "point", "equipe"}));
  for (const auto& ship : order["navires"]) EXPECT_EQ(ship, nlohmann::json(ship_keys));
  // Compared as text, because nlohmann treats 10 and 10.0 as equal: this fixes the sampling step
  // as written with its decimal and the map size as written without one.
  EXPECT_EQ(record->at("repere").dump(),
            R"J({"type":"normalise_0_1","origine":"coin haut-gauche de la minimap (x vers l'est, y vers le sud)",)J"
            R"J("taille_carte_unites_monde":1000,"pas_echantillon_s":10.0,)J"
            R"J("t":"secondes depuis le debut de la bataille (fin du compte a rebours)"})J");
}

// The roster is first seen at 10 s and the capture point at 20 s; neither is given up because the
// snapshot at 0 was empty.
TEST(ClanTrajectoiresSampling, RosterAndPointsAreTakenAtTheFirstSnapshotThatHasThem) {
  ScriptedBattle battle;
  battle.at(0, [](ScriptedBattle&) {});  // first snapshot: nothing known yet
  battle.at(10, [](ScriptedBattle& s) {
    s.player(7, "Skipper", "Q_R_V", 1, kCruiser);
    s.place(7, 0, 0, 10);
  });
  battle.at(20, [](ScriptedBattle& s) {
    s.capture_point(bw::Vector3{500, 0, -500}, 10, 1);
    s.place(7, 0, 0, 20);
  });
  // The step at 30 reports an end at 25, so the sample at 30, with the point's new owner, falls
  // outside the battle.
  battle.at(30, [](ScriptedBattle& s) {
    s.owner(0, 0);
    s.end(25, bw::MatchWinner{bw::WinnerNoWinner{}});
  });
  battle.latest_ = 30;
  const auto record = sample_clan_trajectoires(battle, battle.inputs(0, {}));
  ASSERT_TRUE(record) << record.error().to_string();
  // No point at 0, since the ship was not yet known; the living samples likewise count 2, not 3.
  EXPECT_EQ(record->at("navires")[0]["trajectoire"], json::parse("[[10.0,0.5,0.5],[20.0,0.5,0.5]]"));
  EXPECT_EQ(record->at("navires")[0]["echantillons_vivant"], 2);
  EXPECT_EQ(record->at("points"), json::parse(R"([{"nom":"A","x":1.0,"y":1.0,"rayon":0.01}])"));
  EXPECT_EQ(record->at("captures"), json::array()) << "the battle had ended before the change was sampled";
  // A battle without a winner writes null, while an empty list of perspectives writes -1 as the
  // single perspective and an empty array.
  EXPECT_EQ(record->at("vainqueur_equipe"), nullptr);
  EXPECT_EQ(record->at("duree_s"), 25.0);
  EXPECT_EQ(record->at("perspective_equipe"), -1);
  EXPECT_EQ(record->at("perspectives_equipes"), json::array());
  EXPECT_EQ(record->at("carte_nom"), "Les Îles");
}

TEST(ClanTrajectoiresSampling, FailuresInTheirOrder) {
  // Runs a script on a fresh battle starting at 0 and returns the error's text, or "no failure",
  // so each case below is a single comparison.
  const auto failure = [](const std::function<void(ScriptedBattle&)>& script) {
    ScriptedBattle battle;
    script(battle);
    const auto record = sample_clan_trajectoires(battle, battle.inputs(0));
    return record ? std::string("no failure") : record.error().to_string();
  };
  const auto with_ship = [](ScriptedBattle& s) { s.player(1, "Skipper", "Q_R_V", 0, kCruiser); };
  // The baseline: one ship in one step is enough for a record, so the failures below come from
  // what each script changes.
  EXPECT_EQ(failure([&](ScriptedBattle& b) { b.at(5, with_ship); }), "no failure");
  EXPECT_EQ(failure([](ScriptedBattle& b) { b.at(5, [](ScriptedBattle&) {}); }), "aucun joueur decode");
  EXPECT_EQ(failure([](ScriptedBattle& b) {
              b.arena_ = std::nullopt;
              b.at(5, [](ScriptedBattle&) {});
            }),
            "arena_id introuvable")
      << "a missing arena id is told before a missing roster";
  // A stream that breaks off after a usable step still fails as a whole; no partial record is
  // returned, and the cause follows the prefix.
  EXPECT_EQ(failure([&](ScriptedBattle& b) {
              b.at(5, with_ship);
              b.at(6, [](ScriptedBattle& s) { s.fail("merge replay version mismatch"); });
            }),
            "lecture du replay impossible : merge replay version mismatch");
  // A roster that appears only after the battle's end is never sampled.
  EXPECT_EQ(failure([](ScriptedBattle& b) {
              b.at(5, [](ScriptedBattle& s) { s.end(4, bw::MatchWinner{bw::WinnerTeam{1}}); });
              b.at(20, [](ScriptedBattle& s) { s.player(1, "Skipper", "Q_R_V", 0, kCruiser); });
            }),
            "aucun joueur decode");
}

// ------------------------------------------------------------------------------------------------ sample battle

constexpr std::uint32_t kSampleBuild = 8123456;
constexpr const char* kClanBattle = "20260405_201530_clan_battle_Skua.krevreplay";

class SampleClanBattle : public testing::Test {
 protected:
  void SetUp() override {
    // Static, so the installation is read once and shared by this fixture's tests. A failed load
    // is kept as null and stops each test in SetUp, where a fatal failure keeps the test body from
    // running.
    static const data::game_data::SharedBuildData build = []() -> data::game_data::SharedBuildData {
      auto data = data::game_data::from_live_install(qh_test_paths::sample_dir(), kSampleBuild, "en",
                                                     std::make_shared<const std::string>("null"), std::nullopt);
      return data ? std::make_shared<data::game_data::SharedBuild>(std::move(*data)) : nullptr;
    }();
    ASSERT_TRUE(build) << "no sample installation";
    auto captured = replay::playback::capture_game_data_handles(*build);
    ASSERT_TRUE(captured);
    handles = std::move(*captured);
    auto loaded = krev_replays::ReplayFile::from_file(qh_test_paths::sample_dir() / "replays" / kClanBattle);
    ASSERT_TRUE(loaded);
    replay = std::move(*loaded);
  }

  // Empty placeholders to give the member a value; SetUp replaces them, and the replay, for each
  // test.
  replay::playback::GameDataHandles handles{dovuzeruro::data::VirtualPath(nullptr), {}, {}, {}};
  krev_replays::ReplayFile replay;
};

TEST_F(SampleClanBattle, ItsRecordPassesThePreparationAndReadsBackInCPython) {
  const std::string recorder = replay.meta.playerName;
  const auto record = extract_clan_trajectoires(handles, replay);
  ASSERT_TRUE(record) << record.error().to_string();
  EXPECT_EQ(record->at("mode"), "clan");
  EXPECT_EQ(record->at("date"), format_battle_date(replay.meta.dateTime));
  EXPECT_FALSE(record->at("carte").get<std::string>().starts_with("spaces/"));
  const auto& arena = record->at("arena_id").get_ref<const std::string&>();
  EXPECT_FALSE(arena.empty());
  // The arena id must be text of digits and minus signs alone.
  EXPECT_EQ(arena.find_first_not_of("-0123456789"), std::string::npos);
  EXPECT_EQ(record->at("perspectives_equipes").size(), 1U);
  ASSERT_GE(record->at("navires").size(), 2U);
  std::size_t points = 0;
  bool recorder_listed = false;
  for (const auto& ship : record->at("navires")) {
    // Players outside the clan have null here, which equals no name; the recorder has to be both
    // listed and tagged.
    if (ship["joueur"] == recorder) recorder_listed = ship["clan_qrv"] == true;
    // A track may be shorter than the living samples, as a ship gets no point while its position
    // is unknown.
    EXPECT_LE(ship["trajectoire"].size(), ship["echantillons_vivant"].get<std::size_t>());
    for (const auto& point : ship["trajectoire"]) {
      const double t = point[0].get<double>();
      // Multiples of ten are exact in a double, so the remainder can be compared with 0.0
      // directly.
      EXPECT_EQ(std::fmod(t, 10.0), 0.0) << t;
      EXPECT_LE(t, record->at("duree_s").get<double>());
      for (int axis : {1, 2}) {
        // Allows 5% of the map's width beyond each edge of the frame.
        EXPECT_GE(point[axis].get<double>(), -0.05);
        EXPECT_LE(point[axis].get<double>(), 1.05);
      }
      ++points;
    }
  }
  EXPECT_TRUE(recorder_listed) << "the sample's recorder carries the clan tag";
  EXPECT_GE(points, record->at("navires").size()) << record->dump(1);

  const auto body = trajectoires_request_body(*record, recorder, true);
  ASSERT_TRUE(body) << body.error().status_text().shown();
  EXPECT_TRUE(body->starts_with(R"({"format":1,"outil":"quillhaven-qrv/1.0.6","historique":true,"partie":{)"));
  // The result lists the indexes of texts that disagree with CPython's JSON handling; empty means
  // the body agrees.
  EXPECT_EQ(qh_test::cpython_json_mismatches({*body}), std::vector<std::size_t>{});
}

TEST_F(SampleClanBattle, SetUpFailures) {
  // Each case changes one thing in its own copy of the good replay, so the error can be put down
  // to that change.
  auto unknown_map = replay;
  unknown_map.meta.mapName = "spaces/99_nowhere";
  EXPECT_EQ(extract_clan_trajectoires(handles, std::move(unknown_map)).error().to_string(),
            "space.settings de la carte spaces/99_nowhere introuvable");

  auto no_stream = replay;
  // Without packets there is nothing to find the battle's start in.
  no_stream.packet_data.clear();
  EXPECT_EQ(extract_clan_trajectoires(handles, std::move(no_stream)).error().to_string(),
            "debut de bataille introuvable (replay trop ancien ou incomplet)");

  auto bad_version = replay;
  bad_version.meta.clientVersionFromExe = "0,12,x,0";
  const auto error = extract_clan_trajectoires(handles, std::move(bad_version)).error();
  // Checks the kind of error and not its wording; the "x" in the version's third field makes the
  // replay unreadable.
  EXPECT_TRUE(std::holds_alternative<Error::ReplayUnreadable>(error.value)) << error.to_string();
}

}  // namespace
}  // namespace quillhaven::integrations::clan_trajectories
