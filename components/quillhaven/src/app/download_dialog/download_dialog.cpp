/*
 * Runs the game data download dialog: the user ticks builds, a background task plans what must be
 * fetched, and the buttons start, retry or dismiss. Each frame run_download_dialog requests a plan
 * if the ticks call for one, draws the body and then applies the action it returned. Plan results
 * come back through accept_plan_result and plan_task_ended, matched by request number so that
 * answers to a replaced request are dropped. Dismiss and Download both replace the dialog with a
 * fresh one. When it was opened for a workspace and no download starts, that workspace's replay
 * directory is read instead.
 */
#include "quillhaven/app/download_dialog/download_dialog.hpp"

#include "krev_core/logging.hpp"
#include "quillhaven/app/repeated_widgets/repeated_widgets.hpp"
#include "quillhaven/state/workspaces/workspaces.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <string>

namespace quillhaven::app::download_dialog {

namespace {

using Kind = DownloadAvailability::Kind;

void text(std::string_view s) { ImGui::TextUnformatted(s.data(), s.data() + s.size()); }

std::string availability_text(const DownloadAvailability& availability) {
  switch (availability.kind) {
    case Kind::Resolving: return std::string(quillhaven_i18n::text("ui.dialogs.download_availability_resolving"));
    case Kind::Exact: return std::string(quillhaven_i18n::text("ui.dialogs.download_availability_exact"));
    case Kind::Nearest:
      return quillhaven_i18n::fill_placeholders(
          quillhaven_i18n::text("ui.dialogs.download_availability_nearest"),
          {{"version", availability.nearest_version}, {"build", std::to_string(availability.nearest_build)}});
    case Kind::Unpublished: return std::string(quillhaven_i18n::text("ui.dialogs.download_availability_unpublished"));
    case Kind::Unreachable: return std::string(quillhaven_i18n::text("ui.dialogs.download_availability_unreachable"));
  }
  // The switch has no default, so the compiler can warn when a new kind is not handled; this line
  // serves values outside the enum.
  return {};
}

std::string build_text(const std::string& version, std::uint32_t build) {
  return quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.dialogs.download_build_row"),
                                            {{"version", version}, {"build", std::to_string(build)}});
}

// Red that reads on either theme; the window background tells which theme is on.
ImVec4 failure_colour() {
  const ImVec4 bg = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
  // Weighs the channels by perceived brightness: a grey of 0.1 gives 0.1 and counts as dark, one
  // of 0.9 as light.
  const bool dark = bg.x * 0.299F + bg.y * 0.587F + bg.z * 0.114F < 0.5F;
  return dark ? ImVec4(242.0F / 255.0F, 114.0F / 255.0F, 124.0F / 255.0F, 1.0F)
              : ImVec4(168.0F / 255.0F, 31.0F / 255.0F, 42.0F / 255.0F, 1.0F);
}

// A button whose id stays the same in every language.
bool button(std::string_view key, const char* id) {
  // Dear ImGui derives the id from the part starting at "###" and shows only what comes before it.
  const std::string label = std::string(quillhaven_i18n::text(key)) + "###" + id;
  return ImGui::Button(label.c_str());
}

// Null when the dialog was not opened for a workspace. The pointer leads into the origin passed
// in, so that must outlive it.
const state::task::WorkspaceId* workspace_origin(const Origin& origin) {
  return std::get_if<state::task::WorkspaceId>(&origin);
}

}  // namespace

GameDataDownloadDialog GameDataDownloadDialog::open(std::vector<DownloadRow> rows, Origin origin) {
  GameDataDownloadDialog dialog;
  dialog.phase = Phase::Open;
  dialog.rows = std::move(rows);
  dialog.origin = std::move(origin);
  return dialog;
}

std::uint64_t next_plan_request_number() {
  static std::atomic<std::uint64_t> counter{0};
  // fetch_add returns the old value, so the first number is 1. Being atomic, it gives callers on
  // different threads different numbers.
  return counter.fetch_add(1) + 1;
}

std::pair<float, float> dialog_body_size(float width, float height) {
  // Viewport widths of 1280, 400 and 200 give 560, 368 and 280: the lower bound wins even over a
  // narrower viewport. Heights of 900 and 500 give 320 and 250.
  return {std::max(std::min(width - 32.0F, 560.0F), 280.0F), std::min(height / 2.0F, 320.0F)};
}

bool GameDataDownloadDialog::apply_plan(state::task::PlanTicket ticket, const DownloadPlan& ready) {
  // Without a request on record, or with another number, the plan belongs to an earlier question
  // and the dialog stays untouched.
  if (!plan_request || *plan_request != ticket.value()) return false;
  for (const DownloadPlanBuild& resolved : ready.builds) {
    // A build the plan could not settle leaves its row waiting for a later plan.
    if (resolved.availability.kind == Kind::Resolving) continue;
    // Rows already resolved keep theirs, so a build listed twice fills one row only.
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const DownloadRow& r) {
      return r.availability.kind == Kind::Resolving && r.build == resolved.build && r.version == resolved.version;
    });
    if (row == rows.end()) continue;
    row->availability = resolved.availability;
    // This overrides the user's tick. If builds 10 and 11 were planned and 11 is not downloadable,
    // its tick goes, the ticked set no longer equals planned_for, and the next frame requests a
    // plan for 10 alone. Resolved rows are skipped above, so that second plan changes no ticks and
    // the cycle ends.
    row->ticked = resolved.availability.downloadable();
  }
  plan = {ready};
  return true;
}

DownloadPlan plan_of(const state::task::BackgroundTaskResult::GameDataDownloadPlanned& planned) {
  using Planned = state::task::BackgroundTaskResult::PlannedBuild;
  DownloadPlan plan{planned.unique_missing_objects, {}};
  for (const Planned& build : planned.builds) {
    DownloadAvailability availability;
    switch (build.kind) {
      case Planned::Kind::Exact: availability.kind = Kind::Exact; break;
      // Nearest is the one kind that carries a version and build, those of the substitute; the
      // others set the kind alone.
      case Planned::Kind::Nearest: availability = {Kind::Nearest, build.nearest_version, build.nearest_build}; break;
      case Planned::Kind::Unpublished: availability.kind = Kind::Unpublished; break;
      case Planned::Kind::Unreachable: availability.kind = Kind::Unreachable; break;
    }
    plan.builds.push_back(DownloadPlanBuild{build.version, build.build, 0, std::move(availability)});
  }
  return plan;
}

bool accept_plan_result(GameDataDownloadDialog& dialog, std::uint64_t plan_request, DownloadPlanState result) {
  // An empty plan_request differs from any number, so results arriving after Retry has cleared it
  // are refused as well.
  if (!dialog.is_open() || dialog.plan_request != plan_request) return false;
  // A finished plan goes through apply_plan so that the rows are filled in too; any other state is
  // stored with the rows unchanged.
  if (const auto* plan = std::get_if<DownloadPlan>(&result.value)) {
    return dialog.apply_plan(state::task::PlanTicket{plan_request}, *plan);
  }
  dialog.plan = std::move(result);
  return true;
}

bool open_for_missing_build(GameDataDownloadDialog& dialog, std::uint32_t build, std::string version,
                            std::optional<std::filesystem::path> replay_path) {
  // A dialog already open keeps its rows and ticks; the false tells the caller that this build was
  // not added.
  if (dialog.is_open()) return false;
  Origin origin;
  if (replay_path) origin = std::move(*replay_path);
  dialog =
      GameDataDownloadDialog::open({DownloadRow{std::move(version), {}, build, true, std::nullopt}}, std::move(origin));
  return true;
}

void plan_task_ended(GameDataDownloadDialog& dialog, state::task::PlanTicket ticket) {
  if (!dialog.is_open() || dialog.plan_request != ticket.value()) return;
  // Still planning at the end of the task means that no result was accepted, and without this the
  // spinner would turn forever. A result must therefore be handed in before this is called, or it
  // counts as failed until accepted.
  if (!std::holds_alternative<DownloadPlanState::Planning>(dialog.plan.value)) return;
  dialog.plan = {DownloadPlanState::Failed{"ui.dialogs.download_plan_failed"}};
}

void request_plan_if_needed(GameDataDownloadDialog& dialog, state::tab_state::TabState& state,
                            const DownloadDialogServices& services) {
  // One plan runs at a time. Ticks changed meanwhile are noticed in the first frame after it ends,
  // because the set then differs from planned_for.
  if (std::holds_alternative<DownloadPlanState::Planning>(dialog.plan.value)) return;
  std::set<std::uint32_t> ticked;
  for (const auto& row : dialog.rows) {
    if (row.ticked) ticked.insert(row.build);
  }
  // Sets compare equal whatever the order of the rows. A failed plan also stops here, so it is not
  // requested anew on each frame but after a changed tick or Retry.
  if (dialog.phase == GameDataDownloadDialog::Phase::Planned && ticked == dialog.planned_for) return;

  const auto folder = data::game_data_cache::game_data_cache_folder(state, services.env);
  const std::uint64_t number = next_plan_request_number();
  // Recorded before the folder is looked at, so that a missing folder also counts as the answer
  // for these ticks and is not tried again on the next frame.
  dialog.phase = GameDataDownloadDialog::Phase::Planned;
  dialog.planned_for = std::move(ticked);
  dialog.plan_request = number;
  dialog.plan = {DownloadPlanState::Planning{}};

  std::vector<std::pair<std::uint32_t, std::string>> builds;
  for (const auto& row : dialog.rows) {
    if (row.ticked) builds.emplace_back(row.build, row.version);
  }
  if (folder) {
    state.background_tasks.push_back(
        services.start_plan(std::move(builds), *folder, number, state.data_repository_override));
  } else {
    // Replaces the planning state set above, since no task was started that could end it.
    dialog.plan = {DownloadPlanState::Failed{"ui.dialogs.download_plan_no_cache_dir"}};
  }
}

void apply_action(GameDataDownloadDialog& dialog, DownloadDialogAction action, state::tab_state::TabState& state,
                  task::workspace_loads::PendingLoads& loads, const DownloadDialogServices& services) {
  switch (action) {
    case DownloadDialogAction::None: return;
    case DownloadDialogAction::Retry:
      for (auto& row : dialog.rows) {
        // Rows that can be downloaded keep their result and tick; the others go back to how a
        // newly opened dialog has them.
        if (!row.availability.downloadable()) {
          row.availability = {};
          row.ticked = true;
        }
      }
      dialog.plan = {};
      // Leaving the planned phase makes the next frame request a plan even when the ticks are the
      // same as before.
      dialog.phase = GameDataDownloadDialog::Phase::Open;
      dialog.plan_request.reset();
      return;
    case DownloadDialogAction::Dismiss: {
      // The dialog is closed before the service is called. The origin is kept in a local, as the
      // workspace id below points into it.
      const Origin origin = std::exchange(dialog, GameDataDownloadDialog{}).origin;
      if (const auto* id = workspace_origin(origin)) services.start_replay_directory_read(*id);
      return;
    }
    case DownloadDialogAction::Download: break;
  }

  // From here the dialog is closed, whether or not a download starts. The old contents stay alive
  // to the end, because the workspace pointer leads into their origin.
  GameDataDownloadDialog taken = std::exchange(dialog, GameDataDownloadDialog{});
  const state::task::WorkspaceId* workspace = workspace_origin(taken.origin);
  bool started = false;
  const auto folder = data::game_data_cache::game_data_cache_folder(state, services.env);
  if (!folder) {
    state.toasts->with([](auto& toasts) {
      toasts.push_back(
          state::tab_state::Toast::make(state::tab_state::Toast::Level::Error,
                                        std::string(quillhaven_i18n::text("ui.messages.game_data_download_failed"))));
    });
  } else {
    std::vector<std::pair<std::uint32_t, std::string>> selected;
    for (const auto& row : taken.rows) {
      // A tick alone is not enough: it may stand on a row whose availability does not allow a
      // download.
      if (row.ticked && row.availability.downloadable()) selected.emplace_back(row.build, row.version);
    }
    if (!selected.empty() && !state.runtime) {
      krev_core::logging::get("quillhaven::app")
          ->warn("game data cannot be downloaded because the async runtime is not available");
    } else if (!selected.empty()) {
      std::vector<krev_core::GameVersion> versions;
      for (const auto& [build, version] : selected) {
        // Versions that give no cache entry are left out; if none remains, nothing is started and
        // the fallback at the end applies.
        if (auto parsed = data::game_data_cache::cache_entry_version(version, build)) versions.push_back(*parsed);
      }
      if (!versions.empty()) {
        if (workspace != nullptr) {
          std::vector<std::uint32_t> builds;
          // The waiting load gets the builds of all rows, ticked or not.
          for (const auto& row : taken.rows) builds.push_back(row.build);
          // Replaces any directory load already pending for this workspace, so a single request
          // waits for the data.
          loads.pending_directory_loads.insert_or_assign(
              *workspace,
              task::workspace_loads::DirectoryLoadRequest{
                  task::workspace_loads::DirectoryLoadRequest::State::WaitingForGameData, std::move(builds)});
          // The workspace may no longer be found; the download goes ahead without it.
          if (auto* target = state::workspaces::find_workspace(state, *workspace)) {
            target->load_started = true;
            target->listing_state = state::task::ListingState{state::task::ListingState::Waiting{}};
          }
        }
        state.background_tasks.push_back(services.start_download(data::game_data_cache::GameDataDownloadRequest{
            std::move(versions), *folder, state.runtime, false, taken.origin, state.gui_context,
            state.data_repository_override, state.proxy}));
        started = true;
      }
    }
  }
  // One place for the ways a download can fail to start: no cache folder, nothing selected, no
  // runtime or no usable version. The workspace then reads its directory without waiting for game
  // data.
  if (!started && workspace != nullptr) services.start_replay_directory_read(*workspace);
}

void run_download_dialog(GameDataDownloadDialog& dialog, state::tab_state::TabState& state,
                         task::workspace_loads::PendingLoads& loads, const DownloadDialogServices& services) {
  if (!dialog.is_open()) return;
  // Comes before the drawing, so the body already shows a request made in this frame as pending.
  request_plan_if_needed(dialog, state, services);

  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const auto size = dialog_body_size(viewport->Size.x, viewport->Size.y);
  const std::string title =
      std::string(quillhaven_i18n::text("ui.windows.download_game_data")) + "###download_game_data";
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5F, 0.5F));
  DownloadDialogAction action = DownloadDialogAction::None;
  // No close button: the dialog closes through its own buttons.
  if (ImGui::Begin(title.c_str(), nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse)) {
    // A body supplied by the services takes the place of the built-in one.
    action = services.body ? services.body(dialog, size) : download_dialog_body(dialog, size);
  }
  // Dear ImGui requires End after Begin even when Begin returned false.
  ImGui::End();
  // Applied after the window is finished, because it may replace the dialog the body was drawing
  // from.
  apply_action(dialog, action, state, loads, services);
}

DownloadButtons download_buttons(const GameDataDownloadDialog& dialog) {
  DownloadButtons buttons;
  buttons.select_all_row = dialog.rows.size() > 1;
  for (const DownloadRow& row : dialog.rows) {
    if (row.tickable()) {
      // With one tickable row ticked and another not, both buttons are enabled; rows that cannot
      // be ticked have no say.
      buttons.check_all = buttons.check_all || !row.ticked;
      buttons.uncheck_all = buttons.uncheck_all || row.ticked;
    }
    buttons.retry = buttons.retry || row.availability.kind == Kind::Unreachable;
  }
  // uncheck_all doubles as the test that at least one tickable row is ticked, so Download needs a
  // finished plan and something to fetch.
  buttons.download = std::holds_alternative<DownloadPlan>(dialog.plan.value) && buttons.uncheck_all;
  buttons.retry = buttons.retry || std::holds_alternative<DownloadPlanState::Failed>(dialog.plan.value);
  return buttons;
}

void check_all(GameDataDownloadDialog& dialog) {
  // Rows that cannot be ticked keep the tick they have, here and in uncheck_all.
  for (auto& row : dialog.rows) row.ticked = row.ticked || row.tickable();
}

void uncheck_all(GameDataDownloadDialog& dialog) {
  for (auto& row : dialog.rows) row.ticked = row.ticked && !row.tickable();
}

DownloadDialogAction download_dialog_body(GameDataDownloadDialog& dialog, std::pair<float, float> size) {
  const auto [width, list_height] = size;
  // The content keeps its width however long the texts are.
  ImGui::Dummy(ImVec2(width, 0.0F));
  // The wrap position is measured from the window's left edge, not from the cursor, hence the sum.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  text(quillhaven_i18n::text("ui.dialogs.download_game_data_intro"));
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0.0F, 8.0F));

  if (download_buttons(dialog).select_all_row) {
    ImGui::BeginDisabled(!download_buttons(dialog).check_all);
    if (button("ui.buttons.check_all", "check_all")) check_all(dialog);
    ImGui::EndDisabled();
    ImGui::SameLine();
    // Judged after "Check All", so a click there enables this in the same frame.
    ImGui::BeginDisabled(!download_buttons(dialog).uncheck_all);
    if (button("ui.buttons.uncheck_all", "uncheck_all")) uncheck_all(dialog);
    ImGui::EndDisabled();
    ImGui::Dummy(ImVec2(0.0F, 4.0F));
  }

  // Three rows of 24 with a padding of 8 need 3 * 24 + 16 = 88; a short list takes just that and a
  // longer one scrolls.
  const float rows_height = static_cast<float>(dialog.rows.size()) * ImGui::GetFrameHeightWithSpacing() +
                            ImGui::GetStyle().WindowPadding.y * 2.0F;
  ImGui::BeginChild("rows", ImVec2(width, std::min(list_height, rows_height)), false,
                    ImGuiWindowFlags_HorizontalScrollbar);
  for (std::size_t i = 0; i < dialog.rows.size(); ++i) {
    DownloadRow& row = dialog.rows[i];
    // The checkboxes share one label, so the row index keeps their ids apart.
    ImGui::PushID(static_cast<int>(i));
    ImGui::BeginDisabled(!row.tickable());
    ImGui::Checkbox("##tick", &row.ticked);
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    text(build_text(row.version, row.build));
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    if (row.replays_needing) {
      ImGui::SameLine();
      text(quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.dialogs.download_replays_needing"),
                                              {{"count", std::to_string(*row.replays_needing)}}));
    }
    ImGui::SameLine();
    text(availability_text(row.availability));
    ImGui::PopStyleColor();
    ImGui::PopID();
  }
  ImGui::EndChild();
  ImGui::Dummy(ImVec2(0.0F, 8.0F));

  const auto* plan = std::get_if<DownloadPlan>(&dialog.plan.value);
  if (plan != nullptr) {
    text(quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.dialogs.download_objects_to_fetch"),
                                            {{"count", std::to_string(plan->unique_missing_objects)}}));
  } else if (const auto* failed = std::get_if<DownloadPlanState::Failed>(&dialog.plan.value)) {
    ImGui::PushStyleColor(ImGuiCol_Text, failure_colour());
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    text(quillhaven_i18n::text(failed->key));
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
  } else {
    // Shown for any state that is neither a plan nor a failure, including the one before the first
    // request.
    repeated_widgets::spinner_with_label(quillhaven_i18n::text("ui.dialogs.download_plan_pending"));
  }
  ImGui::Dummy(ImVec2(0.0F, 8.0F));

  // Worked out again after the checkboxes, so a tick changed in this frame already counts for
  // Download.
  const DownloadButtons buttons = download_buttons(dialog);
  DownloadDialogAction action = DownloadDialogAction::None;
  ImGui::BeginDisabled(!buttons.download);
  if (button("ui.buttons.download", "download")) action = DownloadDialogAction::Download;
  ImGui::EndDisabled();
  if (buttons.retry) {
    ImGui::SameLine();
    if (button("ui.buttons.retry", "retry")) action = DownloadDialogAction::Retry;
  }
  ImGui::SameLine();
  if (button("ui.buttons.dismiss", "dismiss")) action = DownloadDialogAction::Dismiss;
  return action;
}

}  // namespace quillhaven::app::download_dialog
