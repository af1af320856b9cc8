#include "quillhaven_config/settings/store.hpp"

#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/db/queries.hpp"
#include "quillhaven_config/settings/codecs.hpp"

#include "json_forms.hpp"

#include "krev_core/error_report.hpp"
#include "krev_core/logging.hpp"

#include <spdlog/spdlog.h>

#include <optional>
#include <vector>

namespace quillhaven_config::settings {
namespace {

using db::get_setting;
using detail::Json;
using Encoded = std::expected<std::string, std::string>;

constexpr std::string_view PROTECTED_MEMBER = "protected";

template <class T>
Encoded encode(const T& value) {
  return db::SettingJson<T>::encode(value);
}

template <class T>
void load_into(const db::DbPool& pool, std::string_view key, T& field) {
  if (auto value = get_setting<T>(pool, key)) field = std::move(*value);
}

// The sealed form {"protected":"qhp1:..."} of a credential stored under `context`.
std::expected<Json, std::string> seal(const CredentialProtector* protector, std::string_view plain,
                                      std::string_view context) {
  if (protector == nullptr) return std::unexpected(std::string(to_string(CredentialFailure::NoKey)));
  auto sealed = protector->seal(plain, context);
  if (!sealed) return std::unexpected(std::string(to_string(sealed.error())));
  Json j = Json::object();
  j[std::string(PROTECTED_MEMBER)] = *sealed;
  return j;
}

bool is_sealed(const Json& json) {
  return json.is_object() && json.size() == 1 && json.contains(PROTECTED_MEMBER) && json.begin()->is_string();
}

std::expected<std::string, std::string> unseal(const CredentialProtector* protector, const Json& json,
                                               std::string_view context) {
  if (protector == nullptr) return std::unexpected(std::string(to_string(CredentialFailure::NoKey)));
  auto plain = protector->open(json.begin()->get_ref<const std::string&>(), context);
  if (!plain) return std::unexpected(std::string(to_string(plain.error())));
  return std::move(*plain);
}

std::string member_context(std::string_view member) { return "replay_settings." + std::string(member); }

Encoded encode_token(const std::optional<Token>& token, const CredentialProtector* protector) {
  if (!token) return std::string("null");
  auto plain = detail::dump(detail::token_to_json(*token));
  if (!plain) return plain;
  auto sealed = seal(protector, *plain, "twitch_token");
  if (!sealed) return std::unexpected(sealed.error());
  return detail::dump(*sealed);
}

// Error texts name the kind of failure only: these values hold credentials.
std::expected<std::optional<Token>, std::string> decode_token(std::string_view text,
                                                              const CredentialProtector* protector) {
  auto json = detail::parse(text, false);
  if (!json) return std::unexpected(json.error());
  if (json->is_null()) return std::optional<Token>();
  if (is_sealed(*json)) {
    auto plain = unseal(protector, *json, "twitch_token");
    if (!plain) return std::unexpected(plain.error());
    json = detail::parse(*plain, false);
    if (!json) return std::unexpected(json.error());
  }
  auto token = detail::token_from_json(*json);
  if (!token) return std::unexpected("not a token");
  return std::optional<Token>(std::move(*token));
}

Encoded encode_replay_settings(const ReplaySettings& value, const CredentialProtector* protector) {
  auto json = detail::replay_settings_to_json(value, [&](std::string_view member, const std::string& plain) {
    return seal(protector, plain, member_context(member));
  });
  if (!json) return std::unexpected(json.error());
  return detail::dump(*json);
}

std::expected<ReplaySettings, std::string> decode_replay_settings(std::string_view text,
                                                                  const CredentialProtector* protector) {
  auto json = detail::parse(text, false);
  if (!json) return std::unexpected(json.error());
  return detail::replay_settings_from_json(
      *json, [&](std::string_view member, const Json& value) -> std::expected<std::string, std::string> {
        if (value.is_string()) return value.get<std::string>();
        if (!is_sealed(value)) return std::unexpected("expected a string");
        auto plain = unseal(protector, value, member_context(member));
        if (plain) return plain;
        // One credential that cannot be opened empties that member only; the rest of the record stays.
        db::warn_undecodable_setting(
            "replay_settings", "member \"" + std::string(member) + "\": " + plain.error() + "; the member was emptied");
        return std::string();
      });
}

bool only_white_space(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::uint32_t cp = c;
    std::size_t len = 1;
    if (c >= 0xC0 && c < 0xE0 && i + 1 < text.size()) {
      cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
      len = 2;
    } else if (c >= 0xE0 && c < 0xF0 && i + 2 < text.size()) {
      cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
      len = 3;
    } else if (c >= 0x80) {
      return false;
    }
    const bool ws = (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
                    (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
                    cp == 0x3000;
    if (!ws) return false;
    i += len;
  }
  return true;
}

}  // namespace

void load_settings(const db::DbPool& pool, SettingsContext& context) {
  const CredentialProtector* protector = context.protector.get();
  std::optional<SearchSettings> search;
  {
    auto lock = context.settings->write();
    auto& state = context.settings->value();
    auto& s = state.settings;
    load_into(pool, "current_replay_path", s.current_replay_path);
    load_into(pool, "krev_dir", s.krev_dir);
    load_into(pool, "locale", s.locale);
    load_into(pool, "check_for_updates", s.check_for_updates);
    const auto mode = get_setting<DataSharingMode>(pool, "data_sharing_mode");
    if (mode) s.data_sharing_mode = *mode;
    if (const auto legacy_flag = get_setting<bool>(pool, "send_replay_data")) {
      if (!*legacy_flag) {
        s.data_sharing_mode = DataSharingMode::Off;
      } else if (!mode || *mode == DataSharingMode::Off) {
        s.data_sharing_mode = DataSharingMode::BuildData;
      }
    }
    load_into(pool, "has_052_game_params_fix", s.has_052_game_params_fix);
    load_into(pool, "auto_dump_game_data", s.auto_dump_game_data);
    load_into(pool, "game_data_cache_dir", s.game_data_cache_dir);
    load_into(pool, "game_data_repo_commit", s.game_data_repo_commit);
    if (auto text = db::read_setting_text(pool, "twitch_token")) {
      if (auto token = decode_token(*text, protector)) {
        s.twitch_token = std::move(*token);
      } else {
        db::warn_undecodable_setting("twitch_token", token.error());
      }
    }
    load_into(pool, "twitch_monitored_channel", s.twitch_monitored_channel);
    load_into(pool, "constants_file_commit", s.constants_file_commit);
    load_into(pool, "proxy_url", s.proxy_url);
    load_into(pool, "debug_mode", s.debug_mode);
    load_into(pool, "build_consent_window_shown", s.build_consent_window_shown);
    load_into(pool, "replay_consent_prompt_shown", s.replay_consent_prompt_shown);
    load_into(pool, "language_selection_shown", s.language_selection_shown);
    load_into(pool, "session_stats_limit_enabled", s.session_stats_limit_enabled);
    load_into(pool, "session_stats_game_count", s.session_stats_game_count);
    load_into(pool, "session_stats_division_filter", s.session_stats_division_filter);
    load_into(pool, "session_stats_game_mode_filter", s.session_stats_game_mode_filter);
    load_into(pool, "suppress_gpu_encoder_warning", s.suppress_gpu_encoder_warning);
    load_into(pool, "enable_logging", s.enable_logging);
    load_into(pool, "zoom_factor", s.zoom_factor);
    load_into(pool, "theme", s.theme);
    load_into(pool, "code_integrity", s.code_integrity);
    load_into(pool, "collab_display_name", s.collab_display_name);
    load_into(pool, "suppress_p2p_ip_warning", s.suppress_p2p_ip_warning);
    load_into(pool, "disable_auto_open_session_windows", s.disable_auto_open_session_windows);
    if (auto text = db::read_setting_text(pool, "replay_settings")) {
      if (auto value = decode_replay_settings(*text, protector)) {
        s.replay_settings = std::move(*value);
      } else {
        db::warn_undecodable_setting("replay_settings", value.error());
      }
    }
    search = get_setting<SearchSettings>(pool, "search");
    if (search) s.search = *search;
    load_into(pool, "output_dir", state.output_dir);
    load_into(pool, "auto_load_latest_replay", state.auto_load_latest_replay);
    load_into(pool, "next_chart_tab_id", state.next_chart_tab_id);
  }

  if (search && !only_white_space(search->query) && context.restore_search) {
    if (auto restored = context.restore_search(search->query); !restored) {
      auto report = krev_core::ErrorReport(restored.error()).context("while restoring the persisted search query");
      krev_core::logging::get("quillhaven::db::load")->warn("{}", krev_core::format_error_chain(report));
    }
  }

  if (auto sort = get_setting<ReplaySort>(pool, "replay_sort")) context.replay_sort->set(*sort);
  if (auto sizes = get_setting<WindowSizes>(pool, "window_sizes")) context.window_sizes->set(std::move(*sizes));
  krev_core::logging::get("quillhaven::db::load")->info("  loaded settings");
}

std::expected<void, db::DbError> write_settings(const db::DbPool& pool, const SettingsContext& context) {
  const CredentialProtector* protector = context.protector.get();
  struct Item {
    std::string_view key;
    Encoded text;
  };
  std::vector<Item> head;  // keys 1 to 31
  std::vector<Item> tail;  // keys 33 to 36
  {
    auto lock = context.settings->read();
    const auto& state = context.settings->value();
    const auto& s = state.settings;
    // A path that is not valid Unicode is stored as the empty text, which the reader refuses and so keeps
    // its default: the current replay is only a convenience.
    head.push_back({"current_replay_path", encode(s.current_replay_path).value_or(std::string())});
    head.push_back({"krev_dir", encode(s.krev_dir)});
    head.push_back({"has_052_game_params_fix", encode(s.has_052_game_params_fix)});
    head.push_back({"constants_file_commit", encode(s.constants_file_commit)});
    head.push_back({"proxy_url", encode(s.proxy_url)});
    head.push_back({"locale", encode(s.locale)});
    head.push_back({"check_for_updates", encode(s.check_for_updates)});
    head.push_back({"debug_mode", encode(s.debug_mode)});
    head.push_back({"build_consent_window_shown", encode(s.build_consent_window_shown)});
    head.push_back({"language_selection_shown", encode(s.language_selection_shown)});
    head.push_back({"suppress_gpu_encoder_warning", encode(s.suppress_gpu_encoder_warning)});
    head.push_back({"enable_logging", encode(s.enable_logging)});
    head.push_back({"data_sharing_mode", encode(s.data_sharing_mode)});
    head.push_back({"replay_consent_prompt_shown", encode(s.replay_consent_prompt_shown)});
    head.push_back({"send_replay_data", encode(s.data_sharing_mode != DataSharingMode::Off)});
    head.push_back({"twitch_token", encode_token(s.twitch_token, protector)});
    head.push_back({"twitch_monitored_channel", encode(s.twitch_monitored_channel)});
    head.push_back({"session_stats_limit_enabled", encode(s.session_stats_limit_enabled)});
    head.push_back({"session_stats_game_count", encode(s.session_stats_game_count)});
    head.push_back({"session_stats_division_filter", encode(s.session_stats_division_filter)});
    head.push_back({"session_stats_game_mode_filter", encode(s.session_stats_game_mode_filter)});
    head.push_back({"collab_display_name", encode(s.collab_display_name)});
    head.push_back({"suppress_p2p_ip_warning", encode(s.suppress_p2p_ip_warning)});
    head.push_back({"disable_auto_open_session_windows", encode(s.disable_auto_open_session_windows)});
    head.push_back({"zoom_factor", encode(s.zoom_factor)});
    head.push_back({"theme", encode(s.theme)});
    head.push_back({"code_integrity", encode(s.code_integrity)});
    head.push_back({"replay_settings", encode_replay_settings(s.replay_settings, protector)});
    head.push_back({"search", encode(s.search)});
    head.push_back({"output_dir", encode(state.output_dir)});
    head.push_back({"auto_load_latest_replay", encode(state.auto_load_latest_replay)});
    tail.push_back({"next_chart_tab_id", encode(state.next_chart_tab_id)});
    tail.push_back({"auto_dump_game_data", encode(s.auto_dump_game_data)});
    tail.push_back({"game_data_cache_dir", encode(s.game_data_cache_dir)});
    tail.push_back({"game_data_repo_commit", encode(s.game_data_repo_commit)});
  }

  // All keys commit together: a save cut short never leaves, say, a new data-sharing mode beside an old
  // legacy flag that would switch sharing back on at the next start.
  auto tx = pool.begin("BEGIN IMMEDIATE");
  if (!tx) return std::unexpected(tx.error());
  std::optional<std::string> unencodable;
  auto write = [&](const Item& item) -> std::expected<void, db::DbError> {
    if (!item.text) {
      // The stored row stays; the text may hold a credential or a user's text, so it is not logged.
      krev_core::logging::get("quillhaven::db::migrate_ron")
          ->warn("Setting '{}' could not be encoded; its stored value was kept", item.key);
      if (!unencodable) unencodable = std::string(item.key);
      return {};
    }
    auto r = db::upsert_setting(tx->connection(), item.key, *item.text);
    if (!r) return std::unexpected(r.error());
    return {};
  };
  for (const auto& item : head)
    if (auto r = write(item); !r) return r;
  if (auto r = write({"replay_sort", encode(context.replay_sort->copy())}); !r) return r;
  for (const auto& item : tail)
    if (auto r = write(item); !r) return r;
  if (auto r = write({"window_sizes", encode(context.window_sizes->copy())}); !r) return r;
  if (context.tracker_time_period) {
    if (auto r = write({"player_tracker.filter_time_period", encode(context.tracker_time_period())}); !r) return r;
  }
  if (auto r = tx->commit(); !r) return std::unexpected(r.error());
  if (unencodable)
    return std::unexpected(
        db::DbError::protocol("setting '" + *unencodable + "' could not be encoded; its stored value was kept"));
  krev_core::logging::get("quillhaven::db::migrate_ron")->trace("  saved settings");
  return {};
}

std::optional<WindowSettings> read_main_window_settings(const std::filesystem::path& database) {
  auto sizes = db::read_setting_blocking_at<WindowSizes>(database, "window_sizes");
  if (!sizes || !*sizes) return std::nullopt;
  auto it = (*sizes)->find(WindowKind::Main);
  if (it == (*sizes)->end()) return std::nullopt;
  return it->second;
}

}  // namespace quillhaven_config::settings
