// A board's map and mode choice: which maps are offered and how they are ordered and labelled, what picking a
// map or a mode does to the board, and the two combo boxes driven as a user does.
#include "quillhaven/replay/tactics/board_choices.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"
#include "quillhaven/app/task_results/map_name.hpp"
#include "quillhaven/replay/tactics/board_controls.hpp"

#include "dovuzeruro/data/vfs.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <thread>

namespace {

using namespace quillhaven;
using namespace quillhaven::replay::tactics;
using dovuzeruro::data::MemoryFs;
using dovuzeruro::data::VirtualPath;
using krev_replay_insights::cap_layout::CapLayoutPoint;

// Counts the directory listings a file system is asked for.
class CountingFs final : public dovuzeruro::data::FileSystem {
 public:
  explicit CountingFs(const std::map<std::string, std::vector<std::uint8_t>>& files) : inner_(files) {}
  std::expected<std::vector<std::string>, dovuzeruro::data::VfsError> read_dir(std::string_view path) const override {
    // Counted before forwarding, so a listing that fails counts too. The other three calls pass
    // through uncounted, so looking up a single file never changes the number.
    ++listings;
    return inner_.read_dir(path);
  }
  std::expected<dovuzeruro::data::VfsReader, dovuzeruro::data::VfsError> open_file(
      std::string_view path) const override {
    return inner_.open_file(path);
  }
  std::expected<dovuzeruro::data::Metadata, dovuzeruro::data::VfsError> metadata(std::string_view path) const override {
    return inner_.metadata(path);
  }
  std::expected<bool, dovuzeruro::data::VfsError> exists(std::string_view path) const override {
    return inner_.exists(path);
  }
  // Mutable because read_dir is const, and atomic so the count stays whole if listings come from
  // more than one thread.
  mutable std::atomic<int> listings{0};

 private:
  MemoryFs inner_;
};

const std::map<std::string, std::vector<std::uint8_t>> kSpaces{
    {"spaces/10_bay/minimap.png", {1}},
    {"spaces/20_water_only/minimap_water.png", {1}},
    {"spaces/30_no_picture/space.settings", {1}},
    {"spaces/Dockyard/minimap.png", {1}},
    {"spaces/Dock/minimap.png", {1}},
    {"spaces/Doc/minimap.png", {1}},
    {"spaces/readme.png", {1}},
    {"spaces/40_nested/deeper/minimap.png", {1}},
};

// Each build gets the same first argument, 1, so the cache test below would fail if the cache told
// builds apart by that number alone.
data::game_data::SharedBuildData build_over(std::shared_ptr<const dovuzeruro::data::FileSystem> fs) {
  return std::make_shared<data::game_data::SharedBuild>(data::game_data::BuildData(1, VirtualPath(std::move(fs))));
}

// The two ids have the same type, so swapping them compiles without a word: the map comes first,
// then the scenario.
CapLayout layout(std::uint32_t map, std::uint32_t scenario, std::string map_name, std::string scenario_name,
                 std::vector<CapLayoutPoint> points) {
  CapLayout out;
  out.map_id = map;
  out.scenario_config_id = scenario;
  out.map_name = std::move(map_name);
  out.scenario = std::move(scenario_name);
  out.points = std::move(points);
  return out;
}

TEST(TacticsMapChoices, FoldersWithAMinimapAreMapsAndPortScenesAreNot) {
  const auto fs = std::make_shared<MemoryFs>(kSpaces);
  EXPECT_EQ(list_map_folders(VirtualPath(fs)),
            (std::vector<std::string>{"spaces/10_bay", "spaces/20_water_only", "spaces/Doc"}));
  EXPECT_TRUE(list_map_folders(VirtualPath(std::make_shared<MemoryFs>(
                                   std::map<std::string, std::vector<std::uint8_t>>{{"gui/x.png", {1}}})))
                  .empty())
      << "a build without a spaces folder offers no folder";

  // One listing per build, however often the list is drawn; another build is listed anew.
  const auto counting = std::make_shared<CountingFs>(kSpaces);
  const auto build = build_over(counting);
  replay::board_state::MapChoiceCache cache;
  for (int frame = 0; frame < 5; ++frame) EXPECT_EQ(cached_map_folders(cache, build).size(), 3U);
  // The count is remembered rather than fixed, since one listing of the maps may read several
  // directories. What matters is that it is above zero and stands still over the next five draws.
  const int once = counting->listings.load();
  EXPECT_GT(once, 0);
  for (int frame = 0; frame < 5; ++frame) (void)cached_map_folders(cache, build);
  EXPECT_EQ(counting->listings.load(), once);
  // An empty build after one with three folders: the empty answer shows the old list was dropped,
  // and the count shows this file system was really asked.
  const auto other = std::make_shared<CountingFs>(std::map<std::string, std::vector<std::uint8_t>>{});
  EXPECT_TRUE(cached_map_folders(cache, build_over(other)).empty());
  EXPECT_GT(other->listings.load(), 0);
  EXPECT_TRUE(cached_map_folders(cache, nullptr).empty());
}

TEST(TacticsMapChoices, KnownMapsAndFoldersJoinSortedByDisplayNameWithVariants) {
  // Display names by a table, so the order is the names' and not the ids' or the sources'.
  const std::map<std::string, std::string, std::less<>> names{
      {"spaces/10_bay", "Bay"}, {"spaces/20_strait", "Strait"}, {"spaces/21_strait", "Strait"}, {"spaces/30_ab", "Ab"},
      {"spaces/40_a", "A"},     {"spaces/50_b", "B"},           {"spaces/22_strait", "Strait"}};
  // The map's transparent comparison lets find take a string_view directly. A name outside the
  // table is shown as it is.
  const auto display = [&](std::string_view name) {
    const auto found = names.find(name);
    return found != names.end() ? found->second : std::string(name);
  };
  const std::vector<std::pair<std::uint32_t, std::string>> known{
      {7, "spaces/20_strait"}, {9, "spaces/10_bay"}, {11, "spaces/50_b"}};
  // "10_bay" is the database's map too: listed once, with its id.
  const std::vector<std::string> folders{"spaces/22_strait", "spaces/30_ab", "spaces/10_bay", "spaces/21_strait",
                                         "spaces/40_a"};
  // An id of 0 marks a folder the database does not know. The three Straits come in as 20 from the
  // database, then 22 and 21 from the folders, and keep that order, so the path must not break
  // ties. Variant numbers follow the sorted order.
  const std::vector<MapChoice> expected{
      {0, "spaces/40_a", "A"},
      {0, "spaces/30_ab", "Ab"},  // a prefix sorts first
      {11, "spaces/50_b", "B"},
      {9, "spaces/10_bay", "Bay"},
      {7, "spaces/20_strait", "Strait (variant 1)"},  // equal names keep their list order
      {0, "spaces/22_strait", "Strait (variant 2)"},
      {0, "spaces/21_strait", "Strait (variant 3)"},
  };
  EXPECT_EQ(tactics_map_choices(known, folders, display), expected);

  // Without game data a folder shows its tidied name and sorts under it.
  const std::vector<std::string> plain{"spaces/12_harbor_lights", "spaces/05_zulu"};
  // "harbor lights" comes before "zulu" although its folder number 12 is higher than 05, so the
  // number in the path has no say in the order.
  const auto shown = tactics_map_choices(
      {}, plain, [](std::string_view name) { return app::task_results::localized_map_name(name, std::nullopt); });
  EXPECT_EQ(shown,
            (std::vector<MapChoice>{{0, "spaces/12_harbor_lights", "harbor lights"}, {0, "spaces/05_zulu", "zulu"}}));
}

TEST(TacticsMapChoices, RepeatedLabelsBecomeNumberedVariants) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> labels;
  };
  // Labels keep the order of the names. Once a name repeats, its first use is numbered too, so "A"
  // at places 0, 2 and 3 becomes variants 1, 2 and 3 while "B" between them stays bare.
  const std::vector<Case> cases{
      {{}, {}},
      {{"A", "B"}, {"A", "B"}},
      {{"A", "B", "A", "A"}, {"A (variant 1)", "B", "A (variant 2)", "A (variant 3)"}},
      {{"", ""}, {" (variant 1)", " (variant 2)"}},
  };
  for (const Case& c : cases) EXPECT_EQ(label_map_choices(c.names), c.labels);

  // The first two layouts differ only in their scenario id, which the label does not show, so they
  // need variant numbers. The count in the label is the number of points.
  const auto a = layout(1, 1, "spaces/x", "Domination", {{}, {}});
  const auto b = layout(1, 2, "spaces/x", "Domination", {{}, {}});
  const auto c = layout(1, 3, "spaces/x", "Standard", {{}});
  const std::vector<const CapLayout*> layouts{&a, &b, &c};
  EXPECT_EQ(label_layout_choices(layouts, nullptr),
            (std::vector<std::string>{"Domination - 2 caps (variant 1)", "Domination - 2 caps (variant 2)",
                                      "Standard - 1 caps"}));
}

struct Board {
  std::shared_ptr<TacticsBoard> board = std::make_shared<TacticsBoard>();
  TacticsBoardState state;
  // The layout database starts empty, and its mutex is the one the combo box test takes from a
  // second thread.
  Board() { board->cap_layouts = std::make_shared<krev_replay_insights::cap_layout::SharedCapLayoutDb>(); }
};

TEST(TacticsModeChoice, AModeGivesFrozenPointsWithNewIdsAndBlankClearsThem) {
  Board b;
  // A layout point reads index, x, z, radius, a number the board does not keep, team and frozen. A
  // board point puts its id, index and team first, so -1 in the first point ends up in third place
  // below.
  const auto domination = layout(10, 42, "spaces/10_bay", "Domination",
                                 {{0, 100.0F, -50.0F, 80.0F, 1, -1, true}, {1, 5.0F, 6.0F, 0.0F, 0, 0, true}});
  // The map has to be chosen before the mode, because choosing a map clears the mode.
  choose_tactics_map(*b.board, b.state, 10, "spaces/10_bay");
  b.state.next_cap_id = 5;
  b.state.selected_cap = 3;
  choose_tactics_mode(*b.board, b.state, &domination, "Domination - 2 caps");
  // The pair holds the map id first and the scenario id second.
  EXPECT_EQ(b.state.mode, std::pair(10U, 42U));
  EXPECT_EQ(b.state.mode_label, "Domination - 2 caps");
  EXPECT_EQ(b.state.selected_cap, std::nullopt);
  const std::vector<BoardCapPoint> first{{5, 0, -1, 100.0F, -50.0F, 80.0F, true},
                                         {6, 1, 0, 5.0F, 6.0F, 0.5F, true}};  // a radius of 0 cannot be drawn
  EXPECT_EQ(b.state.cap_points, first);

  // A point placed by hand is not frozen; choosing the same mode again replaces it too, with ids never used.
  b.state.cap_points.push_back({b.state.next_cap_id++, 2, -1, 0.0F, 0.0F, 150.0F, false});
  // The first choice used ids 5 and 6 and the point placed by hand took 7, so the same layout now
  // gets 8 and 9. An id kept from before therefore cannot point at a different cap.
  choose_tactics_mode(*b.board, b.state, &domination, "Domination - 2 caps");
  ASSERT_EQ(b.state.cap_points.size(), 2U);
  EXPECT_EQ(b.state.cap_points[0].id, 8U);
  EXPECT_EQ(b.state.cap_points[1].id, 9U);
  EXPECT_TRUE(b.state.cap_points[0].frozen && b.state.cap_points[1].frozen);

  // A null layout stands for the "Blank" entry, which removes the label along with the mode.
  choose_tactics_mode(*b.board, b.state, nullptr, {});
  EXPECT_EQ(b.state.mode, std::nullopt);
  EXPECT_EQ(b.state.mode_label, std::nullopt);
  EXPECT_TRUE(b.state.cap_points.empty());

  // Picking a map, the shown one included, drops its mode and points.
  choose_tactics_mode(*b.board, b.state, &domination, "Domination - 2 caps");
  // Ids 5 to 9 are used up and "Blank" takes none, so the points just placed are 10 and 11, and
  // the selection names a real one.
  b.state.selected_cap = 10;
  choose_tactics_map(*b.board, b.state, 10, "spaces/10_bay");
  EXPECT_EQ(b.state.map_name, "spaces/10_bay");
  EXPECT_EQ(b.state.map_id, 10U);
  EXPECT_EQ(b.state.mode, std::nullopt);
  EXPECT_TRUE(b.state.cap_points.empty());
  EXPECT_EQ(b.state.selected_cap, std::nullopt);
  EXPECT_TRUE(b.state.map_image_dirty);
}

TEST(TacticsModeChoice, LayoutPlacesThatAreNoNumbersAreKeptDrawable) {
  TacticsBoardState state;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Coordinates that are not finite become 0 and the radius becomes the smallest one, 0.5. NaN
  // compares false with everything, so an ordinary range check alone would not reliably catch it.
  // The id 1 is the first a fresh state gives out.
  replace_cap_points_with_layout(state, layout(1, 1, "m", "s", {{3, nan, inf, nan, 0, 1, true}}));
  ASSERT_EQ(state.cap_points.size(), 1U);
  EXPECT_EQ(state.cap_points[0], (BoardCapPoint{1, 3, 1, 0.0F, 0.0F, 0.5F, true}));
}

// The board's bottom row in a window wide enough for both combo boxes.
void draw_selector(TacticsBoard& board, TacticsBoardState& state) {
  // Position and size apply to the next Begin, so both have to be set before it.
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(900, 500));
  ImGui::Begin("board", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
  map_selector(board, state);
  ImGui::End();
}

TEST(TacticsMapSelector, PickingAMapThenAModeFromTheComboBoxes) {
  Board b;
  {
    // Drawing the row needs this same mutex, so the block ends and frees it before the first
    // frame.
    std::lock_guard lock(b.board->cap_layouts->mutex);
    ASSERT_TRUE(b.board->cap_layouts->db.insert(
        layout(10, 42, "spaces/10_bay", "Domination", {{0, 100.0F, -50.0F, 80.0F, 1, -1, true}})));
    // The same map id with another scenario id: the map is offered once and has two modes.
    ASSERT_TRUE(b.board->cap_layouts->db.insert(
        layout(10, 43, "spaces/10_bay", "Standard",
               {{0, 1.0F, 1.0F, 80.0F, 1, 0, true}, {1, 2.0F, 2.0F, 80.0F, 1, 1, true}})));
  }
  b.board->game_data = build_over(std::make_shared<MemoryFs>(kSpaces));
  qh_test::HeadlessImGui gui;
  const auto draw = [&] { draw_selector(*b.board, b.state); };
  // Draws a frame first, so the place clicked belongs to the current state. A failed ASSERT leaves
  // only this lambda, and the test goes on after it.
  const auto click_text = [&](std::string_view text) {
    gui.frame(draw);
    const auto at = qh_test::drawn_text_centre(text);
    ASSERT_TRUE(at) << text;
    gui.click(draw, *at);
  };

  gui.frame(draw);
  EXPECT_FALSE(qh_test::drawn_text_centre("Mode:")) << "no mode before a map";
  click_text("Select map");
  // The database's map and the two folders, by display name.
  gui.frame(draw);
  for (const char* name : {"bay", "water only", "Doc"}) EXPECT_TRUE(qh_test::drawn_text_centre(name)) << name;
  // This map exists only as a folder, so it is chosen with id 0, whereas "bay" below brings the id
  // 10 of its layouts.
  click_text("water only");
  EXPECT_EQ(b.state.map_name, "spaces/20_water_only");
  EXPECT_EQ(b.state.map_id, 0U);

  click_text("water only");  // the combo box now shows the map
  click_text("bay");
  EXPECT_EQ(b.state.map_name, "spaces/10_bay");
  EXPECT_EQ(b.state.map_id, 10U);

  click_text("Blank");  // the mode combo box
  gui.frame(draw);
  EXPECT_TRUE(qh_test::drawn_text_centre("Domination - 1 caps"));
  click_text("Standard - 2 caps");
  EXPECT_EQ(b.state.mode, std::pair(10U, 43U));
  ASSERT_EQ(b.state.cap_points.size(), 2U);
  gui.frame(draw);
  EXPECT_TRUE(qh_test::drawn_text_centre("Standard - 2 caps")) << "the combo box shows the mode";

  // While another thread holds the layouts the row waits, without blocking the frame.
  std::promise<void> locked;
  std::promise<void> release;
  // The first promise reports that the mutex is held, the second tells the thread to let it go.
  // Without waiting for the first, the frames below could run before the lock is taken and prove
  // nothing.
  std::thread holder([&] {
    std::lock_guard lock(b.board->cap_layouts->mutex);
    locked.set_value();
    release.get_future().wait();
  });
  locked.get_future().wait();
  // The row must still show the chosen mode here, or there would be no text to click. A blocking
  // lock in the row would hang the test, since the release comes only after these frames.
  click_text("Standard - 2 caps");
  gui.frame(draw);
  EXPECT_FALSE(qh_test::drawn_text_centre("Blank"));
  // The release has to come before the join, because the thread waits for it while holding the
  // mutex.
  release.set_value();
  holder.join();
  // The list did not open while the layouts were locked, so it takes another click before "Blank"
  // can be picked.
  click_text("Standard - 2 caps");
  click_text("Blank");
  EXPECT_TRUE(b.state.cap_points.empty());
  EXPECT_EQ(b.state.mode, std::nullopt);
}

}  // namespace
