/*
 * Draws one replay renderer window per GUI frame and carries its changes to and from a
 * collaboration session. A show first takes in new frames and load status under the shared lock
 * and copies what the map view needs. It then mirrors what the session published, applies saved
 * self ranges, builds missing textures and draws the toolbar and map, in that order, because the
 * later steps use the results of the earlier ones. Session access goes through the callbacks in
 * SessionPorts, and an empty callback switches its feature off. Closing stores the geometry, stops
 * the playback and withdraws the replay.
 */
#include "quillhaven/replay/window/show.hpp"

#include "krev_core/logging.hpp"
#include "quillhaven/app/gui_setup/gui_context.hpp"
#include "quillhaven/replay/view/map_annotations.hpp"
#include "quillhaven/replay/view/map_view.hpp"
#include "quillhaven/replay/window/textures.hpp"
#include "quillhaven/util/threads/wakeup.hpp"
#include "quillhaven_config/settings/store.hpp"
#include "quillhaven_config/settings/types.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <spdlog/spdlog.h>

#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <source_location>

namespace quillhaven::replay::window {

namespace {

namespace cfg = quillhaven_config::settings;

const ImVec2 kDefaultSize{960.0F, 760.0F};
const ImVec2 kMinimumSize{400.0F, 300.0F};
constexpr float kToolbarMinimumHeight = 20.0F;
// These four index the versions array, so their values must match the order in which session_ports
// lists the revisions.
constexpr std::size_t kDisplayOptions = 0;
constexpr std::size_t kAnnotations = 1;
constexpr std::size_t kRangeOverrides = 2;
constexpr std::size_t kTrailOverrides = 3;
// Thirty frames a second: what a minimap's animations need.
constexpr std::chrono::milliseconds kAnimationFrame{33};

// A frame a collaboration session delivered, as the window's frame.
RendererFrame frame_of(SessionFrame delivered) {
  RendererFrame frame;
  frame.commands = std::move(delivered.commands);
  frame.replay_id = delivered.replay_id;
  frame.frame_index = delivered.frame_index;
  frame.total_frames = delivered.total_frames;
  frame.clock = delivered.clock;
  frame.game_duration = delivered.game_duration;
  return frame;
}

// A viewer loads no silhouette of its own: it keeps the first whole one the host's ship card carries.
void take_card_silhouette(RendererSharedState& shared) {
  // Once a silhouette is stored, later frames are not searched again.
  if (shared.self_silhouette.rgba || !shared.frame) return;
  for (const DrawCommand& command : shared.frame->commands) {
    const auto* card = command.get_if<DrawCommand::ShipCard>();
    // Cards without a silhouette or with one that cannot be uploaded are passed over, so a later
    // card or frame can still supply it.
    if (card == nullptr || !card->silhouette || !app::textures::uploadable(*card->silhouette)) continue;
    shared.self_silhouette = Silhouette{card->silhouette->width, card->silhouette->height, card->silhouette->data};
    return;
  }
}

// Only the newest of the frames that arrived since the last show is kept, so a slow GUI never queues them.
bool take_session_frames(RendererSharedState& shared) {
  if (!shared.frame_rx) return false;
  std::optional<SessionFrame> newest;
  while (auto delivered = shared.frame_rx->try_recv()) newest = std::move(delivered);
  // Nothing arrived: the previous frame stays in place and goes on being drawn.
  if (!newest) return false;
  shared.frame = frame_of(std::move(*newest));
  take_card_silhouette(shared);
  return true;
}

// The saved geometry of renderer windows, applied when a window first appears.
void apply_saved_geometry(const WindowSizes& sizes) {
  ImVec2 size = kDefaultSize;
  std::optional<ImVec2> position;
  if (sizes) {
    const cfg::WindowSizes saved = sizes->copy();
    if (auto found = saved.find(cfg::WindowKind::ReplayRenderer); found != saved.end()) {
      // A saved size below the minimum is raised to it, each side separately.
      if (const auto& inner = found->second.inner_size_points) {
        size = ImVec2(std::max((*inner)[0], kMinimumSize.x), std::max((*inner)[1], kMinimumSize.y));
      }
      if (const auto& outer = found->second.outer_position_pixels) position = ImVec2((*outer)[0], (*outer)[1]);
    }
  }
  // Asks ImGui's internal state whether the caller has already set a position for the next window.
  // It has to be read before SetNextWindowPos below, which sets the same flag.
  const bool placed_by_caller =
      (ImGui::GetCurrentContext()->NextWindowData.Flags & ImGuiNextWindowDataFlags_HasPos) != 0;
  if (!position) {
    // A first window fits the program's window, so its controls at the bottom show, and starts in its middle.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // On a work area of 1280 by 720 the room is 1228.8 by 691.2, so the default 960 by 760 becomes
    // 960 by 691.2 and starts 160 from the left and 14.4 from the top. The minimum is applied
    // last, so it wins on a very small screen.
    const ImVec2 room(viewport->WorkSize.x * 0.96F, viewport->WorkSize.y * 0.96F);
    size =
        ImVec2(std::max(std::min(size.x, room.x), kMinimumSize.x), std::max(std::min(size.y, room.y), kMinimumSize.y));
    if (!placed_by_caller) {
      position = ImVec2(viewport->WorkPos.x + (viewport->WorkSize.x - size.x) * 0.5F,
                        viewport->WorkPos.y + (viewport->WorkSize.y - size.y) * 0.5F);
    }
  }
  // The Appearing condition limits this to the show in which the window appears; after that the
  // user's own moving and resizing stands.
  ImGui::SetNextWindowSize(size, ImGuiCond_Appearing);
  if (position) ImGui::SetNextWindowPos(*position, ImGuiCond_Appearing);
}

// Renderer windows are always dark; the user's style comes back when the window is drawn.
class DarkStyle {
 public:
  // The dark style is fetched anew each time, so scaling it by the zoom never builds up from one
  // frame to the next. A zoom that is zero, negative or not finite is ignored, because it would
  // ruin the sizes.
  DarkStyle() : saved_(ImGui::GetStyle()) {
    ImGuiStyle dark = app::gui_setup::dark_style();
    const float zoom = ImGui::GetIO().FontGlobalScale;
    if (std::isfinite(zoom) && zoom > 0.0F && zoom != 1.0F) dark.ScaleAllSizes(zoom);
    ImGui::GetStyle() = dark;
  }
  ~DarkStyle() { ImGui::GetStyle() = saved_; }
  // A copy would put the saved style back a second time, possibly over a style set since.
  DarkStyle(const DarkStyle&) = delete;
  DarkStyle& operator=(const DarkStyle&) = delete;

 private:
  ImGuiStyle saved_;
};

void log_ready() {
  krev_core::logging::get("quillhaven::replay::renderer")
      ->debug("Renderer: Loading->Ready (fonts effective, frame available)");
}

// Steps up to the snapshot, under the shared lock: frame intake, fonts, load status, the copy for the map
// view and the recording player's ship.
view::MapViewInputs take_in(RendererSharedState& shared, const ShowPorts& ports) {
  // Everything the map view reads is copied into this struct, so it can be used after the lock is
  // released. Frames are taken first because the load status and the self ship below depend on
  // them.
  view::MapViewInputs in;
  in.new_frame = take_session_frames(shared);

  if (!shared.fonts_installed) {
    // The fonts take effect from the next frame, so this show stays Loading.
    if (ports.install_game_fonts) ports.install_game_fonts(shared.game_fonts);
    shared.fonts_installed = true;
    in.is_loading = shared.load_status.loading();
  } else if (shared.load_status.loading() && shared.frame) {
    log_ready();
    shared.load_status = RendererLoadStatus::make_ready();
    in.is_loading = false;
  } else {
    in.is_loading = shared.load_status.loading();
  }
  // A failure ends the loading state too, so the window shows the error text and stops polling for
  // it.
  if (const std::string* failed = shared.load_status.failed()) {
    in.is_loading = false;
    in.failed_text = *failed;
  }

  in.options = shared.render_options;
  in.playing = shared.playing;
  in.show_dead_ships = shared.show_dead_ships;
  in.speed = shared.speed;
  in.timeline_origin = shared.timeline_origin;
  in.timeline_clock = shared.timeline_clock;
  in.end_clock = shared.end_clock;
  if (shared.frame) {
    in.frame_info = view::FrameInfo{shared.frame->frame_index, shared.frame->total_frames, shared.frame->clock,
                                    shared.frame->game_duration};
  }

  // The first icon marked as self settles the id, which is then kept for good. Later frames are
  // not searched, even if that ship is missing from them.
  if (!shared.self_entity_id && shared.frame) {
    for (const DrawCommand& command : shared.frame->commands) {
      const auto* ship = command.get_if<DrawCommand::ShipIcon>();
      if (ship != nullptr && ship->is_self) {
        shared.self_entity_id = ship->entity_id;
        break;
      }
    }
  }
  in.self_entity = shared.self_entity_id;
  return in;
}

// Overwrites the window's own switches with the session's. Dead ships are the exception in where
// they go: that flag lives in the shared state and not among the render options.
void apply_display_options(RendererSharedState& shared, const SessionDisplayOptions& s) {
  auto& o = shared.render_options;
  o.show_hp_bars = s.show_hp_bars;
  o.show_tracers = s.show_tracers;
  o.show_torpedoes = s.show_torpedoes;
  o.show_planes = s.show_planes;
  o.show_smoke = s.show_smoke;
  o.show_score = s.show_score;
  o.show_timer = s.show_timer;
  o.show_kill_feed = s.show_kill_feed;
  o.show_player_names = s.show_player_names;
  o.show_ship_names = s.show_ship_names;
  o.show_capture_points = s.show_capture_points;
  o.show_buildings = s.show_buildings;  // the building icons keep their own flag
  o.show_camera_direction = s.show_camera_direction;
  o.show_consumables = s.show_consumables;
  o.show_dead_ship_names = s.show_dead_ship_names;
  o.show_armament = s.show_armament;
  o.show_trails = s.show_trails;
  o.show_dead_trails = s.show_dead_trails;
  o.show_speed_trails = s.show_speed_trails;
  o.show_battle_result = s.show_battle_result;
  o.show_buffs = s.show_buffs;
  o.show_ship_config = s.show_ship_config;
  o.show_chat = s.show_chat;
  o.show_advantage = s.show_advantage;
  o.show_score_timer = s.show_score_timer;
  shared.show_dead_ships = s.show_dead_ships;
}

// Applies each publication of the session once: a counter that moved is stored whether or not the
// session holds its item. True when the window's display options may have changed.
bool mirror_session(ReplayRendererWindow& window, const SessionPorts& ports) {
  if (!ports.published) return false;
  return window.shared->with([&](RendererSharedState& shared) {
    if (!shared.session) return false;
    // The session has its own lock, held from here on so that the revisions and the items read
    // with them belong together.
    std::lock_guard session_lock(shared.session->lock);
    SessionPublications published = ports.published(*shared.session, shared.session_versions);
    // Compares with the versions seen before this pass. They are not updated until the loop at the
    // end, so each check below works from the same starting point.
    auto moved = [&](std::size_t item) { return published.versions[item] > shared.session_versions[item]; };
    bool options_changed = false;
    if (moved(kDisplayOptions) && published.display_options) {
      apply_display_options(shared, *published.display_options);
      options_changed = true;
    }
    if (moved(kAnnotations) && published.annotations) {
      window.annotations->with([&](Annotations& a) {
        replace_session_annotations(a, std::move(*published.annotations), std::move(published.annotation_ids),
                                    std::move(published.annotation_owners));
      });
    }
    if (moved(kRangeOverrides) && published.range_overrides) {
      // The session's list replaces the old one entirely, so ships missing from it lose their
      // override.
      const bool any = window.annotations->with([&](Annotations& a) {
        a.range_overrides.clear();
        for (const auto& [entity, ranges] : *published.range_overrides) a.range_overrides[entity] = ranges;
        return !a.range_overrides.empty();
      });
      // Ranges are drawn as part of the ship config display, so it is switched on with them. This
      // must come after the display options, which might have switched it off in the same pass.
      if (any && !shared.render_options.show_ship_config) {
        shared.render_options.show_ship_config = true;
        options_changed = true;
      }
    }
    if (moved(kTrailOverrides) && published.trail_overrides) {
      const bool any = window.annotations->with([&](Annotations& a) {
        a.trail_names.clear();
        for (const auto& name : *published.trail_overrides) a.trail_names.insert(name);
        return !a.trail_names.empty();
      });
      // As with the ranges, a non-empty list switches its layer on; an empty one leaves the switch
      // as it is.
      if (any && !shared.render_options.show_trails) {
        shared.render_options.show_trails = true;
        options_changed = true;
      }
    }
    for (std::size_t item = 0; item < published.versions.size(); ++item) {
      if (moved(item)) shared.session_versions[item] = published.versions[item];
    }
    return options_changed;
  });
}

// The saved self ranges wait for the recording player's ship and are applied to it once.
bool apply_pending_self_ranges(ReplayRendererWindow& window, std::optional<std::uint32_t> self_entity) {
  // While the ship is unknown the pending flags stay where they are, and the next show tries
  // again.
  if (!self_entity) return false;
  const bool applied = window.annotations->with([&](Annotations& a) {
    // The exchange empties the cell as it reads it, so the saved ranges cannot come back after the
    // user or the session changes them.
    std::optional<RangeFlags> pending = std::exchange(a.pending_range_flags, std::nullopt);
    if (!pending) return false;
    a.range_overrides[*self_entity] = *pending;
    return true;
  });
  // The ranges would stay invisible without this display. The annotations lock has been released
  // by now, so the two are never held together here.
  if (applied) window.shared->with([](RendererSharedState& s) { s.render_options.show_ship_config = true; });
  return applied;
}

std::optional<RgbaImage> silhouette_image(const Silhouette& silhouette) {
  if (!silhouette.rgba) return std::nullopt;
  return RgbaImage{silhouette.width, silhouette.height, *silhouette.rgba};
}

// Only the frame source announces its silhouette; a viewer's came from the host.
void send_silhouette(const RendererSharedState& shared, const SessionPorts& ports) {
  // A frame receiver marks the window as a viewer, and its silhouette must not be sent back to the
  // session.
  if (!shared.frame_rx && shared.session_action_tx && shared.self_silhouette.rgba && ports.send_self_silhouette)
    ports.send_self_silhouette(shared.session_action_tx, shared.self_silhouette);
}

// Uploads the window's map, icons and silhouette once; a silhouette that arrives later is added then.
void build_textures(ReplayRendererWindow& window, const ShowPorts& ports) {
  if (!ports.texture_uploader) return;
  window.textures->with([&](std::shared_ptr<RendererTextures>& cell) {
    if (!cell) {
      window.shared->with([&](RendererSharedState& shared) {
        // With no assets or no uploader the cell stays empty, and the whole build is tried again
        // at the next show.
        if (!shared.assets) return;
        auto uploader = ports.texture_uploader();
        if (!uploader) return;
        send_silhouette(shared, ports.session);
        auto built = std::make_shared<RendererTextures>();
        if (shared.assets->map_image)
          built->map = app::textures::upload_checked(*uploader, "replay_map", *shared.assets->map_image);
        built->icons = std::make_shared<const app::textures::RendererIconTextures>(
            app::textures::build_icon_textures(*uploader, app::textures::build_icon_sets_of(*shared.assets)));
        if (auto image = silhouette_image(shared.self_silhouette))
          built->self_silhouette = app::textures::upload_checked(*uploader, "stats_silhouette", *image);
        cell = std::move(built);
      });
      return;
    }
    // With the silhouette in place there is nothing left to add, and the later shows end here
    // without taking the shared lock.
    if (cell->self_silhouette) return;
    window.shared->with([&](RendererSharedState& shared) {
      auto image = silhouette_image(shared.self_silhouette);
      if (!image) return;
      auto uploader = ports.texture_uploader();
      if (!uploader) return;
      // A picture that cannot be uploaded is not announced either, or it would go out every frame.
      app::textures::Texture texture = app::textures::upload_checked(*uploader, "stats_silhouette", *image);
      if (!texture) return;
      // A new set is made and swapped in instead of changing the old one, so code that still holds
      // the previous pointer sees no change under its hands. The copy keeps the map and icons that
      // were uploaded before.
      auto updated = std::make_shared<RendererTextures>(*cell);
      updated->self_silhouette = std::move(texture);
      cell = std::move(updated);
      send_silhouette(shared, ports.session);
    });
  });
}

// A window outside a session, or one whose ports lack the check, is never locked.
bool annotations_locked(ReplayRendererWindow& window, const SessionPorts& ports) {
  if (!ports.annotations_locked) return false;
  return window.shared->with([&](RendererSharedState& shared) {
    if (!shared.session) return false;
    std::lock_guard session_lock(shared.session->lock);
    return ports.annotations_locked(*shared.session);
  });
}

// The annotation toolbar at the top of the window; an empty palette leaves a thin empty bar.
void annotation_toolbar(ReplayRendererWindow& window, const ShowPorts& ports) {
  ImGui::PushID("replay_annotation_toolbar");
  const float top = ImGui::GetCursorPosY();
  ImGui::BeginGroup();
  if (ports.tool_palette) {
    const bool locked = annotations_locked(window, ports.session);
    window.annotations->with([&](Annotations& annotations) {
      // The ship icons may be missing while textures are still being built, and the palette then
      // receives a null pointer.
      const ToolPaletteResult result = window.textures->with([&](const std::shared_ptr<RendererTextures>& cell) {
        const app::textures::TextureMap* ships = cell && cell->icons ? &cell->icons->ships : nullptr;
        return ports.tool_palette(annotations, ships, locked);
      });
      // The clear is sent as an action of its own, whereas a replaced layer is sent whole through
      // the sync below.
      if (result.clear_all && ports.session.send_clear_annotations) {
        const auto actions = window.shared->with([](const RendererSharedState& s) { return s.session_action_tx; });
        if (actions) ports.session.send_clear_annotations(actions);
      }
      if (result.layer_replaced && ports.session.send_annotation_sync) {
        window.shared->with([&](const RendererSharedState& s) {
          ports.session.send_annotation_sync(s.session_header_tx, annotations);
        });
      }
    });
  }
  ImGui::EndGroup();
  // The filler makes up the difference: a palette that used 8 points gets 12 more, and an absent
  // one gets 20. The map below therefore starts at a steady height.
  const float used = ImGui::GetCursorPosY() - top;
  if (used < kToolbarMinimumHeight) ImGui::Dummy(ImVec2(0.0F, kToolbarMinimumHeight - used));
  ImGui::Separator();
  ImGui::PopID();
}

// Read between Begin and End, where ImGui knows the current window, and kept for close_window,
// which runs after End.
struct Geometry {
  ImVec2 position;
  ImVec2 size;
};

// Stores the geometry, wakes the save task, stops the playback and leaves the session's open replays.
void close_window(ReplayRendererWindow& window, const ShowPorts& ports, const Geometry& geometry) {
  // Without a settings store the geometry is lost, and the save task is not woken either.
  if (window.window_sizes) {
    cfg::WindowSettings settings;
    settings.inner_size_points = std::array<float, 2>{geometry.size.x, geometry.size.y};
    settings.outer_position_pixels = std::array<float, 2>{geometry.position.x, geometry.position.y};
    {
      // The mutex covers the insert alone and is released before the notify, so the woken task
      // does not have to wait for it.
      std::lock_guard lock(window.window_sizes->mutex);
      window.window_sizes->value.insert_or_assign(cfg::WindowKind::ReplayRenderer, settings);
    }
    if (window.save_notify) window.save_notify->notify_one();
  }
  // Clearing the open flag also frees the window's viewport id for the next window that asks for
  // one.
  close_renderer_window(window);
  window.shared->with([&](RendererSharedState& shared) {
    // A joined session's viewer shows the host's replay: closing it leaves the replay in the shared list, so
    // it can be opened again from there.
    if (!shared.session || !shared.session_replay_id || shared.frame_rx || !ports.session.remove_open_replay) return;
    std::lock_guard session_lock(shared.session->lock);
    ports.session.remove_open_replay(*shared.session, *shared.session_replay_id);
  });
  // The GUI is asked for one more pass so that the closed window disappears without waiting for
  // other input.
  if (ports.gui) ports.gui->request_repaint(std::source_location::current());
}

}  // namespace

// ImGui hides a label's text from the first double hash on and derives the window's identity from
// what follows a triple one. The title's hashes are therefore spaced out: "a##b" with id 7 becomes
// "a# #b###replay_renderer_7". Since the identity rests on the id alone, two windows with equal
// titles stay apart.
std::string window_label(std::string_view title, std::uint64_t viewport_id) {
  std::string label;
  label.reserve(title.size() + 32);
  for (char c : title) {
    if (c == '#' && !label.empty() && label.back() == '#') label.push_back(' ');
    label.push_back(c);
  }
  // A title that ends in a hash would otherwise join the three that follow and shift where the
  // identity begins.
  if (!label.empty() && label.back() == '#') label.push_back(' ');
  label += fmt::format("###replay_renderer_{}", viewport_id);
  return label;
}

// Binds the session callbacks to the real session state. Those that take a SessionState do no
// locking, so their callers must hold the session's lock.
SessionPorts session_ports() {
  SessionPorts ports;
  ports.published = [](const session_steps::SessionState& state, const std::array<std::uint64_t, 4>& seen) {
    SessionPublications out;
    out.versions = {state.display_options_revision, state.replay_annotations_revision, state.range_overrides_revision,
                    state.trail_overrides_revision};
    // An item is copied only if its revision is newer than the one seen, so a show in which
    // nothing changed costs four comparisons.
    if (out.versions[kDisplayOptions] > seen[kDisplayOptions] && state.display_options) {
      const auto& flags = *state.display_options;
      SessionDisplayOptions o;
      // The fields follow the option numbers 0 to 25.
      bool* fields[] = {&o.show_hp_bars,         &o.show_tracers,          &o.show_torpedoes,      &o.show_planes,
                        &o.show_smoke,           &o.show_score,            &o.show_timer,          &o.show_kill_feed,
                        &o.show_player_names,    &o.show_ship_names,       &o.show_capture_points, &o.show_buildings,
                        &o.show_camera_direction, &o.show_consumables,     &o.show_dead_ships,     &o.show_dead_ship_names,
                        &o.show_armament,        &o.show_trails,           &o.show_dead_trails,    &o.show_speed_trails,
                        &o.show_battle_result,   &o.show_buffs,            &o.show_ship_config,    &o.show_chat,
                        &o.show_advantage,       &o.show_score_timer};
      // Number i in the session's flags goes to entry i of the table, so 14 is show_dead_ships and
      // 17 is show_trails. Moving an entry would silently swap two options.
      for (std::size_t i = 0; i < std::size(fields); ++i) *fields[i] = flags[i];
      out.display_options = o;
    }
    if (out.versions[kAnnotations] > seen[kAnnotations] && state.replay_annotations) {
      out.annotations = state.replay_annotations->annotations;
      // Ids and owners run parallel to the annotations and must be taken from the same
      // publication.
      out.annotation_ids = state.replay_annotations->ids;
      out.annotation_owners = state.replay_annotations->owners;
    }
    if (out.versions[kRangeOverrides] > seen[kRangeOverrides] && state.range_overrides) {
      std::vector<std::pair<std::uint32_t, RangeFlags>> ranges;
      for (const auto& entry : *state.range_overrides) ranges.emplace_back(entry.entity_id, entry.filter);
      out.range_overrides = std::move(ranges);
    }
    if (out.versions[kTrailOverrides] > seen[kTrailOverrides] && state.trail_overrides) {
      out.trail_overrides = *state.trail_overrides;
    }
    return out;
  };
  ports.annotations_locked = [](const session_steps::SessionState& state) {
    // The lock binds ordinary participants; a role that counts as an authority may still draw.
    return state.annotations_locked && !session_steps::peer::is_authority(state.role);
  };
  ports.remove_open_replay = [](session_steps::SessionState& state, std::uint64_t replay_id) {
    std::erase_if(state.open_replays,
                  [&](const session_steps::ReplayInfo& replay) { return replay.replay_id == replay_id; });
  };
  ports.send_self_silhouette = [](const session_steps::Sender<session_steps::SessionAction>& actions,
                                  const Silhouette& silhouette) {
    // The pixels are optional, and without them there is nothing to send.
    if (!silhouette.rgba) return;
    session_steps::send_or_drop(actions,
                                session_steps::action::SelfSilhouette{*silhouette.rgba, silhouette.width, silhouette.height});
  };
  ports.send_clear_annotations = [](const session_steps::Sender<session_steps::SessionAction>& actions) {
    session_steps::send_or_drop(actions, session_steps::action::Annotation{session_steps::annotation_op::Clear{}});
  };
  ports.send_annotation_sync = [](const session_steps::Sender<session_steps::SessionCommand>& commands,
                                  const Annotations& annotations) { view::send_annotation_sync(commands, annotations); };
  return ports;
}

void replace_session_annotations(Annotations& layer, std::vector<session_steps::Annotation> annotations,
                                 std::vector<std::uint64_t> ids, std::vector<std::uint64_t> owners) {
  const std::size_t count = annotations.size();
  // Keeps the three lists equally long, as they are matched by index. With three annotations and
  // two ids, the third id becomes 0; surplus ids or owners are cut off.
  ids.resize(count, 0);
  owners.resize(count, 0);
  layer.annotations.clear();
  layer.annotations.reserve(count);
  for (const auto& wire : annotations) layer.annotations.push_back(qh_collab_ui::annotation_from_wire(wire));
  layer.ids = std::move(ids);
  layer.owners = std::move(owners);
  // Selection, drag and rotation belonged to the old annotations. Left in place, they could act on
  // a different annotation, or one that no longer exists.
  layer.selection.clear();
  layer.dragging_endpoint.reset();
  layer.rotating = false;
}

void show_renderer_window(ReplayRendererWindow& window, const ShowPorts& ports) {
  if (!window.open->load()) return;

  // Declared before Begin so that it is destroyed after End on each way out, which puts the user's
  // style back even on the early returns.
  const DarkStyle dark;
  // Size, position and limits apply to the next Begin, so they have to be set before it.
  apply_saved_geometry(window.window_sizes);
  ImGui::SetNextWindowSizeConstraints(kMinimumSize, ImVec2(FLT_MAX, FLT_MAX));
  bool keep_open = true;
  const std::string label = window_label(window.title, window.viewport_id);
  ImGui::Begin(label.c_str(), &keep_open, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  const Geometry geometry{ImGui::GetWindowPos(), ImGui::GetWindowSize()};
  if (ImGui::IsWindowCollapsed()) {
    // A collapsed window is the minimised one: it takes in nothing until it is opened again. Its title
    // bar still closes it.
    ImGui::End();
    if (!keep_open) close_window(window, ports, geometry);
    return;
  }

  view::MapViewInputs inputs = window.shared->with([&](RendererSharedState& shared) {
    if (!shared.repaint_context && ports.gui) {
      // The context is held weakly, so the shared state, which a playback may keep alive, does not
      // keep the GUI context alive as well.
      shared.repaint_context = [weak = std::weak_ptr(ports.gui)] {
        if (auto context = weak.lock()) context->request_repaint(std::source_location::current());
      };
    }
    return take_in(shared, ports);
  });
  bool options_changed = mirror_session(window, ports.session);
  // The call stands on the left of the || so that it is made even when the session has already
  // changed something.
  options_changed = apply_pending_self_ranges(window, inputs.self_entity) || options_changed;
  if (options_changed) {
    // What the session or the saved self ranges switched shows in this frame already.
    window.shared->with([&](const RendererSharedState& shared) {
      // The inputs were copied before the session and the pending ranges were applied, so these
      // two have to be copied again.
      inputs.options = shared.render_options;
      inputs.show_dead_ships = shared.show_dead_ships;
    });
  }
  // Comes before the toolbar and the map so that both can use the textures in the show that
  // uploads them.
  build_textures(window, ports);

  if (!inputs.is_loading) annotation_toolbar(window, ports);
  const bool view_wants_repaint = view::map_view(window, inputs);
  ImGui::End();

  if (!keep_open) {
    close_window(window, ports, geometry);
    return;
  }
  if (!ports.gui) return;
  // Each frame of the playback or the session wakes the window when it is published, at the playback's own
  // pace, and this show drew it already. Loading polls and the view's moving parts (a fade, a pulse, a
  // layout that settles) want further frames, at an animation's rate rather than as fast as the machine draws.
  if (inputs.is_loading || view_wants_repaint)
    ports.gui->request_repaint_after(kAnimationFrame, std::source_location::current());
}

// The flag is cleared before the stop is sent, so anything that reacts to the command already
// finds the window closed. For a session window the command goes nowhere.
void close_renderer_window(ReplayRendererWindow& window) {
  window.open->store(false);
  send_command(window.command_tx, PlaybackCommand::stop());
}

// The callback does not keep the window alive: once the last owner lets go, calling it does
// nothing. While it runs, the locked pointer holds the window until the show is over.
std::function<void()> make_show(const std::shared_ptr<ReplayRendererWindow>& window, ShowPorts ports) {
  return [weak = std::weak_ptr(window), ports = std::move(ports)] {
    if (auto shown = weak.lock()) show_renderer_window(*shown, ports);
  };
}

}  // namespace quillhaven::replay::window
