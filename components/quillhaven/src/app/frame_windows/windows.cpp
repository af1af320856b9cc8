/*
 * Draws the program's own windows with ImGui and turns clicks in them into changes of settings,
 * statistics and window flags. The show functions are meant to run once per frame; a window exists
 * for as long as its flag or pending value is set. Each wraps a body, handed in by the caller as a
 * callable, in one of two frames: a decision window, which its body must end, or a closable one,
 * whose close button clears the flag. Bodies run between Begin and End, and what follows from a
 * closed window or a confirmed question is done after End.
 */
#include "quillhaven/app/frame_windows/windows.hpp"

#include "quillhaven/data/session_stats/session_stats.hpp"

#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

#include <mutex>
#include <system_error>
#include <utility>

namespace quillhaven::app::frame_windows {

namespace fs = std::filesystem;
using state::ui_memory::ConfirmationRequest;

namespace {

// The translated title with an id that does not change with the language.
std::string window_title(std::string_view key) {
  // ImGui shows what stands before the ### and takes the id from the rest: a text "Error" for
  // ui.windows.error gives "Error###ui.windows.error". A change of language thus keeps the
  // window's position and focus.
  std::string title(quillhaven_i18n::text(key));
  title += "###";
  title += key;
  return title;
}

// The window sizes itself to its contents, so a body needs text of a fixed wrap width. Its
// position is not written to the ini file, so it is placed afresh in each run.
constexpr ImGuiWindowFlags kDecisionWindow =
    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;

// Where each window first appears: around the centre, each a step apart, so that windows open at
// the same time do not hide one another.
enum class Placement : int { BuildConsent, ReplayMigration, Refresh, Language, Crash, Error, About, Confirm };

void place_next_window(Placement placement) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // The offset starts again after four values: Language (3) is moved by 72 pixels, Crash (4) by 0,
  // Confirm (7) by 72. The order of the enumerators therefore decides where windows appear.
  const float step = 24.0F * static_cast<float>(static_cast<int>(placement) % 4);
  // Must come before Begin, since it applies to the next window. The condition limits it to the
  // frame in which the window appears, so the user can drag it afterwards; the pivot of one half
  // puts the window's centre, not its corner, on the point.
  ImGui::SetNextWindowPos(
      ImVec2(viewport->Pos.x + viewport->Size.x * 0.5F + step, viewport->Pos.y + viewport->Size.y * 0.4F + step),
      ImGuiCond_Appearing, ImVec2(0.5F, 0.5F));
}

// A window without a close button; its body ends it.
void decision_window(std::string_view title_key, Placement placement, const WindowBody& body) {
  place_next_window(placement);
  const std::string title = window_title(title_key);
  // Begin returns false when nothing of the window is visible, and the body is then skipped, but
  // End has to be called in either case.
  if (ImGui::Begin(title.c_str(), nullptr, kDecisionWindow) && body) body();
  ImGui::End();
}

// A window with a close button bound to `open`; an ordinary one can also be collapsed.
void closable_window(std::string_view title_key, Placement placement, bool& open, const std::function<void()>& body,
                     bool ordinary = false) {
  place_next_window(placement);
  // A height of 0 lets ImGui fit the height to the contents; only the width is fixed at first.
  ImGui::SetNextWindowSize(ImVec2(560.0F, 0.0F), ImGuiCond_Appearing);
  const std::string title = window_title(title_key);
  const ImGuiWindowFlags flags =
      ImGuiWindowFlags_NoSavedSettings | (ordinary ? ImGuiWindowFlags_None : ImGuiWindowFlags_NoCollapse);
  // A click on the close button makes Begin set `open` to false, so callers can test their flag
  // right after this function returns.
  if (ImGui::Begin(title.c_str(), &open, flags) && body) body();
  ImGui::End();
}

// Wrapped at a fixed width, which also gives self-sizing windows their width.
void wrapped_text(std::string_view text) {
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 480.0F);
  // The end is passed because a string_view need not be null-terminated. The text is not read as a
  // format, so a percent sign in an error message is shown as it is.
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
}

std::string button_label(std::string_view key, std::string_view id) {
  return std::string(quillhaven_i18n::text(key)) + "###" + std::string(id);
}

}  // namespace

// At most one of the two windows opens at a start: build consent while it has not been shown,
// otherwise replay migration while that prompt has not been shown, otherwise neither.
ConsentWindows consent_windows_at_start(const cfg::AppSettings& settings) {
  ConsentWindows windows;
  windows.show_build_consent = !settings.build_consent_window_shown;
  windows.show_replay_migration = settings.build_consent_window_shown && !settings.replay_consent_prompt_shown;
  return windows;
}

void show_consent_windows(ConsentWindows& windows, bool& refresh_persisted_data_requested,
                          const ConsentBodies& bodies) {
  if (windows.show_build_consent)
    decision_window("ui.windows.build_consent", Placement::BuildConsent, bodies.build_consent);
  if (windows.show_replay_migration)
    decision_window("ui.windows.replay_migration", Placement::ReplayMigration, bodies.replay_migration);
  // The request is cleared as it is read, while the window's own flag stays set across frames
  // until something else clears it. A request made while the window is open adds nothing.
  if (std::exchange(refresh_persisted_data_requested, false)) windows.show_refresh_persisted_data = true;
  if (windows.show_refresh_persisted_data) {
    decision_window("ui.windows.refresh_persisted_data", Placement::Refresh, bodies.refresh_persisted_data);
  }
}

bool language_selection_at_start(cfg::SettingsHandle& settings) {
  {
    // The inner scope ends the read access before the write access below is asked for; holding
    // both on one thread could block it.
    auto read = settings.read();
    const auto& app = settings.value().settings;
    if (app.language_selection_shown) return false;
    // A locale such as "de" opens the window and leaves the shown flag unset, so the question
    // returns at the next start until a button is pressed. With "en", an empty locale or none, the
    // flag is set below, and a later change of language does not bring the question up.
    if (app.locale && !app.locale->empty() && *app.locale != "en") return true;
  }
  auto write = settings.write();
  settings.value().settings.language_selection_shown = true;
  return false;
}

// A missing or empty locale counts as "en", and a code without a display name is shown as English.
std::string language_display_name(const std::optional<std::string>& locale) {
  const std::string code = locale && !locale->empty() ? *locale : "en";
  return std::string(quillhaven_i18n::locale_display_name(code).value_or("English"));
}

std::string continue_in_language_label(std::string_view language_name) {
  // The comparison is with the exact English wording, so a change of that text in the catalogue
  // has to be made here too. For the name "Deutsch" the fallback gives "Continue in Deutsch".
  const std::string_view translated = quillhaven_i18n::text("dialog.continue_in_language");
  // A language without its own text falls back to the English one, which would offer English twice.
  if (translated == "Continue in English") return "Continue in " + std::string(language_name);
  return std::string(translated);
}

void language_selection_body(bool& show, cfg::SettingsHandle& settings, std::string_view language_name) {
  wrapped_text(quillhaven_i18n::text("dialog.machine_translation_warning"));
  ImGui::Dummy(ImVec2(0.0F, 8.0F));
  if (ImGui::Button(button_label("dialog.continue_in_english", "continue_in_english").c_str())) {
    {
      auto write = settings.write();
      settings.value().settings.locale = "en";
      // Switched under the lock, so the next frame is drawn in English.
      quillhaven_i18n::set_current_locale("en");
      settings.value().settings.language_selection_shown = true;
    }
    show = false;
  }
  ImGui::SameLine();
  const std::string keep = continue_in_language_label(language_name) + "###continue_in_language";
  if (ImGui::Button(keep.c_str())) {
    {
      auto write = settings.write();
      // Keeping the language leaves the locale untouched and only records that the question was
      // answered.
      settings.value().settings.language_selection_shown = true;
    }
    show = false;
  }
}

void show_language_selection(bool& show, cfg::SettingsHandle& settings, const LanguageBody& body) {
  if (!show) return;
  // The locale is copied and the read access ended before the window is drawn, because the body
  // takes write access itself when a button is pressed.
  std::optional<std::string> locale;
  {
    auto read = settings.read();
    locale = settings.value().settings.locale;
  }
  const std::string name = language_display_name(locale);
  decision_window("dialog.select_language", Placement::Language, [&] {
    if (body) body(show, settings, name);
  });
}

ErrorMessage ErrorMessage::from_catalogue(std::string key, std::vector<std::pair<std::string, std::string>> fill) {
  std::vector<quillhaven_i18n::Worded::Fill> fills;
  fills.reserve(fill.size());
  for (auto& [name, value] : fill) fills.emplace_back(std::move(name), std::move(value));
  ErrorMessage message{std::string()};
  message.worded = quillhaven_i18n::Worded::of(std::move(key), std::move(fills));
  return message;
}

// Follows the conditions under which show_info_windows draws the error window: a set flag with no
// message, or with an empty one, counts as closed.
bool error_window_open(const InfoWindows& windows) {
  return windows.show_error_window && windows.error_message && !windows.error_message->empty();
}

void error_window_body(const std::string& message) {
  wrapped_text(quillhaven_i18n::text("ui.labels.error_occurred"));
  ImGui::Separator();
  wrapped_text(message);
}

void show_info_windows(InfoWindows& windows, const fs::path& panic_log, const InfoBodies& bodies) {
  // An empty log still opens the window, with an empty text field.
  if (windows.show_crash_window && windows.crash_report) {
    const std::string& report = *windows.crash_report;
    closable_window(
        "ui.windows.crash_detected", Placement::Crash, windows.show_crash_window,
        [&] {
          if (bodies.crash) bodies.crash(report);
        },
        true);
    // Runs in the frame in which the window was closed, after the body's last use of `report`,
    // which refers into crash_report. Until then the log stays on disk; a failed removal is
    // ignored and does not throw.
    if (!windows.show_crash_window) {
      std::error_code ignored;
      fs::remove(panic_log, ignored);
      windows.crash_report.reset();
    }
  }

  if (windows.error_message && !windows.error_message->empty()) {
    if (windows.show_error_window) {
      const std::string message = windows.error_message->shown();
      closable_window("ui.windows.error", Placement::Error, windows.show_error_window, [&] {
        if (bodies.error) bodies.error(message);
      });
    } else {
      // Reached in the call after the window was closed. A message stored without setting
      // show_error_window is dropped here unseen, so both have to be set together.
      windows.error_message.reset();
    }
  }

  if (windows.show_about) {
    closable_window("ui.windows.about", Placement::About, windows.show_about, bodies.about, true);
  }
}

std::string confirmation_text(const ConfirmationRequest& request) {
  // There is one overload per kind of request and no catch-all, so a new kind does not compile
  // until it has a text here.
  struct Key {
    std::string_view operator()(const ConfirmationRequest::OpenInGame&) const { return "confirm.open_in_game"; }
    std::string_view operator()(const ConfirmationRequest::ClearAllSessionStats&) const {
      return "confirm.clear_all_session_stats";
    }
    std::string_view operator()(const ConfirmationRequest::ClearShipSessionStats&) const {
      return "confirm.clear_ship_session_stats";
    }
    std::string_view operator()(const ConfirmationRequest::SetAsSessionStats&) const {
      return "confirm.set_as_session_stats";
    }
    std::string_view operator()(const ConfirmationRequest::ClearTrackerStats&) const {
      return "confirm.clear_tracker_stats";
    }
  };
  return std::string(quillhaven_i18n::text(std::visit(Key{}, request.value)));
}

// Only sets the flags and leaves acting on them to the caller, which must start both at false.
void confirmation_window_body(std::string_view text, bool& confirmed, bool& declined) {
  wrapped_text(text);
  ImGui::Dummy(ImVec2(0.0F, 8.0F));
  if (ImGui::Button(button_label("ui.buttons.yes", "confirm_yes").c_str())) confirmed = true;
  ImGui::SameLine();
  if (ImGui::Button(button_label("ui.buttons.no", "confirm_no").c_str())) declined = true;
}

void carry_out_confirmation(state::tab_state::TabState& state, ConfirmationPorts& ports, ConfirmationRequest request) {
  std::visit(
      [&](auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, ConfirmationRequest::OpenInGame>) {
          std::string krev_dir;
          {
            // Only the directory is copied under the read access, so the settings are not held
            // while the game is started.
            auto read = state.settings->read();
            krev_dir = state.settings->value().settings.krev_dir;
          }
          // A start that fails is not reported; the replay controls open all the same.
          [[maybe_unused]] auto started = launch_game_with_replay(krev_dir, value.path, ports.launcher);
          ports.memory.store(state::ui_memory::gui_id(state::ui_memory::keys::OPEN_REPLAY_CONTROLS_WINDOW), true);
        } else if constexpr (std::is_same_v<T, ConfirmationRequest::ClearAllSessionStats>) {
          // The statistics are persisted beside the settings; a write there is what the save task sees.
          auto write = state.records->write();
          state.records->value().session_stats.games.clear();
        } else if constexpr (std::is_same_v<T, ConfirmationRequest::ClearShipSessionStats>) {
          auto write = state.records->write();
          data::session_stats::remove_ship_games(state.records->value().session_stats, value.ship_id);
        } else if constexpr (std::is_same_v<T, ConfirmationRequest::ClearTrackerStats>) {
          // The full rewrite at the next save replaces the stored players, so they stay gone after a restart.
          std::unique_lock lock(state.player_tracker->lock);
          state.player_tracker->value.clear_tracked_players();
        } else {
          // Takes the one kind not named above, SetAsSessionStats. The paths are only queued and
          // the flag set; no statistics change at this point.
          state.replace_session_stats = true;
          state.pending_session_stats_additions = std::move(value.paths);
        }
      },
      request.value);
}

void show_confirmation_window(state::tab_state::TabState& state, ConfirmationPorts ports) {
  // A new request is fetched only when none is pending, so it cannot replace the question on the
  // screen.
  if (!state.pending_confirmation) {
    state.pending_confirmation = ports.memory.take<ConfirmationRequest>(
        state::ui_memory::gui_id(state::ui_memory::keys::PENDING_CONFIRMATION_REQUEST));
  }
  if (!state.pending_confirmation) return;

  const std::string text = confirmation_text(*state.pending_confirmation);
  bool confirmed = false;
  bool declined = false;
  decision_window("ui.windows.confirm", Placement::Confirm, [&] {
    if (ports.body) ports.body(text, confirmed, declined);
  });
  if (confirmed) {
    // Moving out of the optional leaves it engaged, so without the reset the question would be
    // drawn again in the next frame. Clearing it before acting also means one answer is carried
    // out once.
    ConfirmationRequest request = std::move(*state.pending_confirmation);
    state.pending_confirmation.reset();
    carry_out_confirmation(state, ports, std::move(request));
  } else if (declined) {
    state.pending_confirmation.reset();
  }
}

}  // namespace quillhaven::app::frame_windows
