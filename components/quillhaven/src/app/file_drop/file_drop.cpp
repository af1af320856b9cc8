/*
 * Shows an overlay for a file held over the window and starts a replay load when one is dropped.
 * handle_file_drop is the entry point: it draws the overlay if hover_text yields a text, then acts
 * on a drop of exactly one file that has a path. Such a drop goes through fixed steps, in which
 * the game data is snapshotted, the path is stored in the settings and the load's task joins the
 * tab state's background tasks.
 */
#include "quillhaven/app/file_drop/file_drop.hpp"

#include "krev_core/utf8.hpp"

#include <imgui.h>

#include <cfloat>

#include <system_error>

namespace quillhaven::app::file_drop {

namespace fs = std::filesystem;

std::optional<std::string> hover_text(const std::vector<DroppedFile>& hovered) {
  if (hovered.size() >= 2) return std::string("Only one file at a time, please.");
  if (hovered.size() != 1 || !hovered[0].path) return std::nullopt;
  const fs::path& path = *hovered[0].path;
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  // fs::status follows links, so a link to a folder is refused like the folder itself, and a
  // broken link counts as not found.
  if (error || status.type() == fs::file_type::not_found || fs::is_directory(status)) return std::nullopt;
  const std::string name = path.filename().string();
  if (name.empty() || !krev_core::is_valid_utf8(name)) return std::nullopt;
  return "Drop to load\n" + name;
}

void draw_drop_overlay(const std::string& text) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const ImVec2 min = viewport->Pos;
  const ImVec2 max(viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y);
  ImDrawList* layer = ImGui::GetForegroundDrawList();
  layer->PushClipRect(min, max);
  layer->AddRectFilled(min, max, IM_COL32(0, 0, 0, 192), 0.0F);
  // Heading size: the interface font, larger.
  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize() * 1.6F;
  const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0F, text.data(), text.data() + text.size());
  const ImVec2 centre((min.x + max.x) * 0.5F, (min.y + max.y) * 0.5F);
  // Each line centred on its own.
  float y = centre.y - extent.y * 0.5F;
  // For "ab\ncd" the ranges are 0 to 2 and 3 to 5; start then becomes 6, past the size of 5, and
  // the loop ends.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const char* first = text.data() + start;
    const char* last = text.data() + end;
    const float width = font->CalcTextSizeA(size, FLT_MAX, 0.0F, first, last).x;
    layer->AddText(font, size, ImVec2(centre.x - width * 0.5F, y), IM_COL32(255, 255, 255, 255), first, last);
    y += size;
    start = end + 1;
  }
  layer->PopClipRect();
}

void handle_file_drop(state::tab_state::TabState& state, const FileDropInput& input, ReplayLoadStarter& loader) {
  if (auto text = hover_text(input.hovered)) draw_drop_overlay(*text);

  if (input.dropped.size() != 1 || !input.dropped[0].path) return;
  const fs::path& replay = *input.dropped[0].path;
  // Without a snapshot the drop ends here, before the stored replay path is touched.
  if (!loader.snapshot_game_data()) return;
  {
    // The inner block destroys `write` before start_manual_load runs, so the load does not start
    // while it is held.
    auto write = state.settings->write();
    state.settings->value().settings.current_replay_path = replay;
  }
  if (auto task = loader.start_manual_load(replay)) state.background_tasks.push_back(std::move(*task));
}

}  // namespace quillhaven::app::file_drop
