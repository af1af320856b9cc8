/*
 * Finishes a frame: ages and draws the toast stack in the bottom right corner, wakes the save task
 * if persisted state has changed, and asks for another frame while something is still moving.
 * run_end_of_frame keeps this order and draws the toasts inside the callback of the shared list,
 * so expiry and closing change that list directly. draw_toasts wraps each text itself through
 * wrap_at_spaces, because it must know a toast's height before deciding whether it still fits on
 * the stack.
 */
#include "quillhaven/app/frame/end_of_frame.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "quillhaven_i18n/translations.hpp"

#include <algorithm>
#include <ranges>
#include <utility>
#include <string>

namespace quillhaven::app::frame {

namespace {

using Toast = state::tab_state::Toast;

ImVec4 level_colour(Toast::Level level) {
  switch (level) {
    case Toast::Level::Info: return {0.55F, 0.75F, 1.0F, 1.0F};
    case Toast::Level::Warning: return {1.0F, 0.8F, 0.3F, 1.0F};
    case Toast::Level::Error: return {1.0F, 0.4F, 0.4F, 1.0F};
    case Toast::Level::Success: return {0.45F, 0.9F, 0.5F, 1.0F};
  }
  // Reached only by a value outside the four levels, which is drawn in white.
  return {1.0F, 1.0F, 1.0F, 1.0F};
}

const char* level_icon(Toast::Level level) {
  switch (level) {
    case Toast::Level::Info: return "i";
    case Toast::Level::Warning: return "!";
    case Toast::Level::Error: return "x";
    case Toast::Level::Success: return "ok";
  }
  return "";
}

}  // namespace

// Fills each line with as many words as fit, in whatever unit `measure` returns. With width 5 and
// one unit per character, "ab cd efghijk" gives "ab cd", then "efghi" cut from the long word, then
// "jk". A '\n' always starts a new line.
std::vector<std::string> wrap_at_spaces(std::string_view text, float width,
                                        const std::function<float(std::string_view)>& measure) {
  std::vector<std::string> lines;
  // The end of the code point that starts at `at`.
  auto next_point = [](std::string_view word, std::size_t at) {
    // Bytes of the form 10xxxxxx continue a UTF-8 code point, so a three-byte character is passed
    // in one call and never split.
    ++at;
    while (at < word.size() && (static_cast<unsigned char>(word[at]) & 0xC0U) == 0x80U) ++at;
    return at;
  };
  std::size_t paragraph_start = 0;
  // The `<=` lets an empty last paragraph through: empty text gives one empty line, and "a\n"
  // gives "a" and an empty line.
  while (paragraph_start <= text.size()) {
    const std::size_t paragraph_end = std::min(text.find('\n', paragraph_start), text.size());
    const std::string_view paragraph = text.substr(paragraph_start, paragraph_end - paragraph_start);
    std::string line;
    std::size_t word_start = 0;
    while (word_start <= paragraph.size()) {
      const std::size_t word_end = std::min(paragraph.find(' ', word_start), paragraph.size());
      std::string_view word = paragraph.substr(word_start, word_end - word_start);
      word_start = word_end + 1;
      // Leading and repeated spaces produce empty words; dropping them reduces each run to a
      // single space or none.
      if (word.empty()) continue;
      std::string joined = line.empty() ? std::string(word) : line + " " + std::string(word);
      if (measure(joined) <= width) {
        line = std::move(joined);
        continue;
      }
      // The exchange leaves `line` empty, so the word that did not fit starts a line of its own.
      if (!line.empty()) lines.push_back(std::exchange(line, {}));
      // Only a word wider than a whole line is cut, after the last code point that fits (at least one).
      while (measure(word) > width) {
        // Starting with one whole code point guarantees progress even when the width is smaller
        // than a single character.
        std::size_t cut = next_point(word, 0);
        while (cut < word.size()) {
          const std::size_t end = next_point(word, cut);
          if (measure(word.substr(0, end)) > width) break;
          cut = end;
        }
        // What is left is a single code point wider than the line. It cannot be cut, and without
        // this exit an empty word would be measured next.
        if (cut >= word.size()) break;
        lines.emplace_back(word.substr(0, cut));
        word.remove_prefix(cut);
      }
      // The rest of a cut word stays open, so following words can still join it.
      line = std::string(word);
    }
    lines.push_back(std::move(line));
    paragraph_start = paragraph_end + 1;
  }
  return lines;
}

void draw_toasts(std::vector<Toast>& toasts, float elapsed_seconds, const util::ui_channel::GuiHandle& gui) {
  std::erase_if(toasts, [&](Toast& toast) {
    // A toast without a lifetime does not expire; it stays until it is closed or removed
    // elsewhere.
    if (!toast.lifetime_seconds) return false;
    *toast.lifetime_seconds -= elapsed_seconds;
    return *toast.lifetime_seconds <= 0.0F;
  });
  if (toasts.empty()) return;

  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const ImGuiStyle& style = ImGui::GetStyle();
  constexpr float kMargin = 10.0F;
  constexpr float kCloseRoom = 40.0F;
  constexpr float kBarHeight = 3.0F;
  // No wider than the screen leaves beside its margins, and never so narrow that nothing fits.
  const float widest = std::max(120.0F, viewport->WorkSize.x - 2 * kMargin);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                      ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove;
  // `right` and `bottom` are where the lower right corner of the next toast goes; `bottom` moves
  // up as toasts are drawn.
  const float right = viewport->WorkPos.x + viewport->WorkSize.x - kMargin;
  const float floor = viewport->WorkPos.y + viewport->WorkSize.y - kMargin;
  float bottom = floor;
  const float line = ImGui::GetTextLineHeight();
  const float count_line_height = style.WindowPadding.y * 2 + line;
  const auto measure = [](std::string_view text) { return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x; };
  bool counting_down = false;
  // The list's size stands for "none closed". The erase waits until after the loop, which still
  // uses indices and references into the list.
  std::size_t closed = toasts.size();
  std::size_t waiting = 0;
  // Drawn from the newest up, so the newest sits at the bottom; the newest always shows.
  for (std::size_t i = toasts.size(); i-- > 0;) {
    Toast& toast = toasts[i];
    const char* icon = level_icon(toast.level);
    const float text_x = style.WindowPadding.x + ImGui::CalcTextSize(icon).x + style.ItemSpacing.x;
    // Wider than usual when a word (a file name) would not fit on a line, as far as the screen allows.
    float longest_word = 0.0F;
    for (const auto word : std::views::split(std::string_view(toast.text), ' ')) {
      longest_word = std::max(longest_word, measure(std::string_view(word.begin(), word.end())));
    }
    // With a text_x of 30, a 400 pixel word asks for 470, while short words get 320. The outer min
    // wins on a small screen: a work area 300 wide leaves 280.
    const float width = std::min(widest, std::max(320.0F, longest_word + kCloseRoom + text_x));
    std::string text;
    std::size_t lines = 0;
    for (const std::string& part : wrap_at_spaces(toast.text, width - kCloseRoom - text_x, measure)) {
      if (lines++ > 0) text += '\n';
      text += part;
    }
    // Two lines of 16 pixels with 8 pixels of padding make 48; a time bar with 4 pixels of spacing
    // adds 7, giving 55.
    const float height = style.WindowPadding.y * 2 + static_cast<float>(lines) * line +
                         (toast.lifetime_seconds ? style.ItemSpacing.y + kBarHeight : 0.0F);
    // The stack may use its share of the work area's height, or the toast's own height if that is
    // larger.
    const float top_limit = floor - std::max(viewport->WorkSize.y * TOAST_STACK_SHARE, height);
    // Older toasts may have to be summed up in a count line, so its room is reserved before this
    // toast is accepted.
    const float room_for_count = i > 0 ? count_line_height + kMargin / 2 : 0.0F;
    // The first condition exempts the newest toast. Indices 0 to i then wait, so stopping at i = 2
    // leaves three waiting.
    if (i + 1 < toasts.size() && bottom - height - room_for_count < top_limit) {
      waiting = i + 1;
      break;
    }
    // The pivot of 1, 1 pins the lower right corner, so the window grows up and to the left.
    ImGui::SetNextWindowPos({right, bottom}, ImGuiCond_Always, {1.0F, 1.0F});
    // Equal minimum and maximum widths fix the width and leave the height to the automatic resize.
    ImGui::SetNextWindowSizeConstraints({width, 0.0F}, {width, FLT_MAX});
    const std::string name = "##toast" + std::to_string(i);
    if (ImGui::Begin(name.c_str(), nullptr, kFlags)) {
      // Above every window, a renderer window clicked after the toast appeared included, so no line of it
      // hides under another window's controls.
      ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
      ImGui::TextColored(level_colour(toast.level), "%s", icon);
      ImGui::SameLine();
      // Drawn unformatted, so a percent sign in the message is not read as a format.
      ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
      if (toast.closable) {
        ImGui::SameLine(width - 30.0F);
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::SmallButton("x")) closed = i;
        ImGui::PopID();
      }
      if (toast.lifetime_seconds) {
        counting_down = true;
        ImGui::PushStyleColor(ImGuiCol_PlotHistogram, level_colour(toast.level));
        ImGui::ProgressBar(*toast.lifetime_seconds / Toast::kLifetimeSeconds, {-1.0F, kBarHeight}, "");
        ImGui::PopStyleColor();
      }
      // The height ImGui reports for the window, not the estimate above, places the next toast.
      bottom -= ImGui::GetWindowHeight() + kMargin / 2;
    }
    // ImGui requires End even when Begin returned false.
    ImGui::End();
  }
  if (waiting > 0) {
    // The older toasts wait, still counting down, until the ones below them go.
    ImGui::SetNextWindowPos({right, bottom}, ImGuiCond_Always, {1.0F, 1.0F});
    const float width = std::min(widest, 320.0F);
    ImGui::SetNextWindowSizeConstraints({width, 0.0F}, {width, FLT_MAX});
    if (ImGui::Begin("##toasts_waiting", nullptr, kFlags)) {
      ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
      const std::string more =
          quillhaven_i18n::counted(waiting, "ui.messages.more_notification", "ui.messages.more_notifications");
      ImGui::TextDisabled("%s", more.c_str());
    }
    ImGui::End();
  }
  if (closed < toasts.size()) toasts.erase(toasts.begin() + static_cast<std::ptrdiff_t>(closed));
  // The bars need regular redraws to shrink. When no drawn toast has a time limit, no frame is
  // requested here.
  if (counting_down && gui) gui->request_repaint_after(TOAST_REDRAW_INTERVAL, std::source_location::current());
}

void wake_save_task_if_changed(state::tab_state::TabState& state, std::uint64_t& last_seen_settings_counter) {
  // This only signals the save task; nothing is written on the GUI thread here.
  if (state::tab_state::persisted_changed_since(state, last_seen_settings_counter)) state.save_wakeup->notify_one();
}

void request_frames_while_moving(state::tab_state::TabState& state, const FramePorts& ports,
                                 std::uint64_t last_seen_task_count) {
  const bool moving = ports.windows && ports.windows->renderer_needs_repaint();
  if (moving) state.gui_context->request_repaint(std::source_location::current());
  // A count that differs from the caller's earlier one, higher or lower, means the task list
  // changed, so one more frame is requested to show it.
  if (state.background_tasks.size() != last_seen_task_count)
    state.gui_context->request_repaint(std::source_location::current());
}

void run_end_of_frame(state::tab_state::TabState& state, const FramePorts& ports,
                      std::uint64_t& last_seen_settings_counter, std::uint64_t last_seen_task_count,
                      float elapsed_seconds) {
  // After an idle stretch the frame's time step covers the whole pause; a toast that arrived during it
  // must not expire at once, so the count-down never moves by more than a few redraws at a time.
  const float step = std::min(elapsed_seconds, MAX_TOAST_STEP_SECONDS);
  state.toasts->with([&](std::vector<Toast>& toasts) { draw_toasts(toasts, step, state.gui_context); });
  wake_save_task_if_changed(state, last_seen_settings_counter);
  request_frames_while_moving(state, ports, last_seen_task_count);
}

}  // namespace quillhaven::app::frame
