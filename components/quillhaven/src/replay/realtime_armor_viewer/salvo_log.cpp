/*
 * Draws the incoming-fire panel with ImGui: a clickable strip of health and hits over time, the
 * filters, a scrolling log of salvos, and details of the selected shell. Each frame the rows only
 * report what was clicked, as a SalvoAction or a ShellClick, and apply_salvo_action changes the
 * viewer once the list is drawn. The selection it leaves then sets the model's attitude and the
 * details shown below. Most row texts and labels share one scratch buffer per thread, so a
 * returned view or pointer holds only until the next such text is made.
 */
#include "quillhaven/replay/realtime_armor_viewer/salvo_log.hpp"

#include "quillhaven/replay/realtime_armor_viewer/shell_details.hpp"
#include "quillhaven/replay/timeline_view/palette.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <compare>
#include <string>
#include <string_view>

namespace quillhaven::replay::realtime_armor_viewer {

namespace {

namespace i18n = quillhaven_i18n;
namespace sav = state::armor_viewer;

constexpr float kRecentSeconds = 2.0F;
// The clock must move by more than this many seconds, forwards or backwards, before the list
// scrolls again.
constexpr float kAutoScrollStep = 0.5F;
constexpr float kAttitudeEpsilon = 1e-6F;
constexpr float kStripHeight = 60.0F;
constexpr float kStripFloor = 0.2F;  // of the height, below the health curve, where the ticks stand
// Keeps the minutes well inside the range of long: a clock beyond this shows as 166666:40.
constexpr float kLargestClock = 1.0e7F;
// A code point from the Private Use Area, so it shows only when the loaded font has a glyph for
// it.
constexpr const char* kSeekGlyph = "\uE1A0";

std::string_view tr(std::string_view key) { return i18n::text(key); }

// Texts for this frame's widgets, formatted into a buffer that keeps its storage, so a steady frame
// allocates nothing. Each text is used before the next one is made.
fmt::memory_buffer& scratch_buffer() {
  thread_local fmt::memory_buffer buffer;
  buffer.clear();
  return buffer;
}
// The terminator is added to the buffer but left out of the view's length, so data() can go to
// ImGui calls that want a C string while size() stays the text's own.
std::string_view finished(fmt::memory_buffer& buffer) {
  buffer.push_back('\0');
  return {buffer.data(), buffer.size() - 1};
}
template <class... Args>
std::string_view scratch(fmt::format_string<Args...> format, Args&&... args) {
  fmt::memory_buffer& buffer = scratch_buffer();
  fmt::format_to(std::back_inserter(buffer), format, std::forward<Args>(args)...);
  return finished(buffer);
}
// A catalogue text as a C string.
const char* label(std::string_view key) { return scratch("{}", tr(key)).data(); }

// Appends minutes and two-digit seconds, rounded down: 125.7 gives 2:05. Negative and non-finite
// times give 0:00, since casting NaN or infinity to long would be undefined.
void append_clock(fmt::memory_buffer& out, float seconds) {
  const float t = std::isfinite(seconds) ? std::clamp(seconds, 0.0F, kLargestClock) : 0.0F;
  const auto minutes = static_cast<long>(std::floor(t / 60.0F));
  const auto rest = static_cast<long>(std::fmod(t, 60.0F));
  fmt::format_to(std::back_inserter(out), "{}:{:02}", minutes, rest);
}

// The distance is the mean over the salvo's shells, so 12000 m and 13000 m show as 12.5km. An
// empty group shows 0.0km instead of dividing by zero, and a caliber that is not positive and
// finite is left out.
void append_salvo_row(fmt::memory_buffer& out, const SalvoGroup& group) {
  float total = 0.0F;
  for (const SalvoShell& shell : group.shells) total += shell.range_m;
  const float mean_km = group.shells.empty() ? 0.0F : total / static_cast<float>(group.shells.size()) / 1000.0F;
  append_clock(out, group.first_time);
  fmt::format_to(std::back_inserter(out), " \u2014 {}x ", group.shells.size());
  const float caliber = group.shell.caliber;
  if (caliber > 0 && std::isfinite(caliber)) fmt::format_to(std::back_inserter(out), "{:.0f}mm", caliber);
  fmt::format_to(std::back_inserter(out), " {} \u2022 {} \u2022 {:.1f}km", group.shell_label, group.attacker_name,
                 mean_km);
}

void append_shell_row(fmt::memory_buffer& out, std::size_t number, const SalvoShell& shell) {
  const std::string name = i18n::fill_placeholders(tr("ui.armor.realtime.shell_number"), {{"number", std::to_string(number)}});
  fmt::format_to(std::back_inserter(out), "{} \u2022 {:.1f}km \u2022 {}", name, shell.range_m / 1000.0F,
                 outcome_label(shell.outcome));
}

void plain_text(std::string_view text) { ImGui::TextUnformatted(text.data(), text.data() + text.size()); }

// `text` with its lines ended at blanks so that each fits `width`. ImGui's own wrapping also breaks after a point
// or comma, which splits a range ("2." over "9km"); a word wider than a whole line (a Japanese outcome) is
// broken between its characters.
std::string lines_within(std::string_view text, float width) {
  // Words are placed greedily, with `used` as the width of the line so far. Blanks are written
  // only once the next word is known to fit after them, so leading blanks, trailing blanks and
  // those at a break are dropped. With width 100, words of 60 and 50 take two lines, because 60
  // plus the blank plus 50 is too wide.
  std::string out;
  float used = 0.0F;
  const auto extent = [](std::string_view part) { return ImGui::CalcTextSize(part.data(), part.data() + part.size()).x; };
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t word_start = text.find_first_not_of(' ', at);
    if (word_start == std::string_view::npos) break;
    const std::size_t word_end = std::min(text.find(' ', word_start), text.size());
    const std::string_view blanks = text.substr(at, word_start - at);
    const std::string_view word = text.substr(word_start, word_end - word_start);
    const float word_width = extent(word);
    if (used > 0.0F && used + extent(blanks) + word_width > width) {
      out.push_back('\n');
      used = 0.0F;
    } else if (used > 0.0F) {
      out.append(blanks);
      used += extent(blanks);
    }
    // A word that does not fit here is wider than a full line, because the break above has already
    // given it a line of its own.
    if (used + word_width <= width) {
      out.append(word);
      used += word_width;
    } else {
      for (std::size_t c = 0; c < word.size();) {
        unsigned int code = 0;
        // At least one byte is consumed each turn, so the loop ends even when the decoder reports
        // no length.
        const int length = std::max(1, ImTextCharFromUtf8(&code, word.data() + c, word.data() + word.size()));
        const std::string_view character = word.substr(c, static_cast<std::size_t>(length));
        const float character_width = extent(character);
        // The test on `used` lets a character wider than the line stand alone, without an empty
        // line before it.
        if (used > 0.0F && used + character_width > width) {
          out.push_back('\n');
          used = 0.0F;
        }
        out.append(character);
        used += character_width;
        c += character.size();
      }
    }
    at = word_end;
  }
  return out;
}

// `text` broken at blanks at the right edge of the space left, each line starting where the first does.
void wrapped_text(std::string_view text) { plain_text(lines_within(text, ImGui::GetContentRegionAvail().x)); }

// The height `text` takes broken at blanks within `width`.
float wrapped_height(std::string_view text, float width) {
  const std::string lines = lines_within(text, width);
  return ImGui::CalcTextSize(lines.data(), lines.data() + lines.size()).y;
}

// A one-shell salvo's text: the row and its shell's outcome.
std::string_view single_salvo_text(const SalvoGroup& group) {
  // The row and the outcome go into one buffer in a single pass. This works because outcome_label
  // returns a view of its own and does not touch the scratch buffer.
  fmt::memory_buffer& buffer = scratch_buffer();
  append_salvo_row(buffer, group);
  if (!group.shells.empty()) {
    fmt::format_to(std::back_inserter(buffer), "  {}", outcome_label(group.shells.front().outcome));
  }
  return finished(buffer);
}

ImU32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) { return IM_COL32(r, g, b, a); }
ImU32 theme_u32(const sav::ThemeColor& color, bool dark, std::uint8_t alpha = 255) {
  const auto c = sav::theme_rgb(color, dark);
  return rgb(c[0], c[1], c[2], alpha);
}

// The selection colour with its fade for recent rows, in ImGui's straight alpha.
ImU32 recent_from(ImU32 selected) {
  // recent_fill scales premultiplied colour, while ImGui's colours are straight, so the colour is
  // multiplied by its alpha, faded and divided again. White at alpha 200 becomes 200 in all four
  // parts, fades to 90, and comes back as white at alpha 90: the hue stays and only the opacity
  // drops.
  const ImVec4 c = ImGui::ColorConvertU32ToFloat4(selected);
  const auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v * 255.0F), 0L, 255L)); };
  const auto faded = recent_fill({byte(c.x * c.w), byte(c.y * c.w), byte(c.z * c.w), byte(c.w)});
  // A fully faded colour has no alpha to divide by, so it becomes transparent black.
  if (faded[3] == 0) return 0;
  const auto straight = [&](std::uint8_t part) {
    return static_cast<std::uint8_t>(std::min(255L, std::lround(part * 255.0F / faded[3])));
  };
  return rgb(straight(faded[0]), straight(faded[1]), straight(faded[2]), faded[3]);
}

// Background colours for the log's rows. A one-shell row takes the selected fill first, then the
// recent one, then the normal one; the shell rows inside an open salvo use only selected and
// normal.
struct RowFills {
  ImU32 selected = 0;
  ImU32 recent = 0;
  ImU32 normal = 0;
};

// Paints straight into the window's draw list without moving the cursor, so a row's text must be
// drawn after it or the fill would cover it. The border is at least one pixel wide even when the
// style has frame borders turned off.
void frame_rect(ImVec2 min, ImVec2 max, ImU32 fill) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImGuiStyle& style = ImGui::GetStyle();
  draw->AddRectFilled(min, max, fill, style.FrameRounding);
  draw->AddRect(min, max, ImGui::GetColorU32(ImGuiCol_Border), style.FrameRounding, 0,
                std::max(1.0F, style.FrameBorderSize));
}

bool seek_button() {
  const bool pressed = ImGui::SmallButton(scratch("{}##seek", kSeekGlyph).data());
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", label("ui.armor.realtime.seek_to_salvo"));
  return pressed;
}

// Finds the one shell the selection stands for, with its salvo, or two nulls. A selected salvo
// counts only when it holds exactly one shell and that shell has a trajectory. The pointers lead
// into viewer.salvos and hold only while that list is unchanged.
std::pair<const SalvoGroup*, const SalvoShell*> selected_pair(const RealtimeArmorViewer& viewer) {
  if (const auto* hit = std::get_if<SelectedShell>(&viewer.selection)) {
    for (const SalvoGroup& group : viewer.salvos) {
      for (const SalvoShell& shell : group.shells) {
        // A shell without a trajectory has an empty optional here, which never equals an id.
        if (shell.trajectory == hit->hit_id) return {&group, &shell};
      }
    }
    return {nullptr, nullptr};
  }
  if (const auto* salvo = std::get_if<SelectedSalvo>(&viewer.selection)) {
    const auto at = viewer.salvo_index.find(salvo->key);
    // The position from the index is checked against the list before use, so an entry past the end
    // means no selection instead of a read out of bounds.
    if (at == viewer.salvo_index.end() || at->second >= viewer.salvos.size()) return {nullptr, nullptr};
    const SalvoGroup& group = viewer.salvos[at->second];
    if (group.shells.size() == 1 && group.shells.front().trajectory) return {&group, &group.shells.front()};
  }
  return {nullptr, nullptr};
}

SalvoAction salvo_row(const SalvoGroup& group, std::size_t index, const SalvoSelection& selection,
                      const RowFills& fills, float clock, ShellClick& click) {
  // A salvo of several shells becomes a tree node with buttons, and any other becomes one
  // clickable box. Clicks on the salvo itself come back as the returned action, while clicks on
  // shells inside an open node go out through `click`.
  SalvoAction action;
  // The id scope keeps the fixed names below, such as ##box and ##seek, distinct from row to row.
  ImGui::PushID(static_cast<int>(std::min<std::size_t>(index, INT32_MAX)));
  const bool selected = salvo_selected(selection, group.key);
  if (group.shells.size() > 1) {
    const bool open =
        ImGui::TreeNodeEx(scratch("salvo_group_{}", index).data(), ImGuiTreeNodeFlags_AllowItemOverlap, "%s", "");
    ImGui::SameLine();
    if (seek_button()) action = SeekToSalvo{group.first_time};
    ImGui::SameLine();
    const std::string_view toggle = selected ? tr("ui.armor.realtime.deselect") : tr("ui.armor.realtime.select_all");
    if (ImGui::SmallButton(scratch("{}##toggle", toggle).data())) action = ToggleSalvo{group.key};
    // The text beside the buttons, or under them when they leave less than half the row: a narrow panel
    // shows the whole row on as many lines as it takes.
    const ImGuiWindow* window = ImGui::GetCurrentWindowRead();
    // The space left after the last button, measured from where the previous line ended. In a row
    // 300 wide with 192 left, the text goes beside the buttons; with 112 left, it goes under them
    // at full width.
    const float room =
        ImGui::GetContentRegionMaxAbs().x - window->DC.CursorPosPrevLine.x - ImGui::GetStyle().ItemSpacing.x;
    if (room >= 0.5F * ImGui::GetContentRegionAvail().x) ImGui::SameLine();
    wrapped_text(salvo_row_text(group));
    if (open) {
      salvo_shell_rows(group, selection, fills.selected, fills.normal, click, group.key);
      // An open node has pushed an indent and an id, so the pop belongs only in this branch.
      ImGui::TreePop();
    }
  } else {
    const ImGuiStyle& style = ImGui::GetStyle();
    constexpr float kMargin = 6.0F;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0F);
    // The box grows with its text, which breaks at the box's inner edge rather than running past it.
    const float seek_width = ImGui::CalcTextSize(kSeekGlyph).x + 2 * style.FramePadding.x;
    // The width left once both margins, the seek button and the gap after it are taken off. The
    // text is drawn below in this same width, so the height measured here matches the lines that
    // appear.
    const float text_width = width - 2 * kMargin - seek_width - style.ItemSpacing.x;
    const float text_height = wrapped_height(single_salvo_text(group), text_width) + 2 * style.FramePadding.y;
    const ImVec2 size(width, std::max(ImGui::GetFrameHeight(), text_height) + 2 * kMargin);
    // The button covers the whole box and is submitted first. Allowing overlap lets the seek
    // button, which comes later on top of it, receive its own clicks.
    const bool box_clicked = ImGui::InvisibleButton("##box", size);
    ImGui::SetItemAllowOverlap();
    const ImU32 fill = selected ? fills.selected : salvo_recent(group, clock) ? fills.recent : fills.normal;
    frame_rect(start, ImVec2(start.x + size.x, start.y + size.y), fill);
    ImGui::SetCursorScreenPos(ImVec2(start.x + kMargin, start.y + kMargin));
    const bool seek = seek_button();
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    plain_text(lines_within(single_salvo_text(group), start.x + width - kMargin - ImGui::GetCursorScreenPos().x));
    // The seek button and text have moved the cursor inside the box, so it is put below the box
    // again, and the empty item makes the layout take in the new position.
    ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + size.y + style.ItemSpacing.y));
    ImGui::Dummy(ImVec2(0, 0));
    // Seeking comes before the box's own click, so one press cannot both seek and change the
    // selection.
    if (seek) {
      action = SeekToSalvo{group.first_time};
    } else if (box_clicked && !group.shells.empty()) {
      const SalvoShell& shell = group.shells.front();
      // A shell that has a trajectory is toggled by its id. One without is named by its position,
      // 0 as the only shell, and gets its id when the action is applied.
      action = shell.trajectory ? SalvoAction(ToggleShell{*shell.trajectory, group.key})
                                : SalvoAction(PickShell{0, group.key});
    }
  }
  ImGui::PopID();
  return action;
}

// One row per salvo in list order, scrolling to `target`; the last row that asked for something wins.
SalvoAction salvo_log_rows(const RealtimeArmorViewer& viewer, std::optional<std::size_t> target, const RowFills& fills,
                           float clock, ShellClick& click) {
  SalvoAction action;
  for (std::size_t i = 0; i < viewer.salvos.size(); ++i) {
    // An empty target equals no index, so the list then keeps the scroll position the user left.
    // The 0.5 asks for the middle of the view.
    if (target == i) ImGui::SetScrollHereY(0.5F);
    SalvoAction row = salvo_row(viewer.salvos[i], i, viewer.selection, fills, clock, click);
    if (!std::holds_alternative<std::monostate>(row)) action = row;
  }
  return action;
}

// The text of a shell row, already broken into its lines, drawn inside its frame in the default text colour.
void shell_row_label(ImVec2 at, std::string_view lines) {
  // Drawing through the draw list leaves the cursor alone, so the row takes up only the size its
  // invisible button reserved.
  ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), lines.data(), lines.data() + lines.size());
}

void hit_strip(RealtimeArmorViewer& viewer, const window::ShipHitHistory& history, float clock, bool dark) {
  const auto span = strip_span(history);
  if (!span) return;
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0F);
  // Reserves the strip's place in the layout and receives its clicks; what is seen is painted over
  // this area by hand.
  ImGui::InvisibleButton("hit_strip", ImVec2(width, kStripHeight));
  const bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  const ImVec2 max(min.x + width, min.y + kStripHeight);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // With a height of 60 and a share of 0.2, the ticks take the bottom 12 pixels and the health
  // curve the 48 above them.
  const float floor = max.y - kStripFloor * kStripHeight;
  const ImU32 tick = theme_u32(sav::kGreen, dark, 140);
  // A tick at either end stays half its width inside the strip, where it shows.
  const auto inside = [&](float x) { return std::clamp(x, min.x + 0.5F, std::max(max.x - 0.5F, min.x + 0.5F)); };
  for (const window::ShipHitRecord& record : history.hits) {
    const float x = inside(strip_x(*span, min.x, width, record.clock));
    draw->AddLine(ImVec2(x, floor), ImVec2(x, max.y), tick, 1.0F);
  }
  if (history.health.size() >= 2) {
    thread_local std::vector<ImVec2> curve;  // keeps its storage from frame to frame
    curve.clear();
    for (const auto& [time, sample] : history.health) {
      // A sample without a positive maximum, or with a ratio that is not finite, is drawn as full
      // health. The ratio is clamped, so the curve stays in its band: 0.5 lies 24 pixels above the
      // floor.
      float f = sample.maximum > 0 ? sample.current / sample.maximum : 1.0F;
      if (!std::isfinite(f)) f = 1.0F;
      f = std::clamp(f, 0.0F, 1.0F);
      curve.emplace_back(strip_x(*span, min.x, width, time), floor - (kStripHeight - kStripFloor * kStripHeight) * f);
    }
    draw->AddPolyline(curve.data(), static_cast<int>(curve.size()), theme_u32(sav::kGreen, dark), 0, 1.5F);
  }
  // strip_x clamps, so a clock outside the recorded span puts the marker at the nearer end.
  const float marker = strip_x(*span, min.x, width, clock);
  draw->AddLine(ImVec2(marker, min.y), ImVec2(marker, max.y), dark ? rgb(0xE8, 0xE5, 0xDC) : rgb(0x0A, 0x0A, 0x08),
                1.5F);
  const ImU32 label_colour = theme_u32(sav::kGrey, dark);
  constexpr float kLabelSize = 9.0F;
  ImFont* font = ImGui::GetFont();
  // `first` and `last` name the same buffer. The first clock has to be drawn before scratch_buffer
  // is called again, since that call clears it.
  fmt::memory_buffer& first = scratch_buffer();
  append_clock(first, span->first);
  draw->AddText(font, kLabelSize, ImVec2(min.x + 2, min.y + 1), label_colour, first.data(),
                first.data() + first.size());
  fmt::memory_buffer& last = scratch_buffer();
  append_clock(last, span->last);
  const float last_width = font->CalcTextSizeA(kLabelSize, FLT_MAX, 0.0F, last.data(), last.data() + last.size()).x;
  draw->AddText(font, kLabelSize, ImVec2(max.x - 2 - last_width, min.y + 1), label_colour, last.data(),
                last.data() + last.size());
  if (clicked && ImGui::IsMousePosValid()) {
    // The click is turned into a time on the same axis the ticks were drawn on, and sent only when
    // there is a command channel.
    const float t = strip_time_at(*span, min.x, width, ImGui::GetIO().MousePos.x);
    if (viewer.playback_commands) window::send_command(*viewer.playback_commands, window::PlaybackCommand::seek(t));
  }
}

// The result may point into the scratch buffer, so it has to be passed straight to the widget. An
// attacker that the filter names but the list does not contain shows as Unknown.
const char* filter_preview(const RealtimeArmorViewer& viewer) {
  const auto* only = std::get_if<OnlyAttacker>(&viewer.attacker_filter);
  if (only == nullptr) return label("ui.armor.realtime.all_enemies");
  const auto found = std::ranges::find(viewer.attackers, only->id, &BridgePlayer::entity_id);
  if (found == viewer.attackers.end()) return "Unknown";
  return scratch("{} ({})", found->player_name, found->ship_name).data();
}

// "{salvos} salvos, {shells} shells tracked", made again only when a count or the language changes.
std::string_view tracked_text(std::size_t salvos, std::size_t shells) {
  thread_local std::string text;
  thread_local std::size_t last_salvos = SIZE_MAX, last_shells = SIZE_MAX;
  thread_local const char* last_locale = nullptr;
  // Languages are compared by the address of their code, not by its characters, which costs
  // nothing per frame. The SIZE_MAX starting counts make the first call build the text.
  const char* locale = i18n::current_locale_code().data();
  if (salvos != last_salvos || shells != last_shells || locale != last_locale) {
    text = i18n::fill_placeholders(tr("ui.armor.realtime.tracked"),
                                   {{"salvos", std::to_string(salvos)}, {"shells", std::to_string(shells)}});
    last_salvos = salvos;
    last_shells = shells;
    last_locale = locale;
  }
  return text;
}

// The selectable has a hidden label and the text is painted over it, because ImGui would cut a
// player's name at "##" and use it as the widget's id. The id given by the caller keeps entries
// with equal text apart.
bool plain_selectable(std::string_view text, bool selected, int id) {
  ImGui::PushID(id);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::CalcTextSize(text.data(), text.data() + text.size()).x, 1.0F);
  const bool clicked = ImGui::Selectable("##entry", selected, 0, ImVec2(width, ImGui::GetTextLineHeight()));
  ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), text.data(), text.data() + text.size());
  ImGui::PopID();
  return clicked;
}

}  // namespace

std::string clock_text(float seconds) {
  fmt::memory_buffer out;
  append_clock(out, seconds);
  return fmt::to_string(out);
}

// Known kinds give a catalogue text and the rest fall through to the outcome's own string. That
// view lives only as long as `outcome`.
std::string_view outcome_label(const HitOutcome& outcome) {
  switch (outcome.kind) {
    case HitOutcome::Kind::Penetration: return tr("ui.armor.outcome.penetration");
    case HitOutcome::Kind::Citadel: return tr("ui.armor.outcome.citadel");
    case HitOutcome::Kind::Ricochet: return tr("ui.armor.outcome.ricochet");
    case HitOutcome::Kind::Shatter: return tr("ui.armor.outcome.shatter");
    case HitOutcome::Kind::Overpenetration: return tr("ui.armor.outcome.overpenetration");
    case HitOutcome::Kind::Underwater: return tr("ui.armor.outcome.underwater");
    case HitOutcome::Kind::Other: break;
  }
  return outcome.other;
}

std::string_view salvo_row_text(const SalvoGroup& group) {
  fmt::memory_buffer& buffer = scratch_buffer();
  append_salvo_row(buffer, group);
  return finished(buffer);
}

std::string_view shell_row_text(std::size_t number, const SalvoShell& shell) {
  fmt::memory_buffer& buffer = scratch_buffer();
  append_shell_row(buffer, number, shell);
  return finished(buffer);
}

std::string attacker_label(const BridgePlayer& attacker) {
  return fmt::format("{} ({})", attacker.player_name, attacker.ship_name);
}

bool shell_row_selected(const SalvoSelection& selection, const SalvoShell& shell) {
  const auto* hit = std::get_if<SelectedShell>(&selection);
  return hit != nullptr && shell.trajectory == hit->hit_id;
}

// A salvo also counts as selected when the selection is one of its shells, so its row stays
// highlighted while a single shell is examined.
bool salvo_selected(const SalvoSelection& selection, SalvoKey key) {
  if (const auto* salvo = std::get_if<SelectedSalvo>(&selection)) return salvo->key == key;
  if (const auto* hit = std::get_if<SelectedShell>(&selection)) return hit->key == key;
  return false;
}

// Looks both ways in time: at clock 100, salvos from 98.1 and 101.9 are recent, but one from
// exactly 98.0 is not.
bool salvo_recent(const SalvoGroup& group, float clock) { return std::abs(group.first_time - clock) < kRecentSeconds; }

// Expects premultiplied colour, where scaling all four parts alike fades it without changing the
// hue: 200 becomes 90.
std::array<std::uint8_t, 4> recent_fill(std::array<std::uint8_t, 4> premultiplied_selected) {
  std::array<std::uint8_t, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    out[i] = static_cast<std::uint8_t>(std::clamp(std::lround(premultiplied_selected[i] * 0.45F), 0L, 255L));
  }
  return out;
}

// Widens a shell click to the action type; a click that holds neither kind becomes the empty
// action.
SalvoAction as_action(const ShellClick& click) {
  if (const auto* hit = std::get_if<ToggleShell>(&click)) return *hit;
  if (const auto* index = std::get_if<PickShell>(&click)) return *index;
  return {};
}

void apply_salvo_action(RealtimeArmorViewer& viewer, const SalvoAction& action) {
  if (std::holds_alternative<std::monostate>(action)) return;
  // Seeking returns early, so it leaves the selection and the list's automatic scrolling as they
  // were.
  if (const auto* seek = std::get_if<SeekToSalvo>(&action)) {
    if (viewer.playback_commands)
      window::send_command(*viewer.playback_commands, window::PlaybackCommand::seek(seek->time));
    return;
  }
  if (const auto* toggle = std::get_if<ToggleSalvo>(&action)) {
    const auto* current = std::get_if<SelectedSalvo>(&viewer.selection);
    // Toggling the salvo that is already selected clears the selection and simulates nothing.
    // Another salvo is simulated before it becomes the selection.
    if (current != nullptr && current->key == toggle->key) {
      viewer.selection = std::monostate{};
    } else {
      simulate_salvo(viewer, toggle->key);
      viewer.selection = SelectedSalvo{toggle->key};
    }
  } else if (const auto* hit = std::get_if<ToggleShell>(&action)) {
    const auto* current = std::get_if<SelectedShell>(&viewer.selection);
    if (current != nullptr && current->hit_id == hit->hit_id) {
      viewer.selection = std::monostate{};
    } else {
      // The two types order their fields differently: ToggleShell is built with the id first,
      // SelectedShell with the key first.
      viewer.selection = SelectedShell{hit->key, hit->hit_id};
    }
  } else if (const auto* pick = std::get_if<PickShell>(&action)) {
    // The picked shell had no trajectory when it was drawn, so its salvo is simulated first and
    // the shell is then looked up again by key and index. The whole salvo stays selected if the
    // shell still has none.
    simulate_salvo(viewer, pick->key);
    viewer.selection = SelectedSalvo{pick->key};
    if (const auto at = viewer.salvo_index.find(pick->key);
        at != viewer.salvo_index.end() && at->second < viewer.salvos.size()) {
      const SalvoGroup& group = viewer.salvos[at->second];
      if (pick->index < group.shells.size() && group.shells[pick->index].trajectory)
        viewer.selection = SelectedShell{pick->key, *group.shells[pick->index].trajectory};
    }
  }
  // Any click in the log is the user looking at something: the list stops following the clock.
  viewer.auto_scroll = false;
  viewer.selection_changed = true;
  viewer.needs_repaint = true;
}

const SalvoShell* selected_single_shell(const RealtimeArmorViewer& viewer) { return selected_pair(viewer).second; }

// Turns the model to the roll and yaw the target had for the selected shell, or back to zero when
// no single shell is selected or a value is missing. It runs each frame, so a redraw is requested
// only when an angle really changes.
void follow_selected_attitude(RealtimeArmorViewer& viewer) {
  const SalvoShell* shell = selected_single_shell(viewer);
  const float roll = shell != nullptr ? shell->target_roll.value_or(0.0F) : 0.0F;
  const float yaw = shell != nullptr ? shell->target_yaw.value_or(0.0F) : 0.0F;
  auto& view = viewer.pane.viewport;
  const bool changed = std::abs(view.roll - roll) > kAttitudeEpsilon || std::abs(view.tilt - yaw) > kAttitudeEpsilon;
  view.roll = roll;
  view.tilt = yaw;
  if (changed) view.needs_redraw = true;
}

std::optional<std::size_t> auto_scroll_target(RealtimeArmorViewer& viewer, float clock) {
  // The clock is stored only when a step is taken, so small moves add up: at 0.1 s a frame, the
  // list scrolls about every sixth frame. The negated comparison also turns away a NaN clock.
  if (!viewer.auto_scroll || !(std::abs(clock - viewer.auto_scroll_clock) > kAutoScrollStep)) return std::nullopt;
  viewer.auto_scroll_clock = clock;
  // Searching from the end gives the last listed salvo fired at or before the clock: with salvos
  // at 10, 20 and 30 and a clock of 25, that is index 1. strong_order orders NaN times too, where
  // a plain comparison would not.
  for (std::size_t i = viewer.salvos.size(); i-- > 0;) {
    if (std::strong_order(viewer.salvos[i].first_time, clock) <= 0) return i;
  }
  return std::nullopt;
}

// The time axis needs at least one health sample; hits alone give none. Hits with a non-finite
// clock are ignored so that they cannot spoil the ends.
std::optional<StripSpan> strip_span(const window::ShipHitHistory& history) {
  if (history.health.empty()) return std::nullopt;
  float first = history.health.begin()->first;
  float last = history.health.rbegin()->first;
  // A hit before the first or after the last health sample widens the axis, so its tick has a place.
  for (const window::ShipHitRecord& record : history.hits) {
    if (!std::isfinite(record.clock)) continue;
    first = std::min(first, record.clock);
    last = std::max(last, record.clock);
  }
  float span = last - first;
  // The span is at least one second, so strip_x never divides by zero. Samples from 10.0 to 10.4
  // give a span of 1 while `last` stays 10.4. Written as a negation, the test catches NaN as well.
  if (!(span >= 1.0F) || !std::isfinite(span)) span = 1.0F;
  return StripSpan{first, last, span};
}

// With first 100, span 200, left 10 and width 400, time 150 lands at 110. Times outside the span
// stick to the nearer end, and non-finite results go to the left edge.
float strip_x(const StripSpan& span, float left, float width, float time) {
  float f = (time - span.first) / span.span;
  if (!std::isfinite(f)) f = 0.0F;
  return left + std::clamp(f, 0.0F, 1.0F) * width;
}

// The inverse of strip_x: with the same numbers, a pointer at 110 gives time 150. A pointer beyond
// either end gives that end of the axis, and a width of zero gives the first time.
float strip_time_at(const StripSpan& span, float left, float width, float pointer_x) {
  float f = width > 0 ? (pointer_x - left) / width : 0.0F;
  if (!std::isfinite(f)) f = 0.0F;
  return span.first + std::clamp(f, 0.0F, 1.0F) * span.span;
}

bool attacker_filter_options(AttackerFilter& filter, std::string_view all_label,
                             std::span<const BridgePlayer> attackers) {
  // Reports true only when the choice differs from the current one, so clicking the selected entry
  // again does not make the caller reset the viewer. The id -1 keeps the first entry apart from
  // the attackers, which count from 0.
  bool changed = false;
  const bool all = std::holds_alternative<AllEnemies>(filter);
  if (plain_selectable(all_label, all, -1) && !all) {
    filter = AllEnemies{};
    changed = true;
  }
  for (std::size_t i = 0; i < attackers.size(); ++i) {
    const auto* only = std::get_if<OnlyAttacker>(&filter);
    const bool selected = only != nullptr && only->id == attackers[i].entity_id;
    if (plain_selectable(attacker_label(attackers[i]), selected,
                         static_cast<int>(std::min<std::size_t>(i, INT32_MAX))) &&
        !selected) {
      filter = OnlyAttacker{attackers[i].entity_id};
      changed = true;
    }
  }
  return changed;
}

// Writes to `click` only when a row is pressed and otherwise leaves it alone, so one ShellClick
// can be passed through all the salvos of a frame. The two fills have the same type, so swapping
// them would compile.
void salvo_shell_rows(const SalvoGroup& group, const SalvoSelection& selection, std::uint32_t selected_fill,
                      std::uint32_t normal_fill, ShellClick& click, SalvoKey key) {
  const ImVec2 pad(8.0F, 2.0F);
  for (std::size_t i = 0; i < group.shells.size(); ++i) {
    const SalvoShell& shell = group.shells[i];
    ImGui::PushID(static_cast<int>(std::min<std::size_t>(i, INT32_MAX)));
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0F);
    // Broken at blanks within the frame, once for its height and its drawing.
    const std::string lines = lines_within(shell_row_text(i + 1, shell), width - 2 * pad.x);
    const ImVec2 size(width, ImGui::CalcTextSize(lines.data(), lines.data() + lines.size()).y + 2 * pad.y);
    if (ImGui::InvisibleButton("##shell", size)) {
      if (shell.trajectory) {
        click = ToggleShell{*shell.trajectory, key};
      } else {
        click = PickShell{i, key};
      }
    }
    frame_rect(start, ImVec2(start.x + size.x, start.y + size.y),
               shell_row_selected(selection, shell) ? selected_fill : normal_fill);
    shell_row_label(ImVec2(start.x + pad.x, start.y + pad.y), lines);
    ImGui::PopID();
  }
}

void incoming_fire_panel(RealtimeArmorViewer& viewer) {
  const bool dark = timeline_view::dark_visuals();
  plain_text(tr("ui.armor.realtime.incoming_fire"));
  // The clock is copied out once, so everything drawn in this frame uses the same time. Without a
  // bridge it is 0.
  const float clock = viewer.bridge ? viewer.bridge->with([](const window::ArmorBridge& b) { return b.clock; }) : 0.0F;
  if (viewer.ship_hits && !viewer.ship_hits->health.empty()) hit_strip(viewer, *viewer.ship_hits, clock, dark);

  plain_text(tr("ui.armor.realtime.attacker_filter"));
  bool filters_changed = false;
  if (ImGui::BeginCombo("##attacker_selector", filter_preview(viewer))) {
    // The |= operator evaluates its right side whatever the flag holds, so every control is drawn
    // each frame. A short-circuiting || would make the later ones vanish in the frame where an
    // earlier one changed.
    filters_changed |=
        attacker_filter_options(viewer.attacker_filter, tr("ui.armor.realtime.all_enemies"), viewer.attackers);
    ImGui::EndCombo();
  }
  filters_changed |= ImGui::Checkbox(label("ui.armor.realtime.show_secondaries"), &viewer.show_secondaries);
  filters_changed |= ImGui::Checkbox(label("ui.armor.continue_ricochet"), &viewer.pane.continue_past_ricochet);
  // One reset answers all the filter changes of the frame, and it comes before the salvos are
  // counted and listed below.
  if (filters_changed) {
    reset(viewer);
    viewer.needs_repaint = true;
  }
  ImGui::Checkbox(label("ui.armor.realtime.auto_scroll"), &viewer.auto_scroll);
  ImGui::SameLine();
  {
    fmt::memory_buffer& now = scratch_buffer();
    append_clock(now, clock);
    plain_text(finished(now));
  }
  std::size_t shells = 0;
  for (const SalvoGroup& group : viewer.salvos) shells += group.shells.size();
  plain_text(tracked_text(viewer.salvos.size(), shells));
  ImGui::Separator();

  const std::optional<std::size_t> target = auto_scroll_target(viewer, clock);
  RowFills fills;
  fills.selected = ImGui::GetColorU32(ImGuiCol_Header);
  fills.recent = recent_from(fills.selected);
  fills.normal = ImGui::GetColorU32(ImGuiCol_FrameBg);
  SalvoAction action;
  ShellClick click;
  // The log takes 40% of the height left, leaving room for the shell's details. It stays at least
  // 1 because BeginChild reads zero and negative sizes as relative to the space available.
  const float height = std::max(ImGui::GetContentRegionAvail().y * 0.4F, 1.0F);
  if (ImGui::BeginChild("salvo_log_scroll", ImVec2(0, height), false)) {
    action = salvo_log_rows(viewer, target, fills, clock, click);
  }
  // ImGui requires EndChild even when BeginChild returned false, so it stands outside the
  // condition.
  ImGui::EndChild();
  // A button or box on a salvo row takes precedence; a click on a shell inside an open salvo
  // counts only when no row asked for anything.
  if (std::holds_alternative<std::monostate>(action)) action = as_action(click);
  // Applied only now that the loop over the salvos is done, so that simulating or selecting cannot
  // disturb the list while it is being drawn.
  apply_salvo_action(viewer, action);

  follow_selected_attitude(viewer);
  // Looked up after the action, so a shell clicked in this frame has its details shown in the same
  // frame.
  const auto [group, shell] = selected_pair(viewer);
  if (group != nullptr && shell != nullptr) {
    ImGui::Separator();
    shell_details(viewer, *group, *shell);
  }
}

}  // namespace quillhaven::replay::realtime_armor_viewer
