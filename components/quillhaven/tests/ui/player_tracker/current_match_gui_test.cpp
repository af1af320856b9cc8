// Both team blocks of the sample's battle in progress, with the statistics the build site's stand-in answers,
// in a real window (under Xvfb in CTest), written as a PNG for a look by eye.
#include "quillhaven/app/gui_setup/gui_context.hpp"
#include "quillhaven/app/shell/screenshot.hpp"
#include "quillhaven/app/shell/window.hpp"
#include "quillhaven/app/textures/gl_textures.hpp"
#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/data/game_data/registry.hpp"
#include "quillhaven/task/live_match_stats/roster_scan.hpp"
#include "quillhaven/ui/player_tracker/current_match.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../support/screen.hpp"
#include "qh_test_http/python_server.hpp"
#include "qh_test_paths/paths.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace {

using namespace quillhaven;
using namespace quillhaven::ui::player_tracker;
namespace vm = quillhaven_viewmodel::player_tracker;
namespace gd = quillhaven::data::game_data;

// The install load, the registry and the roster scan all take this same constant, so the scan
// looks up the very build that was loaded here.
constexpr std::uint32_t kSampleBuild = 8123456;

TEST(CurrentMatchOnScreen, BothTeamsOfTheSampleLiveBattleWithStatistics) {
  quillhaven_i18n::set_current_locale("en");
  auto loaded = gd::from_live_install(qh_test_paths::sample_dir(), kSampleBuild, "en",
                                      std::make_shared<const std::string>("null"), std::nullopt);
  ASSERT_TRUE(loaded) << loaded.error().to_string();
  // The registry and the test share ownership of this build: the scan reaches it through the
  // registry, and the drawing further down reads it directly under its lock.
  auto build = std::make_shared<gd::SharedBuild>(std::move(*loaded));
  gd::GameDataRegistry registry{qh_test_paths::sample_dir(), "en", ""};
  registry.set_current(kSampleBuild, build);

  // The arena description the game writes when the battle starts.
  const auto replays = qh_test_paths::sample_dir() / "replays";
  std::ifstream in(replays / "tempArenaInfo.json", std::ios::binary);
  // The extra parentheses around the first iterator matter: without them the line would declare a
  // function named bytes instead of reading the file.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto arena = krev_replays::ReplayFile::from_parts(std::move(bytes), {});
  ASSERT_TRUE(arena);
  vm::SharedPlayerTracker tracker;
  std::optional<Instant> date;
  {
    // The lock lives only in this block, because scan_live_roster is handed the whole shared
    // tracker, lock included, and must not find it already held by this thread.
    std::unique_lock lock(tracker.lock);
    vm::record_live_arena(tracker.value, arena->meta);
    ASSERT_TRUE(tracker.value.live_arena);
    // The start time is copied out so that it can be used without the lock. The scan receives it
    // as the battle's date, and the encounter times and the drawing's clock are offsets from it.
    date = tracker.value.live_arena->started_at;
    tracker.value.current_match_view_mode = vm::CurrentMatchViewMode::Detailed;
    tracker.value.filter_time_period = vm::TimePeriod::AllTime;
  }

  qh_test::PythonServer site(qh_test_paths::source_dir() / "tools" / "test-support" / "build_site_server.py");
  // The lambda captures the server by reference and asks for its address when called, so the
  // server has to be declared before the client and outlive it.
  data::match_stats::MatchStatsClient client({}, [&] { return data::match_stats::BuildSite{site.url("/"), "k"}; });
  task::live_match_stats::scan_live_roster(
      {replays / "tempArenaInfo.json", replays / "temp.krevreplay", kSampleBuild, date}, tracker, registry, client);
  {
    // The Ready check comes straight after the call, so it relies on the scan having finished its
    // lookup by the time it returns.
    std::unique_lock lock(tracker.lock);
    auto& value = tracker.value;
    ASSERT_TRUE(std::holds_alternative<vm::LiveStatsStatus::Ready>(value.live_match.status.value));
    // One player met before, with notes, so the Seen and notes cells show.
    const auto& identities = value.live_match.identities;
    ASSERT_TRUE(identities.contains("tern"));
    const auto account = static_cast<AccountId>(*identities.at("tern").account_id);
    // The player is tracked under the account id the scan resolved, not under a made-up one;
    // otherwise the row drawn for Tern would not find these notes and encounters.
    auto& tern = value.tracked_players[account];
    tern.last_name = "Tern";
    tern.notes = "Pushes the left flank early";
    // Two hours, one hour and one minute before the start, oldest first: all three precede this
    // battle, and the AllTime period set above leaves none of them out.
    tern.timestamps = {{date->seconds - 7200, 0}, {date->seconds - 3600, 0}, {date->seconds - 60, 0}};
  }

  app::shell::WindowOptions options;
  options.width = 1320;
  options.height = 520;
  auto opened = app::shell::Window::open(options);
  ASSERT_TRUE(opened) << opened.error();
  auto& window = **opened;

  // Held until the test ends, since inputs.game_data is a raw pointer into the build and the icon
  // port reads its ship icons on later frames as well.
  std::shared_lock build_lock(build->lock);
  // The class column's icons: the build's own, decoded and uploaded as the program's wiring does.
  app::textures::GlTextureUploader uploader;
  // Keyed by icon path, so an icon is decoded and uploaded once and then reused on each later
  // frame. It is declared after the window and the uploader, so the textures are destroyed while
  // both still exist.
  std::map<std::string, app::textures::Texture> uploaded;
  const IconTexturePort textures = [&](const gd::IconFile& icon) -> std::optional<ImTextureID> {
    // The lookup inserts an empty entry for a new path. If decoding fails the entry stays empty,
    // and the next request for that icon tries again.
    auto& texture = uploaded[icon.path];
    if (!texture) {
      auto image = window.gui_context().image_loaders.load_bytes(icon.bytes, 64);
      if (!image) return std::nullopt;
      texture = app::textures::upload_checked(uploader, icon.path, *image);
    }
    return texture ? std::optional<ImTextureID>(texture->id()) : std::nullopt;
  };
  const ClassIconPort class_icons = class_icons_of(build->data.ship_icons, textures);
  CurrentMatchInputs inputs;
  inputs.game_data = build->data.game_metadata.get();
  inputs.class_icons = &class_icons;
  // A fixed moment 30 seconds into the battle, so that ages in the picture do not depend on when
  // the test runs.
  inputs.now = Instant{date->seconds + 30, 0};
  std::size_t friendly = 0, enemy = 0;
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1320, 520));
    ImGui::Begin("current match", nullptr, ImGuiWindowFlags_NoDecoration);
    std::unique_lock lock(tracker.lock);
    (void)draw_current_match(tracker.value, inputs);
    // The model pointer comes from the tracker, so it is used only while the lock is held; just
    // the two counts leave the lambda. A null model counts as zero players and fails the checks
    // below instead of crashing here.
    const auto* model = vm::current_match_view(tracker.value, inputs.game_data);
    friendly = model != nullptr ? model->your_team.size() : 0;
    enemy = model != nullptr ? model->enemy_team.size() : 0;
    ImGui::End();
  };
  app::shell::Screenshot shot;
  // Off the window, so that no hover highlight or tooltip gets into the picture.
  ImGui::GetIO().MousePos = ImVec2(-100, -100);
  // ImGui settles table and window sizes over the first frames, so only the last of the four is
  // captured.
  for (int i = 0; i < 4; ++i) window.frame(draw, i == 3 ? &shot : nullptr);
  EXPECT_GT(friendly, 0U);
  EXPECT_GT(enemy, 0U);
  EXPECT_GT(qh_test::distinct_colours(shot), 8u) << "the picture looks blank";
  // Every class in the battle got its texture.
  std::set<vm::Species> classes;
  {
    std::unique_lock lock(tracker.lock);
    const auto* model = vm::current_match_view(tracker.value, inputs.game_data);
    ASSERT_NE(model, nullptr);
    for (const auto* team : {&model->your_team, &model->enemy_team}) {
      for (const auto& row : *team) {
        // Rows whose species is unknown are skipped, which is why the set is checked for being
        // non-empty: otherwise the icon loop could pass without testing anything.
        if (row.species) classes.insert(*row.species);
      }
    }
  }
  EXPECT_FALSE(classes.empty());
  for (const auto species : classes) EXPECT_TRUE(class_icons(species)) << static_cast<int>(species);
  std::string error;
  EXPECT_TRUE(
      app::shell::save_png(shot, qh_test_paths::binary_dir() / "quillhaven-ui-player-tracker-current-match.png", error))
      << error;

  // Narrower than 1140: the blocks stack; the compact rows show the ship figures of the Ship mode.
  {
    std::unique_lock lock(tracker.lock);
    tracker.value.current_match_view_mode = vm::CurrentMatchViewMode::Compact;
    tracker.value.win_rate_mode = vm::WinRateMode::Ship;
  }
  // A different window name gives this layout its own ImGui state, so nothing carries over from
  // the wide one. The application window keeps its width of 1320; only the ImGui window shrinks to
  // 700.
  const auto stacked = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(700, 520));
    ImGui::Begin("stacked", nullptr, ImGuiWindowFlags_NoDecoration);
    std::unique_lock lock(tracker.lock);
    (void)draw_current_match(tracker.value, inputs);
    ImGui::End();
  };
  app::shell::Screenshot narrow;
  for (int i = 0; i < 4; ++i) window.frame(stacked, i == 3 ? &narrow : nullptr);
  EXPECT_GT(qh_test::distinct_colours(narrow), 8u);
  EXPECT_TRUE(app::shell::save_png(
      narrow, qh_test_paths::binary_dir() / "quillhaven-ui-player-tracker-current-match-stacked.png", error))
      << error;
}

}  // namespace
