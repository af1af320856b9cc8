#include "quillhaven/ui/settings/integrations/settings_integrations.hpp"

#include "quillhaven/integrations/clan_upload/clan_upload.hpp"
#include "quillhaven/integrations/discord/video_folder.hpp"

#include "app/menus/widgets.hpp"
#include "krev_core/utf8.hpp"
#include "quillhaven/app/main_tabs/tab_viewer.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven_viewmodel/twitch_token/twitch_token.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <ctime>
#include <source_location>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillhaven::ui::settings::integrations {
namespace {

namespace fs = std::filesystem;
using app::menus::detail::labelled;
using app::menus::detail::report_last_item;

constexpr double kMebibyte = 1048576.0;

struct Rgb {
  int r, g, b;
};
constexpr Rgb kErrorDark{242, 114, 124};
constexpr Rgb kErrorLight{168, 31, 42};
constexpr Rgb kWarningDark{232, 165, 74};
constexpr Rgb kWarningLight{138, 75, 0};
constexpr Rgb kValidDark{111, 217, 138};
constexpr Rgb kValidLight{16, 108, 52};
constexpr Rgb kFolderWarning{210, 120, 0};

ImVec4 colour(Rgb c) { return ImVec4(c.r / 255.0F, c.g / 255.0F, c.b / 255.0F, 1.0F); }
ImVec4 themed(Rgb dark, Rgb light) { return colour(app::main_tabs::light_theme_in_effect() ? light : dark); }

void text(std::string_view value) { ImGui::TextUnformatted(value.data(), value.data() + value.size()); }
std::string_view tr(std::string_view key) { return quillhaven_i18n::text(key); }
std::string tr_with(std::string_view key, std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  return quillhaven_i18n::fill_placeholders(quillhaven_i18n::text(key), values);
}
void coloured_text(const ImVec4& c, std::string_view value) {
  ImGui::PushStyleColor(ImGuiCol_Text, c);
  text(value);
  ImGui::PopStyleColor();
}
void gap(float points) { ImGui::Dummy(ImVec2(0.0F, points)); }

bool button(std::string_view label, std::string_view id) {
  const bool clicked = ImGui::Button(labelled(label, id).c_str());
  report_last_item(id);
  return clicked;
}

bool checkbox(std::string_view label, std::string_view id, bool& value) {
  const bool changed = ImGui::Checkbox(labelled(label, id).c_str(), &value);
  report_last_item(id);
  return changed;
}

void tooltip(std::string_view value, ImGuiHoveredFlags flags = 0) {
  if (!ImGui::IsItemHovered(flags)) return;
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0F);
  text(value);
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

bool input_text(const char* id, std::string& value, const char* hint = nullptr, ImGuiInputTextFlags flags = 0) {
  const bool changed = ImGui::InputTextWithHint(id, hint == nullptr ? "" : hint, &value, flags);
  report_last_item(id);
  return changed;
}

// A glyph of the icon font as UTF-8, or nothing when the font lacks it.
std::string glyph(char32_t code) {
  std::string out;
  const ImFont* font = ImGui::GetCurrentContext() != nullptr ? ImGui::GetFont() : nullptr;
  if (font != nullptr && font->FindGlyphNoFallback(static_cast<ImWchar>(code)) != nullptr) {
    krev_core::append_utf8(out, code);
  }
  return out;
}

// Calls `fn` with each entry's name, lstat and full path; nothing for a folder that cannot be listed.
template <class F>
void for_each_entry(const fs::path& folder, F&& fn) {
  if (folder.empty()) return;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const int dir_fd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    fn(name, dir_fd);
  }
  ::closedir(dir);
}

std::string local_time(std::int64_t unix_seconds, const char* format) {
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  if (::localtime_r(&t, &tm) == nullptr) return "?";
  char out[64];
  const std::size_t n = std::strftime(out, sizeof out, format, &tm);
  return std::string(out, n);
}

std::string_view trim_ascii(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

bool counts_as_video(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return name.substr(dot + 1) == "mp4";
}

VideoFolderSummary summarize_video_folder(const fs::path& folder) {
  VideoFolderSummary summary;
  std::uint64_t bytes = 0;
  for_each_entry(folder, [&](std::string_view name, int dir_fd) {
    if (!counts_as_video(name)) return;
    struct stat st {};
    // The entry itself: a link is measured as the link, and nothing is opened.
    if (::fstatat(dir_fd, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    ++summary.videos;
    bytes += static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
  });
  summary.mebibytes = static_cast<double>(bytes) / kMebibyte;
  return summary;
}

std::size_t empty_video_folder(const fs::path& folder) {
  std::size_t deleted = 0;
  for_each_entry(folder, [&](std::string_view name, int dir_fd) {
    // unlinkat without AT_REMOVEDIR removes files and links (never their targets) and refuses folders.
    if (counts_as_video(name) && ::unlinkat(dir_fd, std::string(name).c_str(), 0) == 0) ++deleted;
  });
  return deleted;
}

std::vector<fs::path> discord_video_folders(const cfg::ReplaySettings& replay, const fs::path& temp_root) {
  return ::quillhaven::integrations::discord::video_folders_in_use(replay.discord_render_dir, replay.auto_export_path,
                                                                   temp_root);
}

VideoFolderSummary summarize_video_folders(std::span<const fs::path> folders) {
  VideoFolderSummary total;
  for (const fs::path& folder : folders) {
    const VideoFolderSummary one = summarize_video_folder(folder);
    total.videos += one.videos;
    total.mebibytes += one.mebibytes;
  }
  return total;
}

std::size_t empty_video_folders(std::span<const fs::path> folders) {
  std::size_t deleted = 0;
  for (const fs::path& folder : folders) deleted += empty_video_folder(folder);
  return deleted;
}

std::pair<std::string, bool> video_folder_line(const VideoFolderSummary& summary) {
  const std::string videos = std::to_string(summary.videos);
  const std::string size = fmt::format("{:.0f}", summary.mebibytes);
  if (summary.mebibytes >= 1024.0) {
    return {"⚠️ " + tr_with("ui.discord.folder_line_full", {{"videos", videos}, {"size", size}}), true};
  }
  return {tr_with("ui.discord.folder_line", {{"videos", videos}, {"size", size}}), false};
}

void discord_section_ui(cfg::SettingsHandle& settings, app::menus::FolderPicker& picker) {
  auto lock = settings.write();
  cfg::ReplaySettings& replay = settings.value().settings.replay_settings;

  checkbox(tr("ui.discord.auto_post_setting"), "discord_auto_post", replay.discord_auto_post);
  gap(4);
  ImGui::AlignTextToFramePadding();
  text(tr("ui.discord.battles_to_send"));
  ImGui::SameLine();
  if (ImGui::RadioButton(labelled(tr("ui.discord.clan_wars_only"), "discord_clan_only").c_str(),
                         replay.discord_clan_only)) {
    replay.discord_clan_only = true;
  }
  report_last_item("discord_clan_only");
  ImGui::SameLine();
  if (ImGui::RadioButton(labelled(tr("ui.discord.every_battle"), "discord_all_battles").c_str(),
                         !replay.discord_clan_only)) {
    replay.discord_clan_only = false;
  }
  report_last_item("discord_all_battles");
  gap(4);
  text(tr("ui.discord.webhook"));
  ImGui::SetNextItemWidth(-FLT_MIN);
  // A credential: typed masked, stored sealed, never logged.
  input_text("##discord_webhook_url", replay.discord_webhook_url, "https://discord.com/api/webhooks/…",
             ImGuiInputTextFlags_Password);
  gap(4);
  text(tr("ui.discord.video_folder"));
  app::menus::video_folder_row(replay.discord_render_dir, picker);
  // A chosen folder whose name is not Unicode is kept readable; the replacement character marks the loss.
  if (!krev_core::is_valid_utf8(replay.discord_render_dir)) {
    replay.discord_render_dir = krev_core::utf8_lossy(replay.discord_render_dir);
  }
  gap(6);
  ImGui::AlignTextToFramePadding();
  text(tr("ui.discord.video_speed"));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(ImGui::GetFontSize() * 5.0F);
  const std::string shown = fmt::format("x{}", replay.discord_video_speed);
  if (ImGui::BeginCombo("##discord_video_speed", shown.c_str())) {
    for (const std::uint32_t speed : DISCORD_VIDEO_SPEEDS) {
      const std::string entry = fmt::format("x{}", speed);
      if (ImGui::Selectable(entry.c_str(), speed == replay.discord_video_speed)) replay.discord_video_speed = speed;
      report_last_item(entry);
    }
    ImGui::EndCombo();
  }
  report_last_item("discord_video_speed");
  ImGui::SameLine();
  text(tr("ui.discord.video_speed_hint"));
  gap(6);

  std::error_code no_temp;
  const std::vector<fs::path> folders = discord_video_folders(replay, fs::temp_directory_path(no_temp));
  auto [line, warning] = video_folder_line(summarize_video_folders(folders));
  // The emoji's variation selector has no glyph of its own; the sign draws as text without it.
  if (const auto selector = line.find("\xEF\xB8\x8F"); selector != std::string::npos) line.erase(selector, 3);
  ImGui::AlignTextToFramePadding();
  if (warning) {
    coloured_text(colour(kFolderWarning), line);
  } else {
    text(line);
  }
  ImGui::SameLine();
  if (button(tr("ui.discord.empty_folder"), "discord_empty_folder")) empty_video_folders(folders);
}

bool clan_code_is_valid(std::string_view code) {
  const std::string_view trimmed = trim_ascii(code);
  if (trimmed.size() != 32) return false;
  return std::all_of(trimmed.begin(), trimmed.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

bool history_button_enabled(const HistoryButtonInputs& in) {
  return in.upload_enabled && in.code_valid && in.replays_folder_known && in.game_data_loaded && !in.running &&
         in.server_usable;
}

std::optional<std::string> group_server_problem(std::string_view address) {
  if (address.empty()) return std::string(tr("ui.clan.server_missing"));
  if (!::quillhaven::integrations::clan_upload::group_server_endpoint(address, "")) {
    return std::string(tr("ui.clan.server_refused"));
  }
  return std::nullopt;
}

SendStatus shown_send_status(const ::quillhaven::integrations::clan_upload::SendStatus& status) {
  return {status.message, std::chrono::duration_cast<std::chrono::seconds>(status.at.time_since_epoch()).count(),
          status.ok};
}

ClanHistoryProgress shown_history_progress(const ::quillhaven::integrations::sharing::ClanHistoryStatus& status) {
  ClanHistoryProgress out;
  if (status.download) {
    out.downloading_build = status.download->label;
    out.files_done = status.download->done;
    out.files_total = status.download->total;
  }
  out.last_error = status.last_error;
  out.to_go = status.candidates;
  out.sent = status.sent;
  out.unreadable = status.missing_game_data;
  out.already_sent = status.already_sent;
  out.other_player = status.ignored;
  out.failed = status.failed;
  out.builds_downloaded = status.builds_downloaded;
  out.running = status.running;
  return out;
}

std::string send_status_text(const SendStatus& status, std::string_view format) {
  return quillhaven_i18n::fill_placeholders(
      format, {{"time", local_time(status.sent_at_unix_seconds, "%d/%m %H:%M")}, {"message", status.message.shown()}});
}

std::string history_progress_text(const ClanHistoryProgress& p) {
  const auto part = [](std::string_view key, std::uint64_t count) {
    return ", " + tr_with(key, {{"count", std::to_string(count)}});
  };
  std::string out = tr_with("ui.clan.progress", {{"sent", std::to_string(p.sent)},
                                                 {"total", std::to_string(p.to_go)},
                                                 {"unreadable", std::to_string(p.unreadable)}});
  if (p.builds_downloaded != 0) out += part("ui.clan.progress_builds", p.builds_downloaded);
  if (p.already_sent != 0) out += part("ui.clan.progress_already_sent", p.already_sent);
  if (p.other_player != 0) out += part("ui.clan.progress_other_player", p.other_player);
  if (p.failed != 0) out += part("ui.clan.progress_failed", p.failed);
  out += " - ";
  out += tr(p.running ? "ui.clan.progress_running" : "ui.clan.progress_done");
  return out;
}

std::optional<std::string> history_download_text(const ClanHistoryProgress& p) {
  if (!p.running || !p.downloading_build) return std::nullopt;
  std::string out = tr_with("ui.clan.downloading", {{"version", *p.downloading_build}});
  if (p.files_total != 0) {
    out += ' ';
    out += tr_with("ui.clan.downloading_files",
                   {{"done", std::to_string(p.files_done)}, {"total", std::to_string(p.files_total)}});
  }
  return out;
}

namespace {

void status_line(const SendStatus& status, std::string_view format) {
  const std::string body = send_status_text(status, format);
  if (status.ok) {
    text(tr_with("ui.clan.status_ok", {{"status", body}}));
  } else {
    coloured_text(themed(kErrorDark, kErrorLight), tr_with("ui.clan.status_error", {{"status", body}}));
  }
}

}  // namespace

void clan_sharing_section_ui(cfg::SettingsHandle& settings, ClanSharingPort* port, bool game_data_loaded,
                             const util::ui_channel::GuiHandle& gui) {
  const bool available = port != nullptr && port->update_check_available();
  app::menus::update_settings_row(available ? std::function<void()>([port] { port->start_update_check(); })
                                            : std::function<void()>(),
                                  port == nullptr || port->self_update_in_build());
  gap(4);
  {
    auto lock = settings.write();
    cfg::ReplaySettings& replay = settings.value().settings.replay_settings;
    checkbox(tr("ui.clan.upload_enabled"), "clan_upload_enabled", replay.clan_upload_enabled);
    gap(4);
    ImGui::AlignTextToFramePadding();
    text(tr("ui.clan.personal_code"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-FLT_MIN);
    // Masked like a password, which also keeps it from accessibility readers and the clipboard.
    input_text("##clan_upload_code", replay.clan_upload_code, std::string(tr("ui.clan.code_hint")).c_str(),
               ImGuiInputTextFlags_Password);
  }
  gap(4);
  ImGui::SetWindowFontScale(0.85F);
  ImGui::PushTextWrapPos(0.0F);
  text(tr("ui.clan.what_is_sent"));
  ImGui::PopTextWrapPos();
  ImGui::SetWindowFontScale(1.0F);
  gap(4);

  if (port == nullptr) {
    text(tr("ui.clan.no_upload_yet"));
    gap(8);
    ImGui::BeginDisabled();
    button(tr("ui.clan.history_button"), "clan_history");
    ImGui::EndDisabled();
    text(quillhaven_i18n::text("ui.messages.feature_unavailable"));
    return;
  }

  if (const auto upload = port->clan_upload_status()) {
    status_line(*upload, tr("ui.clan.last_upload"));
  } else {
    text(tr("ui.clan.no_upload_yet"));
  }
  if (const auto trajectories = port->clan_trajectoires_status()) {
    status_line(*trajectories, tr("ui.clan.trajectories"));
  }
  gap(8);

  const auto progress = port->clan_history_progress();
  HistoryButtonInputs inputs;
  std::optional<std::string> server_problem;
  {
    auto lock = settings.read();
    const cfg::ReplaySettings& replay = settings.value().settings.replay_settings;
    inputs.upload_enabled = replay.clan_upload_enabled;
    inputs.code_valid = clan_code_is_valid(replay.clan_upload_code);
    server_problem = group_server_problem(settings.value().settings.group_server_url);
  }
  inputs.server_usable = !server_problem;
  if (server_problem) coloured_text(themed(kWarningDark, kWarningLight), *server_problem);
  inputs.replays_folder_known = port->clan_history_replay_files().has_value();
  inputs.game_data_loaded = game_data_loaded;
  inputs.running = progress && progress->running;
  const bool enabled = history_button_enabled(inputs);
  ImGui::BeginDisabled(!enabled);
  const bool clicked = button(tr("ui.clan.history_button"), "clan_history");
  ImGui::EndDisabled();
  tooltip(tr("ui.clan.history_tooltip"), ImGuiHoveredFlags_AllowWhenDisabled);
  if (clicked && enabled) port->start_clan_history_upload();

  if (!progress) return;
  ImGui::PushTextWrapPos(0.0F);
  text(history_progress_text(*progress));
  ImGui::PopTextWrapPos();
  if (progress->running && gui)
    gui->request_repaint_after(std::chrono::milliseconds(500), std::source_location::current());
  if (const auto download = history_download_text(*progress)) text(*download);
  if (progress->last_error) coloured_text(themed(kErrorDark, kErrorLight), progress->last_error->shown());
}

void session_section_ui(cfg::SettingsHandle& settings) {
  text(quillhaven_i18n::text("ui.settings.session.display_name"));
  auto lock = settings.write();
  cfg::AppSettings& s = settings.value().settings;
  input_text("##collab_display_name", s.collab_display_name);
  checkbox(quillhaven_i18n::text("ui.settings.session.suppress_ip_warning"), "suppress_p2p_ip_warning",
           s.suppress_p2p_ip_warning);
  tooltip(quillhaven_i18n::text("ui.settings.session.ip_warning_tooltip"));
  checkbox(quillhaven_i18n::text("ui.settings.session.disable_auto_open"), "disable_auto_open_session_windows",
           s.disable_auto_open_session_windows);
  tooltip(quillhaven_i18n::text("ui.settings.session.auto_open_tooltip"));
  text(quillhaven_i18n::text("ui.settings.session.port"));
  int port = static_cast<int>(std::min<std::uint64_t>(s.collab_port, 65535));
  if (ImGui::InputInt("##collab_port", &port, 1, 100)) s.collab_port = static_cast<std::uint64_t>(std::clamp(port, 0, 65535));
  tooltip(quillhaven_i18n::text("ui.settings.session.port_tooltip"));
  text(quillhaven_i18n::text("ui.settings.session.stun_server"));
  input_text("##stun_server", s.stun_server, "stun.example.org:3478");
  tooltip(quillhaven_i18n::text("ui.settings.session.stun_tooltip"));
}

TokenState token_state(bool token_stored, const TwitchValidation& v) {
  if (!token_stored) return TokenState::NoToken;
  if (v.token_invalid) return TokenState::Invalid;
  if (!v.validated) return TokenState::Checking;
  if (v.remaining && *v.remaining < std::chrono::seconds(1)) return TokenState::Checking;
  return TokenState::Valid;
}

namespace {

struct TokenLook {
  const char* key;
  char32_t icon;  // 0: none
  std::optional<ImVec4> colour;
};

TokenLook token_look(TokenState state) {
  switch (state) {
    case TokenState::NoToken:
      return {"ui.settings.twitch.paste_token_no_token", 0xE4E0, themed(kWarningDark, kWarningLight)};
    case TokenState::Invalid:
      return {"ui.settings.twitch.paste_token_invalid", 0xE4F8, themed(kErrorDark, kErrorLight)};
    case TokenState::Checking: return {"ui.settings.twitch.paste_token_unvalidated", 0, std::nullopt};
    case TokenState::Valid: return {"ui.settings.twitch.paste_token_valid", 0xE184, themed(kValidDark, kValidLight)};
  }
  return {"ui.settings.twitch.paste_token_unvalidated", 0, std::nullopt};
}

// Sends now, or keeps the newest update of its kind for a later frame when the queue is full.
template <class T>
void send_or_keep(TwitchPort& port, std::optional<T>& pending, T update) {
  if (port.try_send(TwitchUpdate(update)) == TwitchPort::Sent::Full) {
    pending = std::move(update);
  } else {
    pending.reset();  // sent, or the task ended: the settings hold the value either way
  }
}

template <class T>
void retry_pending(TwitchPort& port, std::optional<T>& pending) {
  if (pending) send_or_keep(port, pending, *pending);
}

}  // namespace

void twitch_section_ui(cfg::SettingsHandle& settings, TwitchPort* port, TwitchSectionState& section,
                       const TwitchLinks& links, app::menus::GuiCommands* gui) {
  const bool queue = port != nullptr && port->queue_exists();
  if (queue) {
    retry_pending(*port, section.pending_token);
    retry_pending(*port, section.pending_channel);
  }

  const std::string get_label = app::menus::icon_label(0xE0F4, quillhaven_i18n::text("ui.settings.twitch.get_token"));
  ImGui::BeginDisabled(links.login_page.empty() || gui == nullptr);
  if (button(get_label, "twitch_get_token") && gui != nullptr) gui->open_url(links.login_page);
  ImGui::EndDisabled();
  tooltip(quillhaven_i18n::text("ui.settings.twitch.get_token_tooltip"), ImGuiHoveredFlags_AllowWhenDisabled);

  bool stored = false;
  std::string channel;
  {
    auto lock = settings.read();
    stored = settings.value().settings.twitch_token.has_value();
    channel = settings.value().settings.twitch_monitored_channel;
  }
  const TwitchValidation validation = port != nullptr ? port->validation() : TwitchValidation{};
  const TokenState state = token_state(stored, validation);
  const TokenLook look = token_look(state);
  std::string paste = app::menus::icon_label(0xE198, quillhaven_i18n::text(look.key));
  if (look.icon != 0) {
    if (const std::string icon = glyph(look.icon); !icon.empty()) paste += " " + icon;
  }
  if (look.colour) ImGui::PushStyleColor(ImGuiCol_Text, *look.colour);
  if (state == TokenState::Invalid) {
    ImGui::PushStyleColor(ImGuiCol_Border, *look.colour);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0F);
  }
  const bool paste_clicked = button(paste, "twitch_paste_token");
  if (state == TokenState::Invalid) {
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
  }
  if (look.colour) ImGui::PopStyleColor();
  tooltip(quillhaven_i18n::text("ui.settings.twitch.paste_token_tooltip"));
  if (paste_clicked) {
    const char* clipboard = ImGui::GetClipboardText();
    // The parse error quotes the pasted pieces, which may hold the token: it is neither shown nor logged.
    if (clipboard != nullptr) {
      if (auto parsed = quillhaven_viewmodel::twitch_token::Token::parse(clipboard)) {
        cfg::Token token{parsed->username, parsed->user_id, parsed->client_id, parsed->oauth_token};
        {
          auto lock = settings.write();
          settings.value().settings.twitch_token = token;
        }
        if (queue) send_or_keep(*port, section.pending_token, std::move(token));
      }
    }
  }
  if (port == nullptr) text(quillhaven_i18n::text("ui.messages.feature_unavailable"));

  text(quillhaven_i18n::text("ui.settings.twitch.monitored_channel"));
  if (input_text("##twitch_monitored_channel", channel)) {
    auto lock = settings.write();
    settings.value().settings.twitch_monitored_channel = channel;
  }
  if (ImGui::IsItemDeactivated() && queue) send_or_keep(*port, section.pending_channel, MonitoredChannel{channel});
}

}  // namespace quillhaven::ui::settings::integrations
