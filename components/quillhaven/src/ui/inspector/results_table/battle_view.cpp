/*
 * Draws the result view of one parsed replay with ImGui and prepares the requests its buttons hand
 * over to the ports. show_battle_view draws the header, then the battle summary, then the player
 * table; a choice about the own row's values travels from header to table in HeaderOutcome and is
 * written to the report in between. Labels, button states and requests are worked out by functions
 * that return plain values, so the header only draws or forwards them. Shared settings are read
 * under a read lock held just long enough to copy the needed values.
 */
#include "quillhaven/ui/inspector/results_table/battle_view.hpp"

#include "krev_battle_world/report/battle_report.hpp"
#include "krev_core/logging.hpp"
#include "quillhaven/app/menus/menus.hpp"
#include "quillhaven/app/repeated_widgets/repeated_widgets.hpp"
#include "quillhaven/integrations/clan_export/from_parsed_replay.hpp"
#include "quillhaven/integrations/discord/discord.hpp"
#include "quillhaven/integrations/discord/party_key.hpp"
#include "quillhaven/integrations/discord/video_folder.hpp"
#include "quillhaven/replay/label/replay_label.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven/task/replay_parser/replay.hpp"
#include "quillhaven/ui/inspector/report_texts/cells.hpp"
#include "quillhaven/ui/inspector/report_texts/neighbours.hpp"
#include "quillhaven/ui/inspector/results_rows/sorting.hpp"
#include "quillhaven/ui/inspector/results_table/results_json.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/replay_export/writers.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <spdlog/spdlog.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <source_location>

namespace quillhaven::ui::inspector::results_table {

namespace {

constexpr std::string_view kLogTarget = "quillhaven::results_table";

ImVec4 to_imgui(Rgba c) { return ImGui::ColorConvertU32ToFloat4(IM_COL32(c.r, c.g, c.b, c.a)); }

// Weighs the raw window background channels by how bright the eye finds them and splits at one
// half: a background of 0.1, 0.1, 0.1 sums to 0.1 and counts as dark, 0.9 in each channel counts
// as light.
bool dark_style() {
  const ImVec4 bg = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
  return (bg.x * 0.2126F + bg.y * 0.7152F + bg.z * 0.0722F) < 0.5F;
}

// The result is a view into the caller's text, so it is valid only as long as that text is. Text
// of nothing but blanks comes back empty, which lets a blank webhook count as missing.
std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Must directly follow the widget it explains, because ImGui tests the last item submitted. Items
// drawn inside BeginDisabled do not report hovering unless the extra flag asks for it.
void hover(const std::string& text, bool disabled = false) {
  if (ImGui::IsItemHovered(disabled ? ImGuiHoveredFlags_AllowWhenDisabled : ImGuiHoveredFlags_None)) {
    // The text goes in as an argument and not as the format, so a percent sign in it is shown as
    // it is.
    ImGui::SetTooltip("%s", text.c_str());
  }
}

// The row with relation 0 is the recording player's own; the first match wins. The pointer leads
// into player_rows and must not outlive a change to that vector. Null when there is no report or
// no such row, for example for a spectator.
const task::replay_parser::PlayerRow* self_row(const task::replay_parser::BattleDisplayReport* display) {
  if (display == nullptr) return nullptr;
  for (const auto& row : display->player_rows) {
    if (row.relation == 0) return &row;
  }
  return nullptr;
}

// The battle's name for file names: ship, map, scenario and date, with blanks, dots and colons made dashes.
std::string roster_label(const task::replay_parser::Replay& replay,
                         const task::replay_parser::BattleDisplayReport* display) {
  const auto* own = self_row(display);
  // Dereferenced without a test, so callers must have checked battle_report first, as
  // discord_post_request does.
  const krev_battle_world::report::BattleReport& report = *replay.battle_report;
  std::string text = own != nullptr ? own->ship_name : std::string(quillhaven_i18n::text("ui.replay.spectator"));
  for (const std::string* part : {&report.map_name, &report.scenario_name, &replay.file.meta.dateTime}) {
    text += "_";
    text += *part;
  }
  // Only these three characters are replaced: a time of 18:05:11 becomes 18-05-11. Other
  // characters that do not suit a file name are left to label_file_path.
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == ' ' || c == '.' || c == ':'; }, '-');
  return text;
}

// Gives "fight1" for a path ending in fight1.replay, and an empty string when there is no path or
// it ends in a separator. Callers treat the empty string as no name.
std::string stem_of(const std::optional<std::filesystem::path>& path) {
  return path && path->has_filename() ? path->stem().string() : std::string();
}

// Absent and Unknown both lead to the warning in the header; the stored value is a plain byte,
// hence the casts.
bool incomplete_results(const task::replay_parser::Replay& replay) {
  return replay.results_presence == static_cast<std::uint8_t>(task::replay_parser::ResultsPresence::Absent) ||
         replay.results_presence == static_cast<std::uint8_t>(task::replay_parser::ResultsPresence::Unknown);
}

// Gathers what a post needs and passes it to the port. Nothing happens when the port is unset or
// when discord_post_request finds the replay unfit.
void post_to_discord(BattleViewContext& context, task::replay_parser::Replay& replay, const std::string& key,
                     const std::string& webhook, const data::game_data::SharedBuildData& build) {
  if (!context.ports.spawn_discord_post) return;
  DiscordPostSettings settings;
  {
    // The values are copied so that the lock is released before the request is built, which
    // includes converting the replay to an export record.
    auto lock = context.state.settings->read();
    const auto& replay_settings = context.state.settings->value().settings.replay_settings;
    settings.render_dir = replay_settings.discord_render_dir;
    settings.export_dir = replay_settings.auto_export_path;
    settings.video_speed = replay_settings.discord_video_speed;
  }
  std::error_code error;
  // The overload with an error code does not throw; on failure it returns an empty path, which
  // then goes into the folder choice like any other value.
  settings.temp_root = std::filesystem::temp_directory_path(error);
  if (auto request = discord_post_request(replay, key, webhook, build, settings)) {
    context.ports.spawn_discord_post(std::move(*request));
  }
}

// Copies the debug flag under the lock and releases it before renderer_request runs, since that
// calls ports and copies whole packet buffers.
void open_renderer(BattleViewContext& context, task::replay_parser::Replay& replay) {
  bool debug_mode = false;
  {
    auto lock = context.state.settings->read();
    debug_mode = context.state.settings->value().settings.debug_mode;
  }
  auto request = renderer_request(replay, context.ports, context.replay_handle, debug_mode);
  if (request && context.ports.open_renderer) context.ports.open_renderer(std::move(*request));
}

}  // namespace

// The report's own outcome takes precedence. The display report is only a fallback, and its code
// counts only from 0 to 2, so a code of 3 gives no result.
std::optional<std::uint8_t> battle_result(const krev_battle_world::report::BattleReport& report,
                                          const task::replay_parser::BattleDisplayReport* display) {
  if (report.outcome) return report.outcome_code();
  if (display != nullptr) {
    const std::uint8_t code = display->recording_outcome();
    if (code <= 2) return code;
  }
  return std::nullopt;
}

// Codes are 0 for victory, 1 for defeat and 2 for draw. The label carries a translation key and
// not the text, so the caller looks it up. Any other code gives no label, and the header then
// shows nothing for it.
std::optional<ResultLabel> result_label(std::uint8_t result, bool dark) {
  switch (result) {
    case 0: return ResultLabel{0xE67E, "ui.replay.results.victory", dark ? Rgba{111, 217, 138} : Rgba{12, 80, 39}};
    case 1: return ResultLabel{0xE43E, "ui.replay.results.defeat", dark ? Rgba{234, 112, 120} : Rgba{96, 17, 24}};
    case 2: return ResultLabel{0xED3A, "ui.replay.results.draw", dark ? Rgba{233, 229, 221} : Rgba{92, 89, 80}};
    default: return std::nullopt;
  }
}

// Rates the recording player for this one battle. It needs the own vehicle from the replay's meta
// data, a known result, the expected values and the own row; if one is missing there is no rating.
std::optional<RatingLabel> recording_player_rating(const krev_replays::ReplayMeta& meta,
                                                   std::optional<std::uint8_t> result,
                                                   const task::replay_parser::BattleDisplayReport* display,
                                                   const task::replay_parser::ExpectedValuesData* expected) {
  const auto vehicle = std::find_if(meta.vehicles.begin(), meta.vehicles.end(),
                                    [](const krev_replays::VehicleInfoMeta& v) { return v.relation == 0; });
  // The ship id comes from the meta data, while damage and kills come from the display row, so
  // both lookups must succeed.
  if (vehicle == meta.vehicles.end() || !result || expected == nullptr) return std::nullopt;
  const auto* row = self_row(display);
  // The user hid this row's values: its rating would give its damage away.
  if (row == nullptr || results_rows::values_withheld(*row, display->debug_mode)) return std::nullopt;
  // Damage or kills that are not known count as 0. The last field is 1 only for result 0, so a
  // defeat and a draw both count as a battle without a win.
  const krev_replay_insights::expected_values::ShipBattleTotals totals{
      vehicle->shipId, row->damage.value_or(0), static_cast<std::int64_t>(row->kills.value_or(0)), 1,
      *result == 0 ? 1U : 0U};
  const auto rating = task::replay_parser::ExpectedValuesData::rating(expected, std::span(&totals, 1));
  // Bands run from 0 to 7; main_line applies the same limit to the rating column.
  if (!rating || rating->band > 7) return std::nullopt;
  return RatingLabel{fmt::format("PR: {} ({})", whole_number_text(rating->value), band_name(rating->band)),
                     rating->band};
}

// With a report, the key depends on the arena id alone, so replays that carry the same arena id
// share one post status. The path is used only without a report; the header passes one, so there
// the arena id decides.
std::string discord_post_key(const krev_battle_world::report::BattleReport* report,
                             const std::optional<std::filesystem::path>& path) {
  if (report != nullptr)
    return integrations::discord::party_key(integrations::discord::signed_arena_id(report->arena_id));
  return integrations::discord::party_key(path.value_or(std::filesystem::path()));
}

// Expects the webhook already trimmed. The button is enabled only with game data, a webhook and no
// post under way.
DiscordButton discord_button(std::string_view trimmed_webhook, bool has_game_data,
                             const std::optional<state::discord_status::DiscordPostStatus>& status) {
  // Only a running post blocks the button; after a posted or failed one the user can post again.
  const bool sending =
      status && std::holds_alternative<state::discord_status::DiscordPostStatus::InProgress>(status->value);
  DiscordButton button;
  button.enabled = has_game_data && !sending && !trimmed_webhook.empty();
  // A missing webhook is reported ahead of missing game data. With neither present the tooltip
  // names the webhook first, and the game data only once a webhook is set.
  if (trimmed_webhook.empty()) {
    button.hover = quillhaven_i18n::text("ui.discord.no_webhook");
  } else if (has_game_data) {
    button.hover = quillhaven_i18n::text("ui.discord.post_hover");
  } else {
    button.hover = quillhaven_i18n::text("ui.discord.no_game_data");
  }
  return button;
}

// No status means no line. The fields are text, optional colour, optional tooltip and whether the
// view should repaint soon; only a running post asks for that, since the other two states are
// final.
std::optional<DiscordStatusLine> discord_status_line(
    const std::optional<state::discord_status::DiscordPostStatus>& status, std::string_view webhook, bool dark) {
  if (!status) return std::nullopt;
  if (std::holds_alternative<state::discord_status::DiscordPostStatus::InProgress>(status->value)) {
    return DiscordStatusLine{std::string(quillhaven_i18n::text("ui.discord.status_sending")), std::nullopt,
                             std::nullopt, true};
  }
  if (std::holds_alternative<state::discord_status::DiscordPostStatus::Posted>(status->value)) {
    return DiscordStatusLine{std::string(quillhaven_i18n::text("ui.discord.status_posted")), std::nullopt, std::nullopt,
                             false};
  }
  // Failed is the one alternative left after the two tests above, so std::get relies on the
  // variant holding just these three.
  const auto& failed = std::get<state::discord_status::DiscordPostStatus::Failed>(status->value);
  // The error detail goes into the tooltip and passes through scrub_webhook first, together with
  // the webhook, so the message is never shown in its raw form.
  return DiscordStatusLine{std::string(quillhaven_i18n::text("ui.discord.status_error")),
                           dark ? Rgba{242, 114, 124} : Rgba{168, 31, 42},
                           integrations::discord::scrub_webhook(failed.message.shown(), webhook), false};
}

std::optional<std::filesystem::path> discord_output_folder(std::string_view render_dir, std::string_view export_dir,
                                                           const std::filesystem::path& temp_root) {
  return integrations::discord::video_folder(render_dir, export_dir, temp_root);
}

// Builds a request that owns its strings and paths, so the receiver does not need the replay for
// them. Key and webhook are taken by value and moved in.
std::optional<DiscordPostRequest> discord_post_request(const task::replay_parser::Replay& replay, std::string key,
                                                       std::string webhook,
                                                       const data::game_data::SharedBuildData& build,
                                                       const DiscordPostSettings& settings) {
  // The export needs both reports.
  if (replay.battle_report == nullptr || replay.display_report == nullptr || !replay.path) return std::nullopt;
  const auto folder = discord_output_folder(settings.render_dir, settings.export_dir, settings.temp_root);
  // The name carries replay text: one sanitised component inside the folder, or nothing.
  const auto video =
      folder ? replay::label::label_file_path(*folder, roster_label(replay, replay.display_report.get()), ".mp4")
             : std::nullopt;
  if (!video) {
    // Logged before the key is moved into the request below; after that move it would no longer
    // hold its text.
    krev_core::logging::get(kLogTarget)->warn("no folder for the Discord video of {}", key);
    return std::nullopt;
  }
  DiscordPostRequest request;
  request.key = std::move(key);
  request.replay_file_name = replay.path->has_filename() ? replay.path->filename().string() : std::string();
  request.webhook = std::move(webhook);
  request.replay_path = *replay.path;
  request.video_path = *video;
  // The export record is optional: when the conversion yields nothing, the request still goes out
  // without it.
  if (auto record = integrations::clan_export::from_parsed_replay(replay, false)) {
    request.export_record = quillhaven_viewmodel::replay_export::to_json_value(*record);
  }
  request.video_speed = settings.video_speed;
  request.build = build;
  return request;
}

// Collects what the renderer window needs. The one thing that stops it is missing game data for
// the replay's client version; a missing text port or path only makes title and file name plainer.
std::optional<RendererRequest> renderer_request(const task::replay_parser::Replay& replay, const BattleViewPorts& ports,
                                                std::weak_ptr<task::replay_parser::Replay> handle, bool debug_mode) {
  const auto& meta = replay.file.meta;
  const auto version = krev_core::GameVersion::try_from_client_exe(meta.clientVersionFromExe);
  // An unreadable version and an unset port are treated like a build without data, so all three
  // end in the warning below.
  const auto build = version && ports.game_data ? ports.game_data(*version) : std::nullopt;
  if (!build) {
    // The build number is named only when the version was readable and its build is not 0;
    // otherwise the log says "unknown".
    krev_core::logging::get(kLogTarget)
        ->warn("No data for build {}", version && version->build != 0 ? std::to_string(version->build) : "unknown");
    return std::nullopt;
  }
  const std::string map = ports.game_text ? ports.game_text(meta.mapDisplayName) : meta.mapDisplayName;
  RendererRequest request;
  request.title = renderer_title(meta, map, replay.path);
  const std::string stem = stem_of(replay.path);
  // The optional view refers to the local stem, which therefore has to outlive this call. An empty
  // stem is passed as no name at all.
  request.default_file_name = replay::label::format_replay_timestamp(
      meta, map, stem.empty() ? std::nullopt : std::optional<std::string_view>(stem));
  // A weak handle: the request does not keep the replay alive, so the receiver must lock it and
  // cope with it being gone.
  request.replay = std::move(handle);
  request.path = replay.path;
  request.build = *build;
  request.debug_mode = debug_mode;
  // The bytes of the other perspectives are copied, so they stay usable even when the replay has
  // been closed.
  for (const auto& perspective : replay.alt_perspectives) {
    request.perspectives.emplace_back(
        std::vector<std::uint8_t>(perspective.raw_meta.begin(), perspective.raw_meta.end()),
        std::vector<std::uint8_t>(perspective.packet_data.begin(), perspective.packet_data.end()));
  }
  return request;
}

// Gives for example "Ann - Two Brothers - fight1", or "Ann - Two Brothers" when there is no usable
// file name.
std::string renderer_title(const krev_replays::ReplayMeta& meta, std::string_view map_text,
                           const std::optional<std::filesystem::path>& path) {
  std::string title = meta.playerName + " - " + std::string(map_text);
  const std::string stem = stem_of(path);
  if (!stem.empty()) title += " - " + stem;
  return title;
}

TableInputs table_inputs(state::tab_state::TabState& state) {
  TableInputs inputs;
  inputs.settings = state.settings;
  inputs.sort_order = state.replay_sort;
  // The lambdas capture the members they need and not the tab state itself, so they hold no
  // reference to it. The return value is built while the shared lock is still held.
  inputs.expected_values = [ratings = state.personal_rating_data]() {
    std::shared_lock lock(ratings->lock);
    return ratings->data;
  };
  inputs.request_repaint = [gui = state.gui_context] {
    if (gui) gui->request_repaint(std::source_location::current());
  };
  return inputs;
}

// Draws the entries from left to right and reports the own row's setting in outcome, without
// changing the row itself. The battle report must exist; show_battle_view returns early when it
// does not.
void show_battle_header(BattleViewContext& context, task::replay_parser::Replay& replay, HeaderOutcome& outcome) {
  const bool dark = dark_style();
  const auto& report = *replay.battle_report;
  task::replay_parser::BattleDisplayReport* display = replay.display_report.get();
  // The header's entries wrap onto more lines in a narrow tab, so Render stays in reach.
  app::repeated_widgets::WrapRow entries("battle_header");

  if (incomplete_results(replay)) {
    entries.item();
    ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(dark ? Rgba{232, 165, 74} : Rgba{138, 75, 0}));
    ImGui::TextUnformatted(
        app::menus::icon_label(kIncompleteGlyph, quillhaven_i18n::text("ui.replay.incomplete_results")).c_str());
    ImGui::PopStyleColor();
    hover(std::string(quillhaven_i18n::text("ui.replay.incomplete_results_tooltip")));
  }

  // Used twice: for the label and as the win or loss in the rating.
  const auto result = battle_result(report, display);
  if (result) {
    if (const auto label = result_label(*result, dark)) {
      entries.item();
      ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(label->colour));
      ImGui::TextUnformatted(app::menus::icon_label(label->glyph, quillhaven_i18n::text(label->key)).c_str());
      ImGui::PopStyleColor();
    }
  }

  if (display != nullptr) {
    // This local pointer keeps the expected values alive while recording_player_rating works on
    // the raw pointer taken from it.
    std::shared_ptr<const task::replay_parser::ExpectedValuesData> expected;
    if (context.table.expected_values) expected = context.table.expected_values();
    if (const auto rating = recording_player_rating(replay.file.meta, result, display, expected.get())) {
      entries.item();
      report_texts::pr_colored_label(rating->band, rating->text);
    }
  }

  task::replay_parser::PlayerRow* own = nullptr;
  if (display != nullptr) {
    for (auto& row : display->player_rows) {
      if (row.relation == 0) {
        own = &row;
        break;
      }
    }
  }
  // The outcome starts from the row's present setting, so the menu opens with the right state and
  // an untouched menu leaves it unchanged.
  if (own != nullptr) {
    outcome.has_self_row = true;
    outcome.hide_own_values = own->values_hidden;
  }

  entries.item();
  // ImGui takes the id from the part after ###, so the button keeps its identity when the
  // translated label changes.
  if (ImGui::Button((std::string(quillhaven_i18n::text("ui.replay.actions")) + "###replay_actions").c_str())) {
    ImGui::OpenPopup("replay_actions");
  }
  // True only while the popup is open, and EndPopup may be called only in that case.
  if (ImGui::BeginPopup("replay_actions")) {
    panels::ReplayActionsContext actions{context.state,
                                         context.memory,
                                         replay,
                                         context.replay_handle,
                                         context.workspace,
                                         own != nullptr ? std::optional<bool>(own->is_test_ship) : std::nullopt,
                                         outcome.hide_own_values,
                                         outcome.hide_own_values_changed,
                                         context.ask_file,
                                         context.open_viewer,
                                         {}};
    // Captures by reference and hands out pointers into the replay, which is fine only because
    // actions lives and is used within this popup block. It must not be stored for a later frame.
    actions.battle_results_entries = [&replay, &context] {
      ResultsJsonInputs inputs;
      inputs.has_results = replay.battle_report->battle_results.has_value();
      inputs.raw_results = replay.battle_report->battle_results ? &*replay.battle_report->battle_results : nullptr;
      inputs.named_results = replay.display_report && replay.display_report->named_results
                                 ? &*replay.display_report->named_results
                                 : nullptr;
      inputs.open_viewer = context.open_viewer;
      battle_results_json_entries(inputs);
    };
    panels::replay_actions_menu(actions);
    ImGui::EndPopup();
  }

  {
    entries.item();
    // The id is made from the key alone and not from the replay, so the chat switch is shared by
    // the views that use this memory. With nothing stored the chat counts as hidden.
    const auto chat_id = state::ui_memory::gui_id(state::ui_memory::keys::SHOW_GAME_CHAT);
    const bool shown = context.memory.get<bool>(chat_id).value_or(false);
    const bool has_chat = !report.game_chat.empty();
    ImGui::BeginDisabled(!has_chat);
    const std::string label =
        app::menus::icon_label(kChatGlyph, quillhaven_i18n::text("ui.replay.chat")) + "###game_chat";
    // The last argument leaves out the text after ##, so the id suffix adds no width. Without an
    // explicit size the Selectable would stretch over the rest of the line and push the next
    // entries away.
    const ImVec2 size = ImGui::CalcTextSize(label.c_str(), nullptr, true);
    if (ImGui::Selectable(label.c_str(), shown, ImGuiSelectableFlags_None, size)) {
      context.memory.store(chat_id, !shown);
    }
    ImGui::EndDisabled();
    if (!has_chat) hover(std::string(quillhaven_i18n::text("ui.replay.no_chat")), true);
  }

  const auto version = krev_core::GameVersion::try_from_client_exe(replay.file.meta.clientVersionFromExe);
  // Without a file there is nothing to post, so the button and the status line are both left out.
  if (replay.path) {
    const std::string key = discord_post_key(replay.battle_report.get(), replay.path);
    const auto status = context.ports.post_status ? context.ports.post_status(key) : std::nullopt;
    std::string webhook;
    {
      auto lock = context.state.settings->read();
      // trim returns a view into the settings, so it is copied to a string before the lock is
      // released.
      webhook = std::string(trim(context.state.settings->value().settings.replay_settings.discord_webhook_url));
    }
    const auto build = version && context.ports.game_data ? context.ports.game_data(*version) : std::nullopt;
    const DiscordButton button = discord_button(webhook, build.has_value(), status);
    entries.item();
    ImGui::BeginDisabled(!button.enabled);
    const std::string label =
        app::menus::icon_label(kDiscordGlyph, quillhaven_i18n::text("ui.discord.post_replay")) + "###discord_post";
    // The click is remembered and acted on after EndDisabled and the tooltip, so that hover still
    // refers to this button.
    const bool clicked = ImGui::Button(label.c_str());
    ImGui::EndDisabled();
    hover(button.hover, !button.enabled);
    // An enabled button already implies a build; the test here guards the dereference.
    if (clicked && build) post_to_discord(context, replay, key, webhook, *build);
    // The status was read before the click was handled, so a post started in this frame shows up
    // in a later one.
    if (const auto line = discord_status_line(status, webhook, dark)) {
      entries.item();
      // Push and pop test the same optional, which keeps ImGui's colour stack balanced.
      if (line->colour) ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(*line->colour));
      ImGui::TextUnformatted(line->text.c_str());
      if (line->colour) ImGui::PopStyleColor();
      if (line->hover) hover(*line->hover);
      // Asks for another frame in half a second, so the end of a post appears without the user
      // moving the mouse. The port takes seconds, the context milliseconds; both mean the same
      // delay.
      if (line->repaint_soon) {
        if (context.ports.repaint_after) {
          context.ports.repaint_after(0.5F);
        } else if (context.state.gui_context) {
          context.state.gui_context->request_repaint_after(std::chrono::milliseconds(500),
                                                           std::source_location::current());
        }
      }
    }
  }

  // The button depends on game data being loaded at all, not on data for this replay's version. If
  // that is missing, the click only logs a warning in renderer_request.
  if (context.ports.game_data_loaded) {
    entries.item();
    if (ImGui::Button(
            (app::menus::icon_label(kRenderGlyph, quillhaven_i18n::text("ui.replay.render")) + "###render").c_str())) {
      open_renderer(context, replay);
    }
  }
}

// Writes the header's choice to the first row with relation 0, the same row the header read it
// from. Without a change the report is left alone.
void apply_header_outcome(task::replay_parser::BattleDisplayReport& display, const HeaderOutcome& outcome) {
  if (!outcome.hide_own_values_changed) return;
  for (auto& row : display.player_rows) {
    if (row.relation == 0) {
      row.values_hidden = outcome.hide_own_values;
      return;
    }
  }
}

void show_battle_view(BattleViewContext& context, task::replay_parser::Replay& replay) {
  if (replay.battle_report == nullptr) return;
  // Keeps the widget ids of several open replays apart. The early return stands before this line,
  // so each push meets its PopID.
  ImGui::PushID(&replay);
  HeaderOutcome outcome;
  show_battle_header(context, replay, outcome);

  std::optional<std::string> locale;
  {
    auto lock = context.state.settings->read();
    locale = context.state.settings->value().settings.locale;
  }
  GameText game_text = context.ports.game_text;
  if (!game_text) {
    // Holds a raw pointer to the replay's metadata, so this fallback is good only for the duration
    // of the call.
    game_text = [provider = replay.game_metadata.get()](std::string_view name) {
      return report_texts::translate_ids_key(provider, name);
    };
  }
  show_battle_summary(*replay.battle_report, replay.display_report.get(), game_text, locale,
                      quillhaven_i18n::text("ui.replay.team_damage"));

  // Has to come before the table, so that hiding or showing the own values takes effect in the
  // same frame.
  if (replay.display_report != nullptr) apply_header_outcome(*replay.display_report, outcome);
  if (replay.display_report != nullptr) show_player_table(*replay.display_report, context.table);
  ImGui::PopID();
}

}  // namespace quillhaven::ui::inspector::results_table
