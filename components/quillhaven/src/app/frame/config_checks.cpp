/*
 * Turns two configuration problems, a rejected Twitch token and an invalid game directory, into
 * error toasts, and passes a waiting replay list on to the tab state. check_configuration compares
 * the present verdicts with those kept in ConfigEdges from earlier calls, so a toast is added when
 * a problem begins and removed when it ends, not once per frame. The same verdicts feed the
 * attention flag, which is set anew on each call.
 */
#include "quillhaven/app/frame/config_checks.hpp"

#include "krev_core/logging.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <spdlog/spdlog.h>

namespace quillhaven::app::frame {

namespace {

// A configuration problem's toast: no time limit, closable, although errors are not by default.
void add_problem_toast(state::tab_state::TabState& state, std::string_view key) {
  state.toasts->with([&](std::vector<state::tab_state::Toast>& toasts) {
    toasts.push_back(
        state::tab_state::Toast::make(state::tab_state::Toast::Level::Error, std::string(quillhaven_i18n::text(key))));
    toasts.back().lifetime_seconds.reset();
    toasts.back().closable = true;
  });
}

// The problem is gone: its toast would go on telling the user it is not.
void remove_problem_toast(state::tab_state::TabState& state, std::string_view key) {
  // A toast carries no key, so it is recognised by level and translated text; pass the same key
  // that was used to add it.
  const std::string text(quillhaven_i18n::text(key));
  state.toasts->with([&](std::vector<state::tab_state::Toast>& toasts) {
    std::erase_if(toasts, [&](const state::tab_state::Toast& toast) {
      return toast.level == state::tab_state::Toast::Level::Error && toast.text == text;
    });
  });
}

}  // namespace

// Seed 0 leaves out the window's ID stack, so the value can be computed outside any window. It
// matches the field as long as the field is submitted under this same ID.
unsigned int krev_dir_field_id() { return ImHashStr(KREV_DIR_FIELD_LABEL.data(), KREV_DIR_FIELD_LABEL.size(), 0); }

bool krev_dir_field_has_focus() {
  const ImGuiContext* context = ImGui::GetCurrentContext();
  // An ActiveId of 0 means that no widget is active.
  return context != nullptr && context->ActiveId != 0 && context->ActiveId == krev_dir_field_id();
}

void take_session_stats_request(state::ui_memory::UiMemory& memory, state::tab_state::TabState& state) {
  auto request = memory.take<state::ui_memory::ReplayPathList>(
      state::ui_memory::gui_id(state::ui_memory::keys::ADD_TO_SESSION_STATS_REQUEST));
  // Without a request both fields of the tab state keep their values.
  if (!request) return;
  state.replace_session_stats = false;
  state.pending_session_stats_additions = std::move(*request);
}

void check_configuration(state::tab_state::TabState& state, ConfigEdges& edges, const FramePorts& ports,
                         bool krev_dir_field_focused) {
  auto log = krev_core::logging::get("quillhaven::app");

  const std::uint64_t counter = state.settings->write_accesses();
  // A writer raises the counter before it holds the lock, so the first read after a change may
  // still see the old token. When the counter goes from 7 to 8, this frame reads and sets the
  // flag, the next frame reads once more and clears it, and later frames skip the lock.
  if (edges.read_token_again || edges.token_read_at != counter) {
    edges.read_token_again = edges.token_read_at != counter;
    edges.token_read_at = counter;
    auto lock = state.settings->read();
    edges.twitch_token_stored = state.settings->value().settings.twitch_token.has_value();
  }
  const bool token_stored = edges.twitch_token_stored;
  bool twitch_invalid = false;
  // Without a stored token the port is not asked and no problem is reported, but a toast left from
  // the former token still has to go.
  if (!token_stored) {
    if (std::exchange(edges.twitch_token_was_invalid, false))
      remove_problem_toast(state, "ui.messages.twitch_token_invalid");
  } else {
    // An unset port counts as a valid token.
    twitch_invalid = ports.twitch_token_invalid && ports.twitch_token_invalid();
    const bool was_invalid = std::exchange(edges.twitch_token_was_invalid, twitch_invalid);
    if (twitch_invalid && !was_invalid) {
      log->error("Twitch token is invalid or expired");
      add_problem_toast(state, "ui.messages.twitch_token_invalid");
    } else if (!twitch_invalid && was_invalid) {
      remove_problem_toast(state, "ui.messages.twitch_token_invalid");
    }
  }

  // While the path is being typed, the stored verdict stays as it was. A directory that turns
  // invalid and valid again before the focus leaves therefore raises no toast.
  if (!krev_dir_field_focused) {
    const bool was_invalid = std::exchange(edges.game_dir_was_invalid, state.game_dir_invalid);
    if (state.game_dir_invalid && !was_invalid) {
      log->error("Brinmoor directory is not valid");
      add_problem_toast(state, "ui.messages.krev_dir_invalid");
    } else if (!state.game_dir_invalid && was_invalid) {
      remove_problem_toast(state, "ui.messages.krev_dir_invalid");
    }
  }

  // Unlike the toast, this follows the directory verdict even while the field has the focus.
  state.settings_need_attention = state.game_dir_invalid || twitch_invalid;
}

}  // namespace quillhaven::app::frame
