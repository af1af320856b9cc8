#pragma once
// The frame's informational and decision windows: build consent, replay migration and refresh of
// persisted data; the language selection; crash, error and about; and the confirmation of risky
// requests. Each routine shows its window while its flag is set; the windows' bodies are handed in,
// so the frame logic wires the real ones and tests can use their own.

#include "quillhaven/app/frame_windows/process_launcher.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/state/tabs/stats_types.hpp"
#include "quillhaven/state/ui_memory/ui_memory.hpp"
#include "quillhaven_config/settings/store.hpp"
#include "quillhaven_i18n/worded.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillhaven::app::frame_windows {

namespace cfg = quillhaven_config::settings;

// Draws a window's content; it ends the window by clearing the flag it was given.
using WindowBody = std::function<void()>;

// Flags of the first-run decision windows, kept by the application object.
struct ConsentWindows {
  bool show_build_consent = false;
  bool show_replay_migration = false;
  bool show_refresh_persisted_data = false;
};

// At most one of the two consent windows, from the stored answers.
ConsentWindows consent_windows_at_start(const cfg::AppSettings& settings);

struct ConsentBodies {
  WindowBody build_consent;
  WindowBody replay_migration;
  WindowBody refresh_persisted_data;
};

// Build consent, then replay migration, then the refresh window, which a one-shot request opens.
// None of them has a close button.
void show_consent_windows(ConsentWindows& windows, bool& refresh_persisted_data_requested, const ConsentBodies& bodies);

// Whether the language choice is offered: only on the first run with a language other than English.
// With English (or none) the choice counts as made and is stored at once.
bool language_selection_at_start(cfg::SettingsHandle& settings);

// The language's own name for the dialog: that of `locale` ("en" when empty), "English" for a code
// without one.
std::string language_display_name(const std::optional<std::string>& locale);

// Draws the choice between the configured language and English; `language_name` is the former's own name.
using LanguageBody = std::function<void(bool& show, cfg::SettingsHandle& settings, std::string_view language_name)>;

// The second button's label: the language's own "continue" text, or "Continue in " and its native name
// when the language has no text of its own.
std::string continue_in_language_label(std::string_view language_name);

// The standard body: the machine-translation note, then "Continue in English" and the current language. Either answer
// stores that the choice was made; English also becomes the language at once.
void language_selection_body(bool& show, cfg::SettingsHandle& settings, std::string_view language_name);

void show_language_selection(bool& show, cfg::SettingsHandle& settings, const LanguageBody& body);

// The error window's message: outside words shown as they are, or words of the interface kept as their catalogue
// key and what fills it, worded at each draw so that a change of language shows at once.
struct ErrorMessage {
  ErrorMessage(std::string outside)  // NOLINT(google-explicit-constructor)
      : worded(quillhaven_i18n::Worded::outside(std::move(outside))) {}
  ErrorMessage(const char* outside) : ErrorMessage(std::string(outside)) {}  // NOLINT(google-explicit-constructor)
  static ErrorMessage from_catalogue(std::string key, std::vector<std::pair<std::string, std::string>> fill);
  // The message in the interface language shown now.
  [[nodiscard]] std::string shown() const { return worded.shown(); }
  [[nodiscard]] bool empty() const { return worded.key.empty() && worded.words.empty(); }

  quillhaven_i18n::Worded worded;
};

// The crash, error and about windows' state, kept by the application object.
struct InfoWindows {
  std::optional<std::string> crash_report;  // the previous run's panic log
  bool show_crash_window = false;
  std::optional<ErrorMessage> error_message;
  bool show_error_window = false;
  bool show_about = false;
};

struct InfoBodies {
  std::function<void(const std::string& crash_report)> crash;
  std::function<void(const std::string& message)> error;
  WindowBody about;
};

// Whether the error window is up; the first-run questions wait until it is closed, so that the two never
// lie one over the other.
bool error_window_open(const InfoWindows& windows);

// The standard error body: the message.
void error_window_body(const std::string& message);

// Crash, error, about, each with a close button bound to its flag; crash and about are ordinary
// windows (movable, resizable, collapsible). Closing the crash window deletes
// the panic log at `panic_log` (errors ignored) and releases the report; an error message without
// its window is released.
void show_info_windows(InfoWindows& windows, const std::filesystem::path& panic_log, const InfoBodies& bodies);

// The translated question of a request.
std::string confirmation_text(const state::ui_memory::ConfirmationRequest& request);

// The standard confirmation body: the text and Yes and No.
void confirmation_window_body(std::string_view text, bool& confirmed, bool& declined);
using ConfirmationBody = std::function<void(std::string_view text, bool& confirmed, bool& declined)>;

// What the confirmation step works on besides the working state.
struct ConfirmationPorts {
  state::ui_memory::UiMemory& memory;
  ProcessLauncher& launcher;
  ConfirmationBody body = confirmation_window_body;
};

// Takes a request from the GUI memory when none is pending, shows it, and carries it out on Yes.
void show_confirmation_window(state::tab_state::TabState& state, ConfirmationPorts ports);

// Carries out a confirmed request.
void carry_out_confirmation(state::tab_state::TabState& state, ConfirmationPorts& ports,
                            state::ui_memory::ConfirmationRequest request);

}  // namespace quillhaven::app::frame_windows
