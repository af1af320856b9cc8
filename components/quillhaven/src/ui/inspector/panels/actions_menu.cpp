/*
 * Draws a replay's actions menu and carries out its choices: opening views, merging another
 * recording of the same battle, and exporting chat or results. Actions handled elsewhere are
 * stored as requests in the UI memory, while file actions go through the ask_file callback, which
 * receives the chosen path. A recording picked for merging is checked against the opened replay
 * under its lock and then staged in the UI memory for a later parse. Export text is made before
 * the file is asked for, so the save callback does not need the replay.
 */
#include "quillhaven/ui/inspector/panels/actions_menu.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "krev_battle_world/report/battle_report.hpp"
#include "krev_core/file_name.hpp"
#include "krev_core/game_version.hpp"
#include "krev_core/logging.hpp"
#include "krev_replays/analyzer/replay_scan.hpp"
#include "krev_replays/replay_file.hpp"
#include "quillhaven/app/menus/menus.hpp"
#include "quillhaven/integrations/clan_export/from_parsed_replay.hpp"
#include "quillhaven/ui/inspector/panels/chat_view.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/replay_export/build.hpp"
#include "quillhaven_viewmodel/replay_export/writers.hpp"

#include <imgui.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace quillhaven::ui::inspector::panels {

namespace {

namespace rx = quillhaven_viewmodel::replay_export;

constexpr std::string_view kLogTarget = "quillhaven::ui::replay_parser";
constexpr char32_t ICON_TIMELINE = 0xE2F2;
constexpr char32_t ICON_OPEN_IN_GAME = 0xE26E;
constexpr char32_t ICON_CONTROLS = 0xE2D8;
constexpr char32_t ICON_MERGE = 0xE256;
constexpr char32_t ICON_SAVE = 0xE248;
constexpr char32_t ICON_COPY = 0xE1CA;

// Collects serializer output in memory, so contents are complete before any file is touched. Its
// write always reports success, which means an error seen by results_file_contents comes from the
// serializer.
class StringSink final : public rx::ExportSink {
 public:
  rx::WriteResult write(std::string_view bytes) override {
    text.append(bytes);
    return {};
  }
  std::string text;
};

// Copies the translation into an owned string, because ImGui needs a terminated C string and a
// string_view does not promise one.
std::string label(std::string_view key) { return std::string(quillhaven_i18n::text(key)); }

void caption(std::string_view key) {
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_Text));
  const std::string text = label(key);
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
}

// ImGui derives the widget's identity only from the part after ###. The visible text can therefore
// change with the language without the button losing its state.
bool icon_button(char32_t glyph, std::string_view key, std::string_view id) {
  const std::string text = app::menus::icon_label(glyph, quillhaven_i18n::text(key)) + "###" + std::string(id);
  return ImGui::Button(text.c_str());
}

void error_toast(replay::timeline_view::Toasts& toasts, std::string text) {
  toasts.with([&](auto& list) {
    list.push_back(state::tab_state::Toast::make(state::tab_state::Toast::Level::Error, std::move(text)));
  });
}

// Compares contents, so a copy of the same recording under another name is still recognised. The
// sizes are compared first because this form of std::equal would read past the end of a shorter
// second buffer.
bool same_recording(const krev_replays::ReplayFile& a, const krev_replays::ReplayFile& b) {
  return a.raw_meta == b.raw_meta && a.packet_data.size() == b.packet_data.size() &&
         std::equal(a.packet_data.begin(), a.packet_data.end(), b.packet_data.begin());
}

// Asks the file system whether both names reach the same file, which also catches links and
// relative paths. An error, such as a file that is gone, counts as not the same, and
// same_recording still compares the contents.
bool same_path(const std::optional<std::filesystem::path>& opened, const std::filesystem::path& chosen) {
  if (!opened) return false;
  std::error_code ec;
  return std::filesystem::equivalent(*opened, chosen, ec) && !ec;
}

}  // namespace

std::string alt_perspective_label(const task::replay_parser::Replay& replay) {
  std::string text = app::menus::icon_label(ICON_MERGE, quillhaven_i18n::text("ui.replay.load_alt_perspective"));
  // With two merged recordings the label ends in " (2)"; with none there is no suffix.
  if (const std::size_t merged = replay.alt_perspectives.size(); merged != 0) {
    text += " (" + std::to_string(merged) + ")";
  }
  return text;
}

// Decides whether a chosen file may be merged, returning either the parsed file or a message for
// the user. The caller must hold the replay's lock, since this reads its path, reports and merged
// recordings without locking. The order runs from duplicate to client version to arena id.
std::expected<std::shared_ptr<const krev_replays::ReplayFile>, std::string> check_alt_perspective(
    const task::replay_parser::Replay& replay, const std::filesystem::path& chosen) {
  auto read = krev_replays::ReplayFile::from_file(chosen);
  if (!read) return std::unexpected(read.error().to_string());
  auto selected = std::make_shared<const krev_replays::ReplayFile>(std::move(*read));

  // The opened recording again (or one already merged) would count every event twice.
  const bool already_held = same_path(replay.path, chosen) || same_recording(replay.file, *selected) ||
                            std::ranges::any_of(replay.alt_perspectives, [&](const krev_replays::ReplayFile& held) {
                              return same_recording(held, *selected);
                            });
  if (already_held) return std::unexpected(std::string("the selected replay is already part of this replay"));

  const std::string& current = replay.file.meta.clientVersionFromExe;
  const std::string& other = selected->meta.clientVersionFromExe;
  // The version strings must match exactly. This also lets the arena id search below use the
  // opened replay's version and entity specs on the selected file.
  if (current != other) {
    return std::unexpected("version mismatch (primary=" + current + ", merge=" + other + ")");
  }
  std::optional<std::uint64_t> primary_id;
  // An arena id of 0 counts as unknown, so it cannot cause a mismatch.
  if (replay.battle_report && replay.battle_report->arena_id != 0) primary_id = replay.battle_report->arena_id;

  std::optional<krev_core::ArenaId> selected_id;
  const auto version = krev_core::GameVersion::from_client_exe(current);
  // Without a parsable version or loaded game metadata the search is skipped, selected_id stays
  // empty, and the file is refused below.
  if (version && replay.game_metadata) {
    selected_id = krev_replays::analyzer::find_arena_id(replay.game_metadata->entity_specs(), *version, *selected);
  }
  // The ids are compared only when both are known. Primary 71 with selected 72 is refused, while
  // an unknown primary with selected 72 passes.
  if (primary_id && selected_id && *primary_id != selected_id->value()) {
    return std::unexpected("arena id mismatch (primary=" + std::to_string(*primary_id) +
                           ", merge=" + std::to_string(selected_id->value()) + ")");
  }
  // An id must be found in the selected file even if the opened replay has none to compare it
  // with.
  if (!selected_id) return std::unexpected(std::string("could not extract arena id from selected replay"));
  return selected;
}

// Runs when the file picker answers, possibly long after the menu was drawn. It takes a weak
// pointer so that an open picker does not keep a closed replay alive.
void accept_alt_perspective_choice(const std::weak_ptr<task::replay_parser::Replay>& replay, std::uint64_t workspace,
                                   const std::filesystem::path& chosen, state::ui_memory::UiMemory& memory,
                                   replay::timeline_view::Toasts& toasts) {
  const auto opened = replay.lock();
  if (!opened) return;  // the replay was closed while the picker was open
  std::expected<std::shared_ptr<const krev_replays::ReplayFile>, std::string> checked;
  {
    // Waits for the lock if a writer holds it. The scope ends right after the check, so the toast
    // and the UI memory are handled without the replay locked.
    std::shared_lock lock(opened->lock);
    checked = check_alt_perspective(*opened, chosen);
  }
  if (!checked) {
    error_toast(toasts,
                quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.replay.load_alt_perspective_failed"),
                                                   {{"error", std::string_view(checked.error())}}));
    return;
  }
  const std::string& player = (*checked)->meta.playerName;
  krev_core::logging::get(kLogTarget)->info("alt-perspective validated; staging for re-parse player={}", player);
  // The request stores the weak pointer, not the locked one, so staging does not prolong the
  // replay's life either. The checked file is moved in and need not be read again.
  memory.store(state::ui_memory::gui_id(state::ui_memory::keys::ALT_PERSPECTIVE_PENDING),
               state::ui_memory::AltPerspectiveRequest{replay, std::move(*checked), workspace});
}

// Falls back to the stem "replay" when there is no game metadata to build one from. The whole
// name, extension included, then passes through file_name_component.
std::string results_file_name(const task::replay_parser::Replay& replay, ReplayExportFormat format) {
  std::string stem = replay.game_metadata ? rx::export_file_stem(replay.file.meta, *replay.game_metadata)
                                          : std::string("replay");
  return krev_core::file_name_component(stem + "." + std::string(rx::export_extension(format)));
}

// Takes the record by value because the CSV writer consumes it, while the other two only read it.
// On failure the partly filled sink is dropped and only the error text is returned.
std::expected<std::string, std::string> results_file_contents(ReplayExport record, ReplayExportFormat format) {
  StringSink sink;
  rx::WriteResult written;
  switch (format) {
    case ReplayExportFormat::Json: written = rx::serialize_json_pretty(record, sink); break;
    case ReplayExportFormat::Cbor: written = rx::serialize_cbor(record, sink); break;
    case ReplayExportFormat::Csv: written = rx::serialize_csv(std::move(record), sink); break;
  }
  if (!written) return std::unexpected(written.error().to_string());
  return std::move(sink.text);
}

// Converts, serializes and then asks for a path, in that order, so a failed conversion is shown
// without opening a dialog. keep_everything is passed on to the conversion.
void export_results(const task::replay_parser::Replay& replay, ReplayExportFormat format, bool keep_everything,
                    const replay::timeline_view::AskFile& ask_file, replay::timeline_view::Toasts& toasts) {
  // With no way to ask for a file, the costly conversion is skipped altogether.
  if (!ask_file) return;
  const auto log = krev_core::logging::get(kLogTarget);
  auto record = integrations::clan_export::from_parsed_replay(replay, keep_everything);
  // Both failures end up in one result: a conversion error is carried over as it is, and a
  // serializer error comes from results_file_contents.
  std::expected<std::string, std::string> contents =
      record ? results_file_contents(std::move(*record), format) : std::unexpected(record.error());
  if (!contents) {
    log->error("Failed to write results to file: {}", contents.error());
    error_toast(toasts,
                quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.messages.file_save_failed"),
                                                   {{"path", std::string_view(results_file_name(replay, format))},
                                                    {"error", std::string_view(contents.error())}}));
    return;
  }
  // The text sits behind a shared_ptr, so copying the callback does not copy the whole export. The
  // callback also holds a plain pointer to toasts, which must stay valid until the dialog is
  // answered.
  auto shared = std::make_shared<std::string>(std::move(*contents));
  replay::timeline_view::Toasts* sink = &toasts;
  ask_file(replay::timeline_view::save_request(results_file_name(replay, format)),
           [shared, sink](const std::filesystem::path& path) {
             (void)replay::timeline_view::save_file(path, *shared, "Failed to write results to file", *sink);
           });
}

// Called while the popup is being drawn. Most buttons close the popup, but the results exports and
// the checkbox leave it open. The caller learns of a new hide_stats value through context.changed.
void replay_actions_menu(ReplayActionsContext& context) {
  const task::replay_parser::Replay& replay = context.replay;
  replay::timeline_view::Toasts& toasts = *context.state.toasts;
  bool game_dir_set = false;
  bool debug_mode = false;
  {
    // The settings lock is confined to this block, so it is not held while buttons are drawn or
    // callbacks run.
    auto lock = context.state.settings->read();
    game_dir_set = !context.state.settings->value().settings.krev_dir.empty();
  }

  caption("ui.replay.section_match");
  if (icon_button(ICON_TIMELINE, "ui.replay.timeline", "timeline")) {
    context.memory.store(state::ui_memory::gui_id(state::ui_memory::keys::SHOW_TIMELINE), true);
    ImGui::CloseCurrentPopup();
  }
  if (game_dir_set) {
    // The path is tested before the button, so a replay without one gets no button at all. The
    // click only stores a confirmation request; nothing is launched here.
    if (replay.path && icon_button(ICON_OPEN_IN_GAME, "ui.replay.context.open_in_game", "open_in_game")) {
      context.memory.store(
          state::ui_memory::gui_id(state::ui_memory::keys::PENDING_CONFIRMATION_REQUEST),
          state::ui_memory::ConfirmationRequest{state::ui_memory::ConfirmationRequest::OpenInGame{*replay.path}});
      ImGui::CloseCurrentPopup();
    }
    if (icon_button(ICON_CONTROLS, "ui.replay.context.show_replay_controls", "show_controls")) {
      context.memory.store(state::ui_memory::gui_id(state::ui_memory::keys::OPEN_REPLAY_CONTROLS_WINDOW), true);
      ImGui::CloseCurrentPopup();
    }
  }
  // The merged count is part of the visible label, so the fixed id after ### keeps this the same
  // button when the count changes.
  const std::string merge = alt_perspective_label(replay) + "###alt_perspective";
  if (ImGui::Button(merge.c_str())) {
    if (context.ask_file) {
      replay::timeline_view::FileRequest request;
      request.kind = replay::timeline_view::FileRequest::Kind::OpenFile;
      request.filter_name = "Krev Replays";
      request.extension = "krevreplay";
      // The picker may answer after this frame, so the callback copies the handle and workspace
      // and does not refer to the context. The UI memory is held by pointer and has to outlive the
      // picker.
      context.ask_file(std::move(request), [handle = context.replay_handle, workspace = context.workspace,
                                            memory = &context.memory,
                                            toasts = context.state.toasts](const std::filesystem::path& chosen) {
        accept_alt_perspective_choice(handle, workspace, chosen, *memory, *toasts);
      });
    }
    ImGui::CloseCurrentPopup();
  }
  // IsItemHovered refers to the last item drawn, so this must stay directly after the merge
  // button. The "%s" format keeps a percent sign in a translation from being read as a format
  // code.
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", label("ui.replay.load_alt_perspective_tooltip").c_str());
  // An unknown value counts as false, so the checkbox appears only when the player's own row is
  // known to be a test ship.
  if (context.self_row_is_test_ship.value_or(false)) {
    if (ImGui::Checkbox(label("ui.replay.hide_my_stats").c_str(), &context.hide_stats)) context.changed = true;
  }
  ImGui::Separator();

  caption("ui.replay.section_export");
  const auto* report = replay.battle_report.get();
  if (icon_button(ICON_SAVE, "ui.replay.export_chat_save", "chat_save")) {
    // Without a report or a file callback the click just closes the menu. The chat text is built
    // now, so the save does not depend on the report still existing.
    if (context.ask_file && report != nullptr) {
      auto contents = std::make_shared<std::string>(chat_text(report->game_chat));
      context.ask_file(replay::timeline_view::save_request(chat_file_name(*report)),
                       [contents, toasts = context.state.toasts](const std::filesystem::path& path) {
                         (void)replay::timeline_view::save_file(path, *contents, "Failed to save the game chat",
                                                                *toasts);
                       });
    }
    ImGui::CloseCurrentPopup();
  }
  if (icon_button(ICON_COPY, "ui.replay.export_chat_copy", "chat_copy")) {
    // The temporary chat string lives until the end of this statement, which is long enough for
    // the call to use its c_str.
    ImGui::SetClipboardText(report != nullptr ? chat_text(report->game_chat).c_str() : "");
    ImGui::CloseCurrentPopup();
  }
  constexpr std::array<std::pair<ReplayExportFormat, std::string_view>, 3> kFormats{
      {{ReplayExportFormat::Json, "ui.replay.export_results_json"},
       {ReplayExportFormat::Cbor, "ui.replay.export_results_cbor"},
       {ReplayExportFormat::Csv, "ui.replay.export_results_csv"}}};
  // The translation key doubles as the widget id, which keeps the three buttons distinct even if
  // two translations read the same.
  for (const auto& [format, key] : kFormats) {
    const std::string text = label(key) + "###" + std::string(key);
    if (ImGui::Button(text.c_str())) {
      {
        // Read at the moment of the click, and the lock is released before export_results does its
        // work. Debug mode is what makes the export keep everything.
        auto lock = context.state.settings->read();
        debug_mode = context.state.settings->value().settings.debug_mode;
      }
      export_results(replay, format, debug_mode, context.ask_file, toasts);  // the menu stays open
    }
  }

  {
    // debug_mode is filled above only if an export button was clicked, so it is read afresh to
    // decide on the debug section.
    auto lock = context.state.settings->read();
    debug_mode = context.state.settings->value().settings.debug_mode;
  }
  if (!debug_mode) return;
  ImGui::Separator();
  caption("ui.replay.section_debug");
  if (ImGui::Button((label("ui.replay.debug.raw_metadata") + "###raw_metadata").c_str())) {
    if (context.open_viewer) context.open_viewer({"metadata.json", indented_metadata(replay.file.raw_meta), ".json"});
    ImGui::CloseCurrentPopup();
  }
  // The battle results entries are drawn by an optional callback, inside the debug section and so
  // only in debug mode.
  if (context.battle_results_entries) context.battle_results_entries();
}

}  // namespace quillhaven::ui::inspector::panels
