/*
 * Collects the writer and reader of each stored form into one StoredForms value, so that its user
 * can convert records without knowing the separate functions. Nothing is converted here; the
 * functions are only assigned to their slots.
 */
#include "quillhaven/db/stored_forms/state_forms.hpp"

#include "quillhaven/db/stored_forms/dock_layout.hpp"
#include "quillhaven/db/stored_forms/mod_manager.hpp"
#include "quillhaven/db/stored_forms/render_options.hpp"
#include "quillhaven/db/stored_forms/session_stats.hpp"

namespace quillhaven::db::stored_forms {

state::records::StoredForms state_forms() {
  using Text = std::expected<std::string, std::string>;
  state::records::StoredForms forms;
  // The lambda turns the writer's plain string into Text, a type that can also carry an error. The
  // reader already returns such a type and is passed as it is.
  forms.render_options = {
      [](const state::render_options::SavedRenderOptions& o) -> Text { return serialize_render_options(o); },
      deserialize_render_options};
  // Both functions are assigned directly, without a wrapper.
  forms.mod_manager = {serialize_mod_manager, deserialize_mod_manager};
  forms.chart_config = {
      [](const state::tabs::stats::SessionStatsChartConfig& c) -> Text { return serialize_chart_config(c); },
      deserialize_chart_config};
  // The slot works on a vector while serialize_achievements takes a span; the lambda makes that
  // conversion as well.
  forms.achievements = {[](const std::vector<state::tabs::stats::SerializableAchievement>& a) -> Text {
                          return serialize_achievements(a);
                        },
                        deserialize_achievements};
  forms.stats_dock = {[](const StatsDock& d) -> Text { return serialize_stats_dock(d); }, deserialize_stats_dock};
  forms.player_tracker_dock = {[](const PlayerTrackerDock& d) -> Text { return serialize_player_tracker_dock(d); },
                               deserialize_player_tracker_dock};
  forms.main_dock = {[](const MainDock& d) -> Text { return serialize_main_dock(d); }, deserialize_main_dock};
  return forms;
}

}  // namespace quillhaven::db::stored_forms
