/*
 * Draws the statistics tab: a filter row that edits the stored settings, and sub-tabs that show
 * either the overview or one chart. Chart configurations and their per-frame runtime state live in
 * the shared records under signed keys, and the code copies what it needs under short locks before
 * drawing. A chart frame first finishes a pending image copy, then brings the ship selection up to
 * date, draws the toolbar, plots, and stores the plot's rectangle. The next frame's toolbar and
 * image copy rely on that rectangle. install_stats_tab hooks the filter row and the viewer into
 * the main tabs.
 */
#include "quillhaven/ui/stats/stats_tab/stats_tab.hpp"

#include "krev_core/logging.hpp"
#include "quillhaven/app/clipboard/image_clipboard.hpp"
#include "quillhaven/app/main_tabs/nested_docks.hpp"
#include "quillhaven/app/repeated_widgets/repeated_widgets.hpp"
#include "quillhaven/app/ui_text/fitted_scroll_area.hpp"
#include "quillhaven/app/ui_text/labels.hpp"
#include "quillhaven/data/session_stats/session_stats.hpp"
#include "quillhaven/data/versioned_constants/reconcile.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/state/workspaces/workspaces.hpp"
#include "quillhaven/ui/stats/charts/chart_config.hpp"
#include "quillhaven/ui/stats/charts/charts.hpp"
#include "quillhaven/ui/stats/overview/overview.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <expected>
#include <limits>
#include <mutex>
#include <set>
#include <shared_mutex>

namespace quillhaven::ui::stats {
namespace {

using state::tabs::stats::ChartableStat;
using state::tabs::stats::ChartMode;
using state::tabs::stats::ChartRuntime;
using state::tabs::stats::DivisionFilter;
using state::tabs::stats::PerGameStat;
using state::tabs::stats::PlotRect;
using state::tabs::stats::SessionStatsChartConfig;

std::string tr(std::string_view key) { return std::string(quillhaven_i18n::text(key)); }

// The records key chart configurations by a signed id; a chart's id is unsigned.
std::int64_t config_key(std::uint64_t chart_id) { return static_cast<std::int64_t>(chart_id); }

using app::repeated_widgets::button_width;
using app::repeated_widgets::checkbox_width;
using app::repeated_widgets::WrapRow;

// As drawn, "##" included: the selectables below draw their text as it is.
float text_width(std::string_view text) { return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x; }

// A selectable whose text is drawn as it is, so "##" or "%" in a recorded match group neither cuts it nor
// acts as an id; the caller gives it its id.
bool text_selectable(std::string_view text, bool selected) {
  const ImVec2 size(text_width(text), ImGui::GetTextLineHeight());
  // Taken before the selectable, which moves the cursor on; read afterwards, it would put the text
  // below or beside its own highlight.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The label is nothing but an id, so ImGui draws no text of its own. That id is the same for
  // every choice, which is why callers must push a distinct one around the call.
  const bool clicked = ImGui::Selectable("##choice", selected, 0, size);
  ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), text.data(), text.data() + text.size());
  return clicked;
}

// Runs the change on the live settings while the write lock is held. Callers end their own read
// scope before calling, and the change should do no more than assign.
void store_setting(state::tab_state::TabState& state,
                   const std::function<void(quillhaven_config::settings::AppSettings&)>& change) {
  auto lock = state.settings->write();
  change(state.settings->value().settings);
}

// Returns null when there is no current build. Otherwise the shared pointer is copied under the
// build's lock, so the provider stays alive for the caller after the lock is gone, even if the
// build data is replaced meanwhile.
std::shared_ptr<dovuzeruro::game_params::GameMetadataProvider> metadata_provider(
    const state::tab_state::TabState& state) {
  const auto build = data::versioned_constants::current_build_data(state);
  if (!build || !*build) return nullptr;
  std::shared_lock lock((*build)->lock);
  return (*build)->data.game_metadata;
}

// A pending copy of the chart as an image, finished once this frame carries a screenshot. Until then the
// picture is asked to show the chart's window alone, so that a toast or a popup over the chart stays out of
// the copy; the toast that says how the copy went comes after it. The caller holds the records' write lock.
void complete_image_copy(ChartRuntime& runtime, const StatsTabPorts& ports,
                         util::threads::Locked<std::vector<state::tab_state::Toast>>& toasts) {
  if (!runtime.copy_image_requested || !ports.screenshots) return;
  const app::clipboard::RgbaImage* shot = ports.screenshots->this_frame();
  // No picture yet: the request flag stays set, so the next frame comes back here and tries again.
  if (shot == nullptr) {
    ports.screenshots->capture_up_to_window(ImGui::GetCurrentWindow()->ID);
    return;
  }
  // Cleared before anything can fail, so one click gives at most one attempt and one toast instead
  // of a retry on every frame.
  runtime.copy_image_requested = false;
  if (!runtime.last_plot_rect || !ports.image_clipboard) return;
  const PlotRect& rect = *runtime.last_plot_rect;
  // The rectangle is in ImGui's display units and the picture in framebuffer pixels. At a scale of
  // 2, an edge at 100 lies at pixel 200.
  const float scale = ImGui::GetIO().DisplayFramebufferScale.x;
  // Stands as the reason if the crop yields nothing; a crop that succeeds replaces it below. An
  // empty string means the copy went through.
  std::string failure = "the chart lies outside the window's picture";
  if (const auto region = app::clipboard::crop_rgba(*shot, {rect.min_x, rect.min_y, rect.max_x, rect.max_y}, scale)) {
    const auto png = app::clipboard::encode_png(*region);
    // An encoding error is carried in the same type as a clipboard error, so both end up in the
    // failure text by one path.
    const std::expected<void, std::string> set =
        png ? ports.image_clipboard->set_png(*png) : std::expected<void, std::string>(std::unexpect, png.error());
    failure = set ? std::string() : set.error();
  }
  using state::tab_state::Toast;
  Toast toast = failure.empty() ? Toast::make(Toast::Level::Success, tr("ui.stats.copy_image_done"))
                                : Toast::make(Toast::Level::Warning, tr("ui.stats.copy_image_failed"));
  toast.closable = true;
  if (!failure.empty()) {
    krev_core::logging::get("quillhaven::stats")->warn("the chart image was not copied: {}", failure);
  }
  toasts.with([&](std::vector<Toast>& list) { list.push_back(std::move(toast)); });
}

}  // namespace

// Looks the group up in a fixed table and falls back to the raw text, so a group the table lacks
// still gets a readable name: "pvp" gives the translation of ui.stats.mode_random, while "xyz"
// stays "xyz".
std::string game_mode_display_name(std::string_view match_group) {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"", "ui.stats.mode_unknown"},        {"pvp", "ui.stats.mode_random"},     {"pve", "ui.stats.mode_pve"},
      {"clan", "ui.stats.mode_clan"},       {"brawl", "ui.stats.mode_brawl"},    {"event", "ui.stats.mode_event"},
      {"ranked", "ui.stats.mode_ranked"},   {"cooperative", "ui.stats.mode_cooperative"}};
  for (const auto& [group, key] : kNames) {
    if (group == match_group) return tr(key);
  }
  return std::string(match_group);
}

// The configuration is copied out under the read lock, and the title is put together after the
// lock is released.
std::string stats_tab_title(state::tab_state::TabState& state, const StatsSubTab& tab) {
  if (tab.kind == StatsSubTab::Kind::Overview) return std::string(kOverviewGlyph) + " " + tr("ui.stats.overview");
  std::optional<SessionStatsChartConfig> config;
  {
    auto lock = state.records->read();
    const auto& configs = state.records->value().chart_configs;
    if (auto found = configs.find(config_key(tab.chart_id)); found != configs.end()) config = found->second;
  }
  // A chart has no configuration until chart_body has run for it once. Until then its number names
  // it, so chart 7 ends in "7".
  if (!config) return std::string(kLineChartGlyph) + " " + tr("ui.stats.chart") + " " + std::to_string(tab.chart_id);
  if (config->mode == ChartMode::Bar)
    return std::string(kBarChartGlyph) + " " + charts::bar_chart_title(config->selected_stat);
  return std::string(kLineChartGlyph) + " " +
         charts::line_chart_title(config->selected_stat, config->rolling_average, config->combined);
}

// Works on a snapshot of the settings taken at the start, so no settings lock is held while the
// widgets are drawn. Each edit goes back through store_setting as a separate write.
void stats_filter_bar(state::tab_state::TabState& state) {
  bool limit_enabled = false;
  std::uint64_t game_count = 20;
  DivisionFilter division = DivisionFilter::All;
  bool mode_filter_set = false;
  {
    auto lock = state.settings->read();
    const auto& s = state.settings->value().settings;
    limit_enabled = s.session_stats_limit_enabled;
    game_count = s.session_stats_game_count;
    division = s.session_stats_division_filter;
    mode_filter_set = !s.session_stats_game_mode_filter.empty();
  }
  std::vector<std::string> modes;
  {
    auto lock = state.records->read();
    modes = data::session_stats::game_modes(state.records->value().session_stats);
  }

  ImGui::PushID("stats_filter_bar");
  WrapRow row("stats_filter_bar");
  const std::string limit_text = tr("ui.stats.limit");
  row.item(checkbox_width(limit_text));
  if (ImGui::Checkbox(limit_text.c_str(), &limit_enabled)) {
    store_setting(state, [&](auto& s) { s.session_stats_limit_enabled = limit_enabled; });
  }
  constexpr float kCountWidth = 60.0F;
  row.item(kCountWidth);
  ImGui::BeginDisabled(!limit_enabled);
  static constexpr std::uint64_t kLeast = 1;
  static constexpr std::uint64_t kMost = 999;
  // The widget needs a value within its range, so a stored 0 is shown as 1 and a stored 5000 as
  // 999. Showing it changes nothing in the settings; the stored number is replaced once the user
  // edits it.
  std::uint64_t shown = std::clamp(game_count, kLeast, kMost);
  ImGui::SetNextItemWidth(kCountWidth);
  if (ImGui::DragScalar("##game_count", ImGuiDataType_U64, &shown, 0.2F, &kLeast, &kMost, "%llu",
                        ImGuiSliderFlags_AlwaysClamp) &&
      shown != game_count) {
    store_setting(state, [&](auto& s) { s.session_stats_game_count = shown; });
  }
  ImGui::EndDisabled();

  row.separator();
  const std::string division_text = tr("ui.stats.division");
  row.item(text_width(division_text));
  ImGui::AlignTextToFramePadding();
  app::ui_text::label(division_text);
  const std::pair<DivisionFilter, const char*> choices[] = {{DivisionFilter::All, "ui.stats.div_all"},
                                                            {DivisionFilter::SoloOnly, "ui.stats.div_solo"},
                                                            {DivisionFilter::DivOnly, "ui.stats.div_div"}};
  for (const auto& [value, key] : choices) {
    const std::string text = tr(key);
    row.item(text_width(text));
    // The three choices share one inner id, so the group name and the enum value together tell
    // them apart. The group name also keeps them clear of the mode choices, which push small
    // integers too.
    ImGui::PushID("division");
    ImGui::PushID(static_cast<int>(value));
    if (text_selectable(text, division == value) && division != value) {
      store_setting(state, [value = value](auto& s) { s.session_stats_division_filter = value; });
    }
    ImGui::PopID();
    ImGui::PopID();
  }

  // A filter left from games that are gone still needs its "All", or it would hide every game unseen.
  if (modes.size() > 1 || mode_filter_set) {
    row.separator();
    const std::string mode_text = tr("ui.stats.mode_label");
    row.item(text_width(mode_text));
    app::ui_text::label(mode_text);
    const std::string all_text = tr("ui.stats.div_all");
    row.item(text_width(all_text));
    ImGui::PushID("mode_all");
    if (text_selectable(all_text, !mode_filter_set)) {
      // An empty set means no filter, which is why "All" is stored by clearing the set rather than
      // by listing the modes.
      store_setting(state, [](auto& s) { s.session_stats_game_mode_filter.clear(); });
    }
    ImGui::PopID();
    for (std::size_t i = 0; i < modes.size(); ++i) {
      const std::string& mode = modes[i];
      bool included = false;
      {
        // Read again for each mode, so a click on "All" just above already shows in this frame.
        // The scope closes before the click handler below takes the write lock.
        auto lock = state.settings->read();
        included = state.settings->value().settings.session_stats_game_mode_filter.contains(mode);
      }
      const std::string text = game_mode_display_name(mode);
      row.item(text_width(text));
      ImGui::PushID("mode");
      ImGui::PushID(static_cast<int>(i));
      if (text_selectable(text, included)) {
        store_setting(state, [&](auto& s) {
          auto& filter = s.session_stats_game_mode_filter;
          // Toggles the mode: erase returns 0 when it was not in the set, and then it is inserted.
          // From {pvp, clan}, a click on pvp leaves {clan}, and a click on clan then leaves the
          // empty set, which is "All" again.
          if (!filter.erase(mode)) filter.insert(mode);
        });
      }
      ImGui::PopID();
      ImGui::PopID();
    }
  }

  row.separator();
  const std::string clear_text = std::string(kClearGlyph) + " " + tr("ui.stats.clear");
  row.item(button_width(clear_text));
  ImGui::PushID("clear");
  if (app::ui_text::text_button(clear_text)) {
    // Nothing is deleted here; the click only leaves a request for confirmation in the state.
    state.pending_confirmation =
        state::ui_memory::ConfirmationRequest{state::ui_memory::ConfirmationRequest::ClearAllSessionStats{}};
  }
  ImGui::PopID();
  ImGui::PopID();
}

// Draws the settings button with its popup and, once the chart has been plotted, the button that
// copies it as an image. It takes the records lock itself, so chart_body calls it with none held.
void chart_toolbar(state::tab_state::TabState& state, std::uint64_t chart_id, std::span<const ShipEntry> ships,
                   std::span<const std::uint64_t> ship_ids, const StatsTabPorts& ports) {
  auto& records = *state.records;
  const std::string settings_text = std::string(kSettingsGlyph) + " " + tr("ui.stats.settings");
  WrapRow row("chart_toolbar");
  row.item(button_width(settings_text));
  if (ImGui::Button((settings_text + "##chart_settings").c_str())) ImGui::OpenPopup("chart_settings_menu");
  if (ImGui::BeginPopup("chart_settings_menu")) {
    std::vector<charts::ShipChoice> choices(ships.begin(), ships.end());
    {
      // The panel edits the configuration and runtime in place through references into the maps,
      // so the write lock has to last until the panel is drawn.
      auto lock = records.write();
      auto& value = records.value();
      auto& config = value.chart_configs[config_key(chart_id)];
      auto& runtime = value.chart_runtime[config_key(chart_id)];
      constexpr float kPanelWidth = 300.0F;
      constexpr float kMostHeight = 400.0F;
      app::ui_text::fitted_scroll_area("chart_settings_scroll", kPanelWidth, ImGui::GetFrameHeight(), kMostHeight,
                                       kMostHeight,
                                       [&] { charts::show_chart_config(config, runtime, choices, ship_ids); });
    }
    ImGui::EndPopup();
  }

  bool drawn = false;
  {
    auto lock = records.read();
    const auto& value = records.value();
    // Looked up with find and contains, because the subscript operator would insert a missing
    // entry, which a read lock does not allow.
    const auto key = config_key(chart_id);
    const auto runtime = value.chart_runtime.find(key);
    drawn = value.chart_configs.contains(key) && runtime != value.chart_runtime.end() &&
            runtime->second.last_plot_rect.has_value();
  }
  // Without a rectangle from an earlier frame there is nothing to crop, so a chart that has just
  // opened, or has no ships selected, offers no copy button.
  if (!drawn) return;
  const std::string copy_text = std::string(kCopyImageGlyph) + " " + tr("ui.stats.copy_as_image");
  row.item(button_width(copy_text));
  if (ImGui::Button((copy_text + "##copy_image").c_str())) {
    {
      auto lock = records.write();
      auto& value = records.value();
      value.chart_configs.try_emplace(config_key(chart_id));
      // Only marks the wish; complete_image_copy picks it up at the start of a later chart_body,
      // when a picture is there.
      value.chart_runtime[config_key(chart_id)].copy_image_requested = true;
    }
    if (ports.screenshots) ports.screenshots->request();
    // The copy is finished in a later frame, so one is asked for here rather than left to wait for
    // the user's next input.
    if (state.gui_context) state.gui_context->request_repaint(std::source_location::current());
  }
}

// The overview takes the largest 64-bit value and a chart its own id, so no chart may be numbered
// with that value.
std::uint64_t StatsTabViewer::id(const StatsSubTab& tab) {
  return tab.kind == StatsSubTab::Kind::Overview ? std::numeric_limits<std::uint64_t>::max() : tab.chart_id;
}

bool StatsTabViewer::closeable(const StatsSubTab& tab) { return tab.kind == StatsSubTab::Kind::Charts; }

// Returns false for the overview, which stays. For a chart, the configuration goes through the
// workspace records when that port is set, and is otherwise erased here together with its runtime
// state under one lock, so that no reader finds one without the other.
bool StatsTabViewer::on_close(StatsSubTab& tab) {
  if (tab.kind != StatsSubTab::Kind::Charts) return false;
  if (ports_.records != nullptr) {
    state::workspaces::remove_chart_config(state_, *ports_.records, tab.chart_id);
  } else {
    auto lock = state_.records->write();
    state_.records->value().chart_configs.erase(config_key(tab.chart_id));
    state_.records->value().chart_runtime.erase(config_key(tab.chart_id));
  }
  return true;
}

void StatsTabViewer::ui(StatsSubTab& tab) {
  ImGui::PushID(kSubTabId);
  ImGui::PushID(static_cast<int>(tab.kind));
  // ImGui takes int ids, so the chart id is pushed in two parts: the low 31 bits, then the bits
  // above them. Chart 5 gives 5 and 0, and chart 2147483653 gives 5 and 1, so the two keep
  // separate widget state.
  ImGui::PushID(static_cast<int>(tab.chart_id & 0x7FFFFFFFU));
  ImGui::PushID(static_cast<int>(tab.chart_id >> 31U));
  if (tab.kind == StatsSubTab::Kind::Overview) {
    overview::overview_body(state_, ports_.overview ? *ports_.overview : overview::OverviewPorts{});
  } else {
    chart_body(tab.chart_id);
  }
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopID();
}

// Takes the records lock in several short scopes instead of once, because chart_toolbar locks the
// records as well. Anything used across two scopes is therefore a copy or is looked up again.
void StatsTabViewer::chart_body(std::uint64_t chart_id) {
  // Held to the end of the function: game_data is a bare pointer into this object and is still
  // used when the line chart is drawn.
  const auto provider = metadata_provider(state_);
  const dovuzeruro::game_params::GameDataLookup* game_data = provider.get();
  auto& records = *state_.records;
  const auto key = config_key(chart_id);

  std::unordered_map<std::uint64_t, charts::GamesSummary> summaries;
  std::vector<PerGameStat> games;
  {
    auto lock = records.read();
    const auto& stats = records.value().session_stats;
    summaries = data::session_stats::ship_summaries(stats);
    // The pointers lead into the recorded stats and are good only under this lock, so the games
    // themselves are copied.
    for (const PerGameStat* game : data::session_stats::recent_games_per_ship(stats)) games.push_back(*game);
  }
  // Kept until the function returns, since the expected values are read through a bare pointer
  // while the chart is drawn.
  std::shared_lock ratings_lock(state_.personal_rating_data->lock);
  const charts::ExpectedValuesData* expected = state_.personal_rating_data->data.get();

  bool known = false;
  {
    auto lock = records.read();
    known = records.value().chart_configs.contains(key);
  }
  {
    // A configuration made here is stored with the next save; the runtime fields never are.
    auto lock = known ? records.write_uncounted() : records.write();
    auto& value = records.value();
    value.chart_configs.try_emplace(key);
    // Comes before the plot rectangle is replaced and before the early return for empty stats, so
    // a pending request is dealt with on either path.
    complete_image_copy(value.chart_runtime[key], ports_, *state_.toasts);
  }

  if (summaries.empty()) {
    app::ui_text::wrapped_label(tr("ui.stats.no_stats"));
    auto lock = records.write_uncounted();
    // Drops the old rectangle, so a later copy cannot crop an area where the chart no longer is.
    records.value().chart_runtime[key].last_plot_rect.reset();
    return;
  }

  std::vector<ShipEntry> ships;
  ships.reserve(summaries.size());
  // The summaries come from an unordered map, so this order is arbitrary until the sort below.
  for (const auto& [ship_id, summary] : summaries) ships.emplace_back(ship_id, overview::ship_name(ship_id, game_data));
  // Ties keep the id order, so the list stays the same from frame to frame.
  std::ranges::sort(ships, [](const ShipEntry& a, const ShipEntry& b) {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  });
  std::vector<std::uint64_t> ship_ids;
  ship_ids.reserve(ships.size());
  for (const auto& ship : ships) ship_ids.push_back(ship.first);
  {
    // Only a change of the selection is a write the save has to store.
    bool follows = false;
    {
      auto lock = records.read();
      const auto& configs = records.value().chart_configs;
      const auto found = configs.find(key);
      SessionStatsChartConfig followed = found != configs.end() ? found->second : SessionStatsChartConfig{};
      // A trial run on a copy under the read lock shows whether the selection would change, so an
      // unchanged frame causes no stored write.
      charts::follow_session_ships(followed, ship_ids);
      follows = found == configs.end() || followed != found->second;
    }
    if (follows) {
      auto lock = records.write();
      // Applied afresh to the live configuration instead of writing the trial copy back, because
      // the lock was released in between and the copy could undo a newer change.
      charts::follow_session_ships(records.value().chart_configs[key], ship_ids);
    }
  }

  chart_toolbar(state_, chart_id, ships, ship_ids, ports_);

  SessionStatsChartConfig config;
  bool reset_view = false;
  {
    auto lock = records.write_uncounted();
    auto& value = records.value();
    // Copied after the toolbar has run, so an edit made in the settings popup already shows in
    // this frame's chart.
    config = value.chart_configs[key];
    auto& runtime = value.chart_runtime[key];
    reset_view = runtime.reset_view_requested;
    // Read and cleared under the same lock, so one request resets the view for exactly one
    // drawing.
    runtime.reset_view_requested = false;
  }
  auto selected = [&](std::uint64_t ship_id) {
    return std::ranges::find(config.selected_ships, ship_id) != config.selected_ships.end();
  };

  // Stays empty when no selected ship has anything to draw; storing it below then also removes the
  // copy button.
  std::optional<PlotRect> drawn;
  if (config.mode == ChartMode::Bar) {
    std::vector<charts::BarEntry> entries;
    for (const auto& [ship_id, name] : ships) {
      // The lookup cannot miss, as the ships were listed from these same summaries. Bars keep the
      // order by name.
      if (selected(ship_id)) entries.emplace_back(name, summaries.at(ship_id));
    }
    if (!entries.empty()) {
      drawn = charts::show_bar_chart(entries, config.selected_stat, expected, config.show_labels, reset_view, chart_id);
    }
  } else {
    // Points into the local copy of the games, which must not grow or shrink from here on.
    std::vector<const PerGameStat*> shown;
    for (const PerGameStat& game : games) {
      if (selected(game.ship_id)) shown.push_back(&game);
    }
    if (!shown.empty()) {
      drawn = charts::show_line_chart(shown, config.selected_stat, config.selected_ships, expected,
                                      config.rolling_average || config.combined, config.combined, config.show_labels,
                                      reset_view, chart_id, game_data);
    }
  }
  auto lock = records.write_uncounted();
  // Stored through an uncounted write, since this changes on drawing and is not part of what gets
  // saved.
  records.value().chart_runtime[key].last_plot_rect = drawn;
}

void install_stats_tab(app::main_tabs::TabBodies& bodies, StatsTabPorts ports) {
  bodies.stats_filter_row = [](app::main_tabs::AppTabViewer& viewer) { stats_filter_bar(viewer.state); };
  // The closure owns the ports, so they last as long as the tab bodies keep it, and a new viewer
  // is built on each call.
  bodies.stats_viewer = [ports = std::move(ports)](app::main_tabs::AppTabViewer& viewer, std::size_t chart_tabs,
                                                   std::vector<app::main_tabs::AddChartRequest>& add_requests) {
    (void)chart_tabs;  // every chart closes, so the viewer needs no count
    return std::make_unique<StatsTabViewer>(viewer.state, add_requests, ports);
  };
}

}  // namespace quillhaven::ui::stats
