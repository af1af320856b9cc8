#pragma once
// The viewer's side panel: the followed ship's health and hit strip, the attacker filter, and the list of
// incoming salvos with their shell rows and the selected shell's details.

#include "quillhaven/replay/realtime_armor_viewer/realtime_armor_viewer.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace quillhaven::replay::realtime_armor_viewer {

// The incoming-fire panel for this frame, in the current ImGui window.
void incoming_fire_panel(RealtimeArmorViewer& viewer);
// The viewer window's name for the same panel.
inline void incoming_fire_list(RealtimeArmorViewer& viewer) { incoming_fire_panel(viewer); }

// ---- Texts of the rows

// "{minutes}:{seconds:02}" of game seconds, the seconds truncated; a negative or broken clock shows 0:00.
std::string clock_text(float seconds);
// "Penetration", "Citadel", ... or the text of `Other`.
std::string_view outcome_label(const HitOutcome& outcome);
// The two row texts are made in a buffer of this thread that keeps its storage, so a steady frame allocates
// nothing: each is valid, and null-terminated, until the next text of the list is made.
// "{time} — {n}x {calibre} {shell} • {attacker} • {mean range:.1}km".
std::string_view salvo_row_text(const SalvoGroup& group);
// "Shell #{number} • {km:.1}km • {outcome}", numbered from 1.
std::string_view shell_row_text(std::size_t number, const SalvoShell& shell);
// "{player} ({ship})", the attacker filter's item.
std::string attacker_label(const BridgePlayer& attacker);

// ---- Selection and what a row asked for

// A shell row is highlighted for a selected hit with its trajectory id, whatever salvo the selection names.
bool shell_row_selected(const SalvoSelection& selection, const SalvoShell& shell);
// The salvo itself or one of its shells is selected.
bool salvo_selected(const SalvoSelection& selection, SalvoKey key);
// The salvo's first shell lies less than 2 s from the clock.
bool salvo_recent(const SalvoGroup& group, float clock);
// The selected fill faded for recent salvos: premultiplied RGBA, each part scaled by 0.45 and rounded.
std::array<std::uint8_t, 4> recent_fill(std::array<std::uint8_t, 4> premultiplied_selected);

struct ToggleSalvo {
  SalvoKey key;
};
struct SeekToSalvo {
  float time = 0.0F;
};
// At most one per frame; shell clicks come as the rows' `ShellClick`.
using SalvoAction = std::variant<std::monostate, ToggleSalvo, SeekToSalvo, ToggleShell, PickShell>;
SalvoAction as_action(const ShellClick& click);
// Changes the selection (analysing a salvo taken from the history on demand) or seeks the replay.
void apply_salvo_action(RealtimeArmorViewer& viewer, const SalvoAction& action);

// The one shell the selection points at: a selected hit, or the only shell of a selected salvo once analysed.
const SalvoShell* selected_single_shell(const RealtimeArmorViewer& viewer);
// Turns the pane's model to the selected shell's attitude at the hit (level without one).
void follow_selected_attitude(RealtimeArmorViewer& viewer);

// Moves `auto_scroll_clock` and gives the row to bring into view when the clock moved more than 0.5 s:
// the last salvo that started no later than the clock.
std::optional<std::size_t> auto_scroll_target(RealtimeArmorViewer& viewer, float clock);

// ---- The hit strip

struct StripSpan {
  float first = 0.0F;
  float last = 0.0F;
  float span = 1.0F;  // at least 1 s
};
// From the earliest to the latest time of the health series and the hits; none without a health series.
std::optional<StripSpan> strip_span(const window::ShipHitHistory& history);
float strip_x(const StripSpan& span, float left, float width, float time);
// The game time under the pointer, clamped to the strip.
float strip_time_at(const StripSpan& span, float left, float width, float pointer_x);

// ---- Widgets

// The attacker filter's drop-down entries: all enemies, then one per attacker. True when the filter changed.
bool attacker_filter_options(AttackerFilter& filter, std::string_view all_label,
                             std::span<const BridgePlayer> attackers);

// The body of an open salvo of several shells: one clickable framed row per shell; a click is left in
// `click` (a later row overwrites an earlier one).
void salvo_shell_rows(const SalvoGroup& group, const SalvoSelection& selection, std::uint32_t selected_fill,
                      std::uint32_t normal_fill, ShellClick& click, SalvoKey key);

}  // namespace quillhaven::replay::realtime_armor_viewer
