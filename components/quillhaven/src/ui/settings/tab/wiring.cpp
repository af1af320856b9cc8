/*
 * Connects the settings tab to the running application. wire_settings_tab builds the tab, fills
 * its ports with lambdas over the App, completes the section bodies the caller left empty, and
 * installs the tab's draw body and two per-frame hooks. The lambdas look up optional parts, such
 * as the parser sender or the GUI options, when they run and not at wiring time. Many of them hold
 * the App by raw pointer, so the App must outlive the tab and every copy of these lambdas.
 */
#include "quillhaven/ui/settings/tab/wiring.hpp"

#include "quillhaven/app/frame_windows/process_launcher.hpp"
#include "quillhaven/app/main_tabs/tab_viewer.hpp"
#include "quillhaven/app/palette_actions/palette_actions.hpp"
#include "quillhaven/data/game_data/loaded_game_data.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/task/game_folder/game_folder.hpp"
#include "quillhaven/task/twitch/twitch_monitor.hpp"
#include "quillhaven/ui/settings/integrations/settings_integrations.hpp"
#include "quillhaven/ui/settings/tab/cache_folder.hpp"
#include "quillhaven_config/paths.hpp"

#include <utility>

namespace quillhaven::ui::settings::tab {
namespace {

namespace fs = std::filesystem;

// Works as a one-slot mailbox: ask() opens the picker and returns at once, the callback stores the
// chosen folder in a later call, and take_choice() empties the slot. The owner has to poll
// take_choice() to learn the answer.
class AppFolderPicker final : public app::menus::FolderPicker {
 public:
  explicit AppFolderPicker(app::shell::App& app) : app_(app) {}
  void ask(const fs::path& start_folder) override {
    if (!app_.menu_ports.pick) {
      app_.report_not_available("the folder picker");
      return;
    }
    // Drops an answer that nobody took, so a folder from the previous request is not read as the
    // answer to this one.
    answer_->reset();
    app_.menu_ports.pick({app::shell::PickRequest::Kind::Folder, {}, {}, {}, {}, start_folder},
                         [answer = answer_](app::shell::App&, const fs::path& folder) { *answer = folder.string(); });
  }
  // The exchange leaves nullopt behind, so one choice is delivered once; a second call before the
  // next answer returns nothing.
  std::optional<std::string> take_choice() override { return std::exchange(*answer_, std::nullopt); }

 private:
  app::shell::App& app_;
  // Shared with the answer callback, which may outlive a frame.
  std::shared_ptr<std::optional<std::string>> answer_ = std::make_shared<std::optional<std::string>>();
};

app::gui_setup::ThemePreference preference_of(cfg::Theme theme) {
  switch (theme) {
    case cfg::Theme::Dark: return app::gui_setup::ThemePreference::Dark;
    case cfg::Theme::Light: return app::gui_setup::ThemePreference::Light;
    // System leaves the switch and shares the final return with any value outside the enum, so the
    // function returns a preference on every path.
    case cfg::Theme::System: break;
  }
  return app::gui_setup::ThemePreference::System;
}

std::shared_ptr<app::menus::FolderPicker> picker_over(app::shell::App& app) {
  return std::make_shared<AppFolderPicker>(app);
}

// The Twitch monitor as the Twitch section sees it, looked up each frame: the monitor may start after the
// tab is wired.
class AppTwitchPort final : public integrations::TwitchPort {
 public:
  explicit AppTwitchPort(state::tab_state::TabState& state) : state_(state) {}

  integrations::TwitchValidation validation() override {
    // Without a client the caller gets a default TwitchValidation.
    if (!state_.twitch_client) return {};
    const task::twitch::TwitchState& twitch = *state_.twitch_client->state;
    integrations::TwitchValidation out;
    // Held until the return, so the three fields describe the same moment of the monitor's state.
    std::shared_lock lock(twitch.lock);
    out.token_invalid = twitch.token_invalid;
    out.validated = twitch.user_token.has_value();
    if (twitch.user_token && twitch.user_token->expires_at) {
      // Negative once the token has expired: an expiry 90 seconds ago gives minus 90 seconds.
      // Without a token or an expiry time the field keeps its default.
      out.remaining = std::chrono::duration_cast<std::chrono::nanoseconds>(*twitch.user_token->expires_at -
                                                                           std::chrono::system_clock::now());
    }
    return out;
  }
  bool queue_exists() override { return state_.twitch_client && state_.twitch_client->updates; }
  Sent try_send(const integrations::TwitchUpdate& update) override {
    // A missing client and a missing queue both count as Closed; the dereferences in the switch
    // below rely on this check.
    if (!queue_exists()) return Sent::Closed;
    // Translates between two separate sets of types: the section's update becomes the monitor's
    // own. Anything other than a token is read as a MonitoredChannel, and std::get throws if the
    // variant holds something else.
    task::twitch::TwitchUpdate sent = std::holds_alternative<cfg::Token>(update)
                                          ? task::twitch::TwitchUpdate(std::get<cfg::Token>(update))
                                          : task::twitch::TwitchUpdate(task::twitch::MonitoredChannel{
                                                std::get<integrations::MonitoredChannel>(update).name});
    switch (state_.twitch_client->updates->try_send(std::move(sent))) {
      case task::twitch::TwitchUpdateSender::Sent::Sent: return Sent::Sent;
      case task::twitch::TwitchUpdateSender::Sent::Full: return Sent::Full;
      case task::twitch::TwitchUpdateSender::Sent::Closed: break;
    }
    return Sent::Closed;
  }

 private:
  // Bound to the TabState present at wiring, which must outlive this port.
  state::tab_state::TabState& state_;
};

// The Discord, clan sharing, session and Twitch sections. The uploads and posts are later features: those
// sections edit their settings and say what is not available.
void fill_integration_sections(app::shell::App& app, SectionBodies& bodies) {
  namespace si = integrations;
  app::shell::App* raw = &app;
  // A body supplied by the caller is kept; only the empty ones are filled, here and in the checks
  // below.
  if (!bodies.discord) {
    // Its own picker: a folder chosen here must not land in the game folder row.
    bodies.discord = [raw, picker = picker_over(app)] { si::discord_section_ui(*raw->state->settings, *picker); };
  }
  if (!bodies.clan) {
    bodies.clan = [raw] {
      // Asked on each draw, so the section notices game data that was loaded after wiring.
      const bool loaded = data::game_data::loaded_game_data(*raw->state).has_value();
      si::clan_sharing_section_ui(*raw->state->settings, nullptr, loaded, raw->state->gui_context);
    };
  }
  if (!bodies.session) bodies.session = [raw] { si::session_section_ui(*raw->state->settings); };
  if (!bodies.twitch) {
    // The section state and the port are made once, at wiring, and shared by all copies of the
    // lambda. Made inside the body, the section state would start afresh with each draw.
    bodies.twitch = [raw, section = std::make_shared<si::TwitchSectionState>(),
                     port = std::make_shared<AppTwitchPort>(*app.state)] {
      si::twitch_section_ui(*raw->state->settings, port.get(), *section, {}, raw->gui_commands.get());
    };
  }
}

}  // namespace

std::shared_ptr<app::menus::FolderPicker> app_folder_picker(app::shell::App& app) { return picker_over(app); }

// Meant to run every frame: it compares the saved theme with the one in options and applies it
// only when they differ.
void follow_theme_setting(state::tab_state::TabState& state, app::gui_setup::GuiOptions& options) {
  cfg::Theme theme{};
  {
    // The lock covers just the copy of the theme, so apply_theme_preference, which receives the
    // whole state, runs without this lock held.
    auto lock = state.settings->read();
    theme = state.settings->value().settings.theme;
  }
  if (preference_of(theme) == options.theme_preference) return;
  app::gui_setup::apply_theme_preference(options, state, theme);
}

// Consumes the wiring by moving out of it. The returned tab is shared with the lambdas stored in
// the App, so it lives on even if the caller drops the result.
std::shared_ptr<SettingsTab> wire_settings_tab(app::shell::App& app, SettingsTabWiring wiring) {
  auto tab = std::make_shared<SettingsTab>();
  auto picker = wiring.picker ? std::move(wiring.picker) : app_folder_picker(app);
  SettingsTabPorts& ports = tab->ports;
  // A plain pointer that owns nothing. The settings_root lambda below captures the shared_ptr and
  // keeps the picker alive; without that capture this pointer could dangle.
  ports.picker = picker.get();
  ports.start_game_data_load = std::move(wiring.start_game_data_load);
  ports.game_dir_is_valid = [](state::tab_state::TabState& state) { task::game_folder::game_dir_is_valid(state); };
  ports.cache_jobs = std::move(wiring.cache_jobs);
  ports.open_in_explorer = [launcher = app.launcher](const fs::path& folder) {
    // The launcher is captured at wiring, and without one the request does nothing.
    if (launcher) (void)open_in_explorer(folder, *launcher);
  };
  // Reaches the background replay parser when it runs; otherwise the settings alone carry the change.
  ports.send_export_settings = [raw = &app](bool auto_export_data, const std::string& path,
                                            cfg::ReplayExportFormat format) {
    // Checked at each call, because the parser may start or stop after wiring.
    if (!raw->state->parser_sender) return;
    (void)raw->state->parser_sender->send(
        {state::tab_state::ParserMessage::ExportSettings{auto_export_data, path, format}});
  };
  ports.app_data_dir = [] { return quillhaven_config::app_data_dir(); };
  ports.default_game_data_dir = [] { return quillhaven_config::default_game_data_dir(); };
  app::shell::App* raw = &app;
  ports.live_zoom = [raw]() -> std::optional<float> {
    // No GUI options means no live zoom to report, which is different from a zoom of 1.
    if (raw->gui_options == nullptr) return std::nullopt;
    return raw->gui_options->zoom_factor;
  };
  ports.set_live_zoom = [raw](float zoom) {
    if (raw->gui_options == nullptr) return;
    // Stored before apply_style, which is handed these same options to rebuild the style from.
    raw->gui_options->zoom_factor = zoom;
    app::gui_setup::apply_style(*raw->gui_options, raw->state->effective_theme);
  };
  ports.reload_translations = [](state::tab_state::TabState& state, std::string_view code) {
    reload_game_translations(state, code);
  };
  ports.can_index_replays = [](const state::tab_state::TabState& state) {
    return app::palette_actions::can_index_replays(state);
  };
  ports.index_all_replays = [raw](state::tab_state::TabState&) -> std::optional<state::task::BackgroundTask> {
    if (!raw->menu_ports.index_all_replays) return std::nullopt;
    return raw->menu_ports.index_all_replays(*raw);
  };
  // The caller's bodies must be in place first, since fill_integration_sections decides by which
  // ones are empty.
  tab->bodies = std::move(wiring.bodies);
  fill_integration_sections(app, tab->bodies);

  app.main_tabs.bodies.settings_root = [tab, picker](app::main_tabs::AppTabViewer& viewer) {
    show_settings_tab(viewer.state, *tab);
  };
  // Without a window the GUI options are the defaults, which follow the system's (unknown) theme.
  auto fallback = std::make_shared<app::gui_setup::GuiOptions>();
  fallback->dark_style = app::gui_setup::dark_style();
  fallback->light_style = app::gui_setup::light_style();
  // The old hook is moved into the new lambda before the assignment, so hooks form a chain and
  // none is lost. Wiring twice would add two more links.
  app.ui_parts.before_dock = [fallback, earlier = std::move(app.ui_parts.before_dock)](app::shell::App& a) {
    if (earlier) earlier(a);
    // The choice between real and fallback options is made each frame, so options that appear
    // later are followed from then on.
    follow_theme_setting(*a.state, a.gui_options != nullptr ? *a.gui_options : *fallback);
  };
  // The game folder may be chosen from the replay listing while this tab is not drawn: its answer is taken
  // every frame.
  app.ui_parts.before_dock = [tab, earlier = std::move(app.ui_parts.before_dock)](app::shell::App& a) {
    if (earlier) earlier(a);
    take_picked_folder(*a.state, *tab);
  };
  return tab;
}

}  // namespace quillhaven::ui::settings::tab
