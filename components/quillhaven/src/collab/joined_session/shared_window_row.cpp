/*
 * Draws the row of a window the host shares and opens that window on request. shared_window_row
 * shows the shortened title, with a button unless the caller says the window is open; the button
 * leads to open_shared_window, which shows a listed window again before it asks the client for a
 * new one. Windows are matched by the replay id in their shared state, which here holds the shared
 * window's id. collect_watched_replay_ids gathers those ids from the open windows.
 */
#include "quillhaven/collab/joined_session/shared_window_row.hpp"

#include "krev_core/utf8.hpp"
#include "quillhaven/app/menus/menus.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

namespace quillhaven::collab::joined_session {

namespace {

using namespace replay::session_steps;
using WindowList = std::vector<std::shared_ptr<RendererWindow>>;

// U+E32E, the icon font's window glyph.
constexpr char32_t kWindowGlyphCode = 0xE32E;
// The same code point in UTF-8: the bits of E32E split into E, 0C and 2E, giving the bytes EE 8C
// AE. Both constants must change together.
constexpr std::string_view kWindowGlyph = "\xee\x8c\xae";

bool watches(const RendererWindow& window, std::uint64_t window_id) {
  return window.shared->with([&](const RendererShared& shared) { return shared.session_replay_id == window_id; });
}

}  // namespace

// The limit counts bytes, not characters. A longer title is cut to one byte below the limit and
// gets an ellipsis of three bytes, so the result can be up to two bytes over the limit.
std::string shared_window_title(std::string_view title) {
  if (title.size() <= kSharedWindowTitleBytes) return std::string(title);
  std::string text(krev_core::utf8_prefix(title, kSharedWindowTitleBytes - 1));
  text += "\xe2\x80\xa6";
  return text;
}

std::string shared_window_row_text(std::string_view title) {
  std::string text(kWindowGlyph);
  text += ' ';
  text += shared_window_title(title);
  return text;
}

std::set<std::uint64_t> collect_watched_replay_ids(SessionSteps& steps) {
  std::set<std::uint64_t> ids;
  steps.renderer_windows->with([&](WindowList& windows) {
    for (const auto& window : windows) {
      // A closed window may still be listed with its id, but it does not count as watching.
      if (!window || !window->open->load()) continue;
      const auto id = window->shared->with([](const RendererShared& shared) { return shared.session_replay_id; });
      if (id) ids.insert(*id);
    }
  });
  return ids;
}

void open_shared_window(state::tab_state::TabState& state, SessionSteps& steps, CollabClientSteps& client,
                        const util::ui_channel::GuiHandle& gui, const SharedWindowInfo& info) {
  const bool shown_again = steps.renderer_windows->with([&](WindowList& windows) {
    for (const auto& window : windows) {
      if (!window || !watches(*window, info.window_id)) continue;
      // Reuses a window that was closed but is still listed; with a session it is bound again and
      // so gets a fresh frame channel.
      window->open->store(true);
      if (steps.joined_session) bind_session_window(steps, gui, *window, info.window_id);
      return true;
    }
    return false;
  });
  if (shown_again || !client.open_session_renderer) return;

  bool debug_mode = false;
  {
    auto read = state.settings->read();
    debug_mode = state.settings->value().settings.debug_mode;
  }
  SessionRendererRequest request{
      info.replay_name,
      info.game_version,
      {},
      steps.render_options,
      debug_mode,
      RendererHandles{state.gpu_encoder_warning_suppressed, state.window_sizes, state.save_wakeup},
      info.map_name};
  std::shared_ptr<RendererWindow> window = client.open_session_renderer(std::move(request));
  if (!window) return;
  if (steps.joined_session) {
    bind_session_window(steps, gui, *window, info.window_id);
  } else {
    // Unbound, but it still watches the id, so the next click finds it rather than opening another.
    window->shared->with([&](RendererShared& shared) { shared.session_replay_id = info.window_id; });
  }
  steps.renderer_windows->with([&](WindowList& windows) { windows.push_back(std::move(window)); });
}

void shared_window_row(state::tab_state::TabState& state, SessionSteps& steps, CollabClientSteps& client,
                       const util::ui_channel::GuiHandle& gui, const SharedWindowInfo& info, bool window_open) {
  // The glyph only where the font has it, as every icon label.
  const std::string text = app::menus::icon_label(kWindowGlyphCode, shared_window_title(info.title));
  if (window_open) {
    ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
    return;
  }
  // The button label is the same in each row, so the window id keeps the ImGui ids apart. The mask
  // keeps the low 31 bits, so the cast cannot turn negative: 0x80000001 becomes 1.
  ImGui::PushID(static_cast<int>(info.window_id & 0x7FFFFFFF));
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
  ImGui::SameLine();
  const std::string open(quillhaven_i18n::text("ui.collab.open"));
  if (ImGui::Button(open.c_str())) open_shared_window(state, steps, client, gui, info);
  ImGui::PopID();
}

}  // namespace quillhaven::collab::joined_session
