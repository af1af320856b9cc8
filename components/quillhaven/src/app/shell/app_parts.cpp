#include "app_parts.hpp"

#include "krev_core/file_bytes.hpp"
#include "krev_core/logging.hpp"
#include "quillhaven/app/command_palette/widget.hpp"
#include "quillhaven/app/file_picker/file_picker.hpp"
#include "quillhaven/app/frame/frame_start.hpp"
#include "quillhaven/app/gui_setup/gui_context.hpp"
#include "quillhaven/app/palette_actions/palette_actions.hpp"
#include "quillhaven/app/status_area/result_dispatch.hpp"
#include "quillhaven/app/status_area/status_row.hpp"
#include "quillhaven/armor_common/armor_viewer_state/armor_viewer_state.hpp"
#include "quillhaven/state/palette/palette.hpp"
#include "quillhaven_config/query/render.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/search_queries/fixed_queries.hpp"

#include <imgui.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>

namespace quillhaven::app::shell {

namespace cfg = quillhaven_config::settings;
using state::palette::AppTab;
using state::palette::PaletteAction;

namespace {

constexpr state::tabs::AppTab kSearchTab = state::tabs::AppTab::of(state::tabs::AppTabKind::Search);

// The wrap position is an x coordinate in the window, so the cursor's own x is added to make the
// text at most 480 wide wherever it starts.
void wrapped_text(std::string_view text) {
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 480.0F);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
}

// The translation key is the id, so the button stays the same widget when the language changes.
// Two buttons with one key in the same id scope would clash.
bool button(std::string_view key) {
  const std::string label = std::string(quillhaven_i18n::text(key)) + "###" + std::string(key);
  return ImGui::Button(label.c_str());
}

// Whether the window background is dark, which is how the current theme shows.
bool dark_theme_shown() {
  const ImVec4& bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  // A weighted brightness whose weights add up to 1: a grey of 0.1 gives 0.1 and counts as dark, a
  // grey of 0.9 counts as light.
  return 0.2126F * bg.x + 0.7152F * bg.y + 0.0722F * bg.z < 0.5F;
}

// An App without its services has no load thread: a drop with game data loaded says so.
class ReplayLoadNotAvailable final : public file_drop::ReplayLoadStarter {
 public:
  explicit ReplayLoadNotAvailable(App& app) : app_(app) {}
  // Takes no copy here; it only tells whether game data is present. When it is false,
  // load_replay_file stops without a message.
  bool snapshot_game_data() override { return app_.state->krev_data != nullptr; }
  std::optional<state::task::BackgroundTask> start_manual_load(const std::filesystem::path&) override {
    app_.report_not_available("replay loading");
    return std::nullopt;
  }

 private:
  App& app_;
};

// The palette shortcut's view of the working state's palette.
class WorkingStatePalette final : public frame::PaletteControl {
 public:
  explicit WorkingStatePalette(App& app) : app_(app) {}
  bool is_open() const override { return app_.state->palette.open; }
  void close() override { state::palette::close_palette(app_.state->palette); }
  bool has_ship_list() const override { return app_.state->palette.ship_list.has_value(); }
  // Leaves the present list alone when no builder is set or the builder returns nothing, so
  // has_ship_list can stay false after this call.
  void build_ship_list_from_current_build() override {
    if (!app_.palette_ship_list) return;
    if (auto list = app_.palette_ship_list()) app_.state->palette.ship_list = std::move(*list);
  }
  void open_at_command_list() override { state::palette::open_palette(app_.state->palette); }
  // Only asks for the text field to be focused again; the rest of the widget state stays.
  void clear_widget_memory() override { app_.state->palette.widget.focus_text = true; }

 private:
  App& app_;
};

// The success handlers are one chain of functions today; every group of result kinds goes to it.
class ChainedResultHandlers final : public status_area::ResultHandlers {
 public:
  explicit ChainedResultHandlers(App& app) : app_(app) {}
  void game_data_loaded(state::task::BackgroundTaskResult result) override { forward(std::move(result)); }
  void game_data_cache(state::task::BackgroundTaskResult result) override { forward(std::move(result)); }
  void replay_loaded(state::task::BackgroundTaskResult result) override { forward(std::move(result)); }
  void replay_directory(state::task::BackgroundTaskResult result) override { forward(std::move(result)); }

 private:
  // Hands the result over to the task_outcome part. Without that part the result is dropped.
  void forward(state::task::BackgroundTaskResult result) {
    if (app_.ui_parts.task_outcome) app_.ui_parts.task_outcome(app_, std::move(result));
  }
  App& app_;
};

// Any read failure, a missing file included, counts as no report.
std::optional<std::string> read_panic_log(const std::filesystem::path& path) {
  auto text = krev_core::read_file_text(path);
  if (!text) return std::nullopt;
  return std::move(*text);
}

namespace q = quillhaven_config::query;

// Battles in which the recording player sailed `ship_id`.
q::QueryExpr my_matches_in_ship(std::int64_t ship_id) {
  q::RosterExpr::And body;
  body.items.emplace_back(q::RosterTerm{q::RosterField::Relation, q::QueryOp::Is, q::RelationValue::Self});
  body.items.emplace_back(
      q::RosterTerm{q::RosterField::Ship, q::QueryOp::Is, q::ShipIdValue{static_cast<std::uint64_t>(ship_id)}});
  return q::QueryExpr(q::QueryExpr::Roster{q::RosterExpr(std::move(body)), q::RosterQuantifier{}});
}

}  // namespace

namespace {

// Takes the request by value so that its strings can be moved into the options.
file_picker::PickOptions picker_options(PickRequest request) {
  file_picker::PickOptions options;
  switch (request.kind) {
    case PickRequest::Kind::OpenFile: options.mode = file_picker::PickMode::OpenFile; break;
    case PickRequest::Kind::SaveFile: options.mode = file_picker::PickMode::SaveFile; break;
    case PickRequest::Kind::Folder: options.mode = file_picker::PickMode::Folder; break;
  }
  options.title = std::move(request.title);
  options.filter_name = std::move(request.filter_name);
  // An empty extension means no restriction: the list stays empty and doesn't gain an empty entry.
  // Callers here give extensions without a dot, such as "json".
  if (!request.extension.empty()) options.extensions.push_back(std::move(request.extension));
  options.proposed_name = std::move(request.proposed_name);
  options.start_folder = std::move(request.start_folder);
  options.export_target = request.export_target;
  return options;
}

}  // namespace

namespace detail {

// Runs in each frame while the window is open and changes nothing until a button is pressed. All
// three buttons are drawn before the answer is looked at, so the layout doesn't change in the
// frame of the click.
void build_consent_body(App& app) {
  wrapped_text(quillhaven_i18n::text("ui.dialogs.build_consent_message"));
  ImGui::Spacing();
  std::optional<cfg::DataSharingMode> answer;
  if (button("ui.buttons.send_replays")) answer = cfg::DataSharingMode::Replays;
  ImGui::SameLine();
  if (button("ui.buttons.send_build_data")) answer = cfg::DataSharingMode::BuildData;
  ImGui::SameLine();
  if (button("ui.buttons.send_nothing")) answer = cfg::DataSharingMode::Off;
  if (!answer) return;
  {
    // The guard covers the three changes together, so a reader that takes the lock never sees the
    // new mode with the old flags.
    auto write = app.state->settings->write();
    auto& settings = app.state->settings->value().settings;
    settings.data_sharing_mode = *answer;
    settings.build_consent_window_shown = true;
    // The answer already covered whole replays, so the later switch question is not asked.
    settings.replay_consent_prompt_shown = true;
  }
  app.consent.show_build_consent = false;
}

// Both answers mark the question as asked, so it counts as settled even when the sharing mode
// stays as it was.
void replay_migration_body(App& app) {
  wrapped_text(quillhaven_i18n::text("ui.dialogs.replay_migration_message"));
  ImGui::Spacing();
  const bool switch_to_replays = button("ui.buttons.switch_to_replays");
  ImGui::SameLine();
  const bool keep = button("ui.buttons.keep_current");
  if (!switch_to_replays && !keep) return;
  {
    auto write = app.state->settings->write();
    auto& settings = app.state->settings->value().settings;
    if (switch_to_replays) settings.data_sharing_mode = cfg::DataSharingMode::Replays;
    settings.replay_consent_prompt_shown = true;
  }
  app.consent.show_replay_migration = false;
}

// Confirming closes the window whether or not a task starts. Cancel is still drawn in that frame
// and lowers the same flag.
void confirm_reindex_window(App& app) {
  wrapped_text(quillhaven_i18n::text("ui.dialogs.refresh_persisted_data_message"));
  ImGui::Spacing();
  if (button("ui.buttons.refresh_persisted_data_confirm")) {
    app.consent.show_refresh_persisted_data = false;
    if (!app.start_full_reindex) {
      app.report_not_available("refresh of persisted replay data");
    } else if (auto task = app.start_full_reindex(app)) {
      // Without game data or a database nothing starts, and nothing is reported.
      app.state->background_tasks.push_back(std::move(*task));
    }
  }
  ImGui::SameLine();
  if (button("ui.buttons.cancel")) app.consent.show_refresh_persisted_data = false;
}

void draw_status_panel(App& app) {
  state::tab_state::TabState& state = *app.state;
  // Runs first, before the check for an empty task list below, so that a task taken over here can
  // already make the panel appear in this frame.
  status_area::take_new_tasks(state);
  bool debug_mode = false;
  {
    // Only the flag is copied out, so the settings aren't locked while the row is drawn and
    // outcomes are handled.
    auto read = state.settings->read();
    debug_mode = state.settings->value().settings.debug_mode;
  }
  // Built anew each frame from references into the App and its state; it must not be kept beyond
  // this call.
  status_area::StatusAreaContext context{
      state,
      app.task_bookkeeping,
      app.last_seen_task_count,
      app.status_links.pending_requests,
      app.status_links.download_plan,
      [&app](state::task::BackgroundTaskOutcome outcome) { app.poll_background_results(std::move(outcome)); }};
  // The panel takes room only while it has something to show.
  if (state.background_tasks.empty() && !debug_mode && !app.task_bookkeeping.extraction.progress) {
    app.last_seen_task_count = 0;
    // The dock is laid out with this height later in the same frame, so a stale value would leave
    // an empty strip at the bottom.
    app.status_panel_height = 0.0F;
    return;
  }
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // The pivot (0, 1) pins the window's lower left corner to the bottom of the work area. With the
  // area from y 20 and 700 high, that corner is at 720, and a panel 40 high covers 680 to 720.
  ImGui::SetNextWindowPos({viewport->WorkPos.x, viewport->WorkPos.y + viewport->WorkSize.y}, ImGuiCond_Always,
                          {0.0F, 1.0F});
  // A height of 0 lets ImGui fit the window to its content.
  ImGui::SetNextWindowSize({viewport->WorkSize.x, 0.0F});
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing;
  ImGui::Begin("status_panel", nullptr, kFlags);
  status_area::status_row_content(context);
  // Must be read before End, while the panel is the current window. ImGui fits the height from the
  // content of the frame before, so a change in the row reaches the dock a frame late.
  app.status_panel_height = ImGui::GetWindowHeight();
  ImGui::End();
}

// Settings and working state must exist already. What is set here are defaults: run_app later
// replaces gui_commands, which is why the steps look it up when they run and don't capture it.
void wire_app_parts(App& app, const AppOptions& options) {
  {
    auto read = app.state->settings->read();
    app.consent = frame_windows::consent_windows_at_start(app.state->settings->value().settings);
  }
  app.show_language_selection = frame_windows::language_selection_at_start(*app.state->settings);
  if (options.panic_log) {
    app.panic_log = *options.panic_log;
    // The crash window opens only when a report could be read. An empty but readable file still
    // counts as a report.
    if (auto report = read_panic_log(app.panic_log)) {
      app.info.crash_report = std::move(*report);
      app.info.show_crash_window = true;
    }
  }

  app.ports.palette = std::make_shared<WorkingStatePalette>(app);
  app.ports.send_parser_debug_mode = frame::parser_debug_mode_sender(*app.state);
  // Links open and text is copied from the start; the window adds its close command when it opens.
  app.gui_commands = std::make_shared<menus::DesktopGuiCommands>(app.launcher, nullptr);
  app.replay_loader = std::make_shared<ReplayLoadNotAvailable>(app);
  app.file_picker = std::make_shared<file_picker::PickerHost>();
  // Each request goes through the picker, which calls back later with the chosen path. The answer
  // receives the App as an argument, so callers need not capture it.
  app.menu_ports.pick = [&app](PickRequest request, PickAnswer answer) {
    if (!app.file_picker) return;
    app.file_picker->ask(picker_options(std::move(request)),
                         [&app, answer = std::move(answer)](const std::filesystem::path& chosen) {
                           if (answer) answer(app, chosen);
                         });
  };

  FrameSteps& steps = app.steps;
  steps.consent_windows = [](App& a) {
    // An open error window holds the consent questions back; their flags stay set, so they appear
    // once it is closed.
    if (frame_windows::error_window_open(a.info)) return;
    const frame_windows::ConsentBodies bodies{[&a] { build_consent_body(a); }, [&a] { replay_migration_body(a); },
                                              [&a] { confirm_reindex_window(a); }};
    frame_windows::show_consent_windows(a.consent, a.state->refresh_persisted_data_requested, bodies);
  };
  steps.language_dialog = [](App& a) {
    frame_windows::show_language_selection(a.show_language_selection, *a.state->settings,
                                           frame_windows::language_selection_body);
  };
  steps.crash_error_about_windows = [](App& a) {
    const frame_windows::InfoBodies bodies{
        [&a](const std::string& report) {
          // The commands are needed by reference, so without them the body stays empty.
          if (!a.gui_commands) return;
          menus::CrashWindowContext context{*a.gui_commands, *a.state->settings, a.links, dark_theme_shown()};
          menus::crash_window_ui(report, context);
        },
        frame_windows::error_window_body,
        [&a] {
          if (a.gui_commands) menus::about_window_ui(*a.gui_commands, a.links);
        }};
    frame_windows::show_info_windows(a.info, a.panic_log, bodies);
  };
  steps.confirmation_window = [](App& a) {
    frame_windows::show_confirmation_window(*a.state, {*a.gui_memory, *a.launcher});
  };
  steps.dropped_files = [](App& a) {
    if (a.replay_loader) file_drop::handle_file_drop(*a.state, a.files, *a.replay_loader);
  };

  // The menu bar callback gets no App argument, unlike the steps, so it captures the App itself.
  app.ui_parts.menus.bar = [&app] {
    if (!app.gui_commands) return;
    menus::MenuBarContext context{app.info.show_about, *app.state->settings, *app.gui_commands, app.links,
                                  app.start_update_check, app.self_update_in_build};
    menus::main_menu_bar(context);
  };
  app.ui_parts.status_panel = [](App& a) { draw_status_panel(a); };
  app.ui_parts.command_palette = [](App& a) {
    // The palette gives back at most one action for a frame, and it is carried out at once, after
    // the palette has been drawn.
    if (auto action = command_palette::show_command_palette(a.state->palette, a.state->db_pool)) {
      a.handle_menu_action(std::move(*action));
    }
  };
}

}  // namespace detail

// The feature's name goes to the log only; the user sees one general, translated warning.
void App::report_not_available(std::string_view feature) {
  krev_core::logging::get("quillhaven::app")->info("{} is not available in this build", feature);
  auto toast = state::tab_state::Toast::make(state::tab_state::Toast::Level::Warning,
                                             std::string(quillhaven_i18n::text("ui.messages.feature_unavailable")));
  state->toasts->with([&](std::vector<state::tab_state::Toast>& toasts) { toasts.push_back(std::move(toast)); });
}

void App::poll_background_results(state::task::BackgroundTaskOutcome outcome) {
  // The handlers live on the stack and the context points to them, so both are valid only during
  // this call. A successful result travels through them to the task_outcome part.
  ChainedResultHandlers handlers(*this);
  status_area::DispatchContext context{*state, status_links.download_plan, &handlers, status_links.revalidate_game_dir};
  status_area::poll_background_results(context, std::move(outcome));
}

// For replays picked in a dialog or chosen in the palette. Without a loader or game data it
// returns silently; a loader that starts nothing adds no task.
void App::load_replay_file(const std::filesystem::path& path) {
  if (!replay_loader || !replay_loader->snapshot_game_data()) return;
  if (auto task = replay_loader->start_manual_load(path)) state->background_tasks.push_back(std::move(*task));
}

void App::handle_menu_action(PaletteAction action) {
  using A = PaletteAction;
  auto add_toast = [&](state::tab_state::Toast toast) {
    state->toasts->with([&](std::vector<state::tab_state::Toast>& toasts) { toasts.push_back(std::move(toast)); });
  };
  // The branches are chosen by type at compile time, and the value is passed by reference so that
  // a branch can use its fields in place. An early return in a branch leaves only this visitor,
  // with nothing to do after it.
  std::visit(
      [&](auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, A::GoToTab>) {
          focus_or_open_tab(main_tabs::main_tab_for(value.tab));
        } else if constexpr (std::is_same_v<T, A::ViewArmorForShip>) {
          // A later choice replaces an earlier request.
          armor_common::armor_viewer_state::armor_viewer_of(*state).pending_ship = value.ship;
          // The ship is stored before the tab is opened, so the request is already there when the
          // tab is next drawn.
          handle_menu_action({A::GoToTab{AppTab::ArmorViewer}});
        } else if constexpr (std::is_same_v<T, A::AdvancedSearch>) {
          focus_or_open_tab(kSearchTab);
        } else if constexpr (std::is_same_v<T, A::Search>) {
          // Searches are handed on as query text in a single slot, so a new one replaces a request
          // that is still waiting.
          state->pending_search_request = q::to_text(value.query);
          focus_or_open_tab(kSearchTab);
        } else if constexpr (std::is_same_v<T, A::MyMatchesInShip>) {
          state->pending_search_request = q::to_text(my_matches_in_ship(value.ship_id));
          focus_or_open_tab(kSearchTab);
        } else if constexpr (std::is_same_v<T, A::PlayerMatches>) {
          state->pending_search_request =
              q::to_text(quillhaven_viewmodel::search_queries::player_matches(value.account_id));
          focus_or_open_tab(kSearchTab);
        } else if constexpr (std::is_same_v<T, A::SetTheme>) {
          {
            // The write guard ends with this block, before the theme is applied with the whole
            // state as an argument.
            auto write = state->settings->write();
            state->settings->value().settings.theme = value.theme;
          }
          if (gui_options != nullptr) {
            gui_setup::apply_theme_preference(*gui_options, *state, value.theme);
          } else {
            // Without a window the options are the defaults: no system theme, the fallback look.
            gui_setup::GuiOptions defaults;
            defaults.dark_style = gui_setup::dark_style();
            defaults.light_style = gui_setup::light_style();
            gui_setup::apply_theme_preference(defaults, *state, value.theme);
          }
        } else if constexpr (std::is_same_v<T, A::OpenReplay>) {
          load_replay_file(std::filesystem::path(value.path));
        } else if constexpr (std::is_same_v<T, A::OpenReplayFile>) {
          // Checked before asking, since calling an empty std::function throws.
          if (!menu_ports.pick) return report_not_available("the file picker");
          menu_ports.pick({PickRequest::Kind::OpenFile,
                           "Krev Replays",
                           "krevreplay",
                           {},
                           {},
                           palette_actions::replay_folder(*state)},
                          [](App& app, const std::filesystem::path& path) { app.load_replay_file(path); });
        } else if constexpr (std::is_same_v<T, A::OpenReplayDirectory>) {
          if (!menu_ports.pick) return report_not_available("the folder picker");
          menu_ports.pick({PickRequest::Kind::Folder, {}, {}, {}, {}, palette_actions::replay_folder(*state)},
                          [](App& app, const std::filesystem::path& folder) {
                            // Picking a folder that is already open gives its existing workspace,
                            // so its tab comes to the front instead of a second one opening.
                            const auto workspace = palette_actions::find_or_add_workspace(*app.state, folder);
                            app.state->active_workspace = workspace;
                            app.focus_or_open_tab(state::tabs::AppTab::replay_parser(workspace.value()));
                            // The workspace is active and its tab open before this check, so
                            // without a scanner the user sees the tab together with the warning.
                            if (!app.menu_ports.start_directory_scan)
                              return app.report_not_available("reading a replay folder");
                            app.menu_ports.start_directory_scan(app, workspace, folder);
                          });
        } else if constexpr (std::is_same_v<T, A::ImportConstants>) {
          // Both ports are needed before the dialog opens, so the user isn't asked for a file that
          // nothing would import.
          if (!menu_ports.pick || !menu_ports.import_constants) return report_not_available("the constants import");
          menu_ports.pick(
              {PickRequest::Kind::OpenFile, "Constants", "json"},
              [](App& app, const std::filesystem::path& path) { app.menu_ports.import_constants(app, path); });
        } else if constexpr (std::is_same_v<T, A::RefreshPersistedData>) {
          consent.show_refresh_persisted_data = true;
        } else if constexpr (std::is_same_v<T, A::IndexAllReplays>) {
          // Without game data, the database or the runtime there is nothing to index with, and nothing to say.
          if (!palette_actions::can_index_replays(*state)) return;
          if (!menu_ports.index_all_replays) return report_not_available("indexing all replays");
          if (auto task = menu_ports.index_all_replays(*this)) state->background_tasks.push_back(std::move(*task));
        } else if constexpr (std::is_same_v<T, A::SendAllReplaysToHullforge>) {
          auto paths = palette_actions::listed_replay_files(*state);
          // The same three needs as for indexing, but here a missing one is reported as an error
          // toast. This check comes before the port's, so an unready state is named first.
          if (!state->krev_data || !state->db_pool || !state->runtime) {
            return add_toast(state::tab_state::Toast::make(state::tab_state::Toast::Level::Error,
                                                           std::string(palette_actions::kSendBeforeReadyText)));
          }
          if (!menu_ports.send_all_replays) return report_not_available("sending replays to Hullforge");
          if (auto task = menu_ports.send_all_replays(*this, std::move(paths), value.ignore_cache)) {
            state->background_tasks.push_back(std::move(*task));
          }
        } else if constexpr (std::is_same_v<T, A::CopyLatestLog>) {
          // A log_directory port takes full precedence: if it returns nothing, the program's own
          // folder isn't tried.
          const auto folder = menu_ports.log_directory ? menu_ports.log_directory() : palette_actions::log_directory();
          if (!folder) return report_not_available("the log folder");
          auto set_clipboard = menu_ports.set_clipboard;
          // The fallback uses ImGui's clipboard and so needs a current ImGui context; a port set
          // by the caller avoids that.
          if (!set_clipboard) set_clipboard = [](const std::string& text) { ImGui::SetClipboardText(text.c_str()); };
          add_toast(palette_actions::copy_latest_log(*folder, set_clipboard));
        } else if constexpr (std::is_same_v<T, A::OpenPaletteMode>) {
          // The palette handles its own modes.
        }
      },
      action.value);
}

}  // namespace quillhaven::app::shell
