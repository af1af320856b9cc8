// Presets of a board: the names that may become files, the saved text as Python's json reads it, loading a
// preset and the "Default" board, deleting, the warnings of failures, and the preset bar driven as a user does.
#include "quillhaven/replay/tactics/board_presets.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"
#include "../../support/locale_scope.hpp"
#include "../../support/reachable.hpp"
#include "quillhaven/replay/tactics/board.hpp"
#include "quillhaven/replay/tactics/board_controls.hpp"
#include "quillhaven_viewmodel/tactics/annotation.hpp"

#include "krev_core/temp_dir.hpp"
#include "qh_test_log/capture.hpp"
#include "qh_test_paths/paths.hpp"
#include "qh_test_run/output.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace quillhaven;
using namespace quillhaven::replay::tactics;
namespace fs = std::filesystem;
namespace an = quillhaven_viewmodel::tactics::annotation;
using krev_replay_insights::cap_layout::CapLayout;
using replay::session_steps::AnnotationLayer;

// The log target the captures below listen to. Several tests count its events exactly, so an extra
// message under this target makes them fail.
constexpr const char* kTarget = "quillhaven::replay::minimap_view::tactics";

// APPDATA points into a folder of the test's own, so presets land where the test looks.
class Presets : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old value is copied into a string at once, because the pointer from getenv may no longer
    // hold after setenv.
    if (const char* old = std::getenv("APPDATA")) saved_ = old;
    ::setenv("APPDATA", temp_.path().c_str(), 1);
    board->cap_layouts = std::make_shared<krev_replay_insights::cap_layout::SharedCapLayoutDb>();
  }
  // The environment belongs to the whole process, so later tests would see the change. A variable
  // that was not set before is removed again, as an empty one would not be the same.
  void TearDown() override {
    if (saved_) {
      ::setenv("APPDATA", saved_->c_str(), 1);
    } else {
      ::unsetenv("APPDATA");
    }
  }
  fs::path data_dir() const { return temp_.path() / "Quillhaven" / "data"; }
  fs::path folder() const { return data_dir() / "tactics_presets"; }
  // Writes past the saving code, so a test can place broken files or files saved elsewhere. The
  // stream is a temporary and closes at the end of its statement, so the file is complete when the
  // next line reads it.
  void write(const std::string& file, std::string_view text) const {
    fs::create_directories(folder());
    std::ofstream(folder() / file, std::ios::binary) << text;
  }
  // A copy, so an undo tried on it leaves the board's own layer as it is.
  AnnotationLayer layer() const { return board->annotations->copy(); }

  krev_core::TempDir temp_{"qh-presets"};
  std::optional<std::string> saved_;
  std::shared_ptr<TacticsBoard> board = std::make_shared<TacticsBoard>();
  TacticsBoardState state;
};

TEST(PresetNames, OnlyOnePlainFileNameInsideTheFolderIsAccepted) {
  // "CONSOLE" only begins like the reserved device name CON and is allowed, as are blanks and dots
  // inside a name and letters beyond ASCII.
  for (const char* good : {"Alpha", "push b 2", "é-ß", "x.y", "CONSOLE"}) {
    EXPECT_TRUE(check_preset_name(good)) << good;
  }
  // The name with a NUL needs its length of 5, or the string would end at "nul" and test a device
  // name instead of a control character. With ".json" added, 251 letters make a file name of 256
  // bytes, one more than the 255 common file systems take.
  const std::vector<std::string> bad_names{"",
                                           ".",
                                           "..",
                                           ".hidden",
                                           "../x",
                                           "a/b",
                                           "a\\b",
                                           "c:d",
                                           "/abs",
                                           "tab\tname",
                                           "trail.",
                                           "trail ",
                                           "CON",
                                           std::string("nul\0x", 5),
                                           std::string(251, 'a')};
  for (const std::string& bad : bad_names) {
    const auto checked = check_preset_name(bad);
    // This has to be an ASSERT: error() may only be read when the check has failed.
    ASSERT_FALSE(checked) << bad;
    EXPECT_TRUE(checked.error().to_string().starts_with("the preset file could not be read or written: ")) << bad;
  }
}

TEST_F(Presets, ASavedBoardReadsBackInKeyOrderAndLoadsWithNewIds) {
  state.map_name = "spaces/10_bay";
  state.map_id = 10;
  state.mode = std::pair(10U, 42U);
  // One frozen point and one placed by hand, with ids 5 and 9 that should show up neither in the
  // file nor on the board that loads it.
  state.cap_points = {{5, 0, 0, 100.5F, -50.0F, 80.0F, true}, {9, 1, -1, 1.0F, 2.0F, 150.0F, false}};
  state.preset_name = "Alpha";
  const std::vector<quillhaven_viewmodel::tactics::Annotation> drawn{
      an::Line{{1, 2}, {3, 4}, {5, 6, 7, 8}, 2.5F}, an::Circle{{10, 20}, 30.0F, {1, 1, 1, 255}, 2.0F, true}};
  // The three vectors run in parallel: entry i of ids and owners belongs to annotation i, so they
  // are always filled together.
  board->annotations->with([&](AnnotationLayer& l) {
    l.annotations = drawn;
    l.ids = {111, 222};
    l.owners = {7, 8};
  });
  ASSERT_TRUE(save_board_preset(*board, state));
  // Saving also reads the list of names again, so the new preset is offered at once.
  EXPECT_EQ(state.preset_names, std::vector<std::string>{"Alpha"});
  const fs::path file = folder() / "Alpha.json";
  ASSERT_TRUE(fs::is_regular_file(file));

  // Python's json: the keys in their order, no point id, and the text exactly as indent=2 writes it.
  const std::string script =
      "import json,sys\n"
      "t=open(sys.argv[1],encoding='utf-8').read()\n"
      "top=json.loads(t,object_pairs_hook=lambda p:p)\n"
      "caps=dict(top)['cap_points']\n"
      "print(','.join(k for k,_ in top))\n"
      "print(';'.join(','.join(k for k,_ in c) for c in caps))\n"
      "print(json.dumps(json.loads(t),indent=2,ensure_ascii=False)==t.rstrip('\\n'))\n";
  const fs::path check = temp_.path() / "check.py";
  std::ofstream(check) << script;
  // Skipping ends the test here, so the loading half below does not run either on a machine
  // without Python.
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is missing";
  // The top level has no mode, which is why a loaded board ends up without one, and a point has
  // six keys with no id among them. The last line is True only if Python writes the same numbers
  // and indentation itself, a newline at the end aside.
  EXPECT_EQ(qh_test::program_output({"/usr/bin/python3", check.string(), file.string()}),
            "name,map_name,map_id,cap_points,annotations\n"
            "index,world_x,world_z,radius,team_id,frozen;index,world_x,world_z,radius,team_id,frozen\n"
            "True\n");

  // Into another board: its own next ids, no mode, the annotations new to the layer but undoable.
  const auto other = std::make_shared<TacticsBoard>();
  // The receiving board starts with values of its own in each place the preset must replace or
  // clear, so anything left over shows.
  TacticsBoardState into;
  into.next_cap_id = 20;
  into.mode = std::pair(1U, 1U);
  into.selected_cap = 3;
  // One line is already drawn, to be what the undo at the end brings back.
  other->annotations->with([](AnnotationLayer& l) {
    l.annotations = {an::Line{}};
    l.ids = {1};
    l.owners = {0};
  });
  const auto preset = load_tactics_preset("Alpha");
  ASSERT_TRUE(preset);
  apply_tactics_preset(*other, into, *preset);
  EXPECT_EQ(into.map_name, "spaces/10_bay");
  EXPECT_EQ(into.map_id, 10U);
  EXPECT_EQ(into.mode, std::nullopt);
  EXPECT_EQ(into.selected_cap, std::nullopt);
  EXPECT_EQ(into.preset_name, "Alpha");
  // The saved ids 5 and 9 are gone, and the points take 20 and 21 from this board's own counter.
  EXPECT_EQ(into.cap_points, (std::vector<BoardCapPoint>{{20, 0, 0, 100.5F, -50.0F, 80.0F, true},
                                                         {21, 1, -1, 1.0F, 2.0F, 150.0F, false}}));
  auto loaded = other->annotations->copy();
  EXPECT_EQ(loaded.annotations, drawn);
  // The owners 7 and 8 are not carried over: loaded annotations have owner 0.
  EXPECT_EQ(loaded.owners, (std::vector<std::uint64_t>{0, 0}));
  ASSERT_EQ(loaded.ids.size(), 2U);
  EXPECT_NE(loaded.ids[0], loaded.ids[1]);
  EXPECT_NE(loaded.ids[0], 111U);
  // A single undo brings back the line drawn before, so the load counts as one step however many
  // annotations it brings.
  qh_collab_ui::undo_annotations(loaded);
  EXPECT_EQ(loaded.annotations, std::vector<quillhaven_viewmodel::tactics::Annotation>{an::Line{}});
}

TEST_F(Presets, ARefusedNameIsReportedAndWritesNothing) {
  state.map_name = "spaces/10_bay";
  for (const char* bad : {"../escape", "a/b", ".hidden", "trail."}) {
    // A new capture for each name, so exactly one warning can be expected every time.
    qh_test::LogCapture log({kTarget});
    state.preset_name = bad;
    EXPECT_FALSE(save_board_preset(*board, state)) << bad;
    EXPECT_TRUE(state.preset_error.starts_with("failed to save preset: the preset file could not be read or written: "))
        << state.preset_error;
    const auto events = log.events();
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].level, spdlog::level::warn);
    // The bar and the log agree here because the interface is in English. The next test covers the
    // languages where they differ.
    EXPECT_EQ(events[0].message, state.preset_error);
  }
  // This is where "../escape" would land from the presets folder, one level up.
  EXPECT_FALSE(fs::exists(data_dir() / "escape.json"));
  // is_empty throws for a folder that does not exist, so this also shows that a refused save still
  // leaves the folder in place.
  EXPECT_TRUE(fs::is_empty(folder()));

  state.preset_name = "fine";
  EXPECT_TRUE(save_board_preset(*board, state));
  EXPECT_TRUE(state.preset_error.empty()) << "a save that worked clears the report";
}

// A failed save tells its reason on the bar in the language shown, the system's own text verbatim; the log keeps
// the English.
TEST_F(Presets, AFailedSaveIsReportedInTheLanguageShown) {
  state.map_name = "spaces/10_bay";
  // The system's wording differs between platforms, so it is asked for at run time instead of
  // being written into the expected texts.
  const std::string system = std::make_error_code(std::errc::invalid_argument).message();
  struct Case {
    const char* locale;
    bool no_storage;  // the data folder cannot be made: a file stands in its way
    std::string shown;
    std::string logged;
  };
  // The case without storage comes last, because it puts a file in place of the data folder and no
  // later case could save there.
  const std::vector<Case> cases{
      {"de", false,
       "Speichern der Vorlage fehlgeschlagen: die Vorlagendatei konnte nicht gelesen oder geschrieben werden: " +
           system +
           ": ein Vorlagenname muss ein einfacher Dateiname sein (nicht leer, kein Punkt am Anfang, kein Pfadtrenner, "
           "\":\", Steuerzeichen oder reservierter Gerätename, kein Punkt oder Leerzeichen am Ende)",
       "failed to save preset: the preset file could not be read or written: " + system +
           ": a preset name must be one plain file name (not empty, no leading dot, no path separator, \":\", "
           "control character, reserved device name or trailing dot or blank)"},
      {"ja", true, "プリセットを保存できませんでした: プリセットを保存するフォルダーがありません",
       "failed to save preset: there is no storage directory to keep presets in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const qh_test::LocaleScope scope(c.locale);
    state.preset_name = c.no_storage ? "fine" : "../escape";
    if (c.no_storage) {
      // The folder has to go first, since a file cannot be opened under the name of a directory.
      // With a file called Quillhaven in its place, the data folder below it cannot be made.
      fs::remove_all(temp_.path() / "Quillhaven");
      std::ofstream(temp_.path() / "Quillhaven") << "in the way";
    }
    qh_test::LogCapture log({kTarget});
    EXPECT_FALSE(save_board_preset(*board, state));
    // The report on the bar follows the locale of this pass, while the log line checked below
    // stays English for both cases.
    EXPECT_EQ(state.preset_error, c.shown);
    const auto events = log.events();
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].message, c.logged);
  }
}

TEST_F(Presets, DeleteActsOnlyOnListedNamesAndLogsAFailure) {
  // An empty object is enough, since listing and deleting go by the file name and do not need a
  // readable preset.
  write("keep.json", "{}");
  write("drop.json", "{}");
  struct Case {
    std::vector<std::string> listed;
    std::string name;
    bool keep_exists;
    bool drop_exists;
    std::vector<std::string> after;
    std::string warning;
  };
  // The cases share one folder and build on each other. The second removes drop.json, so the third
  // has a stale list that still names it, and its delete fails for want of the file.
  const std::vector<Case> cases{
      {{}, "keep", true, true, {"drop", "keep"}, ""},  // on disk but not listed (yet): left alone
      {{"drop", "keep"}, "drop", true, false, {"keep"}, ""},
      {{"drop", "keep"},
       "drop",
       true,
       false,
       {"keep"},
       "tactics: the preset could not be dropped name=drop why=the preset file could not be read or written: "},
  };
  for (const Case& c : cases) {
    qh_test::LogCapture log({kTarget});
    state.preset_names = c.listed;
    state.preset_name = c.name;
    delete_board_preset(state);
    // The name is cleared whether the delete worked, was left undone or failed.
    EXPECT_TRUE(state.preset_name.empty());
    EXPECT_EQ(fs::exists(folder() / "keep.json"), c.keep_exists);
    EXPECT_EQ(fs::exists(folder() / "drop.json"), c.drop_exists);
    // In the first case an empty list becomes "drop" and "keep", so the folder is read even when
    // nothing was deleted.
    EXPECT_EQ(state.preset_names, c.after) << "the list is read again";
    const auto events = log.events();
    if (c.warning.empty()) {
      EXPECT_TRUE(events.empty());
    } else {
      ASSERT_EQ(events.size(), 1U);
      EXPECT_TRUE(events[0].message.starts_with(c.warning)) << events[0].message;
    }
  }
}

TEST_F(Presets, APresetThatCannotBeReadLeavesTheBoardAndWarns) {
  // The value after "map_id" is missing, and the brace in its place stands on the third line,
  // which is the line the warning must name.
  write("broken.json", "{\n  \"name\": \"a\",\n  \"map_id\": }");
  struct Case {
    const char* name;
    std::string why;
    std::string position;
  };
  for (const Case& c : {Case{"gone", "the preset file could not be read or written: ", ""},
                        Case{"broken", "the preset did not parse: ", " at line 3 column "}}) {
    qh_test::LogCapture log({kTarget});
    // Loading takes only a name and returns nothing on failure. The board changes only when a
    // caller goes on to apply a preset, so a failed read has nothing to take back.
    EXPECT_FALSE(load_tactics_preset(c.name));
    const auto events = log.events();
    ASSERT_EQ(events.size(), 1U);
    const auto& event = events[0];
    EXPECT_EQ(event.level, spdlog::level::warn);
    // Only the start is compared, because the reason goes on with text from the system or the
    // parser.
    EXPECT_TRUE(event.message.starts_with(std::string("tactics: the preset could not be read name=") + c.name +
                                          " why=" + c.why))
        << event.message;
    EXPECT_NE(event.message.find(c.position), std::string::npos) << event.message;
  }
}

// 51 cap points and 1001 annotations: the board may show them, but what it shares must be what members accept.
TEST_F(Presets, APresetPastTheSessionsLimitsSharesOnlyWhatTheSyncsMayCarry) {
  std::ifstream fixture(qh_test_paths::source_dir() /
                        "components/quillhaven/tests/replay/tactics/fixtures/preset_past_sync_limits.json");
  ASSERT_TRUE(fixture);
  // Copied unchanged into the presets folder, so it is loaded by name like any other preset.
  write("many.json", std::string(std::istreambuf_iterator<char>(fixture), std::istreambuf_iterator<char>()));
  auto [commands_tx, commands_rx] = qh_collab_client::make_channel<replay::session_steps::SessionCommand>();
  // With the sending end set, applying a preset puts its sync commands in the channel, where the
  // test can read them.
  board->session_command_tx = commands_tx;
  const auto preset = load_tactics_preset("many");
  ASSERT_TRUE(preset);
  // Loading cuts nothing: all 51 points and 1001 annotations arrive, and the limits apply only to
  // what is shared.
  ASSERT_EQ(preset->cap_points.size(), 51U);
  ASSERT_EQ(preset->annotations.size(), 1001U);
  // A second target is captured as well, since both cuts have to be counted and they need not be
  // logged in the same place.
  qh_test::LogCapture log({kTarget, "quillhaven::replay::renderer"});
  apply_tactics_preset(*board, state, *preset);

  std::vector<qh_collab_client::CollabMessage> sent;
  // try_recv does not wait, so the loop ends once the queue is empty. Each sync command is rebuilt
  // as the message members would get, so that the protocol's own check can judge it.
  while (auto command = commands_rx.try_recv()) {
    if (auto* caps = std::get_if<replay::session_steps::command::SyncCapPoints>(&*command)) {
      sent.emplace_back(
          qh_collab_client::proto::CapPointSync{.board_id = caps->board_id, .cap_points = caps->cap_points});
    } else if (auto* sync = std::get_if<replay::session_steps::command::SyncAnnotations>(&*command)) {
      sent.emplace_back(qh_collab_client::proto::AnnotationSync{.board_id = sync->board_id,
                                                                .annotations = sync->annotations.annotations,
                                                                .owners = sync->annotations.owners,
                                                                .ids = sync->annotations.ids});
    }
  }
  // This has to stop the test, because the lines below reach into both messages by position: cap
  // points first, then annotations.
  ASSERT_EQ(sent.size(), 2U);
  for (const auto& message : sent) {
    const auto valid = qh_collab_client::proto::validate_message(message);
    EXPECT_TRUE(valid) << (valid ? "" : valid.error().to_string());
  }
  // One point of 51 and one annotation of 1001 are left out. For annotations the ids are counted,
  // as they must shrink together with the annotations and owners.
  EXPECT_EQ(sent[0].get_if<qh_collab_client::proto::CapPointSync>()->cap_points.size(), 50U);
  EXPECT_EQ(sent[1].get_if<qh_collab_client::proto::AnnotationSync>()->ids.size(), 1000U);
  EXPECT_EQ(log.events().size(), 2U) << "each cut is logged";
}

TEST_F(Presets, DefaultEmptiesTheLayerAndRestoresTheModesPoints) {
  // Its map id and scenario id form the pair (10, 42), the only mode this database can find.
  CapLayout known;
  known.map_id = 10;
  known.scenario_config_id = 42;
  known.points = {{0, 100.0F, -50.0F, 80.0F, 1, 0, true}};
  ASSERT_TRUE(board->cap_layouts->db.insert(known));
  struct Case {
    std::optional<std::pair<std::uint32_t, std::uint32_t>> mode;
    std::vector<BoardCapPoint> points;
  };
  // Only the first mode gets its point back, with the new id 50. A mode without a known layout and
  // no mode at all both leave the board without points.
  const std::vector<Case> cases{
      {std::pair(10U, 42U), {{50, 0, 0, 100.0F, -50.0F, 80.0F, true}}},
      {std::pair(10U, 43U), {}},  // a mode whose layout is not known
      {std::nullopt, {}},
  };
  for (const Case& c : cases) {
    state.mode = c.mode;
    // The reset changes all of this, so each pass sets it up again. The point with id 1 was placed
    // by hand and must be gone in all three cases.
    state.next_cap_id = 50;
    state.cap_points = {{1, 0, 1, 0.0F, 0.0F, 150.0F, false}};
    state.selected_cap = 1;
    state.preset_name = "Alpha";
    board->annotations->with([](AnnotationLayer& l) {
      l.annotations = {an::Line{}};
      l.ids = {1};
      l.owners = {0};
    });
    reset_tactics_board(*board, state);
    EXPECT_EQ(state.cap_points, c.points);
    EXPECT_EQ(state.selected_cap, std::nullopt);
    EXPECT_TRUE(state.preset_name.empty());
    auto after = layer();
    // The parallel vectors have to empty together, or an id or owner would be left without its
    // annotation.
    EXPECT_TRUE(after.annotations.empty() && after.ids.empty() && after.owners.empty());
    qh_collab_ui::undo_annotations(after);
    EXPECT_EQ(after.annotations.size(), 1U) << "the annotations come back with an undo";
  }
}

// The preset bar in a window of its own, wide enough for the row.
void draw_bar(TacticsBoard& board, TacticsBoardState& state) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(1000, 400));
  ImGui::Begin("board", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
  preset_bar(board, state);
  ImGui::End();
}

// The board's bottom panel wraps: each control is drawn whole inside the board, at the window's least width too.
TEST_F(Presets, TheBottomPanelKeepsEveryControlInReachAtEachWidth) {
  // The display is wider than the 1600 at which the rows are expected on one line.
  qh_test::HeadlessImGui gui(1700.0F, 600.0F);
  // With no map chosen the row shows no "Mode:", and that entry could not be found.
  state.map_name = "spaces/10_bay";
  const std::vector<std::string> entries{
      "Map:", "Mode:", "Preset:", "Save", "Delete", "Load Preset", "Populate Caps from Replays"};
  for (const float width : qh_test::kToolbarWidths) {
    SCOPED_TRACE(width);
    const auto draw = qh_test::in_window_sized(width, 400, [&] { tactics_bottom_panel_content(*board, state); });
    // ImGui takes some sizes from the frame before, so the first frame lets the layout settle and
    // the second one is measured.
    gui.frame(draw);
    gui.frame(draw);
    const float lowest =
        qh_test::expect_drawn_within(entries, ImVec2(0, 0), ImVec2(qh_test::content_right(width), 400));
    if (width >= 1600.0F) {
      // Each width must keep the controls within the window, but only a wide one is held to fewer
      // than four rows. That catches a panel that wraps where it has no need to.
      EXPECT_LT(lowest, 4 * ImGui::GetFrameHeightWithSpacing()) << "a wide board keeps each row on one line";
    }
  }
}

// The panel's labels and buttons read in the language chosen now, each drawn whole (a cut one loses glyphs). The
// headless font has Latin glyphs only, so the closing "…" is left out.
TEST_F(Presets, TheBottomPanelReadsInTheInterfaceLanguage) {
  struct Case {
    const char* locale;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases{
      {"en", {"Map:", "Mode:", "Preset:", "Save", "Delete", "Load Preset", "Populate Caps from Replays"}},
      {"de",
       {"Karte:", "Modus:", "Vorlage:", "Speichern", "Löschen", "Vorlage laden",
        "Eroberungspunkte aus Replays ermitteln"}},
      {"fr",
       {"Carte :", "Préréglage :", "Enregistrer", "Supprimer", "Charger un préréglage",
        "Remplir les points de capture depuis les replays"}},
  };
  // One interface lives through all the languages, so labels kept from an earlier pass would show
  // up as wrong text.
  qh_test::HeadlessImGui gui(1700.0F, 600.0F);
  state.map_name = "spaces/10_bay";
  const auto draw = qh_test::in_window_sized(1600.0F, 400, [&] { tactics_bottom_panel_content(*board, state); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    const qh_test::LocaleScope scope(c.locale);
    gui.frame(draw);
    gui.frame(draw);
    for (const auto& text : c.shown) EXPECT_TRUE(qh_test::drawn_text_centre(text)) << text;
    // The absence check is left out for English, where these two texts are the right ones.
    if (std::string_view(c.locale) != "en") {
      EXPECT_FALSE(qh_test::drawn_text_centre("Populate Caps from Replays")) << "no English left";
      EXPECT_FALSE(qh_test::drawn_text_centre("Preset:")) << "no English left";
    }
  }
}

// The list of presets offers "Default" and says when none is saved, in the language chosen now.
TEST_F(Presets, ThePresetListReadsInTheInterfaceLanguage) {
  struct Case {
    const char* locale;
    const char* default_entry;
    const char* none_saved;
  };
  const std::vector<Case> cases{
      {"en", "Default", "No saved presets"},
      {"de", "Standard", "Keine gespeicherten Vorlagen"},
      {"fr", "Par défaut", "Aucun préréglage enregistré"},
  };
  qh_test::HeadlessImGui gui;
  // The menu is drawn straight into a window, so no combo box has to be opened first. Nothing has
  // been saved in this test's folder, which is why the entry for an empty list appears.
  const auto draw = qh_test::in_window_sized(600.0F, 300, [&] { tactics_preset_menu(*board, state); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    const qh_test::LocaleScope scope(c.locale);
    gui.frame(draw);
    EXPECT_TRUE(qh_test::drawn_text_centre(c.default_entry));
    EXPECT_TRUE(qh_test::drawn_text_centre(c.none_saved));
  }
}

TEST_F(Presets, TheBarSavesListsLoadsAndDeletesAsAUserClicks) {
  qh_test::HeadlessImGui gui;
  const auto draw = [&] { draw_bar(*board, state); };
  // Draws a frame before searching, so the answer fits the current state. With skip, that many
  // earlier matches are passed over.
  const auto centre = [&](std::string_view text, std::size_t skip = 0) {
    gui.frame(draw);
    return qh_test::drawn_text_centre(text, skip);
  };
  const auto click = [&](std::string_view text) {
    const auto at = centre(text);
    // A missing text ends only this lambda, and the steps after it still run.
    ASSERT_TRUE(at) << text;
    gui.click(draw, *at);
  };

  // Without a map, and with a map but no name, "Save" does nothing.
  state.preset_name = "Beta";
  click("Save");
  state.preset_name.clear();
  state.map_name = "spaces/10_bay";
  click("Save");
  // The folder may not have been made at all, and is_empty would throw for it, so its existence is
  // asked first.
  EXPECT_FALSE(fs::exists(folder()) && !fs::is_empty(folder()));

  // A refused name is told on the button, with the reason on hover.
  state.preset_name = "../up";
  // The click also leaves the pointer on the button, and that is what brings up the tooltip
  // checked next.
  click("Save");
  gui.frame(draw);  // a tooltip is measured in the frame it appears and drawn from the next
  EXPECT_TRUE(centre("failed to save preset")) << "the pointer rests on Save";

  // Typed into the name field, then saved.
  state.preset_name.clear();
  // "name" is the text the field shows while it is empty, so the name has to be cleared before the
  // field can be found.
  const auto field = centre("name");
  ASSERT_TRUE(field);
  gui.click(draw, *field);
  gui.type("Beta");
  // The typed letters are taken in while a frame is drawn, so the state is read only after one
  // more.
  gui.frame(draw);
  EXPECT_EQ(state.preset_name, "Beta");
  EXPECT_TRUE(state.preset_error.empty()) << "a new name clears the report";
  click("Save");
  EXPECT_TRUE(fs::exists(folder() / "Beta.json"));
  // The first match is the text in the field, so one is skipped to reach the combo box.
  EXPECT_TRUE(centre("Beta", 1)) << "the combo box shows a saved name beside the field";
  EXPECT_FALSE(centre("Load Preset"));

  // A preset saved elsewhere shows up when the list opens; picking it loads it.
  write("Gamma.json", R"({"name": "Gamma", "map_name": "spaces/20_strait", "map_id": 20, "cap_points": [],
                          "annotations": []})");
  // A name that is not in the list makes the combo box read "Load Preset" again, which gives the
  // next click its target.
  state.preset_name = "unsaved";
  click("Load Preset");
  EXPECT_TRUE(centre("Default"));
  click("Gamma");
  EXPECT_EQ(state.map_name, "spaces/20_strait");
  EXPECT_EQ(state.preset_name, "Gamma");

  // Picking the preset put "Gamma" in the field, and opening the list had read its name, so the
  // delete finds it listed and acts on it.
  click("Delete");
  EXPECT_FALSE(fs::exists(folder() / "Gamma.json"));
  EXPECT_TRUE(state.preset_name.empty());
  // Removed behind the bar's back: the list can only turn out empty if opening it reads the folder
  // again.
  fs::remove(folder() / "Beta.json");
  click("Load Preset");
  EXPECT_TRUE(centre("No saved presets"));
}

}  // namespace
