/*
 * Installs the function that draws an opened replay's battle view. On each call it assembles a
 * fresh BattleViewContext from the app state, attaches hooks for cells, viewers, game data,
 * Discord posts and the renderer, then hands it with the replay to show_battle_view. The detail
 * hooks live in a DetailPorts object built from the replay's display report and shared by the cell
 * callbacks. The icon cache, the session and the file prompt are captured once at wiring time, so
 * calls share them. Features that need the session are left unset or do nothing when there is
 * none.
 */
#include "battle_view.hpp"

#include "icon_textures.hpp"

#include "krev_core/logging.hpp"
#include "quillhaven/app/gui_setup/images.hpp"
#include "quillhaven/app/menus/menus.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/app/textures/textures.hpp"
#include "quillhaven/boot/wiring/app_services.hpp"
#include "quillhaven/db/stored_forms/render_options.hpp"
#include "quillhaven/integrations/discord/discord.hpp"
#include "quillhaven/replay/aux_windows/aux_windows.hpp"
#include "quillhaven/replay/session_steps/session_steps.hpp"
#include "quillhaven/ui/inspector/replay_tab/replay_tab.hpp"
#include "quillhaven/ui/inspector/results_details/details.hpp"
#include "quillhaven/ui/inspector/results_details/planner_links.hpp"
#include "quillhaven/ui/inspector/results_table/battle_view.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"
#include "quillhaven_viewmodel/match_stats/player_pages.hpp"

#include <imgui.h>
#include <spdlog/spdlog.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace quillhaven::boot::wiring {

namespace {

// A read-only text window beside the main dock.
void open_viewer(replay::session_steps::SessionSteps& session, std::string title, std::string extension,
                 std::string text) {
  // The viewer is built before the list is entered, so the callback passed to with() has nothing
  // to do but append it.
  auto viewer = replay::aux_windows::TextViewer::create(
      std::move(title), replay::aux_windows::TextFile{std::move(text), std::move(extension)});
  session.plaintext_viewers->with([&](std::vector<replay::session_steps::PlaintextViewer>& viewers) {
    viewers.push_back(replay::aux_windows::plaintext_viewer(std::move(viewer), nullptr));
  });
}

// Builds the hooks that the player menu, damage lists and detail section use. Some stay empty:
// copy_text and open_url without gui_commands, open_viewer without a session. The planner links
// are computed here from the report, so a DetailPorts belongs to one report and must not be reused
// for another.
ui::inspector::results_details::DetailPorts detail_ports(
    app::shell::App& app, const std::shared_ptr<replay::session_steps::SessionSteps>& session,
    const std::shared_ptr<IconTextureCache>& icons, const task::replay_parser::BattleDisplayReport& report) {
  ui::inspector::results_details::DetailPorts ports;
  {
    // The read guard must live while value() is used. The host is copied into a std::string, so
    // the port keeps its own text once the block ends and the lock is released.
    auto read = app.state->settings->read();
    ports.stats_site_domain = std::string(
        quillhaven_viewmodel::match_stats::stats_site_host(app.state->settings->value().settings.krev_numbers_host));
  }
  if (app.gui_commands) {
    // The lambdas hold their own copy of the gui_commands handle rather than a reference to app,
    // so they don't depend on app when they run.
    ports.copy_text = [commands = app.gui_commands](std::string_view text) { commands->copy_text(text); };
    ports.open_url = [commands = app.gui_commands](std::string_view url) { commands->open_url(url); };
  }
  // Takes the toast list handle by value and adds an Info toast through with(), the list's access
  // function. The text is moved in, as it is used once.
  ports.notify = [toasts = app.state->toasts](std::string text) {
    toasts->with([&](std::vector<state::tab_state::Toast>& list) {
      list.push_back(state::tab_state::Toast::make(state::tab_state::Toast::Level::Info, std::move(text)));
    });
  };
  // The captured shared_ptr keeps the session alive for as long as the hook exists, which makes
  // the dereference inside valid.
  if (session) {
    ports.open_viewer = [session](std::string title, std::string extension, std::string text) {
      open_viewer(*session, std::move(title), std::move(extension), std::move(text));
    };
  }
  auto links = ui::inspector::results_details::planner_links(report);
  ports.full_build_link = std::move(links.full);
  ports.short_build_link = std::move(links.short_link);
  ports.textures = [icons](const data::game_data::IconFile& icon) { return icons->texture(icon); };
  return ports;
}

// The header's post: rendered and sent on a "discord-manual-post" thread, its progress in the status map that
// the header reads beside the button.
void spawn_discord_post(ui::inspector::results_table::DiscordPostRequest request,
                        const std::shared_ptr<replay::session_steps::SessionSteps>& session) {
  integrations::discord::DiscordPostJob job;
  job.webhook_url = std::move(request.webhook);
  job.replay_path = std::move(request.replay_path);
  job.video_path = std::move(request.video_path);
  job.export_value = std::move(request.export_record);
  // Render options come from the session. Without one the field keeps its default and the post is
  // still started.
  if (session) job.render_options_json = db::stored_forms::serialize_render_options(session->render_options);
  job.game_data = std::move(request.build);
  job.video_speed = request.video_speed;
  // Copied before request.key is moved into the call below, because the log line needs the key
  // after that move.
  const std::string key = request.key;
  // A false result means that no new post was started for this key; it is logged at debug level
  // and the request is dropped.
  if (!integrations::discord::spawn_manual_discord_post(
          std::move(request.key), std::move(request.replay_file_name), std::move(job),
          [](const integrations::discord::DiscordPostJob& post) {
            return integrations::discord::post_replay_to_discord(post);
          },
          integrations::discord::PostedStore::shared())) {
    krev_core::logging::get("quillhaven::discord")->debug("Discord: publication deja en cours pour {}", key);
  }
}

}  // namespace

void wire_battle_view(app::shell::App& app, AppServices& services) {
  if (!services.replay_tab || services.replay_tab->details_view) return;
  // Created once here and captured by the hook, so textures are looked up in the same cache on
  // every call instead of in a new one per frame.
  auto icons = std::make_shared<IconTextureCache>(app);
  // The session and ask_file are copied as they are now; replacing them in services later does not
  // reach a hook that is already installed. app is captured by reference below and must outlive
  // the hook.
  auto session = services.session;
  auto ask_file = services.replay_tab->ask_file;
  services.replay_tab->details_view = [&app, icons, session, ask_file](
                                          state::listing::WorkspaceTab& tab, task::replay_parser::Replay& replay,
                                          const dovuzeruro::game_params::GameMetadataProvider&) {
    state::tab_state::TabState& state = *app.state;
    ui::inspector::results_table::BattleViewContext view{state,
                                                         *app.gui_memory,
                                                         tab.replay,
                                                         state.active_workspace.value(),
                                                         ui::inspector::results_table::table_inputs(state),
                                                         {},
                                                         ask_file,
                                                         {}};
    if (session) {
      view.open_viewer = [session](ui::inspector::panels::FileViewerEntry entry) {
        open_viewer(*session, std::move(entry.title), std::move(entry.extension), std::move(entry.text));
      };
    }
    // The detail hooks are made for this report: its planner links need its game data.
    const task::replay_parser::BattleDisplayReport* report = replay.display_report.get();
    // Held by shared_ptr because several cell callbacks use the same ports. A replay without a
    // display report gets an empty DetailPorts, so the texture and copy hooks taken from it below
    // are empty too.
    auto details = std::make_shared<ui::inspector::results_details::DetailPorts>(
        report != nullptr ? detail_ports(app, session, icons, *report) : ui::inspector::results_details::DetailPorts{});
    view.table.cells.icon_textures = details->textures;
    view.table.cells.copy_text = details->copy_text;
    view.table.cells.player_menu = [details](const auto& shown, const auto& row) {
      ui::inspector::results_details::player_build_menu(row, shown, *details);
    };
    view.table.cells.damage_list = [details](const auto& shown, const auto& row, bool received) {
      if (received) {
        ui::inspector::results_details::damage_received_list(shown, row, *details);
      } else {
        ui::inspector::results_details::damage_dealt_list(shown, row, *details);
      }
    };
    // Captures view by reference, which holds because view is a local that lives until
    // show_battle_view returns. The callback must not be kept beyond that call.
    view.table.cell_ui = [&view, details](ui::inspector::results_table::CellContext& cell) {
      ui::inspector::results_table::player_cell_main_line(cell, view.table.cells, view.table.translate);
      // A closed row, with expansion 0, draws its main line and stops; detail_width is then left
      // as it was.
      if (!(cell.expansion > 0)) return;
      // Measured, so the table can widen a column its open section does not fit in.
      ImGui::BeginGroup();
      ui::inspector::results_details::draw_player_detail_section(cell.row, cell.report, cell.kind, cell.expansion,
                                                                 *details);
      ImGui::EndGroup();
      // After EndGroup the whole group counts as the last item, so this is the width of the
      // complete detail section and not of its last widget.
      cell.detail_width = ImGui::GetItemRectSize().x;
    };
    view.ports.spawn_discord_post = [session](ui::inspector::results_table::DiscordPostRequest request) {
      spawn_discord_post(std::move(request), session);
    };
    view.ports.game_data_loaded = state.krev_data != nullptr;
    // Asks the data set for a build it already has cached. The pointer is tested at each call, and
    // no data set gives nullopt just as game_data_loaded is then false.
    view.ports.game_data =
        [&state](const krev_core::GameVersion& version) -> std::optional<data::game_data::SharedBuildData> {
      if (!state.krev_data) return std::nullopt;
      return state.krev_data->cached_build(version.build);
    };
    // Called while this frame holds the replay's lock: everything comes with the request, the perspectives
    // merged into the replay too.
    view.ports.open_renderer = [&state, session](ui::inspector::results_table::RendererRequest request) {
      if (!session || !request.path || request.path->empty()) return;
      std::vector<replay::session_steps::AlternatePerspective> perspectives;
      perspectives.reserve(request.perspectives.size());
      // Bound by reference to the request, which this lambda owns by value, so the metadata and
      // packets are moved out rather than copied.
      for (auto& [metadata, packets] : request.perspectives) {
        perspectives.push_back({std::move(metadata), std::move(packets)});
      }
      replay::session_steps::open_replay_renderer(state, *session, request.path->string(), std::move(perspectives));
    };
    ui::inspector::results_table::show_battle_view(view, replay);
  };
}

}  // namespace quillhaven::boot::wiring
