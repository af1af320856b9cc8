/*
 * Connects the inspector's replay listing to the running program by filling port structs with
 * callbacks that reach the App, the replay session, the clipboard and the asset cache.
 * Collaborators that may be missing are checked either when a port is built, which leaves it
 * unset, or when it is called, which reports or returns nothing. The callbacks keep a plain
 * pointer to the App, so the App must outlive every port built here, while session, launcher,
 * clipboard and asset cache are shared and stay alive with the callbacks. State that can change
 * later, such as the uploader or the loaded game data, is read through that pointer at call time.
 */
#include "quillhaven/ui/inspector/listing_requests/program_ports.hpp"

#include "quillhaven/replay/video_export/batch.hpp"
#include "quillhaven/replay/video_export/job.hpp"
#include "quillhaven/replay/video_export/pipeline.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"
#include "quillhaven/ui/inspector/results_rows/sorting.hpp"
#include "quillhaven/ui/inspector/results_table/battle_view.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/utf8.hpp"
#include "quillhaven/app/frame_windows/process_launcher.hpp"
#include "quillhaven/app/menus/menus.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/replay/export_threads/export_threads.hpp"
#include "quillhaven/replay/session_steps/session_steps.hpp"
#include "quillhaven/replay/view/frame_painter.hpp"
#include "quillhaven/ui/inspector/hover_preview/listing_preview.hpp"

#include <imgui.h>
#include <spdlog/spdlog.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <source_location>

namespace quillhaven::ui::inspector::listing_requests {

namespace fs = std::filesystem;

// A null from ImGui becomes nullopt, because building a std::string from a null pointer is
// undefined. The text is copied at once, as the returned pointer belongs to ImGui.
std::optional<std::string> GuiClipboard::text() const {
  const char* text = ImGui::GetClipboardText();
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

void GuiClipboard::set_text(const std::string& text) { ImGui::SetClipboardText(text.c_str()); }

// Builds the two optional menu actions. A null launcher or clipboard leaves its action empty, so a
// caller can tell from the empty function that the action is not on offer. Each lambda copies its
// shared_ptr and so does not depend on the caller keeping one.
report_texts::ReplayMenuPorts replay_menu_ports(state::ui_memory::UiMemory& memory,
                                                std::shared_ptr<app::frame_windows::ProcessLauncher> launcher,
                                                std::shared_ptr<qh_platform::Clipboard> clipboard) {
  report_texts::ReplayMenuPorts ports{memory, {}, {}, {}};
  if (clipboard) {
    ports.copy_files = [clipboard](report_texts::ReplayPaths paths) {
      replay::export_threads::set_clipboard_files(*clipboard, paths);
    };
  }
  if (launcher) {
    ports.reveal = [launcher](const fs::path& file) {
      // The environment is built on each call, so the file manager starts with the variables the
      // process has at that moment.
      const auto environment = app::frame_windows::game_environment(environ);
      const auto opened =
          report_texts::reveal_in_file_manager(file, *launcher, app::menus::XDG_OPEN_PATHS, environment);
      // A failed launch is only logged and the menu action ends normally. The path goes through
      // utf8_lossy because a native file name may hold bytes that are not valid UTF-8.
      if (!opened) {
        krev_core::logging::get("quillhaven::app")
            ->warn("could not show {} in the file manager: {}", krev_core::utf8_lossy(file.native()), opened.error());
      }
    };
  }
  return ports;
}

// Fills the request ports from the program's own objects. A null session or clipboard is accepted
// here: the session is tested inside each callback, while a null clipboard leaves the clipboard
// batch port unset when with_defaults receives the struct.
ListingRequestPorts program_request_ports(app::shell::App& app,
                                          std::shared_ptr<replay::session_steps::SessionSteps> session,
                                          std::shared_ptr<app::clipboard::ClipboardPort> clipboard,
                                          std::shared_ptr<replay::assets::LockedAssetCache> assets) {
  ListingRequestPorts ports;
  app::shell::App* owner = &app;
  ports.start_replay_video_export = [owner, session](const fs::path& path, bool with_perspectives,
                                                     state::task::WorkspaceId workspace) {
    // Both renderer hooks must be set as well as the session. With any of the three missing, the
    // user is told and open_replay_renderer is not reached.
    if (!session || !session->renderer.prepare_replay || !session->renderer.open_playback) {
      return owner->report_not_available("rendering a replay to video");
    }
    // A replay that cannot be prepared was logged by the preparation; nothing opens.
    static_cast<void>(replay::session_steps::open_replay_renderer(*owner->state, *session, path.string(),
                                                                  with_perspectives, workspace));
  };
  ports.pick_folder = [owner](std::string title, std::function<void(const fs::path&)> chosen) {
    // Without a picker the request is reported and chosen is never called, so a caller must not
    // count on its callback running.
    if (!owner->menu_ports.pick) return owner->report_not_available("choosing a folder");
    // The rendered videos go where the last export went.
    owner->menu_ports.pick(
        app::shell::PickRequest(app::shell::PickRequest::Kind::Folder, {}, {}, std::move(title), {}, {}, true),
        [chosen = std::move(chosen)](app::shell::App&, const fs::path& folder) { chosen(folder); });
  };
  // Shared by both batch ports and run at spawn time, so it uses the render options the session
  // holds then. It dereferences session without a test, so each caller must check session first. A
  // null asset cache selects build_files_assets instead, and a null clipboard argument means the
  // batch has no clipboard to write to.
  const auto batch_settings = [session, assets](state::tab_state::TabState& state, BatchRequest& request,
                                                std::shared_ptr<app::clipboard::ClipboardPort> to) {
    return replay::video_export::batch_export_settings(
        session->render_options, replay::video_export::registry_resolver(request.game_data.krev_data),
        assets ? replay::video_export::cached_assets(assets) : replay::video_export::build_files_assets(), state.toasts,
        state.gui_context, std::move(to));
  };
  // Moves the path out of every key rather than copying it. The keys in the request are spent
  // afterwards, so call this once per request and do not read the paths from it again.
  const auto replay_files = [](BatchRequest& request) {
    std::vector<fs::path> replays;
    replays.reserve(request.replays.size());
    for (auto& key : request.replays) replays.push_back(std::move(key.first));
    return replays;
  };
  ports.spawn_batch_video_export = [session, batch_settings, replay_files](
                                       state::tab_state::TabState& state, BatchRequest request,
                                       const fs::path& folder) -> std::optional<state::task::BackgroundTask> {
    if (!session) return std::nullopt;
    // A folder batch leaves the clipboard alone.
    auto settings = batch_settings(state, request, nullptr);
    return replay::video_export::spawn_batch_video_export(replay_files(request), folder, std::move(settings));
  };
  // Tested while building, not while calling: the port itself exists only if there is a clipboard,
  // and the lambda can then pass it on without another check.
  if (clipboard) {
    ports.spawn_batch_video_clipboard = [session, batch_settings, replay_files, clipboard](
                                            state::tab_state::TabState& state,
                                            BatchRequest request) -> std::optional<state::task::BackgroundTask> {
      if (!session) return std::nullopt;
      auto settings = batch_settings(state, request, clipboard);
      return replay::video_export::spawn_batch_video_clipboard(replay_files(request), std::move(settings));
    };
  }
  ports.not_available = [owner](std::string_view feature) { owner->report_not_available(feature); };
  return with_defaults(std::move(ports));
}

namespace {

// The App's uploader as it is when a picture is drawn: the window sets it after the ports are made.
class AppUploader final : public app::textures::TextureUploader {
 public:
  explicit AppUploader(app::shell::App& app) : app_(&app) {}
  // With no uploader set yet the result is a null texture, so a caller has to cope with a picture
  // that has nothing to draw.
  app::textures::Texture upload(std::string_view name, const app::textures::RgbaImage& image) override {
    return app_->texture_uploader ? app_->texture_uploader->upload(name, image) : nullptr;
  }
  // False covers both a missing uploader and an update that the uploader refused.
  bool update(const app::textures::GpuTexture& texture, const app::textures::RgbaImage& image) override {
    return app_->texture_uploader && app_->texture_uploader->update(texture, image);
  }

 private:
  app::shell::App* app_;
};

}  // namespace

// Builds the hover preview popup. The asset source is chosen once here and shared by later
// previews, while game data, fonts and GUI context are looked up through the App on each call.
std::function<void(const listing::PreviewRequest&)> program_preview_popup(
    app::shell::App& app, std::shared_ptr<replay::assets::LockedAssetCache> assets) {
  app::shell::App* owner = &app;
  hover_preview::PreviewPopupPorts preview;
  auto source =
      assets ? replay::video_export::cached_assets(std::move(assets)) : replay::video_export::build_files_assets();
  // Game data may be absent when the popup is built. Each call tests it again, so previews begin
  // to work once the data is there, and until then the answer is nullopt.
  preview.sources = [owner, source = std::move(source)]() -> std::optional<hover_preview::PreviewSources> {
    if (!owner->state->krev_data) return std::nullopt;
    return hover_preview::program_preview_sources(*owner->state->krev_data, source);
  };
  preview.uploader = std::make_shared<AppUploader>(app);
  preview.fonts = [owner]() { return replay::view::atlas_fonts(owner->gui_fonts); };
  preview.repaint_after = [owner](std::chrono::nanoseconds delay) {
    // The context is taken by reference and may still be null, in which case the repaint request
    // is dropped.
    const auto& gui = owner->state->gui_context;
    if (gui) gui->request_repaint_after(delay, std::source_location::current());
  };
  return hover_preview::make_preview_popup(std::move(preview));
}

// Reads live values for a listing row from an opened replay, found by path. It returns nullopt
// when the replay is not open, is locked by a writer, lacks either report, or has no row for the
// recording player.
std::optional<state::listing::LiveRowStats> recording_player_summary(const listing::OpenReplays& replays,
                                                                     const std::filesystem::path& path) {
  const auto open = replays.find(path);
  if (open == replays.end() || !open->second) return std::nullopt;
  const task::replay_parser::Replay& replay = *open->second;
  // A replay being parsed keeps its listing row's values for this frame rather than stalling it.
  std::shared_lock lock(replay.lock, std::try_to_lock);
  // The lock test has to come first, since the reports may be read only while the shared lock is
  // held. The lock lasts until return, which keeps report and self valid throughout.
  if (!lock.owns_lock() || !replay.battle_report || !replay.display_report) return std::nullopt;
  const auto& report = *replay.display_report;
  // The recording player is the first row whose relation is 0.
  const auto self = std::ranges::find(report.player_rows, std::uint8_t{0}, &task::replay_parser::PlayerRow::relation);
  if (self == report.player_rows.end()) return std::nullopt;
  state::listing::LiveRowStats live;
  live.withheld = results_rows::values_withheld(*self, report.debug_mode);
  // Withheld rows keep damage and kills at their defaults, so the numbers cannot reach the
  // listing. Kills are also left alone when the row has none, which keeps unknown apart from zero.
  if (!live.withheld) {
    live.damage = self->damage;
    if (self->kills) live.kills = static_cast<std::int64_t>(*self->kills);
  }
  live.in_division = self->row_prefix_text.has_value();
  // An unknown result becomes 3, which no case matches, so the outcome keeps its default. A result
  // of 1, for example, sets Loss.
  switch (results_table::battle_result(*replay.battle_report, &report).value_or(3)) {
    case 0: live.outcome = state::listing::RowOutcome::Win; break;
    case 1: live.outcome = state::listing::RowOutcome::Loss; break;
    case 2: live.outcome = state::listing::RowOutcome::Draw; break;
    default: break;
  }
  return live;
}

// Assembles the ports the listing view calls. Both context menus share one GuiClipboard, held
// alive by their lambdas.
listing::ListingViewPorts listing_view_ports(app::shell::App& app, std::shared_ptr<const ListingRequestPorts> requests,
                                             std::shared_ptr<replay::assets::LockedAssetCache> assets) {
  listing::ListingViewPorts ports;
  app::shell::App* owner = &app;
  ports.preview_popup = program_preview_popup(app, std::move(assets));
  auto clipboard = std::make_shared<GuiClipboard>();
  ports.replay_context_menu = [owner, clipboard](const state::listing::ReplayKey& key, const std::string& game_folder,
                                                 state::task::WorkspaceId workspace) {
    // Menu ports are rebuilt on every call, so a launcher that was replaced or set later is picked
    // up. The single path is the first half of the replay key.
    auto menu = replay_menu_ports(*owner->gui_memory, owner->launcher, clipboard);
    report_texts::replay_context_menu(menu, key.first, game_folder, workspace.value());
  };
  ports.replay_selection_context_menu = [owner, clipboard](const std::vector<state::listing::ReplayKey>& keys,
                                                           state::task::WorkspaceId workspace) {
    // The menu works on paths alone, so the second half of each key is dropped and the selection
    // order is kept.
    std::vector<fs::path> paths;
    paths.reserve(keys.size());
    for (const auto& key : keys) paths.push_back(key.first);
    auto menu = replay_menu_ports(*owner->gui_memory, owner->launcher, clipboard);
    report_texts::replay_selection_context_menu(menu, paths, workspace.value());
  };
  ports.live_row_stats = recording_player_summary;
  // The program goes without its pool only when the database could not be opened at start.
  ports.database_unavailable = [owner] { return !owner->state->db_pool.has_value(); };
  ports.after_rows = [owner, requests = std::move(requests)](state::task::WorkspaceId workspace,
                                                             std::optional<state::listing::ReplayKey> open) {
    // A null requests pointer turns the step after the rows into a no-op; the rows themselves are
    // not affected.
    if (!requests) return;
    after_listing(*owner->state, *owner->gui_memory, workspace, std::move(open), *requests);
  };
  return ports;
}

}  // namespace quillhaven::ui::inspector::listing_requests
