// libFuzzer target: any stored text of the render options, mod manager, chart configuration, achievements
// or dock layouts gives a record or an error, never a crash. An accepted record writes a text that reads
// back and writes the same text again. A main dock that passes the checks the start-up makes stays whole
// through the operations the dock applies to it. The mod manager's fast reader accepts nothing the strict
// reader refuses, and reads what it accepts the same way.
#include "../src/db/stored_forms/mod_manager_read.hpp"
#include "quillhaven/db/stored_forms/dock_layout.hpp"
#include "quillhaven/db/stored_forms/mod_manager.hpp"
#include "quillhaven/db/stored_forms/render_options.hpp"
#include "quillhaven/db/stored_forms/session_stats.hpp"
#include "quillhaven/state/dock/ops.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

namespace forms = quillhaven::db::stored_forms;

void stable(const std::string& written, const std::string& again) {
  if (written != again) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto r = forms::deserialize_render_options(text)) {
    const auto written = forms::serialize_render_options(*r);
    const auto back = forms::deserialize_render_options(written);
    if (!back) std::abort();
    stable(written, forms::serialize_render_options(*back));
  }
  if (auto r = forms::deserialize_chart_config(text)) {
    const auto written = forms::serialize_chart_config(*r);
    const auto back = forms::deserialize_chart_config(written);
    if (!back || !(*back == *r)) std::abort();
  }
  if (auto r = forms::deserialize_achievements(text)) {
    const auto written = forms::serialize_achievements(*r);
    const auto back = forms::deserialize_achievements(written);
    if (!back) std::abort();
    stable(written, forms::serialize_achievements(*back));
  }
  if (auto fast = forms::deserialize_mod_manager_fast(text)) {
    const auto strict = forms::deserialize_mod_manager_strict(text);
    if (!strict || forms::serialize_mod_manager(*fast) != forms::serialize_mod_manager(*strict)) std::abort();
  }
  if (auto r = forms::deserialize_mod_manager(text)) {
    if (const auto written = forms::serialize_mod_manager(*r)) {
      const auto back = forms::deserialize_mod_manager(*written);
      if (!back) std::abort();
      stable(*written, forms::serialize_mod_manager(*back).value());
    }
  }
  if (auto r = forms::deserialize_stats_dock(text)) {
    const auto written = forms::serialize_stats_dock(*r);
    const auto back = forms::deserialize_stats_dock(written);
    if (!back) std::abort();
    stable(written, forms::serialize_stats_dock(*back));
  }
  if (auto r = forms::deserialize_player_tracker_dock(text)) {
    const auto written = forms::serialize_player_tracker_dock(*r);
    const auto back = forms::deserialize_player_tracker_dock(written);
    if (!back) std::abort();
    stable(written, forms::serialize_player_tracker_dock(*back));
  }
  if (auto r = forms::deserialize_main_dock(text)) {
    const auto written = forms::serialize_main_dock(*r);
    const auto back = forms::deserialize_main_dock(written);
    if (!back) std::abort();
    stable(written, forms::serialize_main_dock(*back));
    namespace dock = quillhaven::state::dock;
    auto layout = *r;
    if (dock::is_consistent(layout) && dock::is_connected(layout)) {
      if (auto leaf = dock::focused_leaf(layout)) {
        dock::push_tab(layout, quillhaven::state::tabs::AppTab::of(quillhaven::state::tabs::AppTabKind::Search));
      }
      const auto first = dock::find_tab_if(layout, [](const auto&) { return true; });
      if (first && first->node.value > 0) {
        dock::split_leaf(layout, {first->surface, first->node}, dock::SplitSide::Bottom, *first);
      }
      dock::remove_tabs_if(layout, [](const auto& tab) { return tab.workspace % 2 == 1; });
      if (!dock::is_consistent(layout) || !dock::is_connected(layout)) std::abort();
    }
  }
  return 0;
}
