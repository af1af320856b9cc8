#include "quillhaven_config/settings/store.hpp"

#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/db/queries.hpp"
#include "quillhaven_config/settings/codecs.hpp"

#include "json_forms.hpp"

#include "krev_core/error_report.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/unicode.hpp"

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

// Reads one key; a row that is there but does not decode is warned about and added to `unreadable`.
template <class T>
std::optional<T> read_key(const db::DbPool& pool, std::string_view key,
                          std::set<std::string, std::less<>>& unreadable) {
  auto text = db::read_setting_text(pool, key);
  if (!text) return std::nullopt;
  auto value = db::SettingJson<T>::decode(*text);
  if (!value) {
    db::warn_undecodable_setting(key, value.error());
    unreadable.emplace(key);
    return std::nullopt;
  }
  return std::move(*value);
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

}  // namespace

void load_settings(const db::DbPool& pool, SettingsContext& context) {
  const CredentialProtector* protector = context.protector.get();
  std::optional<SearchSettings> search;
  std::set<std::string, std::less<>> unreadable;
  auto load_into = [&](std::string_view key, auto& field) {
    if (auto value = read_key<std::decay_t<decltype(field)>>(pool, key, unreadable)) field = std::move(*value);
  };
  {
    auto lock = context.settings->write();
    auto& state = context.settings->value();
    auto& s = state.settings;
    load_into("current_replay_path", s.current_replay_path);
    load_into("krev_dir", s.krev_dir);
    load_into("locale", s.locale);
    load_into("check_for_updates", s.check_for_updates);
    const auto mode = read_key<DataSharingMode>(pool, "data_sharing_mode", unreadable);
    if (mode) s.data_sharing_mode = *mode;
    if (const auto legacy_flag = read_key<bool>(pool, "send_replay_data", unreadable)) {
      if (!*legacy_flag) {
        s.data_sharing_mode = DataSharingMode::Off;
      } else if (!mode || *mode == DataSharingMode::Off) {
        s.data_sharing_mode = DataSharingMode::BuildData;
      }
    }
    load_into("has_052_game_params_fix", s.has_052_game_params_fix);
    load_into("auto_dump_game_data", s.auto_dump_game_data);
    load_into("game_data_cache_dir", s.game_data_cache_dir);
    load_into("game_data_repo_commit", s.game_data_repo_commit);
    if (auto text = db::read_setting_text(pool, "twitch_token")) {
      if (auto token = decode_token(*text, protector)) {
        s.twitch_token = std::move(*token);
      } else {
        db::warn_undecodable_setting("twitch_token", token.error());
        unreadable.emplace("twitch_token");
      }
    }
    load_into("twitch_monitored_channel", s.twitch_monitored_channel);
    load_into("constants_file_commit", s.constants_file_commit);
    load_into("proxy_url", s.proxy_url);
    load_into("debug_mode", s.debug_mode);
    load_into("build_consent_window_shown", s.build_consent_window_shown);
    load_into("replay_consent_prompt_shown", s.replay_consent_prompt_shown);
    load_into("language_selection_shown", s.language_selection_shown);
    load_into("session_stats_limit_enabled", s.session_stats_limit_enabled);
    load_into("session_stats_game_count", s.session_stats_game_count);
    load_into("session_stats_division_filter", s.session_stats_division_filter);
    load_into("session_stats_game_mode_filter", s.session_stats_game_mode_filter);
    load_into("suppress_gpu_encoder_warning", s.suppress_gpu_encoder_warning);
    load_into("enable_logging", s.enable_logging);
    load_into("zoom_factor", s.zoom_factor);
    load_into("theme", s.theme);
    load_into("code_integrity", s.code_integrity);
    load_into("collab_display_name", s.collab_display_name);
    load_into("suppress_p2p_ip_warning", s.suppress_p2p_ip_warning);
    load_into("disable_auto_open_session_windows", s.disable_auto_open_session_windows);
    if (auto text = db::read_setting_text(pool, "replay_settings")) {
      if (auto value = decode_replay_settings(*text, protector)) {
        s.replay_settings = std::move(*value);
      } else {
        db::warn_undecodable_setting("replay_settings", value.error());
        unreadable.emplace("replay_settings");
      }
    }
    search = read_key<SearchSettings>(pool, "search", unreadable);
    if (search) s.search = *search;
    load_into("output_dir", state.output_dir);
    load_into("auto_load_latest_replay", state.auto_load_latest_replay);
    load_into("next_chart_tab_id", state.next_chart_tab_id);
  }

  if (search && !krev_core::trim_unicode(search->query).empty() && context.restore_search) {
    if (auto restored = context.restore_search(search->query); !restored) {
      auto report = krev_core::ErrorReport(restored.error()).context("while restoring the persisted search query");
      krev_core::logging::get("quillhaven_config::settings::store")->warn("{}", krev_core::format_error_chain(report));
    }
  }

  if (auto sort = read_key<ReplaySort>(pool, "replay_sort", unreadable)) context.replay_sort->set(*sort);
  if (auto sizes = read_key<WindowSizes>(pool, "window_sizes", unreadable))
    context.window_sizes->set(std::move(*sizes));
  {
    std::lock_guard lock(context.unreadable->mutex);
    auto& rows = context.unreadable->value;
    rows.keys = std::move(unreadable);
    rows.replay_sort = context.replay_sort->copy();
    rows.window_sizes = context.window_sizes->copy();
  }
  krev_core::logging::get("quillhaven_config::settings::store")->info("  loaded settings");
}

std::expected<void, db::DbError> write_settings(const db::DbPool& pool, const SettingsContext& context) {
  const CredentialProtector* protector = context.protector.get();
  struct Item {
    std::string_view key;
    Encoded text;
    bool unchanged = false;  // still what the load left in place of an unreadable row
  };
  std::vector<Item> head;  // keys 1 to 31
  std::vector<Item> tail;  // keys 33 to 36
  const auto unreadable = context.unreadable->copy();
  const auto& b = unreadable.baseline.settings;
  {
    auto lock = context.settings->read();
    const auto& state = context.settings->value();
    const auto& s = state.settings;
#define QH_SAME(field) (s.field == b.field)
#define QH_FIELD(list, field) list.push_back({#field, encode(s.field), QH_SAME(field)})
    // A path that is not valid Unicode is stored as the empty text, which the reader refuses and so keeps
    // its default: the current replay is only a convenience.
    head.push_back(
        {"current_replay_path", encode(s.current_replay_path).value_or(std::string()), QH_SAME(current_replay_path)});
    QH_FIELD(head, krev_dir);
    QH_FIELD(head, has_052_game_params_fix);
    QH_FIELD(head, constants_file_commit);
    QH_FIELD(head, proxy_url);
    QH_FIELD(head, locale);
    QH_FIELD(head, check_for_updates);
    QH_FIELD(head, debug_mode);
    QH_FIELD(head, build_consent_window_shown);
    QH_FIELD(head, language_selection_shown);
    QH_FIELD(head, suppress_gpu_encoder_warning);
    QH_FIELD(head, enable_logging);
    QH_FIELD(head, data_sharing_mode);
    QH_FIELD(head, replay_consent_prompt_shown);
    head.push_back(
        {"send_replay_data", encode(s.data_sharing_mode != DataSharingMode::Off), QH_SAME(data_sharing_mode)});
    head.push_back({"twitch_token", encode_token(s.twitch_token, protector), QH_SAME(twitch_token)});
    QH_FIELD(head, twitch_monitored_channel);
    QH_FIELD(head, session_stats_limit_enabled);
    QH_FIELD(head, session_stats_game_count);
    QH_FIELD(head, session_stats_division_filter);
    QH_FIELD(head, session_stats_game_mode_filter);
    QH_FIELD(head, collab_display_name);
    QH_FIELD(head, suppress_p2p_ip_warning);
    QH_FIELD(head, disable_auto_open_session_windows);
    QH_FIELD(head, zoom_factor);
    QH_FIELD(head, theme);
    QH_FIELD(head, code_integrity);
    head.push_back({"replay_settings", encode_replay_settings(s.replay_settings, protector), QH_SAME(replay_settings)});
    QH_FIELD(head, search);
    head.push_back({"output_dir", encode(state.output_dir), state.output_dir == unreadable.baseline.output_dir});
    head.push_back({"auto_load_latest_replay", encode(state.auto_load_latest_replay),
                    state.auto_load_latest_replay == unreadable.baseline.auto_load_latest_replay});
    tail.push_back({"next_chart_tab_id", encode(state.next_chart_tab_id),
                    state.next_chart_tab_id == unreadable.baseline.next_chart_tab_id});
    QH_FIELD(tail, auto_dump_game_data);
    QH_FIELD(tail, game_data_cache_dir);
    QH_FIELD(tail, game_data_repo_commit);
#undef QH_FIELD
#undef QH_SAME
  }

  // All keys commit together: a save cut short never leaves, say, a new data-sharing mode beside an old
  // legacy flag that would switch sharing back on at the next start.
  auto tx = pool.begin("BEGIN IMMEDIATE");
  if (!tx) return std::unexpected(tx.error());
  std::optional<std::string> unencodable;
  std::vector<std::string_view> replaced;  // unreadable rows that this save overwrites
  auto write = [&](const Item& item) -> std::expected<void, db::DbError> {
    if (unreadable.keys.contains(item.key)) {
      if (item.unchanged) return {};
      if (item.text) replaced.push_back(item.key);
    }
    if (!item.text) {
      // The stored row stays; the text may hold a credential or a user's text, so it is not logged.
      krev_core::logging::get("quillhaven_config::settings::store")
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
  const auto sort = context.replay_sort->copy();
  if (auto r = write({"replay_sort", encode(sort), sort == unreadable.replay_sort}); !r) return r;
  for (const auto& item : tail)
    if (auto r = write(item); !r) return r;
  const auto sizes = context.window_sizes->copy();
  if (auto r = write({"window_sizes", encode(sizes), sizes == unreadable.window_sizes}); !r) return r;
  if (context.tracker_time_period) {
    if (auto r = write({"player_tracker.filter_time_period", encode(context.tracker_time_period())}); !r) return r;
  }
  if (auto r = tx->commit(); !r) return std::unexpected(r.error());
  if (!replaced.empty()) {
    std::lock_guard lock(context.unreadable->mutex);
    for (auto key : replaced) context.unreadable->value.keys.erase(std::string(key));
  }
  if (unencodable)
    return std::unexpected(
        db::DbError::protocol("setting '" + *unencodable + "' could not be encoded; its stored value was kept"));
  krev_core::logging::get("quillhaven_config::settings::store")->trace("  saved settings");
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
