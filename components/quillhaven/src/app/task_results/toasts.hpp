/*
 * Fills a translated text with its values and appends it as a toast to the list held by the tab
 * state.
 */
#pragma once
// One toast from a catalogue key with its named values.

#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillhaven::app::task_results {

inline void add_toast(state::tab_state::TabState& state, state::tab_state::Toast::Level level, std::string_view key,
                      std::initializer_list<std::pair<std::string_view, std::string_view>> values = {}) {
  // The text is built before the list is entered, which keeps that step short; the value views
  // need to live no longer than this call.
  std::string text = quillhaven_i18n::fill_placeholders(quillhaven_i18n::text(key), values);
  state.toasts->with([&](std::vector<state::tab_state::Toast>& toasts) {
    toasts.push_back(state::tab_state::Toast::make(level, std::move(text)));
  });
}

}  // namespace quillhaven::app::task_results
