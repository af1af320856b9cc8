#pragma once
// A working state whose consent and first-run questions are answered, so the windows under test stand alone.

#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven_config/settings/types.hpp"

#include <memory>

namespace qh_test {

inline void answer_first_run(quillhaven_config::settings::AppSettings& settings) {
  settings.build_consent_window_shown = true;
  settings.replay_consent_prompt_shown = true;
  settings.language_selection_shown = true;
}

inline std::unique_ptr<quillhaven::state::tab_state::TabState> answered_state() {
  auto state = quillhaven::state::tab_state::TabState::create(
      [] { return std::make_shared<quillhaven::state::tab_state::HullforgeClient>(); });
  answer_first_run(state->settings->value().settings);
  return state;
}

}  // namespace qh_test
