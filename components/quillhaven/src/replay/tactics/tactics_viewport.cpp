#include "quillhaven/replay/tactics/tactics_viewport.hpp"

#include "quillhaven/replay/session_steps/session_steps.hpp"
#include "quillhaven/replay/tactics/board_window.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <mutex>
#include <source_location>
#include <string>

namespace quillhaven::replay::tactics {

namespace cfg = quillhaven_config::settings;

namespace {

void register_repaint_sink(session_steps::TacticsBoard& board, const util::ui_channel::GuiHandle& gui) {
  session_steps::SessionState& state = *board.session;
  std::lock_guard lock(state.lock);
  // A board only needs to be drawn again when the session changes it; it takes no frames.
  state.frame_sinks.try_emplace(board.board_id,
                                session_steps::FrameSink{std::nullopt, [gui] {
                                                           if (gui)
                                                             gui->request_repaint(std::source_location::current());
                                                         }});
}

}  // namespace

std::uint32_t tactics_board_viewport_id(std::uint64_t board_id) {
  return ImHashData(&board_id, sizeof board_id, ImHashStr("tactics_board"));
}

ViewportGeometry tactics_board_geometry(const cfg::WindowSizes& sizes) {
  ViewportGeometry geometry;
  const auto saved = sizes.find(cfg::WindowKind::TacticsBoard);
  if (saved == sizes.end()) return geometry;
  if (saved->second.inner_size_points) geometry.inner_size = *saved->second.inner_size_points;
  geometry.position = saved->second.outer_position_pixels;
  geometry.fullscreen = saved->second.fullscreen;
  geometry.maximized = !saved->second.fullscreen && saved->second.maximized;
  return geometry;
}

void show_tactics_board_viewport(session_steps::TacticsBoard& board, const util::ui_channel::GuiHandle& gui,
                                 cfg::Guarded<cfg::WindowSizes>& sizes) {
  const std::uint32_t viewport_id = tactics_board_viewport_id(board.board_id);
  if (board.session) register_repaint_sink(board, gui);
  ViewportGeometry geometry;
  {
    std::lock_guard lock(sizes.mutex);
    geometry = tactics_board_geometry(sizes.value);
  }

  // The board's window lives inside the main window; its title bar adds to the inner sizes.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float title_bar = ImGui::GetFontSize() + style.FramePadding.y * 2.0F;
  const ImVec2 chrome(style.WindowPadding.x * 2.0F, title_bar + style.WindowPadding.y * 2.0F);
  const ImGuiViewport* main = ImGui::GetMainViewport();
  if (geometry.fullscreen) {
    ImGui::SetNextWindowPos(main->Pos, ImGuiCond_Appearing);
    ImGui::SetNextWindowSize(main->Size, ImGuiCond_Appearing);
  } else if (geometry.maximized) {
    ImGui::SetNextWindowPos(main->WorkPos, ImGuiCond_Appearing);
    ImGui::SetNextWindowSize(main->WorkSize, ImGuiCond_Appearing);
  } else {
    // The board is a window inside the main one: larger than it, its bottom controls could not be reached.
    const ImVec2 fit(std::max(main->WorkSize.x, kMinInnerSize[0] + chrome.x),
                     std::max(main->WorkSize.y, kMinInnerSize[1] + chrome.y));
    const ImVec2 size(std::min(geometry.inner_size[0] + chrome.x, fit.x),
                      std::min(geometry.inner_size[1] + chrome.y, fit.y));
    ImGui::SetNextWindowSize(size, ImGuiCond_Appearing);
    if (geometry.position) {
      ImGui::SetNextWindowPos(ImVec2((*geometry.position)[0], (*geometry.position)[1]), ImGuiCond_Appearing);
    } else {
      ImGui::SetNextWindowPos(ImVec2(main->WorkPos.x + std::max((main->WorkSize.x - size.x) * 0.5F, 0.0F),
                                     main->WorkPos.y + std::max((main->WorkSize.y - size.y) * 0.5F, 0.0F)),
                              ImGuiCond_Appearing);
    }
  }
  ImGui::SetNextWindowSizeConstraints(ImVec2(kMinInnerSize[0] + chrome.x, kMinInnerSize[1] + chrome.y),
                                      ImVec2(FLT_MAX, FLT_MAX));

  char id_suffix[32];
  std::snprintf(id_suffix, sizeof id_suffix, "###tactics_board_%08x", viewport_id);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoSavedSettings;
  bool open = true;
  cfg::WindowSettings placed;
  const auto record_geometry = [&] {
    const ImVec2 pos = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    placed.inner_size_points = std::array<float, 2>{size.x - chrome.x, size.y - chrome.y};
    placed.outer_position_pixels = std::array<float, 2>{pos.x, pos.y};
  };

  if (board.show) {
    // A board that draws itself (tests) keeps the plain title.
    const std::string title = std::string(kBoardTitle) + id_suffix;
    if (ImGui::Begin(title.c_str(), &open, flags)) board.show();
    record_geometry();
    ImGui::End();
    if (!open) close_tactics_board(board, placed);
    return;
  }

  board.state->with([&](TacticsBoardState& state) {
    // A collapsed window is the minimised one: it takes over nothing until it is opened again, and then
    // everything that is pending at once, since only revisions are compared.
    const ImGuiWindow* existing = ImGui::FindWindowByName(id_suffix);
    const bool minimized = existing != nullptr && existing->Collapsed;
    show_tactics_board(board, state, minimized, [&](const std::string& title) {
      // One buffer for every board's label: an idle frame allocates nothing for it.
      thread_local std::string label;
      label.assign(title).append(id_suffix);
      return ImGui::Begin(label.c_str(), &open, flags | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    });
    record_geometry();
    ImGui::End();
    if (!open) close_tactics_board(board, placed);
  });
  if (!open && gui) gui->request_repaint(std::source_location::current());
}

void install_tactics_viewport(session_steps::SessionSteps& steps) {
  steps.show_board = [](state::tab_state::TabState& state, session_steps::TacticsBoard& board) {
    show_tactics_board_viewport(board, state.gui_context, *state.window_sizes);
  };
}

}  // namespace quillhaven::replay::tactics
