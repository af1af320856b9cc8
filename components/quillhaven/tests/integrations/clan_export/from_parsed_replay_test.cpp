// The export record of a parsed sample replay: both reports are required, and the export's redaction applies
// unless everything is kept.

#include "quillhaven/integrations/clan_export/from_parsed_replay.hpp"

#include "../../task/replay_parser/sample_build.hpp"
#include "krev_battle_world/report/battle_report.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/task/report_rows/row_model.hpp"
#include "quillhaven/ui/inspector/results_rows/sorting.hpp"
#include "quillhaven_viewmodel/replay_export/writers.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <shared_mutex>

namespace quillhaven::integrations::clan_export {
namespace {

using task::replay_parser::testing::FakeSession;
using task::replay_parser::testing::open_sample;
using task::replay_parser::testing::sample_build_text;

// Opens and parses the sample at this index into a fresh replay, so a test may reset or sort its
// reports without touching another's. It throws because GoogleTest's fatal assertions work only in
// functions returning void; the exception fails the calling test.
task::replay_parser::SharedReplay parsed_sample(std::size_t index = 0) {
  FakeSession session;
  auto replay = open_sample(index);
  if (!task::replay_parser::parse_and_build_report(*replay, sample_build_text(), session)) {
    throw std::runtime_error("the sample replay did not parse");
  }
  return replay;
}

TEST(ExportFromParsedReplay, NeedsBothReports) {
  auto replay = parsed_sample();
  // A second owner of the report, kept so that it can be put back after the reset; the later half
  // then fails for the missing display report alone.
  const auto battle_report = replay->battle_report;
  replay->battle_report.reset();
  const auto without_battle = from_parsed_replay(*replay, true);
  ASSERT_FALSE(without_battle);
  EXPECT_EQ(without_battle.error(), "no battle report for replay?");

  replay->battle_report = battle_report;
  replay->display_report.reset();
  const auto without_display = from_parsed_replay(*replay, true);
  ASSERT_FALSE(without_display);
  EXPECT_EQ(without_display.error(), "no UI report for replay?");
}

TEST(ExportFromParsedReplay, CarriesTheBattleAndRedactsEnemiesUnlessEverythingIsKept) {
  const auto replay = parsed_sample();
  // The second argument is the keep-everything switch: true exports enemies in full, false redacts
  // them.
  const auto full = from_parsed_replay(*replay, true);
  ASSERT_TRUE(full) << full.error();
  const auto& report = *replay->battle_report;
  const auto& display = *replay->display_report;
  // Exported vehicles stand in the order of the report's players, which lets the loop below pair
  // them by index.
  ASSERT_EQ(full->vehicles.size(), report.players.size());
  EXPECT_EQ(full->metadata.map, display.results.map_name);
  EXPECT_EQ(full->metadata.version, report.game_version);
  EXPECT_EQ(full->metadata.timestamp, display.timestamp);
  ASSERT_TRUE(full->metadata.battle_result);
  EXPECT_EQ(full->game_chat.size(), report.game_chat.size());

  // Both tallies guard the redaction check further down: without an enemy, or without
  // configurations to remove, that check would pass and prove nothing.
  bool saw_enemy = false;
  std::size_t configs = 0;
  for (std::size_t i = 0; i < full->vehicles.size(); ++i) {
    const auto& vehicle = full->vehicles[i];
    const auto& player = report.players[i]->initial_state();
    EXPECT_EQ(vehicle.player.name, player.username);
    // A relation above 1 marks an enemy: 2 gives true, while 0 and 1 give false.
    EXPECT_EQ(vehicle.is_enemy, report.players[i]->relation() > 1);
    EXPECT_EQ(vehicle.raw_config.has_value(), player.ship_config_dump().has_value());
    EXPECT_TRUE(vehicle.skill_meta_info);
    saw_enemy = saw_enemy || vehicle.is_enemy;
    configs += vehicle.raw_config ? 1 : 0;
  }
  ASSERT_TRUE(saw_enemy);
  ASSERT_EQ(configs, full->vehicles.size()) << "every sample player carries its ship configuration";

  // Exported again from the same unchanged replay, so index i names the same vehicle in both
  // records.
  const auto redacted = from_parsed_replay(*replay, false);
  ASSERT_TRUE(redacted) << redacted.error();
  ASSERT_EQ(redacted->vehicles.size(), full->vehicles.size());
  for (std::size_t i = 0; i < redacted->vehicles.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& vehicle = redacted->vehicles[i];
    // The enemy flag itself survives the redaction and so can choose the branch. An enemy loses
    // the raw configuration, the translated build and the skill information; everyone else must
    // match the full export exactly.
    if (vehicle.is_enemy) {
      EXPECT_FALSE(vehicle.raw_config);
      EXPECT_FALSE(vehicle.translated_build);
      EXPECT_FALSE(vehicle.skill_meta_info);
    } else {
      EXPECT_EQ(vehicle.raw_config, full->vehicles[i].raw_config);
      EXPECT_EQ(vehicle.skill_meta_info, full->vehicles[i].skill_meta_info);
    }
  }
}

// The table and the exports give every ship the same time lived: a destroyed ship's from the battle's start to
// its death, a survivor's the whole battle, none for a ship the replay says nothing about.
TEST(ExportFromParsedReplay, TimeLivedIsTheTablesForEveryShip) {
  using krev_replay_insights::battle_report::ShipSurvival;
  // Counted over all samples together, because a single battle need not hold both a sunk ship and
  // a survivor that can be checked.
  std::size_t destroyed = 0, survived = 0;
  for (std::size_t sample = 0; sample < qh_test_paths::sample_replays().size(); ++sample) {
    SCOPED_TRACE(sample);
    const auto replay = parsed_sample(sample);
    const auto record = from_parsed_replay(*replay, true);
    ASSERT_TRUE(record) << record.error();
    const auto& report = *replay->battle_report;
    const auto& display = *replay->display_report;
    ASSERT_EQ(record->vehicles.size(), display.results.players.size());
    // Held while the rows are built, since each row is given this same build data; as a shared
    // lock it still admits other readers.
    std::shared_lock lock(display.build_data->lock);
    for (std::size_t i = 0; i < record->vehicles.size(); ++i) {
      // The row as the results table builds it.
      const auto row = task::report_rows::build_player_row(
          task::report_rows::PlayerRowInput{report.players[i], display.results.players[i], std::nullopt, std::nullopt,
                                            display.build_data, "en-US", report, nullptr});
      // Both sides are optional, so this also demands that the export and the table agree on when
      // there is no time at all.
      EXPECT_EQ(record->vehicles[i].time_lived_secs, row.time_lived_secs) << i;
      EXPECT_EQ(row.time_lived_text.has_value(), row.time_lived_secs.has_value()) << i;
      if (row.time_lived_secs) {
        EXPECT_EQ(row.time_lived_text, task::report_rows::format_time_lived(*row.time_lived_secs)) << i;
      }
      // Without a start clock or a played duration there is nothing to work the expected time out
      // from; the comparison of export and table above has already been made for such battles.
      if (!report.battle_start_clock || !report.played_duration) continue;
      const auto survival = display.results.players[i].survival;
      if (survival == ShipSurvival::Unknown) {
        EXPECT_FALSE(row.time_lived_secs) << i;
      } else if (survival == ShipSurvival::Survived) {
        ++survived;
        // The cast drops the fraction: a battle of 812.9 s gives 812.
        EXPECT_EQ(row.time_lived_secs, static_cast<std::uint64_t>(*report.played_duration)) << i;
      } else {
        ++destroyed;
        // The summary supplies the entity id under which the death clock is filed.
        const auto* summary = krev_battle_world::report::battle_summary(*report.players[i]);
        ASSERT_NE(summary, nullptr) << i;
        // Clocks count from the start of the recording, not of the battle, so the start is
        // subtracted: a battle starting at 30.5 and a death at 412.0 give 381.5, which is exported
        // as 381. A destroyed ship without a death clock makes at() throw and fails the test.
        const float lived = report.death_clocks.at(summary->entity_id) - *report.battle_start_clock;
        EXPECT_EQ(row.time_lived_secs, static_cast<std::uint64_t>(lived)) << i;
      }
    }
  }
  // These two totals keep the loop from passing merely because every battle or ship was skipped.
  EXPECT_GT(destroyed, 0U) << "a sample with a battle start sinks a ship";
  EXPECT_GT(survived, 0U);
}

// Writes an export's bytes straight to a file. Binary mode leaves line endings and CBOR bytes as
// they are, and the stream is flushed when the sink goes out of scope, which for the sinks below
// is the end of each pass, before Python reads the files.
class FileSink final : public quillhaven_viewmodel::replay_export::ExportSink {
 public:
  explicit FileSink(const std::filesystem::path& path) : out_(path, std::ios::binary) {}
  quillhaven_viewmodel::replay_export::WriteResult write(std::string_view bytes) override {
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return {};
  }

 private:
  std::ofstream out_;
};

// Every sample battle sorted by every column both ways: each exported vehicle must carry its own player,
// which Python checks against the replay file's metadata and the sample generator's roster.
TEST(ExportFromParsedReplay, EveryVehicleKeepsItsPlayerWhateverTheTableSort) {
  namespace rx = quillhaven_viewmodel::replay_export;
  using ui::inspector::results_rows::ReplaySortColumn;
  // The process id keeps test runs going on at the same time out of each other's folder; clearing
  // it first removes what an earlier run with the same id may have left.
  const auto folder = std::filesystem::temp_directory_path() / ("qh-export-roster-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::ofstream cases(folder / "cases.txt");
  const auto replays = qh_test_paths::sample_replays();
  ASSERT_GE(replays.size(), 4U);
  // Counts row positions that differ from the roster order, over all sorts; zero would mean the
  // sorting had put nothing to the test.
  std::size_t reordered = 0;
  for (std::size_t sample = 0; sample < replays.size(); ++sample) {
    const auto replay = parsed_sample(sample);
    auto& display = *replay->display_report;
    // A copy, because sorting rearranges the display report in place. Each sort starts from the
    // order the previous one left, not from this one.
    const auto roster_order = display.results.players;
    // Walks the enumerators by number from 0 up to PersonalRating; a column declared after that
    // one would not be covered until this bound is moved.
    for (int column = 0; column <= static_cast<int>(ReplaySortColumn::PersonalRating); ++column) {
      for (const bool descending : {false, true}) {
        ui::inspector::results_rows::sort_player_rows(display, descending, static_cast<ReplaySortColumn>(column));
        std::string order;
        for (std::size_t i = 0; i < display.results.players.size(); ++i) {
          order += (i == 0 ? "" : ",") + display.results.players[i].player_name;
          if (display.results.players[i].account_id != roster_order[i].account_id) ++reordered;
        }
        // The redacted export (enemies without their configuration) on the way down.
        const auto record = from_parsed_replay(*replay, !descending);
        ASSERT_TRUE(record) << record.error();
        // For example "2-5d" is the third sample sorted by column 5, descending; the three export
        // files and the line in cases.txt share the stem.
        const std::string stem = std::to_string(sample) + "-" + std::to_string(column) + (descending ? "d" : "a");
        FileSink json(folder / (stem + ".json"));
        ASSERT_TRUE(rx::serialize_json(*record, json));
        FileSink cbor(folder / (stem + ".cbor"));
        ASSERT_TRUE(rx::serialize_cbor(*record, cbor));
        FileSink csv(folder / (stem + ".csv"));
        ASSERT_TRUE(rx::serialize_csv(*record, csv));
        // One tab-separated line for each export: its stem, the replay it came from and the player
        // names in table order, joined by commas.
        cases << stem << '\t' << replays[sample].string() << '\t' << order << '\n';
      }
    }
  }
  // Closing flushes the list; the script starts while this function is still running and could
  // otherwise read a shortened file.
  cases.close();
  ASSERT_GT(reordered, 0U) << "some sort must move rows away from the roster order";
  const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const auto script = qh_test_paths::source_dir() / "components/quillhaven/tests/integrations/clan_export/check_roster.py";
  const auto tools = qh_test_paths::source_dir() / "tools/sample-data";
  // The single quotes keep a path with spaces together as one shell argument.
  const std::string command = python + " '" + script.string() + "' '" + folder.string() + "' '" + tools.string() + "'";
  // EXPECT rather than ASSERT, so the folder is still removed when the script reports a mismatch.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quillhaven::integrations::clan_export
