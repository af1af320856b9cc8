/*
 * Draws a replay renderer window: its load state, an error, or the current frame number. Each call
 * first takes what it needs from the shared state in one access, pulling in frames from a session
 * if there is one, and then draws from that copy. Closing clears the open flag and tells the
 * playback to stop; after that, further calls return at once.
 */
#include "quillhaven/renderer_window/show.hpp"

#include "quillhaven/i18n/translations.hpp"
#include "quillhaven_config/settings/store.hpp"
#include "quillhaven_config/settings/types.hpp"

#include <imgui.h>

#include <fmt/format.h>
#include <algorithm>
#include <source_location>

namespace quillhaven::renderer_window {

namespace {

const ImVec2 kDefaultSize{960.0F, 760.0F};
const ImVec2 kMinimumSize{400.0F, 300.0F};

void text(std::string_view value) { ImGui::TextUnformatted(value.data(), value.data() + value.size()); }

// The newest frame a collaboration session delivered, as the window's frame.
std::optional<RendererFrame> take_session_frames(RendererSharedState& shared) {
  if (!shared.frame_rx) return std::nullopt;
  std::optional<SessionFrame> newest;
  while (auto frame = shared.frame_rx->try_recv()) newest = std::move(frame);
  if (!newest) return std::nullopt;
  RendererFrame frame;
  if (newest->commands) frame.commands = *newest->commands;
  frame.replay_id = newest->replay_id;
  frame.frame_index = newest->frame_index;
  frame.total_frames = newest->total_frames;
  frame.clock = newest->clock;
  frame.game_duration = newest->game_duration;
  return frame;
}

// The saved geometry of renderer windows, applied when a window first appears.
void apply_saved_geometry(const WindowSizes& sizes) {
  namespace cfg = quillhaven_config::settings;
  ImVec2 size = kDefaultSize;
  std::optional<ImVec2> position;
  if (sizes) {
    const cfg::WindowSizes saved = sizes->copy();
    if (auto found = saved.find(cfg::WindowKind::ReplayRenderer); found != saved.end()) {
      if (const auto& inner = found->second.inner_size_points) {
        // A saved size of 320 by 900 becomes 400 by 900, so the window can't open smaller than its
        // minimum.
        size = ImVec2(std::max((*inner)[0], kMinimumSize.x), std::max((*inner)[1], kMinimumSize.y));
      }
      if (const auto& outer = found->second.outer_position_pixels) position = ImVec2((*outer)[0], (*outer)[1]);
    }
  }
  // The Appearing condition applies the values only when the window shows up; without it each
  // frame would undo the user's moving and resizing.
  ImGui::SetNextWindowSize(size, ImGuiCond_Appearing);
  if (position) ImGui::SetNextWindowPos(*position, ImGuiCond_Appearing);
}

// What the drawing needs from the shared state, copied so that no ImGui call runs inside the
// state's access.
struct Status {
  LoadStatus load;
  std::optional<std::uint64_t> frame_index;
  std::uint64_t total_frames = 0;
};

}  // namespace

// ImGui hides everything from "##" on and takes the id from "###" on. A space is put between
// neighbouring hash signs, so "a##b" is shown as "a# #b", and the id depends on the viewport
// alone, even if the title changes.
std::string window_label(std::string_view title, std::uint64_t viewport_id) {
  std::string label;
  label.reserve(title.size() + 32);
  for (char c : title) {
    if (c == '#' && !label.empty() && label.back() == '#') label.push_back(' ');
    label.push_back(c);
  }
  // Without this space, a title ending in "#" would run into the "###" that follows.
  if (!label.empty() && label.back() == '#') label.push_back(' ');
  label += fmt::format("###replay_renderer_{}", viewport_id);
  return label;
}

void show_renderer_window(ReplayRendererWindow& window, const ui_channel::GuiHandle& gui) {
  if (!window.open->load()) return;
  const bool session_window = !window.source;
  const Status status = window.shared->with([&](RendererSharedState& shared) {
    // Installed once, on the first call with a GUI. The weak pointer keeps the shared state from
    // holding the GUI alive.
    if (!shared.repaint_context && gui) {
      shared.repaint_context = [weak = std::weak_ptr(gui)] {
        if (auto context = weak.lock()) context->request_repaint(std::source_location::current());
      };
    }
    if (auto delivered = take_session_frames(shared)) shared.frame = std::move(delivered);
    // A session window has no thread to report loading: its first frame is its readiness.
    if (session_window && shared.load_status.loading() && shared.frame) shared.load_status = LoadStatus::make_ready();
    Status s{shared.load_status, std::nullopt, 0};
    if (shared.frame) {
      s.frame_index = shared.frame->frame_index;
      s.total_frames = shared.frame->total_frames;
    }
    return s;
  });

  apply_saved_geometry(window.window_sizes);
  ImGui::SetNextWindowSizeConstraints(kMinimumSize, ImVec2(FLT_MAX, FLT_MAX));
  bool keep_open = true;
  const std::string label = window_label(window.title, window.viewport_id);
  if (ImGui::Begin(label.c_str(), &keep_open, ImGuiWindowFlags_NoCollapse)) {
    if (const std::string* failed = status.load.failed()) {
      ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0F, 0.35F, 0.35F, 1.0F));
      text(fmt::format("{}: {}", i18n::text("ui.windows.error"), *failed));
      ImGui::PopStyleColor();
    } else if (status.load.loading() && !status.frame_index) {
      text(i18n::text("ui.renderer.loading"));
    } else if (status.frame_index) {
      // Frame indices start at 0, so index 0 of 500 reads "1 / 500".
      text(fmt::format("{} / {}", *status.frame_index + 1, status.total_frames));
    }
  }
  // ImGui requires End() after each Begin(), even when Begin() returned false.
  ImGui::End();
  if (!keep_open) close_renderer_window(window);
}

void close_renderer_window(ReplayRendererWindow& window) {
  window.open->store(false);
  send_command(window.command_tx, PlaybackCommand::stop());
}

// The closure holds the window weakly: once its owners drop it, the call does nothing. The GUI
// handle is held for as long as the closure exists.
std::function<void()> make_show(const std::shared_ptr<ReplayRendererWindow>& window, ui_channel::GuiHandle gui) {
  return [weak = std::weak_ptr(window), gui = std::move(gui)] {
    if (auto shown = weak.lock()) show_renderer_window(*shown, gui);
  };
}

}  // namespace quillhaven::renderer_window
