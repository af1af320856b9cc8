/*
 * Draws a replay's match timeline twice over: as a window of its own, fed by a background
 * extraction, and as a panel beside the replay renderer. Both load a filter from the UI memory,
 * let the filter bar edit it, list the events that pass and store the filter again. A click on a
 * row copies the event in the window and seeks the playback in the panel. Shared state is read
 * under locks, and work that changes it waits until the drawing code has let go of them.
 */
#include "quillhaven/replay/timeline_view/timeline_view.hpp"

#include "dovuzeruro/game_params/provider.hpp"
#include "dovuzeruro/game_params/text_keys.hpp"
#include "quillhaven/app/menus/menus.hpp"
#include "quillhaven/replay/timeline_view/palette.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace quillhaven::replay::timeline_view {

namespace {

namespace tl = krev_replay_insights::timeline;

constexpr char32_t ICON_TIMELINE = 0xE2F2;
// Indexed like the filter's enabled flags, so the order here must match the order of the event
// kinds there; a swap would put the wrong label on a checkbox.
constexpr std::array<std::string_view, TimelineFilter::EVENT_KINDS> kKindKeys{
    "ui.replay.timeline_kind_health_lost",      "ui.replay.timeline_kind_death",
    "ui.replay.timeline_kind_cap_contested",    "ui.replay.timeline_kind_cap_flipped",
    "ui.replay.timeline_kind_cap_being_captured", "ui.replay.timeline_kind_radar",
    "ui.replay.timeline_kind_advantage",        "ui.replay.timeline_kind_disconnected"};


// The end pointer is passed, so the view needs no terminating zero, and a percent sign in a
// translated text is drawn as it stands.
void text(std::string_view value) { ImGui::TextUnformatted(value.data(), value.data() + value.size()); }

void success_toast(Toasts& toasts, std::string_view key) {
  toasts.with([&](auto& list) {
    list.push_back(state::tab_state::Toast::make(state::tab_state::Toast::Level::Success,
                                                 std::string(quillhaven_i18n::text(key))));
  });
}

// The team an event is told from: none for a neutral one (an uncontested point, an advantage change).
std::optional<std::uint64_t> event_team(const TimelineEvent& event) {
  return std::visit(
      [](const auto& detail) -> std::optional<std::uint64_t> {
        using T = std::decay_t<decltype(detail)>;
        if constexpr (std::is_same_v<T, tl::events::HealthLost> || std::is_same_v<T, tl::events::Radar> ||
                      std::is_same_v<T, tl::events::PlayerDisconnected>) {
          return detail.team_id;
        } else if constexpr (std::is_same_v<T, tl::events::Death>) {
          // A death is told from the victim's side: the loss of one's own ship is an event of
          // one's own team, whoever scored it.
          return detail.victim_team;
        } else if constexpr (std::is_same_v<T, tl::events::CapContested>) {
          // The owner's team means something only while the point has an owner; without this check
          // an unowned point would be coloured by whatever number the field holds.
          if (!detail.owner_present) return std::nullopt;
          return detail.owner_team;
        } else if constexpr (std::is_same_v<T, tl::events::CapFlipped>) {
          return detail.new_owner_team;
        } else if constexpr (std::is_same_v<T, tl::events::CapBeingCaptured>) {
          return detail.invader_team;
        } else {
          return std::nullopt;
        }
      },
      event.detail);
}

// No colour means the style's normal text colour. With self_team 0, a death with victim_team 1
// comes out as Enemy and one with victim_team 0 as Ally. An advantage change carries no team here,
// so it is settled first by its own favourable flag, even when the own team is unknown.
std::optional<ImVec4> event_colour(const TimelineEvent& event, std::optional<std::uint64_t> self_team) {
  if (const auto* advantage = std::get_if<tl::events::Advantage>(&event.detail)) {
    return panel_colour(advantage->favourable ? PanelColour::Ally : PanelColour::Enemy);
  }
  const auto team = event_team(event);
  if (!team || !self_team) return std::nullopt;
  return panel_colour(*team == *self_team ? PanelColour::Ally : PanelColour::Enemy);
}

}  // namespace

// Copies field by field into the insights library's own filter type. A field added to the stored
// filter has no effect on the lists until it is copied here too.
tl::TimelineFilter insights_filter(const TimelineFilter& filter) {
  tl::TimelineFilter converted;
  converted.enabled = filter.enabled;
  converted.search = filter.search;
  return converted;
}

// Converts the filter on every call, which copies the search text; a loop over many events should
// convert once, as visible_events does.
bool filter_matches(const TimelineFilter& filter, const TimelineEvent& event) {
  return tl::TimelineFilter::matches(insights_filter(filter), event);
}

// The result points into `events` and keeps its order, so the vector must outlive the result and
// must not be changed while the pointers are in use.
std::vector<const TimelineEvent*> visible_events(const std::vector<TimelineEvent>& events,
                                                 const TimelineFilter& filter) {
  const tl::TimelineFilter converted = insights_filter(filter);
  std::vector<const TimelineEvent*> shown;
  shown.reserve(events.size());
  for (const auto& event : events) {
    if (tl::TimelineFilter::matches(converted, event)) shown.push_back(&event);
  }
  return shown;
}

// Fractions are cut off and minutes do not roll over into hours: 125.9 seconds give "02:05" and
// 3725 seconds give "62:05".
std::string event_time_text(float seconds) {
  std::uint32_t whole = 0;
  // NaN, negative and too large values are sorted out before the cast, because converting a float
  // outside the target's range is undefined behaviour.
  if (std::isnan(seconds) || seconds <= 0.0F) {
    whole = 0;
  } else if (seconds >= 4294967296.0F) {
    // The bound is 2^32, the first value that no longer fits; the largest 32-bit number is used in
    // its place.
    whole = std::numeric_limits<std::uint32_t>::max();
  } else {
    whole = static_cast<std::uint32_t>(seconds);
  }
  // The longest result is "71582788:15", from the largest 32-bit number, so the buffer has room to
  // spare.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02u:%02u", whole / 60, whole % 60);
  return buffer;
}

// Line breaks stand between the events, with none after the last, so a single pasted event stays
// one line; timeline_file_text ends every line instead.
std::string timeline_copy_text(const std::vector<const TimelineEvent*>& events) {
  std::string out;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (i > 0) out += '\n';
    out += TimelineEvent::describe(*events[i]);
  }
  return out;
}

std::string timeline_file_text(const std::vector<const TimelineEvent*>& events) {
  std::string out;
  for (const auto* event : events) {
    out += TimelineEvent::describe(*event);
    out += '\n';
  }
  return out;
}

// Without game data the map's raw name goes into the file name untranslated.
std::string timeline_file_name(std::string_view map_name, const dovuzeruro::game_params::GameDataLookup* lookup) {
  std::string display = lookup != nullptr ? dovuzeruro::game_params::translate_ids(map_name, *lookup)
                                          : std::string(map_name);
  return display + " - Match Timeline.txt";
}

void busy_row(std::string_view label) {
  const float size = ImGui::GetFrameHeight();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Reserves a square one frame high in the layout; the arc below goes straight to the draw list,
  // which moves no cursor, so the label would otherwise be drawn over it.
  ImGui::Dummy(ImVec2(size, size));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float radius = size * 0.35F;
  const ImVec2 centre(at.x + size * 0.5F, at.y + size * 0.5F);
  // The start angle grows by 6 radians a second, about one turn a second, and the arc covers three
  // quarters of the circle. The motion needs a new frame each time, since the angle comes from the
  // clock alone.
  const float start = static_cast<float>(ImGui::GetTime()) * 6.0F;
  draw->PathArcTo(centre, radius, start, start + std::numbers::pi_v<float> * 1.5F, 16);
  draw->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2.0F);
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  text(label);
}

// Edits the caller's flags in place, so a tick takes effect for whatever reads the filter later in
// the same frame.
void timeline_filter_menu(std::array<bool, TimelineFilter::EVENT_KINDS>& kinds) {
  if (ImGui::Button(std::string(quillhaven_i18n::text("ui.replay.timeline_filter_all")).c_str())) kinds.fill(true);
  if (ImGui::Button(std::string(quillhaven_i18n::text("ui.replay.timeline_filter_none")).c_str())) kinds.fill(false);
  ImGui::Separator();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    ImGui::Checkbox(std::string(quillhaven_i18n::text(kKindKeys[i])).c_str(), &kinds[i]);
  }
}

void timeline_filter_bar(TimelineFilter& filter) {
  ImGui::PushID("timeline_filter_bar");
  // ImGui builds the button's id from the part after "###" alone, so a change of language leaves
  // the id as it was.
  const std::string label = std::string(quillhaven_i18n::text("ui.replay.timeline_filter")) + "###filter_menu";
  // A popup's id depends on the id stack, so it has to be opened and begun at the same PushID
  // level.
  if (ImGui::Button(label.c_str())) ImGui::OpenPopup("timeline_filter_popup");
  if (ImGui::BeginPopup("timeline_filter_popup")) {
    timeline_filter_menu(filter.enabled);
    ImGui::EndPopup();
  }
  ImGui::SameLine();
  ImGui::SetNextItemWidth(140.0F);
  char buffer[256];
  // ImGui edits a plain character buffer, so the search is copied in afresh each frame, at most
  // 255 bytes and the closing zero. The filter is written back only when the field reports an
  // edit.
  const std::size_t n = std::min(filter.search.size(), sizeof buffer - 1);
  filter.search.copy(buffer, n);
  buffer[n] = '\0';
  const std::string hint(quillhaven_i18n::text("ui.replay.timeline_search_hint"));
  if (ImGui::InputTextWithHint("##search", hint.c_str(), buffer, sizeof buffer)) filter.search = buffer;
  ImGui::PopID();
}

// Draws one row and reports the click; what a click does is the caller's choice, which lets the
// window and the renderer panel share the row.
bool timeline_event_row(std::string_view time_text, const TimelineEvent& event,
                        std::optional<std::uint64_t> self_team) {
  const auto [headline, detail] = TimelineEvent::text(event);
  std::string label(time_text);
  label += "  ";
  label += headline;
  if (!detail.empty()) {
    label += " - ";
    label += detail;
  }
  const auto colour = event_colour(event, self_team);
  if (colour) ImGui::PushStyleColor(ImGuiCol_Text, *colour);
  // The id comes from the event's address, so two rows with the same time and text stay separate.
  // It holds steady between frames as long as the events stay where they are in memory.
  ImGui::PushID(&event);
  const bool clicked = ImGui::Selectable(label.c_str(), false);
  ImGui::PopID();
  // Pops under the same condition as the push; an uneven pair would leave ImGui's colour stack
  // unbalanced for everything drawn after the row.
  if (colour) ImGui::PopStyleColor();
  return clicked;
}

// Draws one of three views: the error with its retry button, the busy row, or the list. `retry` is
// set on a click and otherwise left alone, so the caller starts it at false and acts on it once
// its locks are released.
void timeline_window_body(const TimelineBodyInputs& inputs, bool& retry, TimelineFilter& filter) {
  using State = task::timeline::TimelineState;
  if (const auto* failed = std::get_if<State::Failed>(&inputs.state.value)) {
    const std::string error = task::timeline::to_string(failed->error);
    const std::string message = quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.replay.timeline_failed"),
                                                                   {{"error", std::string_view(error)}});
    ImGui::PushStyleColor(ImGuiCol_Text, panel_colour(PanelColour::Error));
    // Wraps at the right edge of the content region, so a long error text does not run out of the
    // window.
    ImGui::PushTextWrapPos(0.0F);
    text(message);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    if (ImGui::Button(std::string(quillhaven_i18n::text("ui.replay.timeline_retry")).c_str())) retry = true;
    return;
  }
  const auto* ready = std::get_if<State::Ready>(&inputs.state.value);
  // Catches the states that are neither failed nor ready, and a ready state that holds no
  // timeline.
  if (ready == nullptr || !ready->timeline) {
    busy_row(quillhaven_i18n::text("ui.replay.timeline_parsing"));
    return;
  }
  const Timeline& timeline = *ready->timeline;

  // Header: the filter bar, then the exports at the right edge.
  timeline_filter_bar(filter);
  // Filtered after the bar is drawn, so an edit shows in the list and in the exports of the same
  // frame.
  const std::vector<const TimelineEvent*> shown = visible_events(timeline.events, filter);
  const std::string save_label = std::string(quillhaven_i18n::text("ui.replay.save_to_file")) + "###timeline_save";
  const std::string copy_label = std::string(quillhaven_i18n::text("ui.buttons.copy")) + "###timeline_copy";
  const ImGuiStyle& style = ImGui::GetStyle();
  // The true argument leaves the "###" part out of the measured width, as the button itself does
  // not draw it.
  const float save_width = ImGui::CalcTextSize(save_label.c_str(), nullptr, true).x + style.FramePadding.x * 2;
  const float copy_width = ImGui::CalcTextSize(copy_label.c_str(), nullptr, true).x + style.FramePadding.x * 2;
  ImGui::SameLine();
  const float right = ImGui::GetWindowContentRegionMax().x;
  const float buttons = save_width + copy_width + style.ItemSpacing.x;
  // With a right edge at 484, widths of 90 and 50 and a spacing of 8, the buttons take 148 and
  // start at 336. If the filter bar already reaches 400 they start there instead, so they never
  // cover it.
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - buttons));
  // A disabled button reports no click, so neither export runs on an empty list.
  ImGui::BeginDisabled(shown.empty());
  const bool copy = ImGui::Button(copy_label.c_str());
  // Hovering a disabled item normally reports nothing; the flag keeps the tooltip available while
  // the list is empty.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    ImGui::SetTooltip("%s", std::string(quillhaven_i18n::text("ui.replay.timeline_export_tooltip")).c_str());
  }
  ImGui::SameLine();
  const bool save = ImGui::Button(save_label.c_str());
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    ImGui::SetTooltip("%s", std::string(quillhaven_i18n::text("ui.replay.timeline_export_tooltip")).c_str());
  }
  ImGui::EndDisabled();
  if (save && inputs.ask_file) {
    // The lines are taken now: the answer comes on a later frame, when the filter may have changed.
    auto contents = std::make_shared<std::string>(timeline_file_text(shown));
    // The callback keeps a plain pointer, so the toast list must still exist when the file answer
    // arrives.
    Toasts* toasts = &inputs.toasts;
    inputs.ask_file(save_request(timeline_file_name(inputs.map_name, inputs.lookup)),
                    [contents, toasts](const std::filesystem::path& path) {
                      (void)save_file(path, *contents, "Failed to save the match timeline", *toasts);
                    });
  }
  if (copy) {
    ImGui::SetClipboardText(timeline_copy_text(shown).c_str());
    success_toast(inputs.toasts, "ui.replay.timeline_copied");
  }
  ImGui::Separator();

  // Tells a filter that hides everything apart from a match without events, which gets its own
  // text inside the scroll area below.
  if (!timeline.events.empty() && shown.empty()) {
    text(quillhaven_i18n::text("ui.replay.timeline_no_matches"));
    return;
  }
  ImGui::BeginChild("timeline_window_scroll", ImVec2(0, 0), false);
  if (shown.empty()) {
    text(quillhaven_i18n::text("ui.replay.timeline_no_events"));
  } else {
    // Builds just the rows in view, which keeps a long timeline cheap to draw. The clipper
    // measures one row and places the rest by its height, so the rows must all be equally high.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(shown.size()));
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const TimelineEvent& event = *shown[static_cast<std::size_t>(i)];
        if (timeline_event_row(event_time_text(event.time), event, timeline.self_team)) {
          ImGui::SetClipboardText(TimelineEvent::describe(event).c_str());
          success_toast(inputs.toasts, "ui.replay.timeline_event_copied");
        }
      }
    }
  }
  ImGui::EndChild();
}

// Runs once per frame. It starts the extraction if none was requested, draws from a copy of the
// slot's state, and carries out a retry and stores the filter and open flag at the end.
void timeline_window(state::ui_memory::UiMemory& memory, const task::replay_parser::SharedReplay& replay,
                     Toasts& toasts, const AskFile& ask_file) {
  using state::ui_memory::gui_id;
  namespace keys = state::ui_memory::keys;
  const auto flag_id = gui_id(keys::SHOW_TIMELINE);
  bool open = memory.get<bool>(flag_id).value_or(false);
  // A closed window returns before the extraction can start, so no replay is parsed for a timeline
  // nobody has opened.
  if (!open || !replay) return;

  // Try-locks throughout: a parse holding the replay shows the busy row instead of stalling the frame.
  std::shared_lock replay_lock(replay->lock, std::try_to_lock);
  std::shared_ptr<task::timeline::TimelineSlot> slot = replay_lock ? replay->timeline : nullptr;
  if (slot) {
    // The decision is taken under the slot's lock, but the start waits until the lock's scope has
    // ended, because the starting call is handed the same slot.
    bool start = false;
    if (std::shared_lock slot_lock(slot->lock, std::try_to_lock); slot_lock) {
      start = std::holds_alternative<task::timeline::TimelineState::NotRequested>(slot->state.value);
    }
    // Without game metadata nothing is started and the state stays as it is, so a later frame
    // tries again once the metadata is there.
    if (start && replay->game_metadata) {
      task::timeline::TimelineExtraction job;
      const auto& file = replay->file;
      // The job gets its own copies of the replay's bytes, so it can go on after this frame gives
      // up the replay's lock.
      job.main.meta.assign(file.raw_meta.begin(), file.raw_meta.end());
      job.main.packets.assign(file.packet_data.begin(), file.packet_data.end());
      for (const auto& other : replay->alt_perspectives) {
        job.alternates.push_back({{other.raw_meta.begin(), other.raw_meta.end()},
                                  {other.packet_data.begin(), other.packet_data.end()}});
      }
      job.provider = replay->game_metadata;
      job.constants = replay->battle_constants;
      (void)task::timeline::start_timeline_extraction(slot, std::move(job));
    }
  }

  TimelineFilter filter = memory.get<TimelineFilter>(gui_id(keys::TIMELINE_WINDOW_FILTER)).value_or(TimelineFilter{});
  bool retry = false;
  ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_FirstUseEver);
  const std::string title =
      app::menus::icon_label(ICON_TIMELINE, quillhaven_i18n::text("ui.replay.timeline")) + "###match_timeline_window";
  // Begin clears `open` when the user closes the window and returns false while it is collapsed;
  // End is due in both cases.
  if (ImGui::Begin(title.c_str(), &open)) {
    std::optional<task::timeline::TimelineState> state;
    if (slot) {
      // Copied out so that the slot is not locked while the body draws. A failed try-lock leaves
      // the copy empty and shows the busy row for this frame.
      if (std::shared_lock slot_lock(slot->lock, std::try_to_lock); slot_lock) state = slot->state;
    }
    if (!state) {
      busy_row(quillhaven_i18n::text("ui.replay.timeline_parsing"));
    } else {
      const std::string map_name = replay->file.meta.mapName;
      const dovuzeruro::game_params::GameDataLookup* lookup = replay->game_metadata.get();
      timeline_window_body({*state, map_name, lookup, toasts, ask_file}, retry, filter);
    }
  }
  ImGui::End();
  // Let go before the reset, so that resetting the slot never waits while this frame holds the
  // replay.
  replay_lock = {};
  if (retry && slot) task::timeline::reset_timeline(*slot);
  memory.store(gui_id(keys::TIMELINE_WINDOW_FILTER), std::move(filter));
  memory.store(flag_id, open);
}

// Writes `seek` only on a click, so an empty value tells the caller that nothing was chosen. Event
// times count from the start of the battle: with battle_start 30, an event at 125.5 seeks to
// 155.5.
void renderer_event_list(const std::vector<TimelineEvent>& events, const TimelineFilter& filter,
                         std::optional<std::uint64_t> self_team, float battle_start, std::optional<float>& seek) {
  const auto shown = visible_events(events, filter);
  if (shown.empty()) {
    text(quillhaven_i18n::text("ui.replay.timeline_no_events"));
    return;
  }
  for (const auto* event : shown) {
    if (timeline_event_row(event_time_text(event->time), *event, self_team)) seek = battle_start + event->time;
  }
}

void event_timeline_heading(const TimelineFilter& filter,
                            const std::function<void(const TimelineFilter&)>& export_control) {
  // Drawn twice one point apart: the GUI's font set has no bold face.
  const std::string_view title = quillhaven_i18n::text("ui.renderer.settings.event_timeline");
  if (export_control) ImGui::AlignTextToFramePadding();  // level with the control's framed text
  text(title);
  // Refers to the item drawn last, so it has to follow the title directly.
  const ImVec2 at = ImGui::GetItemRectMin();
  ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + 1.0F, at.y), ImGui::GetColorU32(ImGuiCol_Text), title.data(),
                                      title.data() + title.size());
  if (!export_control) return;
  ImGui::SameLine();
  // The control gets the rest of the line, but at least 80 units, so it keeps a usable width in a
  // narrow panel.
  const ImVec2 area(std::max(ImGui::GetContentRegionAvail().x, 80.0F), ImGui::GetFrameHeight());
  if (ImGui::BeginChild("timeline_export", area, false,
                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
    export_control(filter);
  }
  // EndChild is due whether or not BeginChild returned true, unlike EndPopup, which belongs inside
  // its if.
  ImGui::EndChild();
}

void renderer_timeline_panel(state::ui_memory::UiMemory& memory, RendererTimelineState& state, float battle_start,
                             const RendererTimelinePorts& ports) {
  using state::ui_memory::gui_id;
  const auto filter_id = gui_id(state::ui_memory::keys::RENDERER_TIMELINE_FILTER);
  constexpr float kWidth = 340.0F;
  ImGui::PushID("renderer_timeline_panel");
  ImGui::BeginGroup();
  // An empty item of full width keeps the group as wide as the list even while only a short text
  // is shown.
  ImGui::Dummy(ImVec2(kWidth, 0.0F));
  TimelineFilter filter = memory.get<TimelineFilter>(filter_id).value_or(TimelineFilter{});
  // The export control sees the filter as it was stored last; an edit in the bar below reaches it
  // on the next frame.
  event_timeline_heading(filter, ports.export_control);
  ImGui::Separator();
  timeline_filter_bar(filter);
  memory.store(filter_id, filter);
  ImGui::Separator();

  // Carries the click out of the locked block, since acting on it takes the same lock again.
  std::optional<float> seek;
  {
    auto lock = state.lock();
    // A reference into the shared state, valid while the lock above is held; the whole list is
    // therefore drawn inside this block.
    const auto& events = state.timeline_events();
    if (!events) {
      busy_row(quillhaven_i18n::text("ui.replay.timeline_parsing"));
    } else if (!events->empty() && visible_events(*events, filter).empty()) {
      text(quillhaven_i18n::text("ui.replay.timeline_no_matches"));
    } else {
      ImGui::BeginChild("renderer_timeline_scroll", ImVec2(kWidth, 400.0F), false);
      renderer_event_list(*events, filter, state.self_team(), battle_start, seek);
      ImGui::EndChild();
    }
  }
  ImGui::EndGroup();
  ImGui::PopID();
  if (seek) {
    {
      auto lock = state.lock();
      // Set before the seek and under the lock, so the flag is already in place when the seek is
      // handled. The port itself is called with the lock released.
      state.set_armor_sync_flag();
    }
    if (ports.seek) ports.seek(*seek);
  }
}

}  // namespace quillhaven::replay::timeline_view
