#include "quillhaven/ui/inspector/panels/actions_menu.hpp"

#include "../../../support/headless_imgui.hpp"
#include "../../../task/replay_parser/sample_build.hpp"
#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/replay_export/writers.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quillhaven::ui::inspector::panels {
namespace {

namespace rx = quillhaven_viewmodel::replay_export;
using task::replay_parser::testing::open_sample;
using task::replay_parser::testing::sample_file;

// One folder for the process, removed as it ends.
std::filesystem::path scratch(std::string_view name) {
  static const krev_core::TempDir dir("qh-panels");
  if (dir.path().empty()) throw std::runtime_error("could not make the scratch folder");
  return dir.path() / name;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(AltPerspective, LabelCountsMergedRecordings) {
  quillhaven_i18n::set_current_locale("en");
  auto replay = open_sample(0);
  EXPECT_TRUE(alt_perspective_label(*replay).ends_with("Load Other Team Perspective..."));
  replay->alt_perspectives.push_back(sample_file(1));
  replay->alt_perspectives.push_back(sample_file(1));
  EXPECT_TRUE(alt_perspective_label(*replay).ends_with("Load Other Team Perspective... (2)"));
}

TEST(AltPerspective, ChecksBuildBattleAndThatTheFileIsNotAlreadyHeld) {
  const auto& paths = qh_test_paths::sample_replays();
  ASSERT_GE(paths.size(), 3U);
  auto replay = open_sample(0);

  // Another player's recording of the same battle, with and without a battle report of the opened one.
  auto accepted = check_alt_perspective(*replay, paths[1]);
  ASSERT_TRUE(accepted) << accepted.error();
  EXPECT_EQ((*accepted)->raw_meta, sample_file(1).raw_meta);

  const auto refused = [&](const std::filesystem::path& path) {
    auto checked = check_alt_perspective(*replay, path);
    return checked ? std::string("accepted") : checked.error();
  };
  EXPECT_EQ(refused(paths[0]), "the selected replay is already part of this replay");
  replay->alt_perspectives.push_back(sample_file(1));
  EXPECT_EQ(refused(paths[1]), "the selected replay is already part of this replay");
  replay->alt_perspectives.clear();

  // Another battle: only comparable once the opened replay knows its battle id.
  ASSERT_TRUE(replay->parse(task::replay_parser::testing::sample_build_text()));
  replay->battle_report = replay->parse(task::replay_parser::testing::sample_build_text())->battle_report;
  EXPECT_TRUE(refused(paths[2]).starts_with("arena id mismatch (primary=")) << refused(paths[2]);

  const std::string version = replay->file.meta.clientVersionFromExe;
  replay->file.meta.clientVersionFromExe = "0,1,2,3";
  EXPECT_EQ(refused(paths[1]), "version mismatch (primary=0,1,2,3, merge=" + version + ")");

  const auto junk = scratch("junk.krevreplay");
  std::ofstream(junk) << "not a replay";
  EXPECT_NE(refused(junk), "accepted");
}

TEST(AltPerspective, ChoiceStoresTheRequestOrToastsTheRefusal) {
  quillhaven_i18n::set_current_locale("en");
  const auto& paths = qh_test_paths::sample_replays();
  std::shared_ptr<task::replay_parser::Replay> replay = open_sample(0);
  state::ui_memory::UiMemory memory;
  replay::timeline_view::Toasts toasts;
  const auto id = state::ui_memory::gui_id(state::ui_memory::keys::ALT_PERSPECTIVE_PENDING);

  accept_alt_perspective_choice(replay, 7, paths[0], memory, toasts);
  EXPECT_FALSE(memory.get<state::ui_memory::AltPerspectiveRequest>(id));
  ASSERT_EQ(toasts.copy().size(), 1U);
  EXPECT_EQ(toasts.copy()[0].text, "Failed to merge replay: the selected replay is already part of this replay");
  EXPECT_EQ(toasts.copy()[0].level, state::tab_state::Toast::Level::Error);

  accept_alt_perspective_choice(replay, 7, paths[1], memory, toasts);
  const auto request = memory.take<state::ui_memory::AltPerspectiveRequest>(id);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->replay.lock(), replay);
  EXPECT_EQ(request->workspace, 7U);
  EXPECT_EQ(toasts.copy().size(), 1U);

  std::weak_ptr<task::replay_parser::Replay> closed = replay;
  replay.reset();
  accept_alt_perspective_choice(closed, 7, paths[1], memory, toasts);  // closed meanwhile: nothing
  EXPECT_FALSE(memory.get<state::ui_memory::AltPerspectiveRequest>(id));
}

ReplayExport tricky_export() {
  ReplayExport record;
  for (const std::string name : {"plain", "comma, \"quoted\"\nnewline", "ünï"}) {
    rx::ExportVehicle vehicle;
    vehicle.player.name = name;
    vehicle.index = "PJSB001";
    vehicle.captain_id = "PCW001";
    vehicle.relation = "ally";
    record.vehicles.push_back(vehicle);
  }
  record.metadata.map = "Ocean";
  record.metadata.game_type = "RandomBattle";
  record.metadata.version = {12, 6, 0, 0};
  record.game_chat = {{5, {rx::ChatChannel::Known::Team}, "gl \"hf\" {[,:]} \\"}};
  return record;
}

class StringSink final : public rx::ExportSink {
 public:
  rx::WriteResult write(std::string_view bytes) override {
    text.append(bytes);
    return {};
  }
  std::string text;
};

TEST(ResultsExport, ThreeFormatsReadBackWithPythonsOwnReaders) {
  const auto record = tricky_export();
  std::map<ReplayExportFormat, std::filesystem::path> files;
  for (const auto format : {ReplayExportFormat::Json, ReplayExportFormat::Cbor, ReplayExportFormat::Csv}) {
    auto contents = results_file_contents(record, format);
    ASSERT_TRUE(contents) << contents.error();
    replay::timeline_view::Toasts toasts;
    files[format] = scratch("results." + std::string(rx::export_extension(format)));
    ASSERT_TRUE(replay::timeline_view::save_file(files[format], *contents, "test", toasts));
  }
  StringSink compact;
  ASSERT_TRUE(rx::serialize_json(record, compact));
  const auto compact_path = scratch("compact.json");
  std::ofstream(compact_path, std::ios::binary) << compact.text;
  const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const auto script = qh_test_paths::source_dir() / "components/quillhaven/tests/ui/inspector/panels/check_exports.py";
  const std::string command = python + " '" + script.string() + "' '" + files[ReplayExportFormat::Json].string() +
                              "' '" + compact_path.string() + "' '" + files[ReplayExportFormat::Cbor].string() + "' '" +
                              files[ReplayExportFormat::Csv].string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(ResultsExport, AFailedWriteIsReportedAndLeavesNoFile) {
  quillhaven_i18n::set_current_locale("en");
  qh_test::LogCapture log({"quillhaven::ui::replay_parser"});
  replay::timeline_view::Toasts toasts;
  const auto target = scratch("missing-folder") / "results.json";
  EXPECT_FALSE(replay::timeline_view::save_file(target, "{}", "Failed to write results to file", toasts));
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(std::filesystem::is_empty(scratch("")) || !std::filesystem::exists(target.parent_path()));
  ASSERT_EQ(toasts.copy().size(), 1U);
  EXPECT_TRUE(toasts.copy()[0].text.starts_with("Could not save results.json: ")) << toasts.copy()[0].text;
  ASSERT_EQ(log.events().size(), 1U);
  EXPECT_TRUE(log.events()[0].message.starts_with("Failed to write results to file: ")) << log.events()[0].message;

  // A replaced file is whole: the old contents until the rename, the new ones after.
  const auto existing = scratch("keep.json");
  std::ofstream(existing) << "old";
  EXPECT_TRUE(replay::timeline_view::save_file(existing, "new", "test", toasts));
  EXPECT_EQ(read_file(existing), "new");
}

TEST(ResultsExport, ProposedNamesDifferOnlyInTheExtension) {
  auto replay = open_sample(0);
  const auto json = results_file_name(*replay, ReplayExportFormat::Json);
  ASSERT_TRUE(json.ends_with(".json")) << json;
  const auto stem = json.substr(0, json.size() - 4);
  EXPECT_EQ(results_file_name(*replay, ReplayExportFormat::Cbor), stem + "cbor");
  EXPECT_EQ(results_file_name(*replay, ReplayExportFormat::Csv), stem + "csv");
  EXPECT_EQ(json.find('/'), std::string::npos);
}

TEST(RawMetadata, IndentedUnlessTooDeepOrNotJson) {
  EXPECT_EQ(indented_metadata(R"({"b":1,"a":[2]})"), "{\n  \"b\": 1,\n  \"a\": [\n    2\n  ]\n}");
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  EXPECT_EQ(indented_metadata(deep), deep);
  EXPECT_EQ(indented_metadata("{oops"), "{oops");
  const std::string ok = std::string(500, '[') + std::string(500, ']');
  EXPECT_NE(indented_metadata(ok), ok);
}

class ActionsMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    quillhaven_i18n::set_current_locale("en");
    state = state::tab_state::TabState::create([] { return std::make_shared<FakeHullforge>(); });
    replay = open_sample(0);
  }
  struct FakeHullforge : state::tab_state::HullforgeClient {};

  void set(std::string game_dir, bool debug) {
    auto lock = state->settings->write();
    state->settings->value().settings.krev_dir = std::move(game_dir);
    state->settings->value().settings.debug_mode = debug;
  }

  // Runs the menu inside an open popup for one click at `at`; true when the popup is still open after it.
  bool click(ImVec2 at) {
    bool open = false;
    const auto draw = [&] {
      qh_test::in_plain_window([&] {
        if (!ImGui::IsPopupOpen("actions")) ImGui::OpenPopup("actions");
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        open = ImGui::BeginPopup("actions");
        if (open) {
          ReplayActionsContext context{*state, memory, *replay, replay, 3, self_row, hide, changed, ask, viewers,
                                       {}};
          replay_actions_menu(context);
          ImGui::EndPopup();
        }
      });
    };
    gui.frame(draw);
    gui.click(draw, at);
    gui.frame([&] {
      qh_test::in_plain_window([&] {
        open = ImGui::IsPopupOpen("actions");
      });
    });
    return open;
  }

  qh_test::HeadlessImGui gui{800, 600};
  std::unique_ptr<state::tab_state::TabState> state;
  task::replay_parser::SharedReplay replay;
  state::ui_memory::UiMemory memory;
  std::optional<bool> self_row;
  bool hide = false;
  bool changed = false;
  std::vector<replay::timeline_view::FileRequest> asked;
  replay::timeline_view::AskFile ask = [this](replay::timeline_view::FileRequest request,
                                              replay::timeline_view::FileChosen) {
    asked.push_back(std::move(request));
  };
  std::function<void(FileViewerEntry)> viewers;
};

// Rows of the menu in its popup at (0,0): padding 8, caption 13 + 4, buttons 19 + 4.
constexpr float row_y(int row) { return 8.0F + 17.0F + 23.0F * static_cast<float>(row) + 9.0F; }

TEST_F(ActionsMenuTest, TimelineEntryRequestsTheWindowAndCloses) {
  set("", false);
  EXPECT_FALSE(click(ImVec2(30, row_y(0))));
  EXPECT_EQ(memory.get<bool>(state::ui_memory::gui_id(state::ui_memory::keys::SHOW_TIMELINE)), true);
}

TEST_F(ActionsMenuTest, GameFolderShowsOpenInGameWhichAsksForConfirmation) {
  set("/games/brinmoor", false);
  EXPECT_FALSE(click(ImVec2(30, row_y(1))));
  const auto request = memory.take<state::ui_memory::ConfirmationRequest>(
      state::ui_memory::gui_id(state::ui_memory::keys::PENDING_CONFIRMATION_REQUEST));
  ASSERT_TRUE(request);
  EXPECT_EQ(*request,
            (state::ui_memory::ConfirmationRequest{state::ui_memory::ConfirmationRequest::OpenInGame{*replay->path}}));
}

TEST_F(ActionsMenuTest, WithoutAGameFolderTheMergeEntryFollowsTheTimelineAndAsksForAReplay) {
  set("", false);
  EXPECT_FALSE(click(ImVec2(30, row_y(1))));
  ASSERT_EQ(asked.size(), 1U);
  EXPECT_EQ(asked[0].kind, replay::timeline_view::FileRequest::Kind::OpenFile);
  EXPECT_EQ(asked[0].filter_name, "Krev Replays");
  EXPECT_EQ(asked[0].extension, "krevreplay");
}

}  // namespace
}  // namespace quillhaven::ui::inspector::panels

namespace quillhaven::ui::inspector::panels {
namespace {

TEST_F(ActionsMenuTest, AResultsExportKeepsTheMenuOpenAndReportsAReplayWithoutReports) {
  set("", false);
  // Timeline, merge, separator, the Export caption, the two chat rows, then "Results: JSON".
  EXPECT_TRUE(click(ImVec2(30, 148)));
  EXPECT_TRUE(asked.empty()) << "nothing to write before the replay is parsed";
  const auto toasts = state->toasts->copy();
  ASSERT_EQ(toasts.size(), 1U);
  EXPECT_EQ(toasts[0].level, state::tab_state::Toast::Level::Error);
  EXPECT_TRUE(toasts[0].text.ends_with(".json: no battle report for replay?")) << toasts[0].text;
}

}  // namespace
}  // namespace quillhaven::ui::inspector::panels

namespace quillhaven::ui::inspector::panels {
namespace {

TEST(ResultsExport, AParsedSampleBattleIsWrittenWhereThePickerAnswers) {
  auto replay = open_sample(0);
  task::replay_parser::testing::FakeSession session;
  ASSERT_TRUE(
      task::replay_parser::parse_and_build_report(*replay, task::replay_parser::testing::sample_build_text(), session));
  replay::timeline_view::Toasts toasts;
  const auto target = scratch("sample-results.csv");
  std::filesystem::remove(target);
  std::vector<replay::timeline_view::FileRequest> asked;
  const replay::timeline_view::AskFile answer = [&](replay::timeline_view::FileRequest request,
                                                    replay::timeline_view::FileChosen chosen) {
    asked.push_back(request);
    chosen(target);
  };
  std::shared_lock lock(replay->lock);
  export_results(*replay, ReplayExportFormat::Csv, false, answer, toasts);
  ASSERT_EQ(asked.size(), 1U);
  EXPECT_EQ(asked[0].kind, replay::timeline_view::FileRequest::Kind::SaveFile);
  EXPECT_EQ(asked[0].proposed_name, results_file_name(*replay, ReplayExportFormat::Csv));
  EXPECT_TRUE(toasts.copy().empty());
  const std::string text = read_file(target);
  EXPECT_TRUE(text.starts_with("player_name,player_clan,player_id,")) << text.substr(0, 80);
  const auto rows = std::count(text.begin(), text.end(), '\n');
  EXPECT_EQ(rows, static_cast<long>(replay->battle_report->players.size()) + 1) << "a header, then a row per player";
}

}  // namespace
}  // namespace quillhaven::ui::inspector::panels
