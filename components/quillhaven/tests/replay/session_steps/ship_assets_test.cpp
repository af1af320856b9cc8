// Ship assets loaded once on demand, and the renderer windows' armor-view requests.
#include "fakes.hpp"

#include "qh_test_log/capture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace quillhaven;
using namespace session_fakes;

// Tests run_ship_assets, which loads ship assets when a renderer window first asks for an armor
// view and opens the viewers once they are there. The fixture queues requests on a fake window and
// runs frames, while FakeArmor counts loads and holds each one back until the test fills its
// promise. The load blocks on that promise while frames keep returning, so it runs beside them and
// its result is picked up by a later frame. Requests that cannot be met stay in the window's
// queue, and the tests read its length to tell waiting from done.
std::shared_ptr<const ShipAssets> some_assets() {
  return std::make_shared<const ShipAssets>(ShipAssets{{}, dovuzeruro::data::VirtualPath(nullptr), nullptr, {}});
}

// Knows ships 5 and 6 only; any other id, such as 77, gives nullopt, which is how a test asks for
// a ship the battle lacks.
class Battle final : public BattleShips {
 public:
  std::optional<BattleShipEntry> find_ship(std::uint32_t id) const override {
    if (id == 5 || id == 6) return BattleShipEntry{id, "ship " + std::to_string(id)};
    return std::nullopt;
  }
};

// The armor view: the load waits until the test lets it finish.
class FakeArmor final : public ArmorViewPort {
 public:
  // Atomic because the load counts itself on its own thread while the test reads the number.
  std::atomic<int> loads{0};
  std::promise<ShipAssetsResult> outcome;
  // A shared future can be read repeatedly, so an unwanted second load would show up in the
  // counter instead of failing on a future already used.
  std::shared_future<ShipAssetsResult> finished = outcome.get_future().share();
  int renderers_made = 0;
  std::shared_ptr<const ShipAssets> elsewhere;  // what the armor tab loaded
  std::vector<std::shared_ptr<const ShipAssets>> shared;
  std::vector<std::uint32_t> viewers_for;
  std::vector<std::string> files_read;
  bool build = true;
  std::uint32_t not_ready = 0;  // a ship whose bridge knows no roster yet

  std::shared_ptr<const BuildFiles> current_build_files() override {
    return build ? std::make_shared<const BuildFiles>(BuildFiles{dovuzeruro::data::VirtualPath(nullptr), nullptr})
                 : nullptr;
  }
  ShipAssetsResult load_ship_assets(const std::shared_ptr<const BuildFiles>&) override {
    ++loads;
    // Blocks until outcome is set. A test may set it before the load starts, in which case the
    // load returns at once.
    return finished.get();
  }
  std::optional<std::vector<std::string>> ship_list_nations() override {
    // The repeated "usa" checks that a flag is read once per nation, and "atlantis", whose file
    // read fails, that a nation without a flag is left out of the table.
    return std::vector<std::string>{"usa", "japan", "usa", "atlantis"};
  }
  std::optional<std::vector<std::uint8_t>> read_build_file(const std::string& path) override {
    files_read.push_back(path);
    if (path.find("atlantis") != std::string::npos) return std::nullopt;
    return std::vector<std::uint8_t>{0x89, 'P'};
  }
  std::shared_ptr<Viewport3dRenderer> create_viewport_renderer(const GpuRenderState&) override {
    ++renderers_made;
    return std::make_shared<Viewport3dRenderer>();
  }
  std::shared_ptr<const ShipAssets> loaded_ship_assets() override { return elsewhere; }
  void share_ship_assets(const std::shared_ptr<const ShipAssets>& assets) override { shared.push_back(assets); }
  quillhaven::app::frame::ArmorViewerHandle create_armor_viewer(const RendererWindow&, const BattleShipEntry& ship,
                                                                const ArmorViewRequest&,
                                                                const std::shared_ptr<const ShipAssets>&,
                                                                const std::shared_ptr<Viewport3dRenderer>&,
                                                                const std::shared_ptr<GpuRenderState>&) override {
    // The attempt is recorded before the readiness check, so viewers_for also holds ships for
    // which no viewer was made.
    viewers_for.push_back(ship.ship_id);
    if (ship.ship_id == not_ready) return nullptr;
    return quillhaven::util::threads::make_shared_locked<quillhaven::app::frame::ArmorViewerWindow>();
  }
};

class ShipAssetsStep : public ::testing::Test {
 protected:
  void SetUp() override {
    steps.armor = armor;
    steps.gpu_render_state = std::make_shared<GpuRenderState>();
    window = fake_renderer_window("r");
    steps.renderer_windows->with([&](auto& w) { w.push_back(window); });
  }
  void request(std::uint32_t ship) {
    window->shared->with([&](RendererShared& s) { s.armor_view_requests.push_back({battle, ship}); });
  }
  std::size_t queued() const {
    return window->shared->with([](auto& s) { return s.armor_view_requests.size(); });
  }
  void frame() { run_ship_assets(*state, steps, viewers); }
  // Runs frames until the load's result has been taken in.
  void frame_until_settled() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The deadline turns a load that never arrives into a failed assertion instead of an endless
    // test. When nothing is loading, the loop runs no frame at all.
    while (std::holds_alternative<ShipAssetsLoading>(steps.ship_assets) && std::chrono::steady_clock::now() < give_up) {
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(std::holds_alternative<ShipAssetsLoading>(steps.ship_assets));
  }

  std::unique_ptr<quillhaven::state::tab_state::TabState> state = quillhaven::state::tab_state::TabState::create(
      [] { return std::make_shared<quillhaven::state::tab_state::HullforgeClient>(); });
  std::shared_ptr<FakeArmor> armor = std::make_shared<FakeArmor>();
  std::shared_ptr<const BattleShips> battle = std::make_shared<Battle>();
  std::shared_ptr<RendererWindow> window;
  std::vector<quillhaven::app::frame::ArmorViewerHandle> viewers;
  SessionSteps steps;
};

TEST_F(ShipAssetsStep, TheFirstRequestStartsOneLoadAndViewsOpenOnceItArrives) {
  frame();
  EXPECT_TRUE(std::holds_alternative<ShipAssetsNotStarted>(steps.ship_assets)) << "nothing asked yet";
  request(5);
  frame();
  // Requests made during the load join the queue without starting another load: 5, 6 and 77 make
  // the three counted below.
  request(6);
  request(77);
  frame();
  frame();
  ASSERT_TRUE(std::holds_alternative<ShipAssetsLoading>(steps.ship_assets));
  EXPECT_EQ(steps.viewport_renderer != nullptr, true);
  EXPECT_EQ(armor->renderers_made, 1);
  EXPECT_EQ(queued(), 3u);
  EXPECT_TRUE(viewers.empty());

  armor->outcome.set_value(some_assets());
  frame_until_settled();
  EXPECT_EQ(armor->loads.load(), 1);
  EXPECT_TRUE(std::holds_alternative<ShipAssetsLoaded>(steps.ship_assets));
  ASSERT_EQ(armor->shared.size(), 1u) << "the armor tab gets the assets loaded here";
  EXPECT_EQ(armor->shared.front(), std::get<ShipAssetsLoaded>(steps.ship_assets).assets);
  // Gives the queued requests a frame in which the assets are already loaded, so that 5 and 6 must
  // be open by now.
  frame();
  EXPECT_EQ(armor->viewers_for, (std::vector<std::uint32_t>{5, 6}));
  EXPECT_EQ(viewers.size(), 2u);
  EXPECT_EQ(queued(), 1u) << "a ship the battle does not have stays queued";
  frame();
  EXPECT_EQ(viewers.size(), 2u);
  EXPECT_EQ(armor->loads.load(), 1);

  EXPECT_EQ(steps.icon_list, (std::vector<std::string>{"usa", "japan", "usa", "atlantis"}));
  // Four names stay in the list, three different flags are read, and two reach the table because
  // the read for "atlantis" fails.
  ASSERT_EQ(steps.icon_table.size(), 2u);
  EXPECT_EQ(steps.icon_table.at("japan")->path, "gui/nation_flags/tiny/flag_japan.png");
  EXPECT_EQ(armor->files_read.size(), 3u) << "each nation's flag is read once";
}

TEST_F(ShipAssetsStep, AFailedLoadIsLoggedOnceAndNeverRetried) {
  qh_test::LogCapture log{{"quillhaven::app"}};
  request(5);
  frame();
  armor->outcome.set_value(std::unexpected(std::string("no ships.bin")));
  frame_until_settled();
  // With the request still queued, each of these frames has a reason to load again; neither the
  // load count nor the log may grow.
  for (int i = 0; i < 3; ++i) frame();
  ASSERT_EQ(log.events().size(), 1u);
  EXPECT_EQ(log.events()[0].level, spdlog::level::err);
  EXPECT_EQ(log.events()[0].message, "Failed to load ship assets: no ships.bin");
  EXPECT_EQ(armor->loads.load(), 1);
  EXPECT_TRUE(viewers.empty());
  EXPECT_EQ(queued(), 1u);
}

TEST_F(ShipAssetsStep, WithoutGpuRenderingOrGameDataRequestsWait) {
  steps.gpu_render_state = nullptr;
  armor->build = false;
  request(5);
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_TRUE(std::holds_alternative<ShipAssetsNotStarted>(steps.ship_assets));
  EXPECT_EQ(armor->renderers_made, 0);
  EXPECT_EQ(queued(), 1u);

  // Only the build files come back. That is enough for the load to run, but the viewer still needs
  // the GPU render state, so the request stays queued.
  armor->build = true;
  frame();
  armor->outcome.set_value(some_assets());
  frame_until_settled();
  frame();
  EXPECT_TRUE(viewers.empty()) << "no armor view without a GPU render state";
  EXPECT_EQ(queued(), 1u);
}

TEST_F(ShipAssetsStep, AssetsTheArmorTabLoadedAreTakenAndOursAreHandedToIt) {
  // The armor tab already has assets, so the step takes that same pointer without loading, and
  // does not hand it back through share_ship_assets.
  armor->elsewhere = some_assets();
  request(5);
  frame();
  frame();
  EXPECT_EQ(armor->loads.load(), 0) << "the build's assets are read once";
  ASSERT_TRUE(std::holds_alternative<ShipAssetsLoaded>(steps.ship_assets));
  EXPECT_EQ(std::get<ShipAssetsLoaded>(steps.ship_assets).assets, armor->elsewhere);
  EXPECT_EQ(viewers.size(), 1u);
  EXPECT_TRUE(armor->shared.empty());
}

TEST_F(ShipAssetsStep, ARequestWaitsUntilItsViewerCanBeMadeAndWithoutABattleGoesByEntityId) {
  // Filling the promise first lets the load finish by itself; this test is about the viewer not
  // being ready, not about waiting for assets.
  armor->outcome.set_value(some_assets());
  armor->not_ready = 9;
  window->shared->with([&](RendererShared& s) { s.armor_view_requests.push_back({nullptr, 9}); });
  frame();
  frame_until_settled();
  frame();
  EXPECT_TRUE(viewers.empty());
  EXPECT_EQ(queued(), 1u);
  armor->not_ready = 0;
  frame();
  EXPECT_EQ(viewers.size(), 1u);
  // The request is tried again in each frame until a viewer is made, so 9 may be recorded several
  // times; the check is on the ids, not on their number.
  EXPECT_TRUE(std::ranges::all_of(armor->viewers_for, [](std::uint32_t id) { return id == 9; }))
      << "without a battle the request's entity id names the ship";
  EXPECT_EQ(queued(), 0u);
}

}  // namespace
