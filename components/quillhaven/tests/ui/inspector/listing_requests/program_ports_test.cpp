#include "quillhaven/ui/inspector/listing_requests/program_ports.hpp"

#include "../../../task/replay_parser/sample_build.hpp"
#include "quillhaven/app/frame_windows/process_launcher.hpp"
#include "quillhaven/app/menus/menus.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/replay/export_threads/export_threads.hpp"
#include "quillhaven/replay/session_steps/session_steps.hpp"
#include "quillhaven/state/ui_memory/ui_memory.hpp"
#include "quillhaven/task/replay_parser/load_replay.hpp"
#include "quillhaven/task/replay_parser/registry_session.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using namespace quillhaven;
using namespace quillhaven::ui::inspector::listing_requests;
namespace fs = std::filesystem;

class RecordingLauncher final : public app::frame_windows::ProcessLauncher {
 public:
  std::expected<void, std::string> launch(const fs::path& program, std::span<const std::string> arguments,
                                          std::span<const std::string> environment) override {
    calls.push_back({program, {arguments.begin(), arguments.end()}, {environment.begin(), environment.end()}});
    return {};
  }
  struct Call {
    fs::path program;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
  };
  std::vector<Call> calls;
};

std::vector<state::tab_state::Toast> toasts(app::shell::App& app) {
  return app.state->toasts->with([](std::vector<state::tab_state::Toast>& t) { return t; });
}

TEST(ReplayMenuPorts, CopyFilesPutsTheListOnTheClipboardAndRevealOpensTheFolder) {
  state::ui_memory::UiMemory memory;
  auto launcher = std::make_shared<RecordingLauncher>();
  auto clipboard = std::make_shared<qh_platform::FakeClipboard>();
  auto ports = replay_menu_ports(memory, launcher, clipboard);
  const std::vector<fs::path> files = {"/replays/a b.krevreplay", "/replays/c.krevreplay"};
  ASSERT_TRUE(ports.copy_files);
  ports.copy_files(files);
  EXPECT_EQ(clipboard->text(), replay::export_threads::file_uri_list(files));

  // The folder of the file, with the first xdg-open that exists; none installed: nothing starts.
  const fs::path folder = fs::temp_directory_path();
  ASSERT_TRUE(ports.reveal);
  ports.reveal(folder / "x.krevreplay");
  const auto opener =
      std::ranges::find_if(app::menus::XDG_OPEN_PATHS, [](const fs::path& p) { return fs::is_regular_file(p); });
  if (opener == app::menus::XDG_OPEN_PATHS.end()) {
    EXPECT_TRUE(launcher->calls.empty());
  } else {
    ASSERT_EQ(launcher->calls.size(), 1U);
    EXPECT_EQ(launcher->calls[0].program, *opener);
    EXPECT_EQ(launcher->calls[0].arguments, (std::vector<std::string>{folder.string()}));
    for (const auto& entry : launcher->calls[0].environment) EXPECT_FALSE(entry.starts_with("VK_ICD_FILENAMES="));
  }
  // A folder that does not exist starts nothing.
  const auto before = launcher->calls.size();
  ports.reveal("/no/such/folder/x.krevreplay");
  EXPECT_EQ(launcher->calls.size(), before);
}

TEST(ProgramRequestPorts, TheFolderComesFromTheProgramsPicker) {
  app::shell::App app;
  auto session = std::make_shared<replay::session_steps::SessionSteps>();
  const auto ports = program_request_ports(app, session);
  std::vector<fs::path> chosen;

  app.menu_ports.pick = nullptr;
  ports.pick_folder("Title", [&](const fs::path& folder) { chosen.push_back(folder); });
  EXPECT_EQ(toasts(app).size(), 1U) << "without a picker the feature is not available";

  std::optional<app::shell::PickRequest> asked;
  app::shell::PickAnswer answer;
  app.menu_ports.pick = [&](app::shell::PickRequest request, app::shell::PickAnswer a) {
    asked = std::move(request);
    answer = std::move(a);
  };
  ports.pick_folder("Select output folder for rendered videos", [&](const fs::path& f) { chosen.push_back(f); });
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->kind, app::shell::PickRequest::Kind::Folder);
  EXPECT_EQ(asked->title, "Select output folder for rendered videos");
  EXPECT_TRUE(chosen.empty());
  answer(app, "/videos");
  EXPECT_EQ(chosen, (std::vector<fs::path>{"/videos"}));
}

TEST(ProgramRequestPorts, ASingleRenderGoesToTheRendererWindowsOrIsNotAvailable) {
  app::shell::App app;
  auto session = std::make_shared<replay::session_steps::SessionSteps>();
  const auto ports = program_request_ports(app, session);
  ports.start_replay_video_export("/r/a.krevreplay", true, state::task::WorkspaceId{3});
  EXPECT_EQ(toasts(app).size(), 1U);

  std::vector<std::string> prepared;
  session->renderer.prepare_replay = [&](const std::string& path) {
    prepared.push_back(path);
    return std::shared_ptr<const collab::window_openers::PreparedReplay>();
  };
  session->renderer.open_playback = [](auto&&...) { return std::shared_ptr<replay::session_steps::RendererWindow>(); };
  ports.start_replay_video_export("/r/a.krevreplay", true, state::task::WorkspaceId{3});
  EXPECT_TRUE(prepared.empty()) << "without game data nothing is prepared";
  EXPECT_EQ(toasts(app).size(), 1U) << "and nothing is toasted";
}

TEST(ProgramRequestPorts, TheClipboardBatchNeedsTheHandoffAndLeavesAnUnchangedClipboardAlone) {
  app::shell::App app;
  auto session = std::make_shared<replay::session_steps::SessionSteps>();
  EXPECT_FALSE(program_request_ports(app, session).spawn_batch_video_clipboard)
      << "without a handoff the clipboard batch is not available";
  auto handoff = std::make_shared<app::clipboard::ClipboardHandoff>();
  const auto ports = program_request_ports(app, session, handoff);
  ASSERT_TRUE(ports.spawn_batch_video_clipboard);

  // No replay to render: the batch ends at once with its count and puts nothing on the clipboard.
  data::game_data::LoadedGameData game_data{
      task::replay_parser::testing::sample_registry(), {}, {}, {}, {}, {}, {}, false};
  auto task = ports.spawn_batch_video_clipboard(*app.state, BatchRequest{{}, std::move(game_data)});
  ASSERT_TRUE(task);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (toasts(app).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(toasts(app).size(), 1U);
  EXPECT_EQ(toasts(app)[0].text, "0 videos copied to clipboard");
  EXPECT_EQ(handoff->pending(), 0U);
}

TEST(ListingViewPorts, TheListingCarriesOutTheRequestsAfterItsRows) {
  app::shell::App app;
  std::vector<std::uint64_t> renders;
  ListingRequestPorts requests;
  requests.start_replay_video_export = [&](const fs::path&, bool, state::task::WorkspaceId ws) {
    renders.push_back(ws.value());
  };
  const auto ports = listing_view_ports(app, std::make_shared<const ListingRequestPorts>(with_defaults(requests)));
  ASSERT_TRUE(ports.replay_context_menu);
  ASSERT_TRUE(ports.replay_selection_context_menu);
  ASSERT_TRUE(ports.after_rows);
  app.gui_memory->store(state::ui_memory::gui_id(0, state::ui_memory::keys::CONTEXT_MENU_RENDER_REPLAY),
                        fs::path("/r/a.krevreplay"));
  ports.after_rows(state::task::WorkspaceId{0}, std::nullopt);
  EXPECT_EQ(renders, (std::vector<std::uint64_t>{0}));
}

}  // namespace

namespace {

// An open replay's row shows the figures of its parsed battle; a replay being parsed (its lock held) keeps
// the row's summary for that frame, and a path without an open replay has none.
TEST(ListingViewPorts, LiveRowStatsComeFromTheOpenReplaysBattle) {
  quillhaven_i18n::set_current_locale("en");
  app::shell::App app(
      state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); }));
  const auto ports = listing_view_ports(app, nullptr);
  ASSERT_TRUE(ports.live_row_stats);
  auto replay = task::replay_parser::testing::open_sample(0);
  const fs::path path("/r/a.krevreplay");
  const ui::inspector::listing::OpenReplays open{{path, replay}};
  EXPECT_FALSE(ports.live_row_stats(open, path)) << "nothing before the battle is parsed";

  const task::replay_parser::RegistryReportSession session(task::replay_parser::testing::sample_registry(), nullptr,
                                                           false);
  ASSERT_TRUE(
      task::replay_parser::parse_and_build_report(*replay, task::replay_parser::testing::sample_build_text(), session));
  const auto live = ports.live_row_stats(open, path);
  ASSERT_TRUE(live);
  EXPECT_NE(live->outcome, state::listing::RowOutcome::Unknown);
  const auto& rows = replay->display_report->player_rows;
  const auto self = std::ranges::find(rows, std::uint8_t{0}, &task::replay_parser::PlayerRow::relation);
  ASSERT_NE(self, rows.end());
  EXPECT_EQ(live->withheld, self->values_hidden);
  EXPECT_EQ(live->in_division, self->row_prefix_text.has_value());
  if (!live->withheld) {
    EXPECT_EQ(live->damage, self->damage);
  }
  EXPECT_FALSE(ports.live_row_stats(open, "/r/other.krevreplay"));
  EXPECT_FALSE(ports.live_row_stats({}, path));

  std::unique_lock parsing(replay->lock);
  EXPECT_FALSE(ports.live_row_stats(open, path)) << "a locked replay is not waited for";
}

}  // namespace
