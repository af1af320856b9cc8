#include "battle_view.hpp"

#include "icon_textures.hpp"

#include "krev_core/logging.hpp"
#include "quillhaven/app/gui_setup/images.hpp"
#include "quillhaven/app/menus/menus.hpp"
#include "quillhaven/app/shell/app.hpp"
#include "quillhaven/app/textures/textures.hpp"
#include "quillhaven/boot/wiring/app_services.hpp"
#include "quillhaven/replay/aux_windows/aux_windows.hpp"
#include "quillhaven/replay/session_steps/session_steps.hpp"
#include "quillhaven/state/discord_status/discord_status.hpp"
#include "quillhaven/ui/inspector/replay_tab/replay_tab.hpp"
#include "quillhaven/ui/inspector/results_details/details.hpp"
#include "quillhaven/ui/inspector/results_details/planner_links.hpp"
#include "quillhaven/ui/inspector/results_table/battle_view.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"
#include "quillhaven_i18n/translations.hpp"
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
  auto viewer = replay::aux_windows::TextViewer::create(
      std::move(title), replay::aux_windows::TextFile{std::move(text), std::move(extension)});
  session.plaintext_viewers->with([&](std::vector<replay::session_steps::PlaintextViewer>& viewers) {
    viewers.push_back(replay::aux_windows::plaintext_viewer(std::move(viewer), nullptr));
  });
}

ui::inspector::results_details::DetailPorts detail_ports(
    app::shell::App& app, const std::shared_ptr<replay::session_steps::SessionSteps>& session,
    const std::shared_ptr<IconTextureCache>& icons, const task::replay_parser::BattleDisplayReport& report) {
  ui::inspector::results_details::DetailPorts ports;
  {
    auto read = app.state->settings->read();
    ports.stats_site_domain = std::string(
        quillhaven_viewmodel::match_stats::stats_site_host(app.state->settings->value().settings.krev_numbers_host));
  }
  if (app.gui_commands) {
    ports.copy_text = [commands = app.gui_commands](std::string_view text) { commands->copy_text(text); };
    ports.open_url = [commands = app.gui_commands](std::string_view url) { commands->open_url(url); };
  }
  ports.notify = [toasts = app.state->toasts](std::string text) {
    toasts->with([&](std::vector<state::tab_state::Toast>& list) {
      list.push_back(state::tab_state::Toast::make(state::tab_state::Toast::Level::Info, std::move(text)));
    });
  };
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

// The header's post while this build has no Discord side: like the automatic post, it says that posting is
// not available, and the header's status line shows it.
void report_discord_post_not_available(const ui::inspector::results_table::DiscordPostRequest& request) {
  krev_core::logging::get("quillhaven::app")
      ->warn("not posting {} to Discord: posting is not available in this build", request.replay_file_name);
  state::discord_status::finish_discord_post(
      request.key, state::discord_status::DiscordPostStatus{state::discord_status::DiscordPostStatus::Failed{
                       std::string(quillhaven_i18n::text("ui.messages.discord_post_not_available"))}});
}

}  // namespace

void wire_battle_view(app::shell::App& app, AppServices& services) {
  if (!services.replay_tab || services.replay_tab->details_view) return;
  auto icons = std::make_shared<IconTextureCache>(app);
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
    view.table.cell_ui = [&view, details](ui::inspector::results_table::CellContext& cell) {
      ui::inspector::results_table::player_cell_main_line(cell, view.table.cells, view.table.translate);
      if (!(cell.expansion > 0)) return;
      // Measured, so the table can widen a column its open section does not fit in.
      ImGui::BeginGroup();
      ui::inspector::results_details::draw_player_detail_section(cell.row, cell.report, cell.kind, cell.expansion,
                                                                 *details);
      ImGui::EndGroup();
      cell.detail_width = ImGui::GetItemRectSize().x;
    };
    view.ports.spawn_discord_post = report_discord_post_not_available;
    view.ports.game_data_loaded = state.krev_data != nullptr;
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
      for (auto& [metadata, packets] : request.perspectives) {
        perspectives.push_back({std::move(metadata), std::move(packets)});
      }
      replay::session_steps::open_replay_renderer(state, *session, request.path->string(), std::move(perspectives));
    };
    ui::inspector::results_table::show_battle_view(view, replay);
  };
}

}  // namespace quillhaven::boot::wiring
