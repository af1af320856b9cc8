#include "quillhaven/ui/inspector/hover_preview/listing_preview.hpp"

#include "../../../support/headless_imgui.hpp"
#include "../listing/listing_fixture.hpp"
#include "qh_test_paths/paths.hpp"
#include "quillhaven/replay/assets/asset_cache.hpp"
#include "quillhaven/state/ui_memory/ui_memory.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace {

using namespace quillhaven;
using namespace std::chrono_literals;
namespace rp = quillhaven::ui::inspector::hover_preview;
using quillhaven::state::listing::PreviewState;
using quillhaven::ui::inspector::hover_preview::PreviewPopupPorts;
using quillhaven::ui::inspector::listing::PreviewRequest;

class FakeUploader final : public quillhaven::app::textures::TextureUploader {
 public:
  quillhaven::app::textures::Texture upload(std::string_view,
                                            const quillhaven::replay::assets::RgbaImage& image) override {
    ++uploads;
    return std::make_shared<const quillhaven::app::textures::GpuTexture>(reinterpret_cast<void*>(std::uintptr_t{1}),
                                                                         image.width, image.height, nullptr);
  }
  bool update(const quillhaven::app::textures::GpuTexture&, const quillhaven::replay::assets::RgbaImage&) override {
    ++updates;
    return true;
  }
  int uploads = 0;
  int updates = 0;
};

// A bake that waits until the test lets it finish, then hands back `frames` empty frames over a small map.
class GatedBaker {
 public:
  rp::PreviewBaker baker(std::size_t frames) {
    return [this, frames](const std::filesystem::path& path, const auto&, const auto&, const std::atomic<bool>&) {
      std::unique_lock lock(mutex_);
      ++started_[path];
      changed_.notify_all();
      changed_.wait(lock, [&] { return open_; });
      auto preview = std::make_shared<rp::BakedPreview>();
      preview->frames.resize(frames);
      auto map = std::make_shared<rp::MinimapMapAssets>();
      map->image = std::make_shared<const krev_minimap_renderer::RgbImage>(
          krev_minimap_renderer::RgbImage{16, 16, std::vector<std::uint8_t>(16 * 16 * 3, 90)});
      preview->map = map;
      ++finished_;
      changed_.notify_all();
      return rp::PreviewOutcome{rp::PreviewOutcome::Ready{preview}};
    };
  }
  void open() {
    std::unique_lock lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  int started(const std::filesystem::path& path) {
    std::unique_lock lock(mutex_);
    return started_[path];
  }
  void wait_started(const std::filesystem::path& path) {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, 10s, [&] { return started_[path] > 0; }));
  }
  void wait_finished(int count) {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, 10s, [&] { return finished_ >= count; }));
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::filesystem::path, int> started_;
  int finished_ = 0;
  bool open_ = false;
};

class PreviewPopup : public ::testing::Test {
 protected:
  void SetUp() override { quillhaven_i18n::set_current_locale("en"); }

  PreviewPopupPorts ports(rp::PreviewBaker bake, bool with_sources = true) {
    PreviewPopupPorts p;
    if (with_sources) {
      p.sources = [] {
        return std::optional<quillhaven::ui::inspector::hover_preview::PreviewSources>(
            quillhaven::ui::inspector::hover_preview::PreviewSources{});
      };
    } else {
      p.sources = [] { return std::optional<quillhaven::ui::inspector::hover_preview::PreviewSources>(); };
    }
    p.uploader = uploader;
    p.repaint_after = [this](std::chrono::nanoseconds delay) { repaints.push_back(delay); };
    p.now = [this] { return now; };
    p.bake = std::move(bake);
    return p;
  }

  void tooltip(const std::function<void(const PreviewRequest&)>& popup, const std::string& path) {
    gui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::Begin("tip", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
      popup(PreviewRequest{{path, 0}, 7, "spaces/28_naval_mission", "caption of " + path});
      ImGui::End();
    });
  }

  qh_test::HeadlessImGui gui{1280, 800};
  std::shared_ptr<FakeUploader> uploader = std::make_shared<FakeUploader>();
  std::vector<std::chrono::nanoseconds> repaints;
  double now = 100.0;
};

TEST_F(PreviewPopup, StartsOneBakeAfterTheRestThenAnimatesTheBakedFrames) {
  GatedBaker bake;
  const auto popup = quillhaven::ui::inspector::hover_preview::make_preview_popup(ports(bake.baker(20)));
  tooltip(popup, "/r/a.krevreplay");
  now += 0.2;
  tooltip(popup, "/r/a.krevreplay");
  EXPECT_EQ(bake.started("/r/a.krevreplay"), 0) << "the pointer has not rested 0.3 s yet";
  EXPECT_EQ(repaints.back(), 100ms) << "a waiting preview shows the spinner";

  for (int i = 0; i < 5; ++i) {
    now += 0.1;
    tooltip(popup, "/r/a.krevreplay");
  }
  bake.wait_started("/r/a.krevreplay");
  EXPECT_EQ(bake.started("/r/a.krevreplay"), 1) << "one bake per key, however often the popup asks";
  EXPECT_EQ(uploader->uploads, 0) << "nothing is drawn before the preview is ready";

  bake.open();
  bake.wait_finished(1);
  now += 0.01;
  // The bake thread stores its result in the cache just after the baker returns.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    tooltip(popup, "/r/a.krevreplay");
  } while (uploader->uploads == 0 && std::chrono::steady_clock::now() < limit &&
           (std::this_thread::sleep_for(std::chrono::milliseconds(1)), true));
  EXPECT_EQ(uploader->uploads, 1) << "the preview's map";
  EXPECT_EQ(repaints.back(), 66'666'670ns) << "an animating preview repaints at 15 frames a second";
  tooltip(popup, "/r/a.krevreplay");
  now += 0.1;  // one and a half frames on
  tooltip(popup, "/r/a.krevreplay");
  EXPECT_EQ(uploader->uploads, 1) << "frames are painted over the map uploaded once";
  EXPECT_EQ(uploader->updates, 0);
  EXPECT_EQ(bake.started("/r/a.krevreplay"), 1) << "a baked preview is kept";
}

TEST_F(PreviewPopup, WithoutGameDataShowsTheCaptionAndBakesNothing) {
  GatedBaker bake;
  bake.open();
  const auto popup = quillhaven::ui::inspector::hover_preview::make_preview_popup(ports(bake.baker(3), false));
  for (int i = 0; i < 5; ++i, now += 0.2) tooltip(popup, "/r/a.krevreplay");
  EXPECT_EQ(bake.started("/r/a.krevreplay"), 0);
  EXPECT_TRUE(repaints.empty());
}

TEST(PreviewState, FollowsTheLookup) {
  using O = rp::PreviewOutcome;
  auto preview = std::make_shared<rp::BakedPreview>();
  preview->frames.resize(4);
  const auto state = [](rp::PreviewLookup lookup) {
    return quillhaven::ui::inspector::hover_preview::preview_state(lookup).value.index();
  };
  EXPECT_EQ(state({rp::PreviewLookup::Loading{}}), 6U);
  EXPECT_EQ(state({rp::PreviewLookup::Waiting{}}), 7U);
  EXPECT_EQ(state({O{O::Unreadable{}}}), 1U);
  EXPECT_EQ(state({O{O::Cancelled{}}}), 4U);
  const auto no_map = quillhaven::ui::inspector::hover_preview::preview_state({O{O::NoMap{"spaces/x"}}});
  EXPECT_EQ(std::get<PreviewState::NoMap>(no_map.value).map_name, "spaces/x");
  const auto ready = quillhaven::ui::inspector::hover_preview::preview_state({O{O::Ready{preview}}});
  EXPECT_EQ(std::get<PreviewState::Ready>(ready.value).frames, 4U);
}

// The program's sources on the sample installation: the bake finds the replay's build and map and draws its ships.
TEST(ProgramPreviewSources, BakeTheSampleReplaysWithTheirShips) {
  const auto sources = quillhaven::ui::inspector::hover_preview::program_preview_sources(
      qh_test::sample_registry(), quillhaven::replay::video_export::build_files_assets());
  ASSERT_TRUE(sources);
  const std::atomic<bool> cancel{false};
  std::size_t ship_frames = 0;
  for (const auto& path : qh_test_paths::sample_replays()) {
    const auto outcome = rp::render_replay_preview(path, sources->game_data, sources->assets, cancel);
    const auto* ready = std::get_if<rp::PreviewOutcome::Ready>(&outcome.value);
    ASSERT_NE(ready, nullptr) << path << ": outcome " << outcome.value.index();
    ASSERT_TRUE(ready->preview->map && ready->preview->map->image) << path;
    // The canvas's fonts and icons come with the map, so the GUI thread never asks the cache for them.
    ASSERT_TRUE(ready->preview->map->fonts && ready->preview->map->fonts->primary) << path;
    ASSERT_TRUE(ready->preview->map->icons && !ready->preview->map->icons->ship_icons.empty()) << path;
    for (const auto& frame : ready->preview->frames) {
      ship_frames += static_cast<std::size_t>(std::ranges::any_of(frame, [](const auto& command) {
        return std::holds_alternative<krev_minimap_renderer::DrawCommand::ShipIcon>(command.value);
      }));
    }
  }
  EXPECT_GT(ship_frames, 0U) << "no frame of any sample battle shows a ship";
}

// A playback or an export may hold the asset cache's mutex while it loads a build's icons: the popup still
// draws a baked preview, since its map and icons come with the preview.
TEST_F(PreviewPopup, DrawsABakedPreviewWhileTheAssetCacheIsBusy) {
  const auto cache = std::make_shared<quillhaven::replay::assets::LockedAssetCache>(
      quillhaven::replay::assets::minimap_asset_loaders(nullptr));
  const auto program = quillhaven::ui::inspector::hover_preview::program_preview_sources(
      qh_test::sample_registry(), quillhaven::replay::video_export::cached_assets(cache));
  ASSERT_TRUE(program);
  std::promise<void> baked;
  auto p = ports([&](const std::filesystem::path& path, const auto& game_data, const auto& assets,
                     const std::atomic<bool>& cancel) {
    auto outcome = rp::render_replay_preview(path, game_data, assets, cancel);
    baked.set_value();
    return outcome;
  });
  p.sources = [program] { return program; };
  const auto popup = quillhaven::ui::inspector::hover_preview::make_preview_popup(std::move(p));
  const std::string replay = qh_test_paths::sample_replays().at(0).string();
  auto done = baked.get_future();
  for (int i = 0; i < 100 && done.wait_for(0s) != std::future_status::ready; ++i, now += 0.1) tooltip(popup, replay);
  ASSERT_EQ(done.wait_for(20s), std::future_status::ready) << "the bake did not finish";

  std::unique_lock busy(cache->mutex);
  auto drawn = std::async(std::launch::async, [&] {
    // The bake thread stores its result in the preview cache just after the baker returns.
    for (int i = 0; i < 10'000 && uploader->uploads == 0; ++i) tooltip(popup, replay);
  });
  const bool returned = drawn.wait_for(20s) == std::future_status::ready;
  busy.unlock();
  drawn.get();
  ASSERT_TRUE(returned) << "the GUI thread waited for the asset cache";
  EXPECT_GE(uploader->uploads, 1);
}

// The listing offers the popup only while the setting allows previews.
class ListingWithPreviews : public PreviewPopup {
 protected:
  // Hovers each height of the listing's first rows for one frame; whether the popup was asked for.
  bool hover_rows(quillhaven::state::tab_state::TabState& state,
                  const quillhaven::ui::inspector::listing::ListingViewPorts& listing) {
    bool asked = false;
    for (float y = 8; y < 200 && !asked; y += 8) {
      ImGui::GetIO().MousePos = ImVec2(60, y);
      gui.frame([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 600));
        ImGui::Begin("listing", nullptr, ImGuiWindowFlags_NoDecoration);
        quillhaven::ui::inspector::listing::replay_listing_view(state, memory, quillhaven::state::task::WorkspaceId{0},
                                                                listing);
        ImGui::End();
      });
      asked = asked_;
    }
    return asked;
  }
  quillhaven::state::ui_memory::UiMemory memory;
  bool asked_ = false;
};

TEST_F(ListingWithPreviews, TheSettingTurnsThePopupOff) {
  auto state = qh_test::listing_state(quillhaven_config::settings::ReplayGrouping::None);
  std::vector<std::shared_ptr<const quillhaven::state::listing::ReplayRowSummary>> rows;
  for (const auto& [path, entry] : *state->replay_workspace.listing) {
    auto row = std::make_shared<quillhaven::state::listing::ReplayRowSummary>();
    row->replay_path = path;
    row->file_mtime = 1;
    rows.push_back(std::move(row));
  }
  quillhaven::ui::inspector::listing::apply_row_summaries(state->replay_workspace, rows);
  quillhaven::ui::inspector::listing::ListingViewPorts listing;
  listing.preview_popup = [this](const PreviewRequest&) { asked_ = true; };
  for (const bool enabled : {false, true}) {
    {
      auto write = state->settings->write();
      state->settings->value().settings.replay_settings.enable_replay_previews = enabled;
    }
    asked_ = false;
    EXPECT_EQ(hover_rows(*state, listing), enabled) << "previews enabled: " << enabled;
  }
}

}  // namespace
