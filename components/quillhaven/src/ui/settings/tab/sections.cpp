#include "quillhaven/ui/settings/tab/settings_tab.hpp"

#include "krev_core/utf8.hpp"
#include "krev_data_mgr/dump/maintenance.hpp"
#include "quillhaven/app/frame/config_checks.hpp"
#include "quillhaven/app/repeated_widgets/repeated_widgets.hpp"
#include "quillhaven/app/ui_text/value_slider.hpp"
#include "quillhaven/ui/settings/tab/cache_folder.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "widgets.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <array>
#include <cfloat>
#include <utility>

namespace quillhaven::ui::settings::tab {
namespace {

namespace fs = std::filesystem;
using namespace detail;
using app::repeated_widgets::WrapRow;
using state::tab_state::TabState;

constexpr float kDefaultZoom = 1.15F;

std::string_view tr(std::string_view key) { return quillhaven_i18n::text(key); }

template <class F>
auto read_setting(const TabState& state, F&& get) {
  auto lock = state.settings->read();
  return get(state.settings->value().settings);
}

// One change: the access is counted, then the exclusive lock is taken for the store alone.
template <class F>
void store_setting(TabState& state, F&& set) {
  auto lock = state.settings->write();
  set(state.settings->value().settings);
}

std::string path_text(const fs::path& path) { return krev_core::utf8_lossy(path.native()); }

void hover_text(std::string_view key) {
  if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0F);
  text(tr(key));
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

void unavailable_hover() { hover_text("ui.messages.feature_unavailable"); }

template <class E>
bool radio(std::string_view key, std::string_view id, E& value, E choice) {
  const bool clicked = ImGui::RadioButton(labelled(tr(key), id).c_str(), value == choice);
  report_last_item(id);
  if (clicked) value = choice;
  return clicked;
}

// A label and then the controls, on one row.
void row_label(std::string_view key) {
  ImGui::AlignTextToFramePadding();
  text(tr(key));
  ImGui::SameLine();
}

// The picker starts in the folder the row holds now.
void ask_picker(SettingsTab& tab, PickTarget target, std::string_view current) {
  if (tab.ports.picker == nullptr) return;
  tab.pending_pick = target;
  tab.ports.picker->ask(fs::path(std::string(current)));
}

void start_load(TabState& state, SettingsTab& tab, const fs::path& folder) {
  if (!tab.ports.start_game_data_load) return;
  state.krev_dir_editable = false;
  state.background_tasks.push_back(tab.ports.start_game_data_load(state, folder));
}

void game_dir_is_valid(TabState& state, SettingsTab& tab) {
  if (tab.ports.game_dir_is_valid) tab.ports.game_dir_is_valid(state);
}

void set_cache_dir(TabState& state, std::string folder) {
  data::game_data_cache::set_game_data_cache_dir(state, std::move(folder));
  state.cache_usage.reset();
}

std::optional<fs::path> default_cache_dir(const SettingsTab& tab) {
  return tab.ports.default_game_data_dir ? tab.ports.default_game_data_dir() : std::nullopt;
}

// ---- application section ----

void data_sharing_rows(TabState& state) {
  text(tr("ui.settings.app.data_sharing_mode"));
  auto mode = read_setting(state, [](const cfg::AppSettings& s) { return s.data_sharing_mode; });
  bool changed = radio("ui.settings.app.data_sharing_off", "sharing_off", mode, cfg::DataSharingMode::Off);
  changed |= radio("ui.settings.app.data_sharing_build_data", "sharing_build", mode, cfg::DataSharingMode::BuildData);
  changed |= radio("ui.settings.app.data_sharing_replays", "sharing_replays", mode, cfg::DataSharingMode::Replays);
  if (changed) store_setting(state, [&](cfg::AppSettings& s) { s.data_sharing_mode = mode; });
}

void zoom_row(TabState& state, SettingsTab& tab) {
  const auto live = tab.ports.live_zoom ? tab.ports.live_zoom() : std::nullopt;
  float zoom = live ? *live : read_setting(state, [](const cfg::AppSettings& s) { return s.zoom_factor; });
  const std::string reset(tr("ui.buttons.reset"));
  const std::string label(tr("ui.settings.app.zoom_factor"));
  constexpr float kLeastFrameWidth = 60.0F;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float inner = ImGui::GetStyle().ItemInnerSpacing.x;
  const float label_width = ImGui::CalcTextSize(label.c_str()).x + inner;
  // The frame and the value written beside it.
  const float least_slider = kLeastFrameWidth + inner + ImGui::CalcTextSize("0.00").x;
  // A narrow column puts the long label above the slider, which then shares its line with the button alone.
  const bool label_above = width_left() < least_slider + label_width + button_width(reset) + spacing * 3;
  if (label_above) {
    ImGui::PushTextWrapPos(column_right() - ImGui::GetWindowPos().x);
    ImGui::TextWrapped("%s", label.c_str());
    ImGui::PopTextWrapPos();
  }
  const float beside = label_above ? 0.0F : label_width;
  ImGui::SetNextItemWidth(std::max(least_slider, width_left() - button_width(reset) - beside - spacing * 3));
  const bool moved =
      app::ui_text::value_slider(labelled(label_above ? "" : label, "zoom_factor").c_str(), zoom, 0.5F, 2.0F, "%.2f");
  report_last_item("zoom_factor");
  ImGui::SameLine();
  if (button(reset, "zoom_reset")) {
    zoom = kDefaultZoom;
  } else if (!moved) {
    return;
  }
  if (tab.ports.set_live_zoom) tab.ports.set_live_zoom(zoom);
  store_setting(state, [&](cfg::AppSettings& s) { s.zoom_factor = zoom; });
}

void theme_row(TabState& state) {
  WrapRow row("theme_row", column_right());
  row.item();
  ImGui::AlignTextToFramePadding();
  text(tr("ui.settings.app.theme"));
  auto theme = read_setting(state, [](const cfg::AppSettings& s) { return s.theme; });
  row.item();
  bool changed = radio("ui.settings.app.theme_system", "theme_system", theme, cfg::Theme::System);
  row.item();
  changed |= radio("ui.settings.app.theme_dark", "theme_dark", theme, cfg::Theme::Dark);
  row.item();
  changed |= radio("ui.settings.app.theme_light", "theme_light", theme, cfg::Theme::Light);
  // The frame applies the style of a changed theme before it draws the dock.
  if (changed) store_setting(state, [&](cfg::AppSettings& s) { s.theme = theme; });
}

void code_integrity_row(TabState& state) {
  WrapRow row("code_integrity_row", column_right());
  row.item();
  ImGui::AlignTextToFramePadding();
  text(tr("ui.settings.app.code_integrity"));
  hover_text("ui.settings.app.code_integrity_tooltip");
  row.item();
  auto mode = read_setting(state, [](const cfg::AppSettings& s) { return s.code_integrity; });
  bool changed =
      radio("ui.settings.app.code_integrity_automatic", "ci_automatic", mode, cfg::CodeIntegrityMode::Automatic);
  row.item();
  changed |= radio("ui.settings.app.code_integrity_always", "ci_always", mode, cfg::CodeIntegrityMode::Always);
  row.item();
  changed |= radio("ui.settings.app.code_integrity_never", "ci_never", mode, cfg::CodeIntegrityMode::Never);
  if (changed) store_setting(state, [&](cfg::AppSettings& s) { s.code_integrity = mode; });
}

void language_row(TabState& state, SettingsTab& tab) {
  row_label("ui.settings.app.language");
  const std::string current = read_setting(state, [](const cfg::AppSettings& s) { return s.locale.value_or("en"); });
  const std::string face(quillhaven_i18n::locale_display_name(current).value_or("English"));
  std::optional<std::string_view> chosen;
  const bool open = ImGui::BeginCombo("##language_selector", face.c_str());
  report_last_item("language_selector");
  if (open) {
    for (const Language& language : kLanguages) {
      const std::string entry = labelled(language.name, language.code);
      if (ImGui::Selectable(entry.c_str(), language.code == current)) chosen = language.code;
      report_last_item(language.code);
    }
    ImGui::EndCombo();
  }
  if (!chosen) return;
  // The same language chosen again is stored and reloaded again.
  store_setting(state, [&](cfg::AppSettings& s) { s.locale = std::string(*chosen); });
  quillhaven_i18n::set_current_locale(std::string(*chosen));
  if (tab.ports.reload_translations) tab.ports.reload_translations(state, *chosen);
}

void open_data_dir_button(SettingsTab& tab) {
  const std::string label = "\uE2C8 " + std::string(tr("ui.settings.app.open_data_dir"));
  const bool clicked = button(label, "open_data_dir");
  hover_text("ui.settings.app.open_data_dir_tooltip");
  if (!clicked || !tab.ports.app_data_dir) return;
  const auto folder = tab.ports.app_data_dir();
  if (!folder) return;
  std::error_code ignored;
  fs::create_directories(*folder, ignored);
  if (tab.ports.open_in_explorer) tab.ports.open_in_explorer(*folder);
}

void proxy_row(TabState& state) {
  row_label("ui.settings.app.proxy_url");
  std::string value = read_setting(state, [](const cfg::AppSettings& s) { return s.proxy_url.value_or(""); });
  if (input_text("proxy_url", tr("ui.settings.app.proxy_url_hint"), value, width_left())) {
    store_setting(state, [&](cfg::AppSettings& s) { s.proxy_url = proxy_to_store(value); });
  }
}

// ---- game folder and cache rows ----

void show_cache_dir_row(TabState& state, SettingsTab& tab) {
  ImGui::AlignTextToFramePadding();
  text(tr("ui.settings.krev.cache.directory_label"));
  ImGui::SameLine();
  const auto fallback = default_cache_dir(tab);
  const std::string default_text = fallback ? path_text(*fallback) : std::string();
  std::string value = read_setting(state, [](const cfg::AppSettings& s) { return s.game_data_cache_dir; });
  if (value.empty()) value = default_text;
  // The field leaves room for the button in every language.
  const std::string browse(tr("ui.settings.krev.cache.browse"));
  if (input_text("cache_dir", default_text, value,
                 std::max(1.0F, width_left() - button_width(browse) - ImGui::GetStyle().ItemSpacing.x))) {
    set_cache_dir(state, cache_dir_to_store(value, fallback));
  }
  ImGui::SameLine();
  if (button(browse, "cache_browse")) ask_picker(tab, PickTarget::CacheFolder, value);
}

void spinner() {
  const float side = ImGui::GetFrameHeight();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(side, side));
  const float t = static_cast<float>(ImGui::GetTime());
  const ImVec2 centre(at.x + side / 2, at.y + side / 2);
  const float radius = side * 0.35F;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PathArcTo(centre, radius, t * 6.0F, t * 6.0F + 4.2F, 16);
  draw->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2.0F);
}

void show_cache_usage_row(TabState& state, SettingsTab& tab, const krev_data_mgr::dump::CacheStats& usage,
                          const fs::path& folder) {
  WrapRow row("cache_usage_row", column_right());
  row.item();
  ImGui::AlignTextToFramePadding();
  const std::string size = format_cache_size(usage.total_bytes);
  const std::string count = std::to_string(usage.builds);
  text(quillhaven_i18n::fill_placeholders(tr("ui.settings.krev.cache.stats"), {{"size", size}, {"count", count}}));
  row.item();
  if (button(tr("ui.settings.krev.cache.open_folder"), "cache_open") && tab.ports.open_in_explorer) {
    tab.ports.open_in_explorer(folder);
  }
  if (usage.builds > 1) {
    row.item();
    if (button(tr("ui.settings.krev.cache.delete_old"), "cache_delete_old")) {
      (void)krev_data_mgr::dump::delete_old_builds(folder);
      state.cache_usage.reset();
    }
  }
}

// Nothing to measure, check or validate yet; the folder opens once there is one.
void empty_cache_row(SettingsTab& tab, const fs::path& folder, bool exists) {
  WrapRow row("empty_cache_row", column_right());
  row.item();
  ImGui::AlignTextToFramePadding();
  text(tr("ui.settings.krev.cache.no_builds"));
  report_last_item("cache_no_builds");
  if (!exists) return;
  row.item();
  if (button(tr("ui.settings.krev.cache.open_folder"), "cache_open") && tab.ports.open_in_explorer) {
    tab.ports.open_in_explorer(folder);
  }
}

void show_cache_actions_row(TabState& state, SettingsTab& tab) {
  const auto& jobs = tab.ports.cache_jobs;
  const bool can_check = static_cast<bool>(jobs.check_updates);
  WrapRow row("cache_actions_row", column_right());
  row.item();
  ImGui::BeginDisabled(state.updates_check_running || !can_check);
  const bool check = button(tr("ui.settings.krev.cache.check_updates"), "cache_check_updates");
  ImGui::EndDisabled();
  if (!can_check) unavailable_hover();
  if (check) data::game_data_cache::check_game_data_updates(state, jobs);
  if (state.updates_check_running) {
    ImGui::SameLine();
    spinner();
  }
  row.item();
  const bool can_validate = static_cast<bool>(jobs.validate);
  ImGui::BeginDisabled(state.validation_running || !can_validate);
  const bool validate = button(tr("ui.settings.krev.cache.validate"), "cache_validate");
  ImGui::EndDisabled();
  hover_text(can_validate ? "ui.settings.krev.cache.validate_tooltip" : "ui.messages.feature_unavailable");
  if (validate) data::game_data_cache::validate_game_data(state, jobs);
  if (state.validation_running) {
    ImGui::SameLine();
    spinner();
  }
}

void count_row(TabState& state, SettingsTab& tab, std::string_view label_key, std::string_view button_key,
               std::string_view id, std::size_t count, bool red,
               void (*action)(TabState&, const data::game_data_cache::CacheJobs&)) {
  WrapRow row(id, column_right());
  row.item();
  ImGui::AlignTextToFramePadding();
  const std::string number = std::to_string(count);
  const std::string label = quillhaven_i18n::fill_placeholders(tr(label_key), {{"count", number}});
  if (red) ImGui::PushStyleColor(ImGuiCol_Text, error_red(state.effective_theme == state::tab_state::Theme::Light));
  text(label);
  if (red) ImGui::PopStyleColor();
  row.item();
  const bool can = static_cast<bool>(tab.ports.cache_jobs.start_download);
  ImGui::BeginDisabled(!can);
  const bool clicked = button(tr(button_key), id);
  ImGui::EndDisabled();
  if (!can) unavailable_hover();
  if (clicked) action(state, tab.ports.cache_jobs);
}

void show_cache_updates_row(TabState& state, SettingsTab& tab, std::size_t count) {
  count_row(state, tab, "ui.settings.krev.cache.updates_available", "ui.settings.krev.cache.update_all",
            "cache_update_all", count, false, &data::game_data_cache::update_cached_builds);
}

void show_cache_repair_row(TabState& state, SettingsTab& tab, std::size_t count) {
  count_row(state, tab, "ui.settings.krev.cache.repair_needed", "ui.settings.krev.cache.repair", "cache_repair", count,
            true, &data::game_data_cache::repair_cached_builds);
}

// ---- replay section ----

// The grid's cells; the caller holds the settings' write lock.
void show_replay_columns_grid(cfg::ReplaySettings& replay) {
  const ImVec2 spacing(40.0F, 4.0F);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, spacing);
  if (ImGui::BeginTable("replay_columns_grid", 2, ImGuiTableFlags_SizingFixedFit)) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    checkbox(tr("ui.settings.replay.show_raw_xp"), "show_raw_xp", replay.show_raw_xp);
    ImGui::TableNextColumn();
    checkbox(tr("ui.settings.replay.show_entity_id"), "show_entity_id", replay.show_entity_id);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    checkbox(tr("ui.settings.replay.show_observed_damage"), "show_observed_damage", replay.show_observed_damage);
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

void replay_checkboxes(TabState& state) {
  {
    auto lock = state.settings->write();
    show_replay_columns_grid(state.settings->value().settings.replay_settings);
  }
  auto lock = state.settings->write();
  auto& replay = state.settings->value().settings.replay_settings;
  checkbox(tr("ui.settings.replay.enable_previews"), "enable_previews", replay.enable_replay_previews);
  hover_text("ui.settings.replay.enable_previews_tooltip");
}

void separator_with_space() {
  ImGui::Dummy(ImVec2(0, 4.0F - ImGui::GetStyle().ItemSpacing.y));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 4.0F - ImGui::GetStyle().ItemSpacing.y));
}

constexpr std::array<std::pair<cfg::ReplayExportFormat, std::string_view>, 3> kFormats = {{
    {cfg::ReplayExportFormat::Json, "ui.settings.replay.format_json"},
    {cfg::ReplayExportFormat::Csv, "ui.settings.replay.format_csv"},
    {cfg::ReplayExportFormat::Cbor, "ui.settings.replay.format_cbor"},
}};

std::string_view format_name(cfg::ReplayExportFormat format) {
  for (const auto& [value, key] : kFormats) {
    if (value == format) return tr(key);
  }
  return {};
}

// The entries of the format combo box.
void show_export_format_choices(cfg::ReplayExportFormat& format) {
  for (const auto& [value, key] : kFormats) {
    if (ImGui::Selectable(labelled(tr(key), key).c_str(), value == format)) format = value;
    report_last_item(key);
  }
}

bool names_folder(const std::string& text) {
  std::error_code error;
  return !text.empty() && fs::is_directory(fs::path(text), error);
}

void show_auto_export_row(TabState& state, SettingsTab& tab) {
  bool changed = false;
  const std::string choose(tr("ui.buttons.choose"));
  // The button sits at the right end; the folder field fills what the other controls leave.
  const float field_end = column_right() - button_width(choose) - ImGui::GetStyle().ItemSpacing.x;
  // A narrow column puts the folder field and its button on a line of their own.
  WrapRow row("auto_export_row", column_right());
  constexpr float kLeastFieldWidth = 120.0F;
  constexpr float kFormatWidth = 90.0F;
  {
    auto lock = state.settings->write();
    auto& replay = state.settings->value().settings.replay_settings;
    row.item();
    changed |= checkbox(tr("ui.settings.replay.auto_export_data"), "auto_export_data", replay.auto_export_data);
    row.item(kFormatWidth);
    const auto before = replay.auto_export_format;
    ImGui::SetNextItemWidth(kFormatWidth);
    const std::string face(format_name(replay.auto_export_format));
    const bool open = ImGui::BeginCombo("##auto_export_format_combobox", face.c_str());
    report_last_item("auto_export_format_combobox");
    if (open) {
      show_export_format_choices(replay.auto_export_format);
      ImGui::EndCombo();
    }
    changed |= replay.auto_export_format != before;
    row.item(kLeastFieldWidth + button_width(choose) + ImGui::GetStyle().ItemSpacing.x);
    const bool exists = names_folder(replay.auto_export_path);
    if (!exists)
      ImGui::PushStyleColor(ImGuiCol_Text, error_red(state.effective_theme == state::tab_state::Theme::Light));
    (void)input_text("auto_export_path", tr("ui.settings.replay.export_path_hint"), replay.auto_export_path,
                     field_end - ImGui::GetCursorScreenPos().x);
    if (!exists) ImGui::PopStyleColor();
    if (ImGui::IsItemDeactivated() && names_folder(replay.auto_export_path)) changed = true;
  }
  ImGui::SameLine();
  if (button(choose, "auto_export_choose")) {
    ask_picker(tab, PickTarget::ExportFolder,
               read_setting(state, [](const cfg::AppSettings& s) { return s.replay_settings.auto_export_path; }));
  }
  if (!changed || !tab.ports.send_export_settings) return;
  auto [enabled, path, format] = read_setting(state, [](const cfg::AppSettings& s) {
    return std::tuple(s.replay_settings.auto_export_data, s.replay_settings.auto_export_path,
                      s.replay_settings.auto_export_format);
  });
  tab.ports.send_export_settings(enabled, path, format);
}

void show_index_row(TabState& state, SettingsTab& tab) {
  const bool ready = tab.ports.can_index_replays && tab.ports.can_index_replays(state);
  ImGui::BeginDisabled(!ready);
  WrapRow row("index_row", column_right());
  row.item();
  if (button(tr("ui.settings.replay.index_all_replays"), "index_all_replays") && tab.ports.index_all_replays) {
    if (auto task = tab.ports.index_all_replays(state)) state.background_tasks.push_back(std::move(*task));
  }
  row.item();
  // The full re-index waits for the confirmation window of the frame.
  if (button(tr("ui.settings.replay.reindex_all_replays"), "reindex_all_replays")) {
    state.refresh_persisted_data_requested = true;
  }
  ImGui::EndDisabled();
  hover_text("ui.settings.replay.reindex_all_replays_hover");
}

}  // namespace

std::uint32_t error_red(bool light) { return light ? IM_COL32(168, 31, 42, 255) : IM_COL32(242, 114, 124, 255); }

void show_application_section(TabState& state, SettingsTab& tab) {
  bool updates = read_setting(state, [](const cfg::AppSettings& s) { return s.check_for_updates; });
  if (checkbox(tr("ui.settings.app.check_for_updates"), "check_for_updates", updates)) {
    store_setting(state, [&](cfg::AppSettings& s) { s.check_for_updates = updates; });
  }
  bool logging = read_setting(state, [](const cfg::AppSettings& s) { return s.enable_logging; });
  const bool logging_changed = checkbox(tr("ui.settings.app.enable_logging"), "enable_logging", logging);
  hover_text("ui.settings.app.enable_logging_tooltip");
  if (logging_changed) store_setting(state, [&](cfg::AppSettings& s) { s.enable_logging = logging; });
  data_sharing_rows(state);
  zoom_row(state, tab);
  theme_row(state);
  code_integrity_row(state);
  language_row(state, tab);
  open_data_dir_button(tab);
  proxy_row(state);
}

void show_krev_dir_row(TabState& state, SettingsTab& tab) {
  const bool editable = state.krev_dir_editable;
  const std::string choose(tr("ui.buttons.choose"));
  std::string value = read_setting(state, [](const cfg::AppSettings& s) { return s.krev_dir; });
  const bool invalid = state.game_dir_invalid;
  if (invalid) ImGui::PushStyleColor(ImGuiCol_Text, error_red(state.effective_theme == state::tab_state::Theme::Light));
  const std::string hint(tr("ui.settings.krev.directory_hint"));
  ImGui::SetNextItemWidth(std::max(1.0F, width_left() - button_width(choose) - ImGui::GetStyle().ItemSpacing.x));
  // The frame's configuration check asks for this exact id to know whether the user is typing here.
  ImGui::PushOverrideID(0);
  const bool edited = ImGui::InputTextWithHint(std::string(app::frame::KREV_DIR_FIELD_LABEL).c_str(), hint.c_str(),
                                               &value, editable ? 0 : ImGuiInputTextFlags_ReadOnly);
  ImGui::PopID();
  report_last_item("krev_dir");
  if (invalid) ImGui::PopStyleColor();
  ImGui::SameLine();
  ImGui::BeginDisabled(!editable);
  if (button(choose, "krev_dir_choose")) ask_picker(tab, PickTarget::GameFolder, value);
  ImGui::EndDisabled();

  if (edited && editable) {
    store_setting(state, [&](cfg::AppSettings& s) { s.krev_dir = value; });
    game_dir_is_valid(state, tab);
    if (!state.game_dir_invalid && !value.empty()) start_load(state, tab, fs::path(value));
  }
  // Without game data the user is told what is missing, in the words of the start-up check.
  if (!state.krev_data && state.krev_dir_editable) {
    const bool unset = value.empty() || state.game_dir_invalid;
    if (unset) {
      ImGui::PushStyleColor(ImGuiCol_Text, error_red(state.effective_theme == state::tab_state::Theme::Light));
      ImGui::PushTextWrapPos(column_right());
      text(tr(value.empty() ? "ui.messages.krev_dir_not_set" : "ui.messages.krev_dir_invalid"));
      report_last_item("krev_dir_notice");
      ImGui::PopTextWrapPos();
      ImGui::PopStyleColor();
    }
  }
}

void show_game_data_cache_block(TabState& state, SettingsTab& tab) {
  bool dump = read_setting(state, [](const cfg::AppSettings& s) { return s.auto_dump_game_data; });
  if (checkbox(tr("ui.settings.krev.cache.auto_dump"), "auto_dump", dump)) {
    store_setting(state, [&](cfg::AppSettings& s) { s.auto_dump_game_data = dump; });
  }
  show_cache_dir_row(state, tab);
  const auto folder = data::game_data_cache::game_data_cache_folder(state, tab.ports.cache_jobs.env);
  if (!folder) return;
  // An empty or missing cache still shows its row: the first dump fills it, and the user needs to see that.
  std::error_code error;
  const bool exists = fs::is_directory(*folder, error);
  if (exists && !state.cache_usage) {
    const auto stats = krev_data_mgr::dump::game_data_cache_stats(*folder);
    state.cache_usage = std::pair{stats.total_bytes, stats.builds};
  }
  const krev_data_mgr::dump::CacheStats usage =
      exists ? krev_data_mgr::dump::CacheStats{state.cache_usage->first, state.cache_usage->second}
             : krev_data_mgr::dump::CacheStats{0, 0};
  if (usage.builds > 0) {
    show_cache_usage_row(state, tab, usage, *folder);
    show_cache_actions_row(state, tab);
  } else {
    empty_cache_row(tab, *folder, exists);
  }
  if (!state.builds_with_updates.empty()) show_cache_updates_row(state, tab, state.builds_with_updates.size());
  if (!state.builds_failing_validation.empty())
    show_cache_repair_row(state, tab, state.builds_failing_validation.size());
}

void show_replay_section(TabState& state, SettingsTab& tab) {
  replay_checkboxes(state);
  separator_with_space();
  show_auto_export_row(state, tab);
  separator_with_space();
  show_index_row(state, tab);
}

void show_game_folder_notice(TabState& state, SettingsTab& tab) {
  if (state.krev_data || !state.krev_dir_editable) return;
  const std::string value = read_setting(state, [](const cfg::AppSettings& s) { return s.krev_dir; });
  if (!value.empty() && !state.game_dir_invalid) return;
  ImGui::PushStyleColor(ImGuiCol_Text, error_red(state.effective_theme == state::tab_state::Theme::Light));
  ImGui::PushTextWrapPos(0.0F);
  text(tr(value.empty() ? "ui.replay.listing_no_game_folder" : "ui.messages.krev_dir_invalid"));
  report_last_item("listing_krev_dir_notice");
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  if (button(tr("ui.buttons.choose"), "listing_krev_dir_choose")) ask_picker(tab, PickTarget::GameFolder, value);
  ImGui::Separator();
}

void take_picked_folder(TabState& state, SettingsTab& tab) {
  if (tab.pending_pick == PickTarget::None || tab.ports.picker == nullptr) return;
  auto chosen = tab.ports.picker->take_choice();
  if (!chosen) return;
  const PickTarget target = std::exchange(tab.pending_pick, PickTarget::None);
  std::string folder = krev_core::utf8_lossy(*chosen);
  switch (target) {
    case PickTarget::GameFolder:
      // The load's result stores the folder; the row stays locked until it ends.
      if (state.krev_dir_editable) start_load(state, tab, fs::path(folder));
      break;
    case PickTarget::CacheFolder: set_cache_dir(state, std::move(folder)); break;
    case PickTarget::ExportFolder: {
      store_setting(state, [&](cfg::AppSettings& s) { s.replay_settings.auto_export_path = folder; });
      if (tab.ports.send_export_settings) {
        auto [enabled, path, format] = read_setting(state, [](const cfg::AppSettings& s) {
          return std::tuple(s.replay_settings.auto_export_data, s.replay_settings.auto_export_path,
                            s.replay_settings.auto_export_format);
        });
        tab.ports.send_export_settings(enabled, path, format);
      }
      break;
    }
    case PickTarget::None: break;
  }
}

}  // namespace quillhaven::ui::settings::tab
