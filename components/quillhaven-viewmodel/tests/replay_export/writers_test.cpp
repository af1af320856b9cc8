/*
 * Checks the replay export as JSON, CBOR, CSV and an in-memory JSON value, against expected texts
 * and bytes and by reading files back with Python. sample_export pairs a vehicle that has nearly
 * every optional part with one that has almost none, so both the present and the absent branch of
 * a field get written. Text checks collect output in a StringSink, while the Python checks write
 * through an FdSink into a temporary directory and close the file before the script opens it. Many
 * expectations quote values from the sample builders, so a change there must be carried into the
 * tests.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "qh_test_run/output.hpp"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "krev_core/temp_dir.hpp"
#include "quillhaven_viewmodel/replay_export/flattened.hpp"
#include "quillhaven_viewmodel/replay_export/writers.hpp"

using namespace quillhaven_viewmodel::replay_export;
using namespace std::string_view_literals;

namespace {

// Collects output in memory and can play a full disk. A write that would take the total past
// fail_after is refused whole and nothing of it is kept: with a limit of 100 and 96 bytes held, a
// write of 5 fails and the size stays 96.
class StringSink final : public ExportSink {
 public:
  std::string bytes;
  // The default is the greatest size_t, which in practice means no limit.
  std::size_t fail_after = std::numeric_limits<std::size_t>::max();
  WriteResult write(std::string_view data) override {
    if (bytes.size() + data.size() > fail_after) {
      return std::unexpected(ExportWriteError{std::make_error_code(std::errc::no_space_on_device)});
    }
    bytes.append(data);
    return {};
  }
};

// Debian's python3 with its cbor2 package, whatever PATH finds first; gives its standard output.
std::string run_python(const std::string& script) {
  const auto out = qh_test::program_output({"/usr/bin/python3", "-c", script});
  // EXPECT is used because ASSERT needs a function that returns void. After a failure the caller
  // gets an empty text, which its JSON parse then rejects by throwing.
  EXPECT_TRUE(out) << "python3 failed";
  return out.value_or("");
}

// The values are picked to strain the writers: quotes and a comma in names, negative ids, an empty
// slot between two filled ones, items without a name, a skill that is not learned, and a NaN.
ExportVehicle full_vehicle() {
  ExportVehicle v;
  v.player = {-7, "eu", "Ann \"the\" Admiral", "CLN", 0xFF8080, 3, 1, true};
  v.index = "PASD001";
  v.name = "Farragut, the second";
  v.nation = "usa";
  v.class_ = Species::FireControl;
  v.tier = 8;
  v.raw_config = ShipConfigIds{4001, {1, 2}, {3}, {}, {}, {}, {}, 7, std::nullopt};
  TranslatedBuild build;
  // Only the first slot has a name. JSON writes the empty middle slot as null to keep the
  // positions, while the CSV cell lists just "Main Battery Mod".
  build.modernization_slots = {BuildItem{"Main Battery Mod", std::nullopt, "PCM001"}, std::nullopt,
                               BuildItem{std::nullopt, "no name", "PCM002"}};
  build.abilities = {AbilityItem{"Repair", "PCY001"}, AbilityItem{std::nullopt, "PCY002"}};
  // "Not Learned" has false as its last value and is left out of the CSV skills cell, which reads
  // "Gun Feeder,Last Stand" across both groups.
  build.captain_skills = std::vector<SkillGroup>{
      {1, {{"A", 1, "Gun Feeder", std::nullopt, 1, true}, {"B", 2, "Not Learned", std::nullopt, 1, false}}},
      {std::nullopt, {{"C", 3, "Last Stand", "desc", std::nullopt, true}}}};
  v.translated_build = build;
  v.captain_id = "PCW001";
  ServerResults s;
  s.xp = -5;
  s.raw_xp = 1200;
  s.damage = 84210;
  s.damage_details.ap = 1000;
  // The NaN makes this record unequal even to its own copy, so tests that compare whole records
  // must replace it or clear the map first. The second entry holds defaults only.
  s.damage_interactions = {{-5, {10, 0.5, 0.25, 20, 0.1, std::numeric_limits<double>::quiet_NaN()}}, {1234567, {}}};
  s.hits_details.torps = 2;
  s.potential_damage_details = {1, 2, 3};
  s.distance_traveled = 1500;
  s.kills = 2;
  v.server_results = s;
  v.observed_results = ObservedResults{84000, 2};
  v.skill_meta_info = SkillMetaInfo{21, 7, 4, 1};
  v.time_lived_secs = 1074;
  v.relation = "self";
  v.division_label = "A";
  // One kind earned three times: the CSV achievement count is 1, not 3.
  v.achievements = {{"First Blood", 3}};
  v.ribbons = {{"RIBBON_MAIN_CALIBER", "Main hit", 12}, {"RIBBON_FRAG", "Destroyed", 2}};
  v.personal_rating = 1500;
  v.personal_rating_category = "Good";
  return v;
}

// Leaves the optional parts unset, so it shows how each form writes absence: null under a kept key
// in JSON, an empty cell in CSV.
ExportVehicle bare_vehicle() {
  ExportVehicle v;
  v.player.name = "bare";
  v.index = "PJSB001";
  v.class_ = Species::Null;
  v.captain_id = "PCW001";
  v.relation = "enemy";
  v.is_enemy = true;
  return v;
}

ReplayExport sample_export() {
  ReplayExport record;
  record.vehicles = {full_vehicle(), bare_vehicle()};
  record.metadata.map = "Ocean";
  record.metadata.game_mode = "Domination";
  record.metadata.game_type = "RandomBattle";
  record.metadata.match_group = "pvp";
  record.metadata.version = {12, 6, 0, 0};
  record.metadata.max_duration = 1200;
  // 0.1 has no exact float. The JSON writer gives the shortest text that names the float, "0.1",
  // whereas to_json_value widens it to a double and shows 0.10000000149011612.
  record.metadata.played_duration = 0.1F;
  record.metadata.timestamp = {1773511509, 0};  // 2026-03-14T18:05:09Z
  record.metadata.battle_result = BattleResult{BattleResult::Win{1}};
  // One message gathers the escaping cases: quotes, a backslash, a tab, a control character
  // without a short escape, a two-byte UTF-8 character and a slash. The second message has an
  // unknown channel, which carries its own text.
  record.game_chat = {{-2, {ChatChannel::Known::Team}, "gl \"hf\" \\ \t\x01 \xc3\xa9/"},
                      {5, {ChatChannel::Unknown{"x"}}, "hi"}};
  return record;
}

std::string write_json(const ReplayExport& record) {
  StringSink sink;
  EXPECT_TRUE(serialize_json(record, sink));
  return sink.bytes;
}

}  // namespace

// The switch to an exponent depends on the type. As a float, 1e13 already becomes "1e+13", while
// as a double 1e15 is still written out and 1e16 is the first case here with an exponent. At the
// small end 0.000001F is written out, but the double 2.5e-6 is not.
TEST(ExportNumbers, JsonFloatsAreShortestWithTheirNotation) {
  const std::pair<float, std::string_view> floats[] = {
      {0.000001F, "0.000001"},
      {0.25F, "0.25"},
      {1074.5F, "1074.5"},
      {1200.0F, "1200.0"},
      {1e10F, "10000000000.0"},
      {1e-7F, "1e-7"},
      {1.5e-7F, "1.5e-7"},
      {1e13F, "1e+13"},
      {0.1F, "0.1"},
      {0.0F, "0.0"},
      {-0.0F, "-0.0"},
      {-2.5F, "-2.5"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {std::numeric_limits<float>::infinity(), "null"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
  };
  // The texts are compared, not the numbers, so the ".0" on whole values and the sign of -0.0
  // count.
  for (const auto& [value, text] : floats) EXPECT_EQ(json_float_text(value), text) << text;
  const std::pair<double, std::string_view> doubles[] = {
      {0.25, "0.25"},
      {0.00001, "0.00001"},
      {12.5, "12.5"},
      {1500, "1500.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {1.5e-7, "1.5e-7"},
      {2.5e-6, "2.5e-6"},
      {0.1, "0.1"},
      {0.0, "0.0"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& [value, text] : doubles) EXPECT_EQ(json_double_text(value), text) << text;
  // CSV differs from JSON in two ways: a positive exponent has no plus sign ("1e16", not "1e+16"),
  // and values that are not finite are spelled out, since a cell has no null.
  const std::pair<double, std::string_view> csv[] = {
      {1500, "1500.0"},
      {1e16, "1e16"},
      {1.5e-7, "1.5e-7"},
      {2.5e20, "2.5e20"},
      {0.00001, "0.00001"},
      {-0.0, "-0.0"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& [value, text] : csv) EXPECT_EQ(csv_double_text(value), text) << text;
}

TEST(ExportJson, CompactDocumentWithItsEdgeCases) {
  ReplayExport empty;
  empty.metadata.version = {12, 6, 0, 0};
  empty.metadata.timestamp = {1773511509, 250000000};
  // The whole document is compared, which pins key order and the absence of blanks. A build of 0
  // is written as null although a patch of 0 stays 0, and 250000000 nanoseconds become ".25" with
  // the trailing zeros dropped.
  EXPECT_EQ(write_json(empty),
            R"({"vehicles":[],"metadata":{"map":"","game_mode":"","game_type":"","match_group":"",)"
            R"("version":{"major":12,"minor":6,"patch":0,"build":null},"max_duration":0,"played_duration":null,)"
            R"("extra_duration":null,"timestamp":"2026-03-14T18:05:09.25Z","battle_result":null},"game_chat":[]})");

  const auto json = write_json(sample_export());
  EXPECT_NE(json.find(R"("battle_result":{"type":"Win","team_id":1})"), std::string::npos);
  EXPECT_NE(json.find(R"("channel":{"Unknown":"x"})"), std::string::npos);
  // Only the quotes, the backslash and the control characters are escaped. The UTF-8 bytes and the
  // slash pass through as they are.
  EXPECT_NE(json.find(R"("message":"gl \"hf\" \\ \t\u0001 )"
                      "\xc3\xa9/\""),
            std::string::npos);
  EXPECT_NE(json.find(R"("sender_db_id":-2)"), std::string::npos);
  EXPECT_NE(json.find(R"("played_duration":0.1,)"), std::string::npos);
  // JSON object keys must be texts, so the integer key -5 is written as "-5".
  EXPECT_NE(json.find(R"("damage_interactions":{"-5":{"damage_dealt":10,)"), std::string::npos);
  // This is the NaN from full_vehicle, for which JSON has no number.
  EXPECT_NE(json.find(R"("damage_received_inverse_percentage":null)"), std::string::npos);
  EXPECT_NE(
      json.find(
          R"("modernization_slots":[{"name":"Main Battery Mod","description":null,"game_params_name":"PCM001"},null,)"),
      std::string::npos);
  EXPECT_NE(json.find(R"("class":"FireControl")"), std::string::npos);
  EXPECT_NE(json.find(R"("class":"Null")"), std::string::npos);
  // 0xFF8080 in decimal: 255 * 65536 + 128 * 256 + 128 = 16744576.
  EXPECT_NE(json.find(R"("clan_color_rgb":16744576)"), std::string::npos);
  EXPECT_NE(json.find(R"("personal_rating":1500.0,"personal_rating_category":"Good"})"), std::string::npos);
  EXPECT_NE(json.find(R"(,"raw_config":null,"translated_build":null,"captain_id":"PCW001","server_results":null,)"),
            std::string::npos)
      << "absent values keep their keys";
  // The first blank after the game_chat key must be the one in the first message: from the opening
  // quote, the blank after "gl" is three characters on.
  EXPECT_EQ(json.find_first_of(" \n\t\r", json.find("\"game_chat\"")), json.find("\"gl ") + 3)
      << "the only blanks are inside texts";

  auto draw = sample_export();
  draw.metadata.battle_result = BattleResult{BattleResult::Draw{}};
  // The closing brace straight after the type shows that a draw has no team_id, unlike a win.
  EXPECT_NE(write_json(draw).find(R"("battle_result":{"type":"Draw"})"), std::string::npos);
}

// write_vehicle_entries writes entries without the brackets, so a caller can fill one array over
// several calls. The flag carries the state between calls: true means no comma goes before the
// next entry, and the first entry written turns it to false.
TEST(ExportJson, VehicleEntriesContinueTheCallersArray) {
  const auto record = sample_export();
  StringSink sink;
  bool first = true;
  ASSERT_TRUE(write_vehicle_entries(record.vehicles, sink, first));
  EXPECT_FALSE(first);
  const auto whole = write_json(record);
  // 14 is the 13 characters of {"vehicles":[ plus the closing bracket.
  EXPECT_EQ("{\"vehicles\":[" + sink.bytes + "]", whole.substr(0, sink.bytes.size() + 14));
  // The flag is still false from the first call, so this entry must open with a comma.
  ASSERT_TRUE(write_vehicle_entries(std::span(record.vehicles).first(1), sink, first));
  // The two sizes cancel out, so the index is simply where the last entry that opens with a comma
  // begins.
  EXPECT_EQ(sink.bytes[sink.bytes.size() - (sink.bytes.size() - sink.bytes.rfind(",{\"player\""))], ',');
}

// The expected bytes follow CBOR's heads, where one byte holds both the kind and a small length or
// count. Literals are split where a letter from a to f follows a hex escape, as the escape would
// otherwise swallow it, and the sv suffix keeps zero bytes inside the text.
TEST(ExportCbor, HeadsFloatsAndRecords) {
  StringSink sink;
  ReplayExport empty;
  empty.metadata.version = {12, 6, 0, 0};
  empty.metadata.played_duration = 300.5F;
  empty.metadata.extra_duration = std::numeric_limits<float>::infinity();
  empty.metadata.battle_result = BattleResult{BattleResult::Loss{-1}};
  ASSERT_TRUE(serialize_cbor(empty, sink));
  const auto& b = sink.bytes;
  // A map of three, a text of eight bytes and an empty array: 1 + 1 + 8 + 1 = 11 bytes.
  EXPECT_EQ(b.substr(0, 11), "\xa3\x68vehicles\x80"sv);
  EXPECT_NE(b.find("\x67version\xa4\x65major\x0c\x65minor\x06\x65patch\x00\x65"
                   "build\xf6"sv),
            std::string::npos);
  // A float goes out in the shortest width that keeps its value. 300.5 fits a half float: 0x5cb2
  // has exponent 23 - 15 = 8 and fraction 178/1024, so 256 * (1 + 178/1024) = 300.5.
  EXPECT_NE(b.find("\x6fplayed_duration\xf9\x5c\xb2"sv), std::string::npos);
  // CBOR can hold infinity, so it is kept here where JSON would write null.
  EXPECT_NE(b.find("\x6e"
                   "extra_duration\xf9\x7c\x00"sv),
            std::string::npos);
  // A negative integer n is stored as -1 - n under its own kind, so -1 becomes 0x20 and the sender
  // id -2 further down becomes 0x21.
  EXPECT_NE(b.find("\x6d"
                   "battle_result\xa2\x64type\x64Loss\x67team_id\x20"sv),
            std::string::npos);
  EXPECT_TRUE(b.ends_with("\x69game_chat\x80"sv));

  ReplayExport one;
  one.vehicles = {bare_vehicle()};
  one.vehicles[0].server_results = ServerResults{};
  one.vehicles[0].server_results->damage_interactions = {{-1, {}}};
  one.vehicles[0].server_results->distance_traveled = 0.1;
  one.game_chat = {{-2, {ChatChannel::Unknown{"x"}}, ""}};
  // The sink appends, so the first document has to go before it is used again.
  sink.bytes.clear();
  ASSERT_TRUE(serialize_cbor(one, sink));
  // An array of one vehicle, whose map has 0xb5 - 0xa0 = 21 entries, then a player map of 8.
  // Adding an exported field to either changes these counts.
  EXPECT_NE(sink.bytes.find("\x81\xb5\x66player\xa8"), std::string::npos);
  // Unlike in JSON, the key of an interaction stays an integer.
  EXPECT_NE(sink.bytes.find("\x73"
                            "damage_interactions\xa1\x20\xa6"sv),
            std::string::npos);
  // This name has 24 bytes, one more than a head can hold by itself, so the length takes a byte of
  // its own.
  EXPECT_NE(sink.bytes.find("\x78\x18potential_damage_details\xa3"sv), std::string::npos);
  // 0.1 would lose digits in any narrower width, so all eight bytes of the double are written.
  EXPECT_NE(sink.bytes.find("\x71"
                            "distance_traveled\xfb\x3f\xb9\x99\x99\x99\x99\x99\x9a"sv),
            std::string::npos);
  EXPECT_NE(sink.bytes.find("\x6csender_db_id\x21\x67"
                            "channel\xa1\x67Unknown\x61x"sv),
            std::string::npos);
}

TEST(ExportForms, PythonReadsJsonAndCborAsTheSameDocument) {
  krev_core::TempDir dir;
  auto record = sample_export();
  // NaN would be null in JSON but a NaN in CBOR, and 0.1F would be read as two different doubles.
  // 0.75 and 0.25 are exact in binary and read the same from both files.
  record.vehicles[0].server_results->damage_interactions.begin()->second.damage_received_inverse_percentage = 0.75;
  record.metadata.played_duration = 0.25F;
  for (auto [format, name] :
       {std::pair{ReplayExportFormat::Json, "e.json"}, std::pair{ReplayExportFormat::Cbor, "e.cbor"}}) {
    const int fd = ::open((dir.path() / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    FdSink sink(fd);
    // EXPECT goes on after a failure, so the descriptor is still closed.
    EXPECT_TRUE(write_replay_export(record, format, sink));
    ::close(fd);
  }
  // Both forms, read by Python's own readers, give the in-memory value; CBOR keys of the interaction map are
  // integers and become texts for the comparison.
  const auto out = run_python(
      "import json, cbor2, sys\n"
      "d = '" +
      dir.path().string() +
      "'\n"
      "j = json.load(open(d + '/e.json'), object_pairs_hook=lambda p: {'__keys__': [k for k, _ in p], **dict(p)})\n"
      "def norm(x):\n"
      "  if isinstance(x, dict): return {'__keys__': [str(k) for k in x], **{str(k): norm(v) for k, v in x.items()}}\n"
      "  if isinstance(x, list): return [norm(v) for v in x]\n"
      "  return x\n"
      "c = norm(cbor2.load(open(d + '/e.cbor', 'rb')))\n"
      "assert c == j, 'cbor differs from json'\n"
      "print(json.dumps(j))\n");
  // Python compares dicts without regard to order, so the script stores each object's key list
  // under "__keys__". Equal lists prove that both forms write their keys in the same order. These
  // helper entries must be removed before the comparison with the C++ value.
  auto from_python = nlohmann::ordered_json::parse(out);
  // A lambda cannot name itself, so it is handed itself as the first argument in order to recurse.
  auto strip_keys = [](auto&& self, nlohmann::ordered_json& v) -> void {
    if (v.is_object()) {
      v.erase("__keys__");
      for (auto& [k, child] : v.items()) self(self, child);
    } else if (v.is_array()) {
      for (auto& child : v) self(self, child);
    }
  };
  // Copied now, because strip_keys erases it from the document below.
  const auto keys = from_python["__keys__"];
  EXPECT_EQ(keys, nlohmann::ordered_json::parse(R"(["vehicles","metadata","game_chat"])"));
  EXPECT_EQ(from_python["vehicles"][0]["__keys__"][4], "class");
  strip_keys(strip_keys, from_python);
  auto value = to_json_value(record);
  EXPECT_EQ(from_python, value);
}

TEST(ExportValue, KeepsOrderAndNulls) {
  auto record = sample_export();
  record.vehicles.clear();
  auto value = to_json_value(record);
  EXPECT_TRUE(value["vehicles"].is_array() && value["vehicles"].empty());
  EXPECT_EQ(value["metadata"].begin().key(), "map");
  // The value holds the float widened to a double, so the digits beyond 0.1 show up here but not
  // in the text from serialize_json.
  EXPECT_EQ(value["metadata"]["played_duration"].dump(), "0.10000000149011612");
  auto with = to_json_value(sample_export());
  EXPECT_TRUE(with["vehicles"][1]["server_results"].is_null());
  EXPECT_TRUE(with["vehicles"][0]["server_results"]["damage_interactions"].contains("-5"));
}

TEST(ExportCsv, RowsUnderAHeader) {
  StringSink sink;
  ASSERT_TRUE(serialize_csv(sample_export(), sink));
  std::istringstream lines(sink.bytes);
  std::string header, first;
  std::getline(lines, header);
  std::getline(lines, first);
  EXPECT_TRUE(header.starts_with("player_name,player_clan,player_id,player_realm,index,ship_name,"));
  EXPECT_TRUE(header.ends_with(",achievement_count,ribbon_count"));
  // A cell is quoted only when its content calls for it: quotes inside are doubled, and the ship
  // name and the skill list are wrapped because they contain commas, while CLN stays bare.
  EXPECT_TRUE(
      first.starts_with(R"("Ann ""the"" Admiral",CLN,-7,eu,PASD001,"Farragut, the second",usa,FireControl,8,)"
                        R"(false,false,Main Battery Mod,Repair,PCW001,"Gun Feeder,Last Stand",-5,1200,84210,1000,)"));
  EXPECT_TRUE(sink.bytes.ends_with(",,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,0,0,,,,,,enemy,,,,0,0\n"));
  // The header and two rows, each ended by a newline, the last one included.
  EXPECT_EQ(std::count(sink.bytes.begin(), sink.bytes.end(), '\n'), 3);

  auto row = flattened_cells(flatten_vehicle(full_vehicle()));
  // Cells and column names are matched by position, so the two lists must grow together.
  ASSERT_EQ(row.size(), kFlattenedColumns.size());
  EXPECT_EQ(row[55], "1500.0");  // distance_traveled
  EXPECT_EQ(row[68], "1");       // achievement_count: one kind, earned three times

  StringSink empty;
  ASSERT_TRUE(serialize_csv(ReplayExport{}, empty));
  EXPECT_EQ(empty.bytes, "") << "no vehicles, no header";
}

TEST(ExportCsv, PythonReadsTheRows) {
  krev_core::TempDir dir;
  const int fd = ::open((dir.path() / "e.csv").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  FdSink sink(fd);
  ASSERT_TRUE(write_replay_export(sample_export(), ReplayExportFormat::Csv, sink));
  ::close(fd);
  const auto out =
      run_python("import csv, json\nrows = list(csv.DictReader(open('" + (dir.path() / "e.csv").string() +
                 "', newline='')))\nprint(json.dumps([[r['player_name'], r['ship_name'], r['captain_skills'], "
                 "r['ribbon_count'], len(r)] for r in rows]))\n");
  // DictReader gathers surplus cells under one further key, so a length of 70 shows that neither
  // row is longer than the header.
  EXPECT_EQ(nlohmann::json::parse(out),
            nlohmann::json::parse(R"([["Ann \"the\" Admiral","Farragut, the second","Gun Feeder,Last Stand","2",70],)"
                                  R"(["bare","","","0",70]])"));
}

TEST(ExportWriters, StopAtTheFirstFailedWrite) {
  const auto whole = write_json(sample_export());
  for (auto format : {ReplayExportFormat::Json, ReplayExportFormat::Cbor, ReplayExportFormat::Csv}) {
    StringSink sink;
    // Each format needs more than 100 bytes for the sample, so each one has to meet the error and
    // pass the sink's code on.
    sink.fail_after = 100;
    auto result = write_replay_export(sample_export(), format, sink);
    ASSERT_FALSE(result) << static_cast<int>(format);
    EXPECT_EQ(result.error().code, std::make_error_code(std::errc::no_space_on_device));
    EXPECT_LE(sink.bytes.size(), 100u);
  }
  StringSink short_sink;
  // One byte short of the full document: every write but the last fits.
  short_sink.fail_after = whole.size() - 1;
  EXPECT_FALSE(serialize_json(sample_export(), short_sink)) << "the last write counts too";
  StringSink csv_sink;
  csv_sink.fail_after = 10;
  EXPECT_FALSE(serialize_csv(ReplayExport{{bare_vehicle()}, {}, {}}, csv_sink)) << "a failed final flush is reported";
}

// What is removed from a test ship depends on whose it is. An enemy's loses its build and its
// results, an ally's keeps the build but loses the results, and that of the replay's own player
// stays whole.
TEST(ExportRecord, RestrictedDataAndBands) {
  ReplayExport record;
  auto enemy_test = full_vehicle();
  enemy_test.is_enemy = true;
  enemy_test.is_test_ship = true;
  enemy_test.player.is_replay_perspective = false;
  auto ally_test = full_vehicle();
  ally_test.is_test_ship = true;
  ally_test.player.is_replay_perspective = false;
  auto own_test = full_vehicle();
  own_test.is_test_ship = true;
  // This must come before the vehicles are copied into the record, as own_test is later compared
  // with its copy.
  for (auto* v : {&enemy_test, &ally_test, &own_test}) v->server_results->damage_interactions.clear();  // NaN != NaN
  record.vehicles = {enemy_test, ally_test, own_test};
  auto stripped = strip_restricted_data(record);
  EXPECT_FALSE(stripped.vehicles[0].raw_config || stripped.vehicles[0].translated_build ||
               stripped.vehicles[0].skill_meta_info || stripped.vehicles[0].server_results ||
               stripped.vehicles[0].observed_results);
  EXPECT_TRUE(stripped.vehicles[1].raw_config && stripped.vehicles[1].translated_build);
  EXPECT_FALSE(stripped.vehicles[1].server_results || stripped.vehicles[1].observed_results);
  EXPECT_EQ(stripped.vehicles[2], own_test);
  EXPECT_EQ(personal_rating_category(0), "Bad");
  EXPECT_EQ(personal_rating_category(7), "Super Unicum");
  // Bands run from 0 to 7, and a number outside them has no name.
  EXPECT_EQ(personal_rating_category(255), std::nullopt);
}
