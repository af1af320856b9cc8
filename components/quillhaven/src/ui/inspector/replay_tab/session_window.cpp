// The Session popover and its rows. Names and titles from peers reach ImGui only as unformatted text, and
// widget ids come from user and board ids, never from those texts.
#include "quillhaven/ui/inspector/replay_tab/session_window.hpp"

#include "krev_core/unicode.hpp"
#include "krev_core/utf8.hpp"
#include "quillhaven/app/menus/menus.hpp"
#include "quillhaven/app/ui_text/contrast.hpp"
#include "quillhaven/collab/joined_session/shared_window_row.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

namespace quillhaven::ui::inspector::replay_tab {

namespace {

using replay::session_steps::PeerRole;
using state::tab_state::Toast;

// Icon code points in the private use area, which carry no meaning outside an icon font. That is
// why they are drawn through helpers that check the font first. All of them fit in 16 bits and
// survive the cast to ImWchar in either of its widths.
constexpr char32_t kClipboardGlyph = 0xE196;
constexpr char32_t kBrowserGlyph = 0xE0F4;
constexpr char32_t kEyeGlyph = 0xE220;
constexpr char32_t kEyeOffGlyph = 0xE224;
constexpr char32_t kCopyGlyph = 0xE1CA;
constexpr char32_t kPersonsGlyph = 0xE4D6;
constexpr char32_t kCrownGlyph = 0xE614;

// Opaque colour with 8 bits per channel; themed() adds the full alpha.
struct Rgb {
  std::uint8_t r, g, b;
};
// Colours come in pairs, the first for a dark background and the second for a light one. Keep the
// order when passing them to themed().
constexpr Rgb kErrorDark{242, 114, 124};
constexpr Rgb kErrorLight{168, 31, 42};
constexpr Rgb kHostCrownDark{229, 193, 88};
constexpr Rgb kHostCrownLight{119, 88, 0};
constexpr Rgb kCoHostCrownDark{240, 155, 192};
constexpr Rgb kCoHostCrownLight{163, 50, 112};

// Averages the red, green and blue of the window background and ignores alpha. A background of
// 0.1, 0.1, 0.13 averages 0.11 and counts as dark; exactly 0.5 is still dark.
bool dark_style() {
  const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  return (bg.x + bg.y + bg.z) / 3.0F <= 0.5F;
}

// The style is read on each call, so a change of theme shows in the next frame without any cached
// colour to refresh.
ImU32 themed(Rgb dark, Rgb light) {
  const Rgb c = dark_style() ? dark : light;
  return IM_COL32(c.r, c.g, c.b, 255);
}

ImU32 error_colour() { return themed(kErrorDark, kErrorLight); }

// Returns an owned string because callers append a "##" id to it or need a null-terminated c_str()
// for ImGui.
std::string tr(std::string_view key) { return std::string(quillhaven_i18n::text(key)); }

// A one-glyph text; empty where the font lacks the glyph.
std::string glyph(char32_t code) {
  std::string out;
  const ImFont* font = ImGui::GetFont();
  // The lookup without fallback returns null for a missing glyph. The ordinary lookup would return
  // the font's replacement glyph, and the callers' own fallbacks would never be used.
  if (font != nullptr && font->FindGlyphNoFallback(static_cast<ImWchar>(code)) != nullptr) {
    krev_core::append_utf8(out, code);
  }
  return out;
}

// A glyph-only button; a font without the glyph shows `fallback`.
bool glyph_button(char32_t code, std::string_view fallback, const char* id) {
  std::string label = glyph(code);
  if (label.empty()) label = fallback;
  // ImGui does not draw what follows "##" but includes it in the widget id, so two buttons with
  // the same glyph stay distinct.
  label += "##";
  label += id;
  return ImGui::Button(label.c_str());
}

// Passing the end pointer means the view need not be null-terminated. A percent sign in a peer's
// name is drawn as it is, since no format string is involved.
void text(std::string_view value) { ImGui::TextUnformatted(value.data(), value.data() + value.size()); }

void coloured_text(ImU32 colour, std::string_view value) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  text(value);
  ImGui::PopStyleColor();
}

void weak_text(std::string_view value) { coloured_text(ImGui::GetColorU32(ImGuiCol_TextDisabled), value); }

void heading(std::string_view value) { text(value); }

// Tests the item submitted last, so it must follow directly after the widget it describes. Another
// item in between would take over the tooltip.
void hover(std::string_view value) {
  if (!ImGui::IsItemHovered()) return;
  ImGui::BeginTooltip();
  text(value);
  ImGui::EndTooltip();
}

// The dummy adds its height as an item of its own, so the style's item spacing comes on top of
// `points`.
void space(float points) { ImGui::Dummy(ImVec2(0.0F, points)); }

void gap_separator() {
  space(4.0F);
  ImGui::Separator();
  space(4.0F);
}

// Puts the next item at the row's right end.
void right_aligned(float width) {
  ImGui::SameLine();
  const float x = ImGui::GetWindowContentRegionMax().x - width;
  if (x > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(x);
}

// The third argument leaves the "##" suffix out of the measurement; without it the hidden id would
// widen the result and push the button too far left. The padding is counted once for each side.
float small_button_width(const std::string& label) {
  return ImGui::CalcTextSize(label.c_str(), nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2.0F;
}

void spinner() {
  const float side = ImGui::GetFrameHeight();
  // The position is read before the dummy moves the cursor on. The dummy reserves the square in
  // the layout, and the arc is then painted over it through the draw list, which takes no space
  // itself.
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(side, side));
  const ImVec2 centre(origin.x + side * 0.5F, origin.y + side * 0.5F);
  const float radius = side * 0.35F;
  // The angle grows by 6 radians a second, so a full turn takes about 1.05 seconds. The arc spans
  // 4.2 radians, roughly 241 degrees, and the remaining gap makes the turning visible.
  const float start = static_cast<float>(ImGui::GetTime()) * 6.0F;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PathArcTo(centre, radius, start, start + 4.2F, 16);
  draw->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2.0F);
}

void colour_dot(const SessionUser& user) {
  const app::ui_text::PackedColor colour = IM_COL32(user.color[0], user.color[1], user.color[2], 255);
  // The colour belongs to the user entry and may be close to the window background, so it is
  // passed through ensure_contrast before it is drawn.
  const app::ui_text::PackedColor readable =
      app::ui_text::ensure_contrast(colour, ImGui::GetColorU32(ImGuiCol_WindowBg));
  ImGui::Dummy(ImVec2(8.0F, 8.0F));
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2((min.x + max.x) * 0.5F, (min.y + max.y) * 0.5F), 4.0F, readable);
  // Leaves the cursor on the same row, so the caller can draw the name next without its own
  // SameLine.
  ImGui::SameLine();
}

// Cancel takes the same path as Stop in the active row: both call end_hosted_session, which copes
// with a session that has not finished starting.
void session_starting_row(SessionSteps& steps) {
  ImGui::AlignTextToFramePadding();
  spinner();
  ImGui::SameLine();
  text(quillhaven_i18n::text("ui.collab.starting"));
  const std::string cancel = tr("ui.buttons.cancel") + "##session_cancel";
  right_aligned(small_button_width(cancel));
  if (ImGui::SmallButton(cancel.c_str())) end_hosted_session(steps);
}

// Pressing Stop empties the session while the frame is still being drawn. The caller, host_view,
// has to cope with the changed state in the rest of its pass.
void session_active_row(SessionSteps& steps) {
  ImGui::AlignTextToFramePadding();
  coloured_text(error_colour(), quillhaven_i18n::text("ui.collab.session_active"));
  const std::string stop = tr("ui.buttons.stop") + "##session_stop";
  right_aligned(small_button_width(stop));
  if (ImGui::SmallButton(stop.c_str())) end_hosted_session(steps);
}

// Leaving resets joined_session at once, so a pointer to it taken before this row would no longer
// be usable after it.
void session_connected_row(SessionSteps& steps) {
  ImGui::AlignTextToFramePadding();
  text(quillhaven_i18n::text("ui.collab.connected_to_session"));
  const std::string leave = tr("ui.collab.leave") + "##session_leave";
  right_aligned(small_button_width(leave));
  if (ImGui::SmallButton(leave.c_str())) leave_session(steps);
}

void session_token_row(SessionWindowContext& context, const std::string& token, bool visible) {
  // ImGui wants a mutable string to edit. The field works on this copy, so the token passed in
  // stays unchanged whatever the widget does.
  std::string scratch = token;
  ImGuiInputTextFlags flags = ImGuiInputTextFlags_ReadOnly;
  // The password flag changes how the text is drawn, not the text itself. The copy button below
  // uses `token`, so it copies the real value while the field is masked.
  if (!visible) flags |= ImGuiInputTextFlags_Password;
  ImGui::SetNextItemWidth(kTokenFieldWidth);
  ImGui::BeginDisabled();
  ImGui::InputText("##session_token", &scratch, flags);
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (glyph_button(visible ? kEyeGlyph : kEyeOffGlyph, visible ? "o" : "*", "toggle_token")) {
    // `visible` was passed by value, so the field keeps its look for this frame and switches in
    // the next one.
    context.memory.collab_token_visible = !visible;
  }
  hover(quillhaven_i18n::text("ui.collab.toggle_visibility"));
  ImGui::SameLine();
  if (glyph_button(kCopyGlyph, "C", "copy_token")) {
    if (context.clipboard.write) context.clipboard.write(token);
    context.state.toasts->with([](std::vector<Toast>& toasts) {
      toasts.push_back(Toast::make(Toast::Level::Info, tr("ui.collab.token_copied")));
    });
  }
  hover(quillhaven_i18n::text("ui.collab.copy_token"));
}

void connected_count_row(std::size_t count) {
  // Where the font has no such glyph, the icon and its SameLine are both skipped and the count
  // starts the row.
  const std::string persons = glyph(kPersonsGlyph);
  if (!persons.empty()) {
    text(persons);
    ImGui::SameLine();
  }
  text(connected_count_text(count));
}

// The mark falls back to "*" where the font has no crown. An empty tooltip skips the hover, as in
// the host's own list, where the co-host crown has no explanation.
void crown(ImU32 colour, std::string_view tooltip) {
  const std::string mark = glyph(kCrownGlyph);
  coloured_text(colour, mark.empty() ? std::string_view("*") : std::string_view(mark));
  if (!tooltip.empty()) hover(tooltip);
}

void promote_cohost_row(SessionWindowContext& context, const SessionUser& user) {
  // The ImGui id stack takes ints, so the 64-bit user id is pushed in two parts, the low 31 bits
  // and then the high 32. The promote button has the same label in every row and relies on these
  // ids. Both pushes need their pops at the end of the function.
  ImGui::PushID(static_cast<int>(user.user_id & 0x7FFFFFFF));
  ImGui::PushID(static_cast<int>(user.user_id >> 32));
  ImGui::AlignTextToFramePadding();
  colour_dot(user);
  text(user.name);
  // A co-host gets a crown as a mark and a peer gets a button to become one. Any other role shows
  // just the dot and the name.
  if (user.role == PeerRole::CoHost) {
    ImGui::SameLine();
    crown(themed(kCoHostCrownDark, kCoHostCrownLight), {});
  } else if (user.role == PeerRole::Peer) {
    ImGui::SameLine();
    std::string label = glyph(kCrownGlyph);
    if (label.empty()) label = "+";
    label += "##promote";
    // The row does not change the role itself. It keeps showing the button until the user list in
    // the session state carries the new role.
    if (ImGui::SmallButton(label.c_str())) promote_to_cohost(context.state, context.steps, user);
    hover(quillhaven_i18n::text("ui.collab.promote_cohost"));
  }
  ImGui::PopID();
  ImGui::PopID();
}

void participant_role_row(const SessionUser& user, std::uint64_t own_user_id) {
  ImGui::AlignTextToFramePadding();
  colour_dot(user);
  if (user.user_id == own_user_id) {
    // The GUI has no italic face; the local member is told apart by the weak "(you)" after the name.
    text(user.name);
    ImGui::SameLine();
    weak_text(quillhaven_i18n::text("ui.collab.you"));
  } else {
    text(user.name);
  }
  // The role is tested apart from the local-user case above, so the local member's row can carry
  // both "(you)" and a crown.
  if (user.role == PeerRole::Host) {
    ImGui::SameLine();
    crown(themed(kHostCrownDark, kHostCrownLight), quillhaven_i18n::text("ui.collab.role_host"));
  } else if (user.role == PeerRole::CoHost) {
    ImGui::SameLine();
    crown(themed(kCoHostCrownDark, kCoHostCrownLight), quillhaven_i18n::text("ui.collab.role_cohost"));
  }
}

// A board that is already open here gets a plain row without an Open button; one that is not is
// drawn weak with the button. The offer to open it for everyone needs both `authority` and a
// session to send through.
void shared_board_row(SessionWindowContext& context, const SharedBoardEntry& entry, const std::string& owner,
                      bool open_locally, const CollabSession* session, bool authority) {
  // Every board row uses the same button labels, so the board id on the id stack tells them apart.
  // The two pops at the end must match these pushes.
  ImGui::PushID(static_cast<int>(entry.board_id & 0x7FFFFFFF));
  ImGui::PushID(static_cast<int>(entry.board_id >> 32));
  ImGui::AlignTextToFramePadding();
  const std::string row = shared_board_row_text(entry.title, owner);
  if (open_locally) {
    text(row);
  } else {
    weak_text(row);
    ImGui::SameLine();
    const std::string open = tr("ui.collab.open") + "##open_board";
    // Without a board factory the button is drawn greyed out and cannot be clicked, which matches
    // the first refusal in open_shared_board.
    ImGui::BeginDisabled(!context.steps.make_board);
    if (ImGui::SmallButton(open.c_str())) open_shared_board(context.steps, entry, session);
    ImGui::EndDisabled();
  }
  if (authority && session != nullptr) {
    ImGui::SameLine();
    const std::string everyone = tr("ui.collab.open_for_everyone") + "##open_for_everyone";
    // The button is the left operand, so it is drawn whether or not the command channel is set;
    // the channel only decides whether the click sends anything.
    if (ImGui::SmallButton(everyone.c_str()) && session->commands) {
      static_cast<void>(session->commands.try_send(replay::session_steps::SessionCommand{
          replay::session_steps::command::OpenWindowForEveryone{entry.board_id}}));
    }
  }
  ImGui::PopID();
  ImGui::PopID();
}

// Edits the display name and offers hosting and joining. The two buttons hand over to
// start_session_pressed and paste_and_join_pressed, which raise requests and do not change the
// view by themselves.
void idle_view(SessionWindowContext& context) {
  state::tab_state::TabState& state = context.state;
  SessionWindowMemory& memory = context.memory;
  if (memory.collab_display_name_error)
    coloured_text(error_colour(), quillhaven_i18n::text("ui.collab.display_name_error"));
  text(quillhaven_i18n::text("ui.collab.display_name"));

  std::string name;
  {
    // The inner block ends the read guard before the write guard further down may be taken on the
    // same settings. The widget edits the local copy in between.
    auto read = state.settings->read();
    name = state.settings->value().settings.collab_display_name;
  }
  // The flag is kept in a local so that the text colour and the outline agree within the frame,
  // even if this frame's edit clears it.
  const bool error = memory.collab_display_name_error;
  // A colour is pushed in both cases, the normal text colour when there is no error, so the pop
  // after the field needs no condition.
  ImGui::PushStyleColor(ImGuiCol_Text, error ? error_colour() : ImGui::GetColorU32(ImGuiCol_Text));
  ImGui::SetNextItemWidth(160.0F);
  const std::string hint = tr("ui.collab.display_name_hint");
  const bool changed = ImGui::InputTextWithHint("##collab_display_name", hint.c_str(), &name);
  ImGui::PopStyleColor();
  if (changed) {
    // The settings are written only on a frame in which the text changed, so an idle popover does
    // not take the write guard.
    auto write = state.settings->write();
    state.settings->value().settings.collab_display_name = name;
  }
  if (error) {
    // The rectangle is that of the last item, the name field, so this must come before any further
    // widget is submitted.
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    // The corner radius follows the field's height: a field 20 units high gives 0.15 * 20 = 3. The
    // outline is moved out by half its width, 0.75, so that its inner edge meets the field's
    // border.
    const float rounding = std::clamp(std::round(0.15F * (max.y - min.y)), 0.0F, 255.0F);
    constexpr float kWidth = 1.5F;
    const float out = kWidth * 0.5F;
    ImGui::GetWindowDrawList()->AddRect(ImVec2(min.x - out, min.y - out), ImVec2(max.x + out, max.y + out),
                                        error_colour(), rounding, 0, kWidth);
  }
  // Any edit withdraws the error, even one that leaves the name blank. The next press of Start or
  // Join checks the name again.
  if (changed) memory.collab_display_name_error = false;

  gap_separator();
  heading(quillhaven_i18n::text("ui.collab.host_session"));
  const std::string start = tr("ui.collab.start_session") + "##start_session";
  if (ImGui::Button(start.c_str())) start_session_pressed(state, memory);

  gap_separator();
  heading(quillhaven_i18n::text("ui.collab.join_session"));
  space(2.0F);
  const std::string paste = app::menus::icon_label(kClipboardGlyph, tr("ui.collab.paste_and_join")) + "##paste_join";
  if (ImGui::Button(paste.c_str())) {
    std::optional<std::string> clipboard;
    // If no reader is set, the optional stays empty and paste_and_join_pressed returns without a
    // message.
    if (context.clipboard.read) clipboard = context.clipboard.read();
    paste_and_join_pressed(state, memory, clipboard);
  }
}

void reachability_rows(const std::optional<qh_collab_client::transport::Reachability>& reach) {
  // Nothing is drawn until the reachability is known, so the host does not see a local-only
  // verdict that may still change.
  if (!reach || reach->kind == qh_collab_client::transport::Reachability::Kind::Unknown) return;
  const ReachabilityText words = reachability_text(*reach);
  if (words.from_internet) {
    text(words.line);
  } else {
    weak_text(words.line);
  }
  // Belongs to the verdict line just drawn, so it has to stay ahead of the reason and advice
  // texts.
  if (reach->public_address) hover(reach->public_address->to_string());
  if (!words.reason.empty() || !words.advice.empty()) {
    // Wraps the longer texts 24 font sizes from the cursor, which is 312 units with a 13-unit
    // font. Without a limit, one long sentence would stretch the popover. The position is pushed
    // only when there is text to wrap, and popped in the same branch.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 24.0F * ImGui::GetFontSize());
    if (!words.reason.empty()) {
      weak_text(words.reason);
      // The router's own words, for whoever looks further.
      if (!reach->detail.empty()) hover(reach->detail);
    }
    if (!words.advice.empty()) weak_text(words.advice);
    ImGui::PopTextWrapPos();
  }
}

void host_view(SessionWindowContext& context) {
  SessionSteps& steps = context.steps;
  session_active_row(steps);
  ImGui::Separator();
  // The row above may have ended the session; what follows works on copies either way.
  SessionState& session = *steps.session_state;
  std::optional<std::string> token;
  std::vector<SessionUser> users;
  std::uint64_t own_user_id = 0;
  bool annotations_locked = false;
  bool settings_locked = false;
  std::optional<qh_collab_client::transport::Reachability> reach;
  {
    // Everything the rows need is copied in one go, so the values belong together and the lock is
    // not held while drawing. write_permissions and end_hosted_session lock the same state from
    // within this view, so they must run after this block.
    std::lock_guard lock(session.lock);
    token = session.token;
    reach = session.reachability;
    users = session.users;
    own_user_id = session.my_user_id;
    annotations_locked = session.annotations_locked;
    settings_locked = session.settings_locked;
  }
  // The token row, the reachability and the web link all wait for a token. If Stop was pressed in
  // this frame, the token has just been reset and the whole block is left out.
  if (token && !token->empty()) {
    text(quillhaven_i18n::text("ui.collab.session_token"));
    session_token_row(context, *token, context.memory.collab_token_visible);
    reachability_rows(reach);
    const std::string link_label = app::menus::icon_label(kBrowserGlyph, tr("ui.collab.copy_web_link")) + "##web_link";
    if (ImGui::Button(link_label.c_str())) {
      if (context.clipboard.write) context.clipboard.write(web_link(context.web_client_base, *token));
      context.state.toasts->with([](std::vector<Toast>& toasts) {
        toasts.push_back(Toast::make(Toast::Level::Info, tr("ui.collab.web_link_copied")));
      });
    }
    hover(quillhaven_i18n::text("ui.collab.copy_web_link_tooltip"));
    space(4.0F);
  }
  connected_count_row(connected_count(users, own_user_id));
  for (const SessionUser& user : users) {
    // The local user is left out here just as in the count above, so the number shown matches the
    // number of rows.
    if (user.user_id != own_user_id) promote_cohost_row(context, user);
  }
  space(4.0F);
  ImGui::Separator();
  heading(quillhaven_i18n::text("ui.collab.permissions"));
  const std::string lock_annotations = tr("ui.collab.lock_annotations") + "##lock_annotations";
  const std::string lock_settings = tr("ui.collab.lock_settings") + "##lock_settings";
  bool changed = ImGui::Checkbox(lock_annotations.c_str(), &annotations_locked);
  // The checkbox must stand to the left of `||`. The other way round, a change to the first box
  // would skip the call, and the second box would be missing for that frame.
  changed = ImGui::Checkbox(lock_settings.c_str(), &settings_locked) || changed;
  // The checkboxes edit the local copies; this call puts both values back into the shared state
  // and sends them on. Without it the next frame would read the old values again.
  if (changed) write_permissions(steps, annotations_locked, settings_locked);
  space(4.0F);
  const std::string reset = tr("ui.collab.reset_overrides") + "##reset_overrides";
  if (ImGui::Button(reset.c_str())) reset_client_overrides(steps);
  hover(quillhaven_i18n::text("ui.collab.reset_overrides_tooltip"));

  // The boards the session shares: the host opens them here or for everyone.
  std::vector<SharedBoardEntry> boards;
  {
    // This is a second, later snapshot than the one for the users. A board whose owner is not
    // among the copied users is shown with the name "unknown".
    std::lock_guard lock(session.lock);
    boards = collect_shared_boards(session);
  }
  if (boards.empty()) return;
  space(4.0F);
  ImGui::Separator();
  heading(quillhaven_i18n::text("ui.collab.shared_windows"));
  std::set<std::uint64_t> open_boards;
  // The ids are gathered first and the rows drawn afterwards, because the Open button in a row
  // enters the same board list through open_shared_board. Empty list entries are skipped.
  steps.tactics_boards->with([&](auto& list) {
    for (const auto& board : list) {
      if (board) open_boards.insert(board->board_id);
    }
  });
  for (const SharedBoardEntry& entry : boards) {
    shared_board_row(context, entry, owner_name(users, entry.owner_id), open_boards.contains(entry.board_id),
                     board_session(steps), true);
  }
}

// Draws the members, then the shared replays, then the shared boards. The Leave button in the
// first row may drop joined_session, so the rest works on the shared session state and looks the
// session up again for the board rows.
void client_view(SessionWindowContext& context) {
  SessionSteps& steps = context.steps;
  session_connected_row(steps);
  ImGui::Separator();
  SessionState& session = *steps.session_state;
  std::vector<SessionUser> users;
  std::uint64_t own_user_id = 0;
  std::vector<replay::session_steps::ReplayInfo> replays;
  std::vector<SharedBoardEntry> boards;
  bool authority = false;
  {
    // One lock covers all the copies, so the users, replays, boards and role come from the same
    // moment. collect_shared_boards relies on the lock being held here.
    std::lock_guard lock(session.lock);
    users = session.users;
    own_user_id = session.my_user_id;
    replays = session.open_replays;
    boards = collect_shared_boards(session);
    // Whether this member may open boards for everyone follows from the session role, unlike in
    // host_view, where it is always granted.
    authority = qh_collab_client::is_authority(session.role);
  }
  for (const SessionUser& user : users) {
    ImGui::PushID(static_cast<int>(user.user_id & 0x7FFFFFFF));
    ImGui::PushID(static_cast<int>(user.user_id >> 32));
    participant_role_row(user, own_user_id);
    ImGui::PopID();
    ImGui::PopID();
  }
  // The heading is left out when there is nothing to list beneath it; one kind of shared window is
  // enough to show it.
  if (replays.empty() && boards.empty()) return;
  space(4.0F);
  ImGui::Separator();
  heading(quillhaven_i18n::text("ui.collab.shared_windows"));
  const std::set<std::uint64_t> watched = collab::joined_session::collect_watched_replay_ids(steps);
  for (const auto& replay : replays) {
    const collab::joined_session::SharedWindowInfo info{replay.replay_id, replay.replay_name, replay.replay_name,
                                                        replay.game_version, replay.map_name};
    const bool shown = watched.contains(replay.replay_id);
    collab::joined_session::shared_window_row(context.state, steps, context.client, context.gui, info, shown);
  }
  std::set<std::uint64_t> open_boards;
  steps.tactics_boards->with([&](auto& list) {
    for (const auto& board : list) {
      if (board) open_boards.insert(board->board_id);
    }
  });
  // Looked up after the Leave button has had its turn. The result is then null if no session
  // remains, and the rows leave out the button that needs one.
  const CollabSession* hand_on = board_session(steps);
  for (const SharedBoardEntry& entry : boards) {
    shared_board_row(context, entry, owner_name(users, entry.owner_id), open_boards.contains(entry.board_id), hand_on,
                     authority);
  }
}

}  // namespace

void collab_session_window(SessionWindowContext& context) {
  // An item with no height but a set width keeps the popover from shrinking below that width,
  // whichever view follows.
  ImGui::Dummy(ImVec2(kSessionWindowMinWidth, 0.0F));
  // The status is a copy taken once, so exactly one view is chosen for the whole frame. A button
  // that starts, ends or leaves a session shows its new view on the next pass.
  const std::optional<SessionStatus> hosted = hosted_status(context.steps);
  switch (choose_session_view(hosted, context.steps.joined_session != nullptr)) {
    case SessionView::Starting: session_starting_row(context.steps); break;
    case SessionView::Host: host_view(context); break;
    case SessionView::Client: client_view(context); break;
    case SessionView::Idle: idle_view(context); break;
  }
}

namespace {
// Turns the reason into a translated sentence. None and NotAsked give an empty string, which
// reachability_rows takes as a sign to leave the reason line out.
std::string reason_text(qh_collab_client::transport::NoMappingReason reason) {
  using Reason = qh_collab_client::transport::NoMappingReason;
  switch (reason) {
    case Reason::NoRouter: return tr("ui.collab.reach_why_no_router");
    case Reason::RouterNotLocal: return tr("ui.collab.reach_why_not_local");
    case Reason::Refused: return tr("ui.collab.reach_why_refused");
    case Reason::BadAnswer: return tr("ui.collab.reach_why_bad_answer");
    case Reason::AddressNotPublic: return tr("ui.collab.reach_why_not_public");
    case Reason::NotConfirmed: return tr("ui.collab.reach_why_not_confirmed");
    case Reason::Lost: return tr("ui.collab.reach_why_lost");
    case Reason::None:
    case Reason::NotAsked: break;
  }
  return {};
}
}  // namespace

// Builds the words without drawing anything. The reason and advice are filled in only for the
// local case, since the other verdicts need no further explanation.
ReachabilityText reachability_text(const qh_collab_client::transport::Reachability& reach) {
  using Kind = qh_collab_client::transport::Reachability::Kind;
  ReachabilityText words;
  switch (reach.kind) {
    case Kind::Internet:
      words.line = tr("ui.collab.reach_internet");
      words.from_internet = true;
      break;
    case Kind::LoopbackOnly:
      words.line = tr("ui.collab.reach_loopback");
      break;
    case Kind::LocalOnly:
    // Unknown shares the local wording, so the function has a text for every kind.
    // reachability_rows returns before asking for it.
    case Kind::Unknown:
      words.line = tr("ui.collab.reach_local");
      words.reason = reason_text(reach.reason);
      // A port the system picked serves this session alone: forwarding it by hand needs a fixed one first.
      words.advice = reach.fixed_port
                         ? quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.collab.reach_local_advice"),
                                                              {{"port", std::to_string(reach.port)}})
                         : tr("ui.collab.reach_local_advice_any_port");
      break;
  }
  return words;
}

}  // namespace quillhaven::ui::inspector::replay_tab
