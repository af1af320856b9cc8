/*
 * Draws the menu bar with its File and Discord menus, plus the update and video folder rows, and
 * turns clicks into callbacks, GuiCommands calls or settings writes. Links end in open_url, whose
 * desktop version checks the address and hands it to an opener program. Settings are copied out
 * under a read lock before drawing and changed under a write lock on a click, so the widgets show
 * a change on a later frame. Drawn items are also reported to an optional sink by id and
 * rectangle.
 */
#include "quillhaven/app/menus/menus.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/utf8.hpp"
#include "quillhaven/app/frame/main_panels.hpp"
#include "quillhaven/app/frame_windows/process_launcher.hpp"
#include "quillhaven/app/ui_text/contrast.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "widgets.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>
#include <spdlog/spdlog.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <span>
#include <utility>

#include <unistd.h>

namespace quillhaven::app::menus {

namespace detail {
namespace {
// Holds the one sink that all callers of report_last_item share, created on first use.
ItemSink& item_sink() {
  static ItemSink sink;
  return sink;
}
}  // namespace

// Passing an empty function turns reporting off.
void set_item_sink(ItemSink sink) { item_sink() = std::move(sink); }

// Has to be called right after the item it names, because ImGui only knows the rectangle of the
// item submitted last.
void report_last_item(std::string_view id) {
  if (item_sink()) item_sink()(id, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}
}  // namespace detail

using detail::labelled;

namespace {

bool button(std::string_view text, std::string_view id) {
  const bool clicked = ImGui::Button(labelled(text, id).c_str());
  detail::report_last_item(id);
  return clicked;
}

// The GUI's fonts hold no character beyond U+FFFF (a 4-byte UTF-8 sequence): a leading one, such as the
// Discord menu's emoji, is left out with its blank rather than drawn as "?".
std::string_view without_wide_lead(std::string_view value) {
  // 0xF0 is the lowest lead byte of a 4-byte sequence: U+1F600 is F0 9F 98 80. The cast is needed
  // where char is signed. The result is a view into the argument, so the caller's string must
  // outlive it.
  if (value.size() < 4 || static_cast<unsigned char>(value[0]) < 0xF0) return value;
  value.remove_prefix(4);
  if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  return value;
}

void text(std::string_view value) { ImGui::TextUnformatted(value.data(), value.data() + value.size()); }

// One field of the replay settings, written as one settings change.
void store_replay_flag(cfg::SettingsHandle& settings, bool cfg::ReplaySettings::*field, bool value) {
  // The guard is named so that it lasts until the end of the function and covers the assignment
  // below.
  auto write = settings.write();
  settings.value().settings.replay_settings.*field = value;
}

void open_discord(GuiCommands& gui, const Links& links) {
  // Nothing unscrambled is kept: the address exists only for this click.
  gui.open_url(unscramble_link(links.discord_invite_rotated));
}

}  // namespace

// Accepts http and https addresses in any letter case and refuses other schemes. The prefixes must
// be given in lower case, because only the address is folded.
bool is_web_address(std::string_view url) {
  auto starts_with_nocase = [&](std::string_view prefix) {
    if (url.size() <= prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  if (!starts_with_nocase("http://") && !starts_with_nocase("https://")) return false;
  // Control characters and blanks never belong in an address handed to another program.
  for (const char c : url) {
    // Without the cast, bytes of non-ASCII characters would be negative where char is signed and
    // count as control characters.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

// The openers are tried in the order given. The launcher and the close function may both be empty,
// in which case opening a link or closing the window does nothing.
DesktopGuiCommands::DesktopGuiCommands(std::shared_ptr<frame_windows::ProcessLauncher> launcher,
                                       std::function<void()> close, std::vector<std::filesystem::path> openers)
    : launcher_(std::move(launcher)), close_(std::move(close)), openers_(std::move(openers)) {}

// Uses the first opener that is an absolute path to a regular file. If that one fails to start,
// the failure is logged and no further opener is tried.
void DesktopGuiCommands::open_url(std::string_view url) {
  auto log = krev_core::logging::get("quillhaven::menus");
  if (!is_web_address(url)) {
    log->warn("not opening a link that is not an http(s) address");
    return;
  }
  for (const auto& opener : openers_) {
    std::error_code error;
    // The overload with an error code reports a missing or unreadable path as false instead of
    // throwing.
    if (!opener.is_absolute() || !std::filesystem::is_regular_file(opener, error)) continue;
    const std::string argument(url);
    if (!launcher_) return;
    // The opener needs the desktop session's variables (display, PATH), not the GPU loader's overrides.
    const std::vector<std::string> environment = frame_windows::game_environment(environ);
    // The span refers to the local string, so that string must live until launch returns.
    if (auto started = launcher_->launch(opener, std::span(&argument, 1), environment); !started) {
      log->warn("could not start the browser: {}", started.error());
    }
    return;
  }
  log->warn("no xdg-open was found to open a link");
}

// The copy adds the terminating null that ImGui's clipboard call needs and a string_view does not
// promise.
void DesktopGuiCommands::copy_text(std::string_view value) { ImGui::SetClipboardText(std::string(value).c_str()); }

void DesktopGuiCommands::close_main_window() {
  if (close_) close_();
}

// Moves letters by 13 places within the alphabet and leaves digits and punctuation alone, so
// "uryyb" becomes "hello": u is 20, and (20 + 13) % 26 = 7 is h. As 13 is half of 26, applying it
// twice gives back the input.
std::string unscramble_link(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>('A' + (c - 'A' + 13) % 26);
    } else if (c >= 'a' && c <= 'z') {
      out += static_cast<char>('a' + (c - 'a' + 13) % 26);
    } else {
      out += c;  // bytes of non-ASCII characters pass through untouched
    }
  }
  return out;
}

std::string icon_label(char32_t glyph, std::string_view value) {
  std::string label;
  // GetFont needs a context. Without one the label is the plain text, so the function can also be
  // called before the GUI exists.
  const ImFont* font = ImGui::GetCurrentContext() != nullptr ? ImGui::GetFont() : nullptr;
  // The lookup without fallback returns null for a missing glyph, where the ordinary one would
  // give the replacement character.
  if (font != nullptr && font->FindGlyphNoFallback(static_cast<ImWchar>(glyph)) != nullptr) {
    krev_core::append_utf8(label, glyph);
    label += ' ';
  }
  label += value;
  return label;
}

// Draws only the entries; the caller opens and closes the menu around it.
void main_menu_ui(MenuBarContext& context) {
  if (context.start_update_check) {
    if (ImGui::MenuItem(labelled(update_entry_label(), "update_entry").c_str())) context.start_update_check();
  } else {
    // The same entry greyed out, so the menu keeps its layout when there is no check to start.
    ImGui::MenuItem(labelled(update_entry_label(), "update_entry").c_str(), nullptr, false, false);
  }
  detail::report_last_item("update_entry");
  if (!context.self_update_in_build) {
    const std::string_view why = quillhaven_i18n::text("ui.menu.no_self_update");
    // The precision bounds the read, as a string_view need not end in a null. It has to be an int,
    // hence the cast.
    ImGui::TextDisabled("%.*s", static_cast<int>(why.size()), why.data());
    detail::report_last_item(why);
  }
  // Already open: choosing it again changes nothing.
  if (ImGui::MenuItem(labelled(quillhaven_i18n::text("ui.menu.about"), "about").c_str()))
    context.show_about_window = true;
  detail::report_last_item("about");
  if (ImGui::MenuItem(labelled(quillhaven_i18n::text("ui.menu.quit"), "quit").c_str())) context.gui.close_main_window();
  detail::report_last_item("quit");
}

std::string update_entry_label() { return std::string(quillhaven_i18n::text("ui.update.entry")); }

// Works on values the caller copied, not on the settings themselves: a click takes the write lock,
// so no read lock may still be held here.
void discord_auto_post_menu(bool auto_post, cfg::SettingsHandle& settings, bool clan_only) {
  // ImGui flips this local copy on a click; the setting changes only through the store call.
  bool checked = auto_post;
  if (ImGui::Checkbox(labelled(quillhaven_i18n::text("ui.discord.menu_auto_post"), "discord_auto_post").c_str(),
                      &checked)) {
    store_replay_flag(settings, &cfg::ReplaySettings::discord_auto_post, checked);
  }
  detail::report_last_item("discord_auto_post");
  if (ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    text(quillhaven_i18n::text("ui.discord.menu_auto_post_hover"));
    ImGui::EndTooltip();
  }
  ImGui::Separator();
  text(quillhaven_i18n::text("ui.discord.battles_to_send"));
  // A click writes even when the button is already selected.
  if (ImGui::RadioButton(labelled(quillhaven_i18n::text("ui.discord.clan_wars_only"), "clan_only").c_str(),
                         clan_only)) {
    // Both radio buttons write the same flag, this one true and the other false, so exactly one of
    // them is drawn as selected.
    store_replay_flag(settings, &cfg::ReplaySettings::discord_clan_only, true);
  }
  detail::report_last_item("clan_only");
  if (ImGui::RadioButton(labelled(quillhaven_i18n::text("ui.discord.every_battle"), "all_battles").c_str(),
                         !clan_only)) {
    store_replay_flag(settings, &cfg::ReplaySettings::discord_clan_only, false);
  }
  detail::report_last_item("all_battles");
}

namespace {

// The glyph alone where the font holds it, else the whole label: a button never goes blank.
std::string glyph_or_label(char32_t glyph, std::string_view value) {
  const ImFont* font = ImGui::GetFont();
  if (font == nullptr || font->FindGlyphNoFallback(static_cast<ImWchar>(glyph)) == nullptr) return std::string(value);
  std::string label;
  krev_core::append_utf8(label, glyph);
  return label;
}

// A link button of the bar: in a narrow window its glyph alone, its name on hover.
bool link_button(char32_t glyph, std::string_view name, bool compact, std::string_view id) {
  // Both forms are reported under the same id, so whoever reads the reports need not know which
  // one was drawn.
  const bool clicked = button(compact ? glyph_or_label(glyph, name) : icon_label(glyph, name), id);
  if (compact && ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    text(name);
    ImGui::EndTooltip();
  }
  return clicked;
}

}  // namespace

// Copies the settings, measures the full bar to choose the link buttons' form, then draws from
// left to right.
void main_menu_bar(MenuBarContext& context) {
  // One copy per frame under the read lock; the menu below works on it.
  bool auto_post = false;
  bool clan_only = false;
  frame::DiscordAutoPostMode mode = frame::DiscordAutoPostMode::Off;
  {
    // The block ends the read lock before any menu is drawn, since a click in the Discord menu
    // takes the write lock on the same thread.
    auto read = context.settings.read();
    const auto& settings = context.settings.value().settings;
    auto_post = settings.replay_settings.discord_auto_post;
    clan_only = settings.replay_settings.discord_clan_only;
    mode = frame::discord_auto_post_mode(settings);
  }
  const std::string_view file_name = quillhaven_i18n::text("ui.menu.file");
  const std::string_view issue_name = quillhaven_i18n::text("ui.buttons.create_issue");
  const std::string_view discord_name = quillhaven_i18n::text("ui.buttons.discord");
  const std::string discord_title = frame::discord_menu_title(mode);
  // A view into discord_title, which therefore has to stay alive until the menu is drawn.
  const std::string_view discord_menu = without_wide_lead(discord_title);
  constexpr float kGap = 16.0F;
  // A window too narrow for the whole bar shows the link buttons by their glyphs, so that the auto-post menu at
  // its end stays whole.
  const ImGuiStyle& style = ImGui::GetStyle();
  // The space one entry takes with its padding and following gap: a text of 60, padding 4 and
  // spacing 8 make 60 + 8 + 8 = 76.
  const auto width = [&](std::string_view label) {
    return ImGui::CalcTextSize(label.data(), label.data() + label.size()).x + 2.0F * style.FramePadding.x +
           style.ItemSpacing.x;
  };
  // The icon labels are measured in full even when only glyphs were drawn before, so the choice
  // does not flip from frame to frame. The last terms are the two gaps and the separator: with a
  // spacing of 8, 2 * (16 + 8) + 8 + 1 = 57.
  const float whole = width(file_name) + width(icon_label(ICON_CREATE_ISSUE, issue_name)) +
                      width(icon_label(ICON_DISCORD, discord_name)) + width(discord_menu) +
                      2.0F * (kGap + style.ItemSpacing.x) + style.ItemSpacing.x + 1.0F;
  // Both ends are screen coordinates: the window's right edge less its padding, and the place
  // where the bar begins.
  const float room =
      ImGui::GetWindowPos().x + ImGui::GetWindowWidth() - style.WindowPadding.x - ImGui::GetCursorScreenPos().x;
  const bool compact = whole > room;

  const std::string file = labelled(file_name, "menu_file");
  if (ImGui::BeginMenu(file.c_str())) {
    main_menu_ui(context);
    ImGui::EndMenu();
  } else {
    // While the menu is open its entries were submitted last, so the rectangle of the menu title
    // can be reported only when it is closed.
    detail::report_last_item("menu_file");
  }
  ImGui::Dummy(ImVec2(kGap, 0.0F));
  if (link_button(ICON_CREATE_ISSUE, issue_name, compact, "create_issue"))
    context.gui.open_url(context.links.new_issue);
  if (link_button(ICON_DISCORD, discord_name, compact, "discord")) open_discord(context.gui, context.links);
  ImGui::Dummy(ImVec2(kGap, 0.0F));
  ImGui::Separator();  // vertical in the bar's row

  if (ImGui::BeginMenu(labelled(discord_menu, "menu_discord").c_str())) {
    discord_auto_post_menu(auto_post, context.settings, clan_only);
    ImGui::EndMenu();
  } else {
    detail::report_last_item("menu_discord");
  }
}

void update_settings_row(const std::function<void()>& start_update_check, bool self_update_in_build) {
  // Greyed out, as the File menu's entry is, while this build has no update check to start.
  ImGui::BeginDisabled(!start_update_check);
  // The second test keeps an empty function from being called, which would throw.
  if (button(update_entry_label(), "update_row") && start_update_check) start_update_check();
  ImGui::EndDisabled();
  ImGui::SameLine();
  // The filled text is a temporary that lives until the end of this statement, long enough for the
  // view passed to text.
  text(quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.update.installed_version_row"),
                                          {{"version", INSTALLED_VERSION}}));
  if (!self_update_in_build) {
    const std::string_view why = quillhaven_i18n::text("ui.menu.no_self_update");
    ImGui::TextDisabled("%.*s", static_cast<int>(why.size()), why.data());
    detail::report_last_item(why);
  }
}

// Asks on a click and looks for an answer on each call, since the choice may arrive many frames
// later. An answer is stored before the field is drawn. The field edits the caller's string
// directly, so typed text needs no confirmation.
void video_folder_row(std::string& folder, FolderPicker& picker) {
  if (button(quillhaven_i18n::text("ui.buttons.choose"), "choose_video_folder"))
    picker.ask(std::filesystem::path(folder));
  // A choice replaces the whole text, also what was typed before; a cancel leaves it.
  if (auto chosen = picker.take_choice()) folder = std::move(*chosen);
  ImGui::SameLine();
  // A tiny negative width stretches the field to the right edge.
  ImGui::SetNextItemWidth(-FLT_MIN);
  ImGui::InputTextWithHint("##video_folder", std::string(quillhaven_i18n::text("ui.discord.video_folder_hint")).c_str(),
                           &folder);
  detail::report_last_item("video_folder");
}

Rgb text_color_on(Rgb fill) {
  // Packs the colour with red in the lowest byte and full alpha on top: {0x10, 0x20, 0x30} becomes
  // 0xFF302010. The return below unpacks in the same order and drops the alpha.
  const auto chosen = ui_text::text_color_on(fill[0] | (fill[1] << 8) | (fill[2] << 16) | 0xFF000000U);
  return Rgb{static_cast<std::uint8_t>(chosen & 0xFF), static_cast<std::uint8_t>((chosen >> 8) & 0xFF),
             static_cast<std::uint8_t>((chosen >> 16) & 0xFF)};
}

void clear_settings(cfg::SettingsHandle& settings) {
  // Built before the lock is taken, so the lock covers only the move. Every setting returns to its
  // default, including those the menus here do not show.
  cfg::AppSettings defaults{};
  auto write = settings.write();
  settings.value().settings = std::move(defaults);
}

}  // namespace quillhaven::app::menus
