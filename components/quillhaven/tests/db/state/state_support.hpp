/*
 * Gives the persisted-state tests a fresh state, a context over it and a way to read one value
 * straight from the database. A test creates a state, passes it to context_for and hands that
 * context to the save or load under test. The encoded values and the credential protector are
 * shared by the whole process, so what one context writes another can read back.
 */
#pragma once
// Shared pieces of the persisted-state tests: a working state, stand-in stored forms and direct reads.

#include "quillhaven/app/frame/exit_save.hpp"
#include "quillhaven/db/state.hpp"
#include "quillhaven_config/db/database.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quillhaven::db::testing {

// Keeps each encoded value in a process-wide list and writes its index, so a value reads back equal without
// depending on the JSON forms that other code owns.
template <class T>
state::records::StoredForm<T> registry_form(std::string tag) {
  struct Registry {
    std::mutex mutex;
    std::vector<T> values;
  };
  // One list for each type T, not for each tag or form, so a form made by a later test_forms()
  // call still finds values encoded by an earlier one. Entries are never removed, which keeps
  // every written index valid.
  static auto registry = std::make_shared<Registry>();
  state::records::StoredForm<T> form;
  // The first value under the tag "chart" becomes "chart:0", with the quotes included so that the
  // column holds a valid JSON string.
  form.encode = [tag](const T& value) -> std::expected<std::string, std::string> {
    std::lock_guard lock(registry->mutex);
    registry->values.push_back(value);
    return "\"" + tag + ":" + std::to_string(registry->values.size() - 1) + "\"";
  };
  // For "chart:4" the prefix, opening quote included, is cut off and stoul reads 4, stopping at
  // the closing quote. Text without the prefix, such as garbage, is an error and not an exception.
  form.decode = [tag](std::string_view text) -> std::expected<T, std::string> {
    const std::string prefix = "\"" + tag + ":";
    if (!text.starts_with(prefix)) return std::unexpected("not a " + tag);
    const auto index = std::stoul(std::string(text.substr(prefix.size())));
    std::lock_guard lock(registry->mutex);
    if (index >= registry->values.size()) return std::unexpected("unknown " + tag);
    return registry->values[index];
  };
  return form;
}

inline state::records::StoredForms test_forms() {
  state::records::StoredForms forms;
  forms.render_options = registry_form<state::render_options::SavedRenderOptions>("render");
  forms.mod_manager = registry_form<state::tabs::mods::ModManagerInfo>("mods");
  forms.chart_config = registry_form<state::tabs::stats::SessionStatsChartConfig>("chart");
  forms.achievements = registry_form<std::vector<state::tabs::stats::SerializableAchievement>>("achievements");
  forms.stats_dock = registry_form<state::records::StatsDockLayout>("dock");
  forms.player_tracker_dock = registry_form<state::records::PlayerTrackerDockLayout>("tracker_dock");
  return forms;
}

inline std::unique_ptr<state::tab_state::TabState> new_state() {
  return state::tab_state::TabState::create([] { return std::make_shared<state::tab_state::HullforgeClient>(); });
}

inline std::shared_ptr<StateContext> context_for(state::tab_state::TabState& state) {
  auto context = std::make_shared<StateContext>();
  context->handles = state.persisted_handles();
  context->forms = test_forms();
  // A single protector for every context, so credentials sealed by a save through one context open
  // in a load through another.
  static const auto protector = std::make_shared<const quillhaven_config::settings::CredentialProtector>(
      quillhaven_config::settings::CredentialProtector::from_key({}));
  context->protector = protector;
  return context;
}

// The first column of the first row of `sql`, as text ("" when there is none).
inline std::string query_text(const DbPool& pool, std::string_view sql) {
  // SQL NULL comes back as the text NULL, so a test can tell it from an empty string. A statement
  // that cannot be prepared gives text that starts with "error: ", which then shows in the failed
  // comparison.
  auto out = pool.with_connection([&](quillhaven_config::db::Connection& conn) -> std::expected<std::string, DbError> {
    auto st = conn.prepare(sql);
    if (!st) return std::unexpected(st.error());
    auto row = st->step();
    if (!row || !*row) return std::string();
    if (st->column_type(0) == quillhaven_config::db::ColumnType::Null) return std::string("NULL");
    return std::string(st->column_text(0));
  });
  return out ? *out : "error: " + out.error().to_string();
}

}  // namespace quillhaven::db::testing
