/*
 * Draws the annotations, pings and remote cursors over the replay map, turns mouse and keys into
 * edits of them, and runs the right-click menu for trails, ranges and the armor view. The drawing
 * and hit testing of annotations go through the window's optional ports, so a missing port skips
 * its step. Edits change the locked Annotations first and are then sent to the session, as single
 * actions or as a whole layer. Where both locks are needed, the annotations are entered first and
 * the shared renderer state inside them; new code should keep that order.
 */
#include "quillhaven/replay/view/map_annotations.hpp"

#include "qh_collab_ui/interaction/palette.hpp"
#include "quillhaven/app/frame/screen_bounds.hpp"
#include "quillhaven/replay/view/controls_overlay.hpp"

#include "quillhaven_i18n/translations.hpp"

#include "krev_core/logging.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <utility>

namespace quillhaven::replay::view {

namespace {

using session_steps::SessionAction;
using session_steps::SessionCommand;
namespace action = session_steps::action;
namespace annotation_op = session_steps::annotation_op;
namespace tool = qh_collab_ui::tool;
using window::ContextTarget;
using window::DrawCommand;
using window::MapPing;
using window::RangeOverrides;
using window::RendererSharedState;
using window::SelfRanges;

constexpr double kPingLifetime = 1.0;  // seconds

// Keys by their GLFW codes, which are ImGui 1.86's key indices for printable keys.
constexpr int kKeyZ = 'Z';
constexpr int kKeyM = 'M';
constexpr int kKeyLeftBracket = '[';
constexpr int kKeyRightBracket = ']';

// Null when the window has no ports. Callers test this pointer and then the single port they need,
// since each port may be unset too.
const AnnotationPorts* ports_of(const window::ReplayRendererWindow& window) {
  return window.view_ports ? &window.view_ports->annotations : nullptr;
}

// ImGui's key index is -1 for a named key without a mapping, hence the range test before the
// lookup. The `false` turns key repeat off, so holding Delete or a bracket acts once.
bool pressed(int key) {
  return key >= 0 && key < IM_ARRAYSIZE(ImGui::GetIO().KeysDown) && ImGui::IsKeyPressed(key, false);
}
bool pressed_named(ImGuiKey key) { return pressed(ImGui::GetKeyIndex(key)); }

// Keys edit the annotations of the focused renderer window only, and never while a text field takes them.
bool keys_reach_this_window() {
  return ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && !ImGui::GetIO().WantTextInput;
}

ImVec2 im(Point p) { return {p.x, p.y}; }

// ImGui shows the part before "##" and hashes the whole string, so a text "Radar" with id "range4"
// reads "Radar" but stays distinct from another widget with the same text.
std::string label(std::string_view key, std::string_view id) {
  return fmt::format("{}##{}", quillhaven_i18n::text(key), id);
}

bool selecting(const Annotations& view) { return std::holds_alternative<tool::Select>(view.tool); }

// Empty until the map's extent is known; the drawing ports receive that empty value and are still
// called.
std::optional<float> space_size(const window::ReplayRendererWindow& window) {
  return window.shared->with([](const RendererSharedState& s) -> std::optional<float> {
    if (!s.map_extent) return std::nullopt;
    return static_cast<float>(s.map_extent->space_size);
  });
}

// Copies of the session handles, taken in one visit to the shared state so that they can be used
// after its lock is released. The shared_ptr keeps the session alive meanwhile.
struct SessionLinks {
  std::shared_ptr<session_steps::SessionState> session;
  SessionActionSender session_tx;  // the window's edits
  SessionCommandSender sync_tx;    // whole layers
};
SessionLinks session_links(const window::ReplayRendererWindow& window) {
  return window.shared->with([](const RendererSharedState& s) {
    return SessionLinks{s.session, s.session_action_tx, s.session_header_tx};
  });
}

// Drawing comes before the removal, so the port may see an expired ping one last time. A ping
// placed at 5.0 is still kept at 6.0 and goes once the clock passes that.
void draw_ping_list(MapFrame& frame, const AnnotationPorts* ports, std::vector<MapPing>& pings, double now) {
  if (ports != nullptr && ports->draw_pings && ports->draw_pings(frame, pings)) frame.repaint_requested = true;
  std::erase_if(pings, [now](const MapPing& ping) { return now - ping.placed_at > kPingLifetime; });
}

// The clip of annotation drawing: the map square, or up to the canvas' right edge without side columns.
ScreenRect map_clip(const MapFrame& frame) {
  // Insets and header height are in map units and are scaled before being added to the screen
  // origin: origin 10, scale 2 and an inset of 50 put the left edge at 110.
  const MapTransform& t = frame.transform;
  const float left = t.origin.x + t.scale * t.left_inset;
  const float top = t.origin.y + t.scale * t.header_height;
  const float right =
      frame.placement.layout.has_side_columns != 0 ? left + t.scale * kMapSize : frame.placement.canvas.max.x;
  return {{left, top}, {right, frame.placement.canvas.max.y}};
}

// Draws in three passes: the annotations, then the marks of the selected ones on top, then the
// preview of the current tool.
void draw_layer(MapFrame& frame, const AnnotationPorts* ports, const Annotations& view, std::optional<float> space) {
  if (ports == nullptr) return;
  if (ports->draw_annotation) {
    for (const auto& annotation : view.annotations) ports->draw_annotation(frame, annotation, space);
  }
  if (ports->draw_annotation_selection) {
    for (const std::size_t index : view.selection) {
      // A selection may still hold an index past the end after the layer got shorter, so it is
      // checked before use.
      if (index < view.annotations.size()) ports->draw_annotation_selection(frame, view.annotations[index]);
    }
  }
  // The preview needs a pointer over the map, and gets its position in map coordinates rather than
  // screen ones.
  if (ports->draw_tool_preview && frame.hovered && frame.pointer) {
    ports->draw_tool_preview(frame, view, frame.transform.screen_to_map(*frame.pointer), space);
  }
}

void draw_pings_and_cursors(MapFrame& frame, const AnnotationPorts* ports) {
  const double now = ImGui::GetTime();
  if (auto session = session_links(frame.window).session) {
    // The lock is held while cursors are drawn and pings are copied and pruned, so the draw ports
    // called here must not take the session's lock themselves.
    std::lock_guard lock(session->lock);
    if (ports != nullptr && ports->draw_remote_cursors) ports->draw_remote_cursors(frame, *session);
    // Read next to `now`, because as_map_pings uses the pair to carry ages from one clock to the
    // other.
    const auto steady_now = std::chrono::steady_clock::now();
    std::vector<MapPing> pings;
    as_map_pings(session->pings, now, steady_now, pings);
    if (ports != nullptr && ports->draw_pings && ports->draw_pings(frame, pings)) {
      frame.repaint_requested = true;
    }
    session->prune_pings(steady_now);
  }
  // The local list is handled with a session as well, so pings placed before joining one still
  // fade and are removed.
  frame.window.pings->with([&](std::vector<MapPing>& pings) { draw_ping_list(frame, ports, pings, now); });
}

void draw_ship_hint(const MapFrame& frame, const std::string& ship) {
  if (frame.painter == nullptr) return;
  const std::string text = quillhaven_i18n::fill_placeholders(
      quillhaven_i18n::text("ui.renderer.annotations.placing_hint"), {{"ship", ship}});
  frame.painter->AddText(ImGui::GetFont(), 13.0F, ImVec2(frame.region.min.x + 8.0F, frame.region.min.y + 8.0F),
                         IM_COL32(255, 255, 255, 200), text.c_str());
}

// The state is pushed for undo once, before the first removal, so a single undo brings back the
// whole selection.
void delete_selection(Annotations& view, const AnnotationPorts* ports, const SessionActionSender& session_tx) {
  if (ports != nullptr && ports->push_annotation_undo) ports->push_annotation_undo(view);
  std::vector<std::size_t> indices(view.selection.begin(), view.selection.end());
  // Removal shifts the later entries down, so the highest index goes first. With 1 and 3 selected,
  // removing 1 first would move the other to 2, and index 3 would then hit the wrong annotation or
  // none.
  std::ranges::sort(indices, std::greater<>());
  for (const std::size_t index : indices) remove_annotation(view, index, session_tx, std::nullopt);
  view.selection.clear();
}

// Runs with the annotations locked. Deleting by key comes first, so the interaction port already
// works on the shortened layer.
void select_tool_input(MapFrame& frame, Annotations& view, const AnnotationPorts* ports, const SessionLinks& links,
                       bool keys) {
  if (keys && !view.selection.empty() && (pressed_named(ImGuiKey_Delete) || pressed_named(ImGuiKey_Backspace))) {
    delete_selection(view, ports, links.session_tx);
  }
  if (ports == nullptr || !ports->handle_annotation_interaction) return;
  const AnnotationInteraction done = ports->handle_annotation_interaction(frame, view);
  // Sends an annotation in its present state. Indices from the port are checked against both
  // lists, because an entry without an id cannot be named to the session.
  auto announce = [&](std::size_t index) {
    if (index < view.annotations.size() && index < view.ids.size()) {
      send_annotation_update(links.session_tx, view, index);
    }
  };
  if (done.edited) announce(*done.edited);
  for (const std::size_t index : done.moved) announce(index);
  // A click that leaves nothing selected is taken as a ping at the pointer.
  if (done.clicked && view.selection.empty() && frame.pointer) {
    add_map_ping(frame.transform.screen_to_map(*frame.pointer), ImGui::GetTime(), *frame.window.pings, links.session,
                 links.session_tx);
  }
}

void drawing_tool_input(MapFrame& frame, Annotations& view, const AnnotationPorts* ports, const SessionLinks& links,
                        bool keys) {
  // The stroke width stays between 1 and 8 in steps of 1: at 1.5 the left bracket gives 1, and at
  // 8 the right bracket changes nothing.
  if (keys && pressed(kKeyLeftBracket)) view.stroke_width = std::clamp(view.stroke_width - 1.0F, 1.0F, 8.0F);
  if (keys && pressed(kKeyRightBracket)) view.stroke_width = std::clamp(view.stroke_width + 1.0F, 1.0F, 8.0F);
  if (ports == nullptr || !ports->handle_draw_input) return;
  DrawInput input = ports->handle_draw_input(frame, view);
  if (!input.created && !input.erase) return;
  // Pushed before the layer changes, and once even if the input both creates and erases. Frames
  // without a result have returned above, so they leave no undo steps.
  if (ports->push_annotation_undo) ports->push_annotation_undo(view);
  if (input.created) {
    // Owner 0 stands for an annotation drawn without a session. The user id is read under the
    // session's lock, which is released before the annotation is added and sent.
    std::uint64_t owner = 0;
    if (links.session) {
      std::lock_guard lock(links.session->lock);
      owner = links.session->my_user_id;
    }
    add_drawn_annotation(view, std::move(*input.created), owner, links.session_tx, std::nullopt);
  }
  // The index is still right after a creation in the same frame, since new annotations are
  // appended at the end.
  if (input.erase) remove_annotation(view, *input.erase, links.session_tx, std::nullopt);
}

// Whether the context menu was up in the last frame, kept in the renderer window's own storage so that
// opening the menu and showing it may run under different ID scopes.
struct MenuShownFlag {
  ImGuiStorage* storage;
  ImGuiID id;
  bool get() const { return storage->GetBool(id); }
  void set(bool shown) const { storage->SetBool(id, shown); }
};
// The id is hashed without a seed, so it is the same in whatever ID scope this is called. Call it
// while the renderer window or one of its children is current: a popup is its own root window and
// would give a different storage.
MenuShownFlag menu_shown_flag() {
  return {&ImGui::GetCurrentWindow()->RootWindow->StateStorage, ImHashStr("paint_context_menu_shown")};
}

ImVec2 menu_position(const Annotations& view) { return im(view.context_menu_pos); }

// A drawing tool's edit popup stays above the renderer window without taking its focus.
void annotation_edit_popup(MapFrame& frame, Annotations& view, const AnnotationPorts* ports) {
  if (ports == nullptr || !ports->annotation_screen_rect || !ports->annotation_edit_popup_body || !selecting(view)) {
    return;
  }
  // The popup edits one annotation, so it stays away for an empty or a multiple selection.
  if (view.selection.size() != 1) return;
  const std::size_t index = *view.selection.begin();
  if (index >= view.annotations.size()) return;
  const std::optional<ScreenRect> rect = ports->annotation_screen_rect(frame.transform, view.annotations[index]);
  if (!rect) return;
  // Placed 8 to the right of the annotation at half its height: a rectangle ending at x 300 and
  // reaching from y 100 to 140 gives (308, 120).
  ImGui::SetNextWindowPos(ImVec2(rect->max.x + 8.0F, (rect->min.y + rect->max.y) * 0.5F));
  // The viewport id keeps the popups of several renderer windows from becoming one ImGui window.
  const std::string id = fmt::format("##annotation_edit_popup{}", frame.window.viewport_id);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                      ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove;
  if (ImGui::Begin(id.c_str(), nullptr, kFlags)) {
    // Above the map, below an open menu.
    if (!ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) {
      ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    }
    const SessionActionSender session_tx = session_links(frame.window).session_tx;
    ports->annotation_edit_popup_body(view, index, frame.pointer, session_tx);
  }
  // ImGui wants End after Begin even when Begin returned false, so this stands outside the
  // condition.
  ImGui::End();
}

// ---- Context menu pieces

void trail_switch(window::ReplayRendererWindow& window, Annotations& view, const std::string& name, bool& repaint) {
  // trail_names lists the hidden trails, so the checkbox shows the opposite of membership.
  bool shown = !view.trail_names.contains(name);
  if (!ImGui::Checkbox(label("ui.renderer.context.show_trail", "show_trail").c_str(), &shown)) return;
  if (shown) {
    view.trail_names.erase(name);
    window.shared->with([](RendererSharedState& s) { s.render_options.show_trails = true; });
  } else {
    view.trail_names.insert(name);
    window.shared->with([&](RendererSharedState& s) {
      if (!s.frame) return;
      // Commands that are no trail, or a trail without a player name, do not count as visible.
      // When the names left in this frame are all hidden, the general trail option is switched off
      // too; showing a single trail switches it on again.
      const bool none_left = std::ranges::all_of(s.frame->commands, [&](const DrawCommand& command) {
        const auto* trail = std::get_if<DrawCommand::Trail>(&command.value);
        return trail == nullptr || !trail->player_name || view.trail_names.contains(*trail->player_name);
      });
      if (none_left) s.render_options.show_trails = false;
    });
  }
  // Sent after the visit to the shared state has ended, because send_trail_overrides enters that
  // state itself.
  send_trail_overrides(view.trail_names, window.shared);
  repaint = true;
}

// Hides the trails by name as found in the current frame and then takes this ship's name out
// again, so it is shown even if it was hidden before. Names hidden earlier stay hidden.
void disable_other_trails(window::ReplayRendererWindow& window, Annotations& view, const std::string& name,
                          bool& repaint) {
  if (!ImGui::Button(label("ui.renderer.context.disable_other_trails", "disable_other_trails").c_str())) return;
  window.shared->with([&](RendererSharedState& s) {
    if (s.frame) {
      for (const DrawCommand& command : s.frame->commands) {
        const auto* trail = std::get_if<DrawCommand::Trail>(&command.value);
        if (trail != nullptr && trail->player_name && *trail->player_name != name) {
          view.trail_names.insert(*trail->player_name);
        }
      }
    }
    view.trail_names.erase(name);
    s.render_options.show_trails = true;
  });
  send_trail_overrides(view.trail_names, window.shared);
  view.context_menu_open = false;
  repaint = true;
}

void range_switches(window::ReplayRendererWindow& window, Annotations& view, std::uint32_t entity, bool& repaint) {
  // A ship without an entry starts with its six ranges off.
  SelfRanges flags{};
  if (auto found = view.range_overrides.find(entity); found != view.range_overrides.end()) {
    flags = window::self_ranges(found->second);
  }
  ImGui::TextUnformatted(std::string(quillhaven_i18n::text("ui.renderer.context.ranges")).c_str());
  // The order has to match the flags of SelfRanges, since box i switches flag i.
  static constexpr std::array<const char*, 6> kKeys = {
      "ui.renderer.context.detection", "ui.renderer.context.main_battery", "ui.renderer.context.secondary",
      "ui.renderer.context.torpedo",   "ui.renderer.context.radar",        "ui.renderer.context.hydro"};
  bool acted = false;
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    if (ImGui::Checkbox(label(kKeys[i], fmt::format("range{}", i)).c_str(), &flags[i])) acted = true;
  }
  // Worked out after the checkboxes, so ticking the sixth box turns the button below into "disable
  // all" in the same frame.
  const bool all_on = std::ranges::all_of(flags, std::identity{});
  if (all_on) {
    if (ImGui::Button(label("ui.renderer.context.disable_all", "ranges_all").c_str())) {
      flags.fill(false);
      view.range_overrides.erase(entity);
      acted = true;
    }
  } else if (ImGui::Button(label("ui.renderer.context.enable_all", "ranges_all").c_str())) {
    flags.fill(true);
    acted = true;
  }
  if (!acted) return;
  // An entry is kept just for a ship with at least one range on. Because of this, an empty map
  // means that no ship has a range override left, which `none_left` relies on.
  if (std::ranges::any_of(flags, std::identity{})) {
    view.range_overrides[entity] = window::range_flags(flags);
  } else {
    view.range_overrides.erase(entity);
  }
  const bool any_on = std::ranges::any_of(flags, std::identity{});
  const bool none_left = view.range_overrides.empty();
  // With this ship's ranges off but another ship's still on, neither condition holds and the
  // option stays as it is.
  window.shared->with([&](RendererSharedState& s) {
    if (any_on) s.render_options.show_ship_config = true;
    if (none_left) s.render_options.show_ship_config = false;
  });
  send_range_overrides(view.range_overrides, window.shared);
  repaint = true;
}

void bulk_range_buttons(window::ReplayRendererWindow& window, Annotations& view, std::uint32_t entity, bool& repaint) {
  if (ImGui::Button(label("ui.renderer.context.disable_other_ranges", "disable_other_ranges").c_str())) {
    // Drops the entries of the other ships and leaves this ship's own flags untouched, whether it
    // has an entry or not.
    std::erase_if(view.range_overrides, [entity](const auto& entry) { return entry.first != entity; });
    send_range_overrides(view.range_overrides, window.shared);
    view.context_menu_open = false;
    repaint = true;
  }
  if (ImGui::Button(label("ui.renderer.context.enable_all_ranges", "enable_all_ranges").c_str())) {
    // Takes the ships that have an icon in the current frame. Flags they had before are replaced
    // by the full set, and entries of ships without an icon remain.
    window.shared->with([&](RendererSharedState& s) {
      if (s.frame) {
        for (const DrawCommand& command : s.frame->commands) {
          if (const auto* ship = std::get_if<DrawCommand::ShipIcon>(&command.value)) {
            view.range_overrides[ship->entity_id] = window::range_flags(SelfRanges{true, true, true, true, true, true});
          }
        }
      }
      s.render_options.show_ship_config = true;
    });
    send_range_overrides(view.range_overrides, window.shared);
    view.context_menu_open = false;
    repaint = true;
  }
}

// Opens a realtime armor view of the ship: a bridge the playback feeds, a request for its window, and a seek
// to the shown clock so the playback rebuilds its battle there.
void show_armor_button(window::ReplayRendererWindow& window, Annotations& view, std::uint32_t entity, bool& repaint) {
  const std::string text =
      fmt::format("\xee\x90\x8a {}##show_armor", quillhaven_i18n::text("ui.renderer.context.show_armor"));
  if (!ImGui::Button(text.c_str())) return;
  // The bridge, the window request and the clock are handled in one visit to the shared state, so
  // a reader under that lock cannot find the bridge without its request.
  const float clock = window.shared->with([&](RendererSharedState& s) {
    window::ArmorBridge bridge;
    bridge.ship = krev_core::EntityId{entity};
    // Hits already indexed for this ship are handed to the new bridge; without an index or an
    // entry it starts with none.
    if (s.armor_bridge_index) {
      if (auto hits = s.armor_bridge_index->find(bridge.ship); hits != s.armor_bridge_index->end()) {
        bridge.ship_hits = hits->second;
      }
    }
    s.armor_bridges.push_back(util::threads::make_shared_locked(std::move(bridge)));
    s.armor_view_requests.push_back(window::ArmorViewRequest{s.battle_ships, entity});
    // Before the first frame there is no clock, and the seek goes to 0.
    return s.frame ? s.frame->clock : 0.0F;
  });
  window::send_command(window.command_tx, window::PlaybackCommand::seek(clock));
  view.context_menu_open = false;
  repaint = true;
}

}  // namespace

// ---- Drawing

void draw_map_annotations(MapFrame& frame) {
  // Without frame info there is nothing to place annotations on, so pings are neither drawn nor
  // pruned here either.
  if (!frame.inputs.frame_info) return;
  const AnnotationPorts* ports = ports_of(frame.window);
  const std::optional<float> space = space_size(frame.window);
  const ScreenRect clip = map_clip(frame);
  // The last argument intersects this clip with the current one. The push and the pop below test
  // the same pointer, so they stay paired.
  if (frame.painter != nullptr) frame.painter->PushClipRect(im(clip.min), im(clip.max), true);
  frame.window.annotations->with([&](const Annotations& view) { draw_layer(frame, ports, view, space); });
  draw_pings_and_cursors(frame, ports);
  if (frame.painter != nullptr) frame.painter->PopClipRect();
}

// Clears the selection while a drawing tool is chosen, shows the hint for placing a ship and looks
// for a right click.
void map_annotation_overlay(MapFrame& frame) {
  const AnnotationPorts* ports = ports_of(frame.window);
  std::optional<std::string> ship;
  frame.window.annotations->with([&](Annotations& view) {
    if (ports != nullptr && ports->ship_annotation_label) ship = ports->ship_annotation_label(view);
    if (!selecting(view)) view.selection.clear();
  });
  if (ship) draw_ship_hint(frame, *ship);
  // Called after the visit above has ended, since open_map_context_menu enters the annotations
  // again.
  open_map_context_menu(frame);
}

// ---- Input

void apply_annotation_input(MapFrame& frame) {
  const AnnotationPorts* ports = ports_of(frame.window);
  // Copied before the annotations are locked, so the input code can send without going back to the
  // shared state.
  const SessionLinks links = session_links(frame.window);
  const bool keys = keys_reach_this_window();
  frame.window.annotations->with([&](Annotations& view) {
    // Shortcuts come first, so a tool chosen by key already takes this frame's mouse input.
    if (keys) handle_tool_shortcuts(view);
    if (keys && pressed_named(ImGuiKey_Escape)) {
      // Escape works in steps: with a drawing tool it returns to Select, and with Select it clears
      // the selection.
      if (!selecting(view)) {
        view.tool = tool::Select{};
      } else {
        view.selection.clear();
      }
    }
    if (selecting(view)) {
      select_tool_input(frame, view, ports, links, keys);
    } else {
      drawing_tool_input(frame, view, ports, links, keys);
    }
    if (keys && ImGui::GetIO().KeyCtrl && pressed(kKeyZ)) {
      if (ports != nullptr && ports->undo_annotations) ports->undo_annotations(view);
      // Sent also when nothing was undone: peers then match this layer again.
      send_annotation_sync(links.sync_tx, view);
    }
  });
}

// Returns true when a tool was chosen. The first matching key ends the search, so two keys pressed
// in one frame choose one tool.
bool handle_tool_shortcuts(Annotations& view) {
  if (!ImGui::GetIO().KeyCtrl) return false;
  // This table decides what the keys do, while the overlay's rows come from the palette's own
  // table; a changed shortcut has to be entered in both.
  static const std::array<std::pair<int, qh_collab_ui::AnnotationTool>, 8> kShortcuts = {{
      {'1', tool::Arrow{}},
      {'2', tool::Freehand{}},
      {'3', tool::Eraser{}},
      {'4', tool::Line{}},
      {'5', tool::Circle{}},
      {'6', tool::Rectangle{}},
      {'7', tool::Triangle{}},
      {kKeyM, tool::Measurement{}},
  }};
  for (const auto& [key, chosen] : kShortcuts) {
    if (!pressed(key)) continue;
    view.tool = chosen;
    // The selection belongs to the Select tool, so it does not outlast the change to a drawing
    // tool.
    view.selection.clear();
    return true;
  }
  return false;
}

// The ping is stored in one list, the session's or the local one, so it is not drawn twice. Local
// pings are white and carry no user.
void add_map_ping(Point map_position, double now, util::threads::Locked<std::vector<MapPing>>& local_pings,
                  const std::shared_ptr<session_steps::SessionState>& session, const SessionActionSender& session_tx) {
  const std::array<float, 2> position{map_position.x, map_position.y};
  if (!add_session_ping(map_position, session)) {
    local_pings.with([&](std::vector<MapPing>& pings) { pings.push_back({position, now, {255, 255, 255}, {}}); });
  }
  session_steps::send_or_drop(session_tx, action::Ping{position});
}

// Returns false without a session, which tells the caller to keep the ping itself. Takes the
// session's lock, so callers must not hold it.
bool add_session_ping(Point map_position, const std::shared_ptr<session_steps::SessionState>& session) {
  if (!session) return false;
  std::lock_guard lock(session->lock);
  // White remains if the own user is not in the user list.
  std::array<std::uint8_t, 3> colour{255, 255, 255};
  const auto found = std::ranges::find(session->users, session->my_user_id, &session_steps::SessionUser::user_id);
  if (found != session->users.end()) colour = found->color;
  session->pings.push_back(session_steps::PingMark{.created_at = std::chrono::steady_clock::now(),
                                                   .user_id = session->my_user_id,
                                                   .pos = {map_position.x, map_position.y},
                                                   .color = colour});
  return true;
}

// Session pings are stamped by the steady clock and drawn by ImGui's time, so the age is carried
// over: a ping made 0.4 seconds ago at GUI time 12.0 gets placed_at 11.6.
void as_map_pings(const std::vector<session_steps::PingMark>& pings, double gui_now,
                  std::chrono::steady_clock::time_point steady_now, std::vector<MapPing>& out) {
  out.clear();
  out.reserve(pings.size());
  for (const auto& ping : pings) {
    const double age = std::chrono::duration<double>(steady_now - ping.created_at).count();
    out.push_back(MapPing{ping.pos, gui_now - age, ping.color, ping.user_id});
  }
}

// ---- Context menu

std::optional<ContextTarget> find_context_target(const window::DrawCommands& commands, const MapTransform& transform,
                                                 Point pointer) {
  // Points into `commands`, so the list must not change during the search; the result holds a copy
  // of the name.
  const DrawCommand::ShipIcon* best = nullptr;
  // Starting at the hit radius makes one comparison do both jobs: a ship must be inside the radius
  // and nearer than the best so far. Of two ships equally near, the first in the list wins.
  float best_distance = kShipHitRadius;
  for (const DrawCommand& command : commands) {
    const auto* ship = std::get_if<DrawCommand::ShipIcon>(&command.value);
    if (ship == nullptr) continue;
    const Point at = transform.map_to_screen({ship->pos.x, ship->pos.y});
    const float distance = std::hypot(at.x - pointer.x, at.y - pointer.y);
    if (distance < best_distance) {
      best = ship;
      best_distance = distance;
    }
  }
  if (best == nullptr) return std::nullopt;
  // Falls back from the player's name to the ship's name and then to the id, as in "Ship 42". The
  // menu shows this name and uses it as the key for the trail switches.
  std::string name = best->player_name ? *best->player_name
                     : best->ship_name ? *best->ship_name
                                       : fmt::format("Ship {}", best->entity_id);
  return ContextTarget{best->entity_id, std::move(name)};
}

void open_map_context_menu(MapFrame& frame) {
  if (!frame.hovered || !ImGui::IsMouseClicked(ImGuiMouseButton_Right)) return;
  frame.window.annotations->with([&](Annotations& view) {
    // With a drawing tool in hand, a right click puts the tool away and opens no menu; a second
    // one opens it.
    if (!selecting(view)) {
      view.tool = tool::Select{};
      return;
    }
    // Without a known pointer the menu opens at the middle of the region, so one from 0 to 800
    // gives 400.
    const Point at = frame.pointer.value_or(
        Point{(frame.region.min.x + frame.region.max.x) * 0.5F, (frame.region.min.y + frame.region.max.y) * 0.5F});
    view.context_menu_pos = at;
    // Cleared first, so a click beside the ships does not bring back the ship of the last menu.
    view.context_ship.reset();
    auto target = frame.window.shared->with([&](const RendererSharedState& s) {
      return s.frame ? find_context_target(s.frame->commands, frame.transform, at) : std::nullopt;
    });
    if (target && target->player_name) view.context_ship.emplace(target->entity_id, std::move(*target->player_name));
    view.context_menu_open = true;
  });
  // A right click on the map while the menu is up closes it and opens it anew here.
  menu_shown_flag().set(false);
  frame.repaint_requested = true;
}

// Fills the open popup. It runs with the annotations locked and holds the view by reference, so
// nothing called from here may lock them again.
void map_context_menu(window::ReplayRendererWindow& window, Annotations& view, bool& repaint_requested) {
  // An empty item that keeps the content at least 160 wide.
  ImGui::Dummy(ImVec2(160.0F, 0.0F));
  const AnnotationPorts* ports = ports_of(window);
  if (ports != nullptr && ports->drawing_tools_window) {
    const DrawingToolsResult tools = ports->drawing_tools_window(view);
    if (tools.cleared) {
      // Clearing is sent as an action of its own, ahead of the sync that follows if the tools also
      // report a change.
      window.shared->with([](RendererSharedState& s) {
        session_steps::send_or_drop(s.session_action_tx, action::Annotation{annotation_op::Clear{}});
      });
    }
    if (tools.changed) {
      window.shared->with([&](RendererSharedState& s) { send_annotation_sync(s.session_header_tx, view); });
    }
  }
  // Away from a ship the menu ends after the drawing tools.
  if (!view.context_ship) return;
  const std::uint32_t entity = view.context_ship->first;
  const std::string name = view.context_ship->second;

  if (ports != nullptr && ports->drawing_tools_window) ImGui::Separator();
  ImGui::TextUnformatted(name.c_str());
  trail_switch(window, view, name, repaint_requested);
  disable_other_trails(window, view, name, repaint_requested);
  range_switches(window, view, entity, repaint_requested);
  bulk_range_buttons(window, view, entity, repaint_requested);
  ImGui::Separator();
  show_armor_button(window, view, entity, repaint_requested);
}

// Keeps context_menu_open, which the rest of the code sets, in step with ImGui's own popup state.
// A wish to open without a popup means either that it is still to be opened or that ImGui has
// closed it; the flag from the last frame tells which.
void show_map_context_menu(MapFrame& frame) {
  frame.window.annotations->with([&](Annotations& view) {
    constexpr const char* kMenu = "paint_context_menu";
    // Whether the menu was up in the last frame: gone since then means a click outside closed it.
    const MenuShownFlag shown = menu_shown_flag();
    if (view.context_menu_open && !ImGui::IsPopupOpen(kMenu)) {
      if (shown.get()) {
        view.context_menu_open = false;
        frame.repaint_requested = true;
      } else {
        ImGui::OpenPopup(kMenu);
      }
    }
    // Reset here and set again below once the popup has really been drawn. If BeginPopup returns
    // false, the next frame opens the menu again instead of taking it as closed by the user.
    shown.set(false);
    if (view.context_menu_open) {
      // At the clicked point, moved up or left as far as the menu needs to stay on screen.
      ImGui::SetNextWindowPos(app::frame::popup_position_on_screen(kMenu, menu_position(view)));
      ImGui::SetNextWindowSizeConstraints(ImVec2(160.0F, 0.0F), ImVec2(FLT_MAX, FLT_MAX));
      if (ImGui::BeginPopup(kMenu, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings)) {
        bool repaint = false;
        map_context_menu(frame.window, view, repaint);
        if (repaint) frame.repaint_requested = true;
        // The body clears context_menu_open after a button that ends the menu, and the popup is
        // then closed in the same frame.
        if (view.context_menu_open) {
          shown.set(true);
        } else {
          ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
      }
    }
  });
}

void show_annotation_edit_popup(MapFrame& frame) {
  const AnnotationPorts* ports = ports_of(frame.window);
  frame.window.annotations->with([&](Annotations& view) { annotation_edit_popup(frame, view, ports); });
}

// ---- Session sends

void send_annotation_update(const SessionActionSender& sender, const std::vector<Annotation>& layer,
                            const std::vector<std::uint64_t>& ids, const std::vector<std::uint64_t>& owners,
                            std::size_t index, std::optional<std::uint64_t> board_id) {
  // An index past the layer or its ids sends nothing. A missing owner does not stop the update and
  // is sent as 0.
  if (!sender || index >= layer.size() || index >= ids.size()) return;
  const std::uint64_t owner = index < owners.size() ? owners[index] : 0;
  session_steps::send_or_drop(sender,
                              action::Annotation{annotation_op::Set{board_id, layer[index], ids[index], owner}});
}

void send_annotation_update(const SessionActionSender& sender, const Annotations& view, std::size_t index) {
  send_annotation_update(sender, view.annotations, view.ids, view.owners, index, std::nullopt);
}

void add_drawn_annotation(Annotations& view, Annotation annotation, std::uint64_t owner,
                          const SessionActionSender& sender, std::optional<std::uint64_t> board_id) {
  // Lists out of step (a peer's sync) are padded so the new entry lines up with its id and owner.
  view.ids.resize(view.annotations.size(), 0);
  // resize also cuts: with three annotations and five owners the last two go, and the new owner
  // lands at index 3 beside its annotation.
  view.owners.resize(view.annotations.size(), 0);
  view.annotations.push_back(std::move(annotation));
  view.ids.push_back(qh_collab_ui::new_annotation_id());
  view.owners.push_back(owner);
  send_annotation_update(sender, view.annotations, view.ids, view.owners, view.annotations.size() - 1, board_id);
}

// Erases the same position from the three parallel lists, so the later entries stay lined up. An
// annotation that had no id goes from this view without a message.
void remove_annotation(Annotations& view, std::size_t index, const SessionActionSender& sender,
                       std::optional<std::uint64_t> board_id) {
  if (index >= view.annotations.size()) return;
  const auto at = static_cast<std::ptrdiff_t>(index);
  view.annotations.erase(view.annotations.begin() + at);
  std::optional<std::uint64_t> id;
  if (index < view.ids.size()) {
    id = view.ids[index];
    view.ids.erase(view.ids.begin() + at);
  }
  if (index < view.owners.size()) view.owners.erase(view.owners.begin() + at);
  if (id) session_steps::send_or_drop(sender, action::Annotation{annotation_op::Remove{board_id, *id}});
}

void send_annotation_sync(const SessionCommandSender& sender, const std::vector<Annotation>& layer,
                          const std::vector<std::uint64_t>& ids, const std::vector<std::uint64_t>& owners,
                          std::optional<std::uint64_t> board_id) {
  if (!sender) return;
  // Owners come before ids here, the reverse of this function's parameters. Both are lists of the
  // same type, so a swap would compile unnoticed.
  session_steps::AnnotationSet set{layer, owners, ids};
  // Members refuse a sync past what one message may carry, so only the part that fits is sent.
  if (const std::size_t dropped = set.fit(); dropped > 0) {
    krev_core::logging::get("quillhaven::replay::renderer")
        ->warn("annotation sync leaves out {} annotation(s) past what the session may share", dropped);
  }
  session_steps::send_or_drop(sender, session_steps::command::SyncAnnotations{board_id, std::move(set)});
}

void send_annotation_sync(const SessionCommandSender& sender, const Annotations& view) {
  send_annotation_sync(sender, view.annotations, view.ids, view.owners, std::nullopt);
}

// Sends the complete set of overrides, not the change, so an empty map is sent as a message
// without entries. It enters the shared state itself and must be called outside another visit to
// it.
void send_range_overrides(const RangeOverrides& overrides, const window::SharedState& shared) {
  shared->with([&](const RendererSharedState& s) {
    if (!s.session_action_tx) return;
    action::ShipRangeOverrides message;
    message.entries.reserve(overrides.size());
    for (const auto& [entity, flags] : overrides) message.entries.push_back({.entity_id = entity, .filter = flags});
    session_steps::send_or_drop(s.session_action_tx, std::move(message));
  });
}

// As with the ranges, the message holds the full list of hidden names, and callers must have left
// the shared state.
void send_trail_overrides(const std::set<std::string, std::less<>>& hidden_trails, const window::SharedState& shared) {
  shared->with([&](const RendererSharedState& s) {
    if (!s.session_action_tx) return;
    action::ShipTrailOverrides message;
    message.hidden.assign(hidden_trails.begin(), hidden_trails.end());
    session_steps::send_or_drop(s.session_action_tx, std::move(message));
  });
}

// ---- Shortcut overlay

// The keys and the tools' names of the palette's shortcut table, in the language shown.
std::vector<ShortcutRow> annotation_tool_shortcut_rows() {
  std::vector<ShortcutRow> rows;
  for (const qh_collab_ui::ToolShortcut& shortcut : qh_collab_ui::kToolShortcuts) {
    rows.push_back({shortcut.key.data(), qh_collab_ui::tool_button_name(shortcut.button).data()});
  }
  return rows;
}

std::vector<ShortcutRow> annotation_action_shortcut_rows() {
  const auto tr = [](std::string_view key) { return quillhaven_i18n::text(key).data(); };
  return {{"Ctrl+Z", tr("ui.renderer.annotations.undo")},
          {"Ctrl+Click", tr("ui.renderer.annotations.shortcut_multi_select")},
          {"[ / ]", tr("ui.renderer.annotations.shortcut_stroke_width")},
          {"Del", tr("ui.renderer.annotations.shortcut_delete")},
          {"Esc", tr("ui.renderer.annotations.shortcut_cancel")}};
}

namespace {

constexpr ImU32 kOverlayText = IM_COL32(220, 220, 220, 255);
constexpr ImU32 kOverlayHeading = IM_COL32(130, 130, 130, 255);

// The two grids of the overlay need different ids, or ImGui would treat them as one table. The
// text colour and EndTable belong inside the condition, while the padding is popped either way.
void shortcut_grid(const char* id, const std::vector<ShortcutRow>& rows) {
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6.0F, 1.0F));
  if (ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingFixedFit)) {
    ImGui::PushStyleColor(ImGuiCol_Text, kOverlayText);
    for (const ShortcutRow& row : rows) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(row.key);
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(row.label);
    }
    ImGui::PopStyleColor();
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

void heading(const char* text, ImU32 colour) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
}

}  // namespace

void annotation_shortcuts_overlay() {
  // Text size 11 whatever the interface font's size.
  ImGui::SetWindowFontScale(11.0F / ImGui::GetFont()->FontSize);
  heading(quillhaven_i18n::text("ui.renderer.annotations.shortcuts_title").data(), kOverlayText);
  ImGui::Separator();
  heading(quillhaven_i18n::text("ui.renderer.annotations.shortcuts_tools").data(), kOverlayHeading);
  shortcut_grid("grid", annotation_tool_shortcut_rows());
  ImGui::Dummy(ImVec2(0.0F, 2.0F));
  heading(quillhaven_i18n::text("ui.renderer.annotations.shortcuts_actions").data(), kOverlayHeading);
  shortcut_grid("grid2", annotation_action_shortcut_rows());
}

// Anchors the overlay at the map's lower right corner and passes the body as a callback.
void show_shortcut_overlay(const char* id, ScreenRect map) {
  show_shortcut_overlay_area(id, ImVec2(map.max.x, map.max.y), annotation_shortcuts_overlay);
}

}  // namespace quillhaven::replay::view
