#include "quillhaven_config/settings/store.hpp"

#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/db/queries.hpp"
#include "quillhaven_config/settings/codecs.hpp"

#include "json_forms.hpp"

#include "krev_core/error_report.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/try.hpp"
#include "krev_core/unicode.hpp"

#include <spdlog/spdlog.h>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

namespace quillhaven_config::settings {
namespace {

// The settings load and the state writer log under the targets of the program's load and save steps:
// the targets are part of what the program writes, wherever the code lives.
auto load_log() { return krev_core::logging::get("quillhaven::db::load"); }
auto save_log() { return krev_core::logging::get("quillhaven::db::migrate_ron"); }

using Encoded = std::expected<std::string, std::string>;

constexpr std::string_view SEALED_PREFIX = "qhp1:";
// Earlier builds wrapped a sealed value in {"protected":"qhp1:..."}; such rows are still opened.
constexpr std::string_view WRAPPED_MEMBER = "protected";

bool is_wrapped(const stored::Value& v) {
  return v.is_object() && v.members.size() == 1 && v.members.front().first == WRAPPED_MEMBER &&
         v.members.front().second.is_string();
}

[[nodiscard]] Encoded seal(const CredentialProtector* protector, std::string_view plain, std::string_view context) {
  // An empty credential stays empty: there is nothing to protect.
  if (plain.empty()) return std::string();
  if (protector == nullptr) return std::unexpected(std::string(to_string(CredentialFailure::NoKey)));
  auto sealed = protector->seal(plain, context);
  if (!sealed) return std::unexpected(std::string(to_string(sealed.error())));
  return std::move(*sealed);
}

[[nodiscard]] Encoded unseal(const CredentialProtector* protector, std::string_view sealed, std::string_view context) {
  if (protector == nullptr) return std::unexpected(std::string(to_string(CredentialFailure::NoKey)));
  auto plain = protector->open(sealed, context);
  if (!plain) return std::unexpected(std::string(to_string(plain.error())));
  return std::move(*plain);
}

std::string member_context(std::string_view member) { return "replay_settings." + std::string(member); }

// What a load saw of the credentials' stored forms.
struct CredentialScan {
  bool plain_seen = false;  // a non-empty credential stored in the clear by an older version
  bool unopened = false;    // a sealed credential did not open
  std::map<std::string, std::string, std::less<>> unopened_members;  // of replay_settings: member -> sealed text
};

// The replay settings' credentials that the load could not open, as the write keeps them.
struct KeptCredentials {
  const std::map<std::string, std::string, std::less<>>& sealed;
  std::vector<std::string> superseded;  // kept members that the user has since given a value
};

[[nodiscard]] Encoded encode_token(const std::optional<Token>& token, const CredentialProtector* protector) {
  if (!token) return std::string("null");
  return detail::token_text(*token, [&](std::string_view, const std::string& plain) {
    return seal(protector, plain, "twitch_token.oauth_token");
  });
}

// Error texts name the kind of failure only: these values hold credentials.
[[nodiscard]] std::expected<std::optional<Token>, std::string> decode_token(std::string_view text,
                                                                            const CredentialProtector* protector,
                                                                            CredentialScan& scan) {
  auto v = KREV_TRY(stored::parse(text, false));
  if (v.is_null()) return std::optional<Token>();
  if (is_wrapped(v)) {
    auto plain = unseal(protector, v.members.front().second.text, "twitch_token");
    if (!plain) {
      scan.unopened = true;
      return std::unexpected(std::move(plain.error()));
    }
    v = KREV_TRY(stored::parse(*plain, false));
    scan.plain_seen = true;  // rewritten in the current form at the next save
  }
  auto token =
      KREV_TRY(detail::token_from_value(v, [&](std::string_view member, const stored::Value& value) -> Encoded {
        auto stored_text = KREV_TRY(stored::read_string(value, member));
        if (!stored_text.starts_with(SEALED_PREFIX)) {
          if (!stored_text.empty()) scan.plain_seen = true;
          return stored_text;
        }
        auto plain = unseal(protector, stored_text, "twitch_token.oauth_token");
        if (!plain) scan.unopened = true;
        return plain;
      }));
  return std::optional<Token>(std::move(token));
}

[[nodiscard]] Encoded encode_replay_settings(const ReplaySettings& value, const CredentialProtector* protector,
                                             KeptCredentials& kept) {
  return detail::replay_settings_text(value, [&](std::string_view member, const std::string& plain) -> Encoded {
    if (auto stored = kept.sealed.find(member); stored != kept.sealed.end()) {
      // Still empty as the load left it: the stored text goes back, to open again once the key is back.
      if (plain.empty()) return stored->second;
      kept.superseded.emplace_back(member);
    }
    return seal(protector, plain, member_context(member));
  });
}

[[nodiscard]] std::expected<ReplaySettings, std::string> decode_replay_settings(std::string_view text,
                                                                                const CredentialProtector* protector,
                                                                                CredentialScan& scan) {
  auto v = KREV_TRY(stored::parse(text, false));
  return detail::replay_settings_from_value(v, [&](std::string_view member, const stored::Value& value) -> Encoded {
    std::string_view sealed;
    if (is_wrapped(value)) {
      sealed = value.members.front().second.text;
      scan.plain_seen = true;  // an earlier build's wrapping: rewritten at the next save
    } else {
      if (!value.is_string())
        return std::unexpected("invalid type for `" + std::string(member) + "`: expected a string");
      if (!value.text.starts_with(SEALED_PREFIX)) {
        if (!value.text.empty()) scan.plain_seen = true;
        return value.text;
      }
      sealed = value.text;
    }
    auto plain = unseal(protector, sealed, member_context(member));
    if (plain) return plain;
    // One credential that cannot be opened is empty in memory and kept as stored; the rest of the record
    // reads as usual.
    scan.unopened = true;
    scan.unopened_members.insert_or_assign(std::string(member), std::string(sealed));
    db::warn_undecodable_setting(
        "replay_settings", "member \"" + std::string(member) + "\": " + plain.error() + "; its stored value is kept");
    return std::string();
  });
}

// A credential held as one text: its JSON string holds the sealed form.
[[nodiscard]] Encoded encode_sealed_text(const std::string& plain, const CredentialProtector* protector,
                                         std::string_view context) {
  auto sealed = KREV_TRY(seal(protector, plain, context));
  return db::SettingJson<std::string>::encode(sealed);
}

[[nodiscard]] Encoded decode_sealed_text(std::string_view text, const CredentialProtector* protector,
                                         std::string_view context, CredentialScan& scan) {
  auto stored_text = KREV_TRY(db::SettingJson<std::string>::decode(text));
  if (!stored_text.starts_with(SEALED_PREFIX)) {
    if (!stored_text.empty()) scan.plain_seen = true;
    return stored_text;
  }
  auto plain = unseal(protector, stored_text, context);
  if (!plain) scan.unopened = true;
  return plain;
}

// The stored text of a value: credentials sealed, everything else in its own JSON form.
template <class T>
[[nodiscard]] Encoded encode_value(const T& value, const CredentialProtector* protector, KeptCredentials& kept) {
  if constexpr (std::is_same_v<T, std::optional<Token>>) {
    return encode_token(value, protector);
  } else if constexpr (std::is_same_v<T, ReplaySettings>) {
    return encode_replay_settings(value, protector, kept);
  } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
    // A path that is not valid Unicode is stored as the empty text, which the reader refuses and so keeps
    // its default: the current replay is only a convenience.
    return db::SettingJson<T>::encode(value).value_or(std::string());
  } else {
    return db::SettingJson<T>::encode(value);
  }
}

template <class T>
[[nodiscard]] std::expected<T, std::string> decode_value(std::string_view text, const CredentialProtector* protector,
                                                         CredentialScan& scan) {
  if constexpr (std::is_same_v<T, std::optional<Token>>) {
    return decode_token(text, protector, scan);
  } else if constexpr (std::is_same_v<T, ReplaySettings>) {
    return decode_replay_settings(text, protector, scan);
  } else {
    return db::SettingJson<T>::decode(text);
  }
}

// ---- The catalogue of keys ----
//
// One entry per key, in the order the load reads them; `write_rank` is the key's place in the order the save
// writes them. Each kind of entry says where its value lives.

// A value of the persisted working state; `get` reaches it from a PersistedTabState. A text with a
// `seal_context` is a credential, sealed at rest under that context.
template <class Get>
struct StateKey {
  std::string_view key;
  int write_rank;
  Get get;
  std::string_view seal_context = {};
};

// The older data-sharing flag: read right after the mode and folded into it, written from it.
struct SharingFlagKey {
  std::string_view key;
  int write_rank;
};

// A value with a mutex of its own: read after the settings lock is released, copied when its turn to be
// written comes. `left` is where the load notes what it left in place.
template <class T>
struct SharedKey {
  std::string_view key;
  int write_rank;
  std::shared_ptr<Guarded<T>> SettingsContext::*value;
  T UnreadableRows::*left;
};

// Written only (the player tracker's load reads it): its time period, read when its turn comes.
struct TrackerPeriodKey {
  std::string_view key;
  int write_rank;
};

// The key of a field is the field's name.
// clang-format off
#define QH_SETTING(field, rank) \
  StateKey { #field, rank, [](auto& state) -> auto& { return state.settings.field; } }
#define QH_SEALED(field, rank) \
  StateKey { #field, rank, [](auto& state) -> auto& { return state.settings.field; }, #field }
#define QH_WORKING(field, rank) \
  StateKey { #field, rank, [](auto& state) -> auto& { return state.field; } }
#define QH_SHARED(field, rank) \
  SharedKey { #field, rank, &SettingsContext::field, &UnreadableRows::field }
// clang-format on

constexpr auto KEYS = std::tuple{
    QH_SETTING(current_replay_path, 1),
    QH_SETTING(krev_dir, 2),
    QH_SETTING(locale, 6),
    QH_SETTING(check_for_updates, 7),
    QH_SETTING(data_sharing_mode, 13),
    SharingFlagKey{"send_replay_data", 15},
    QH_SETTING(has_052_game_params_fix, 3),
    QH_SETTING(auto_dump_game_data, 34),
    QH_SETTING(game_data_cache_dir, 35),
    QH_SETTING(game_data_repo_commit, 36),
    QH_SETTING(twitch_token, 16),
    QH_SETTING(twitch_monitored_channel, 17),
    QH_SETTING(constants_file_commit, 4),
    QH_SETTING(proxy_url, 5),
    QH_SETTING(debug_mode, 8),
    QH_SETTING(build_consent_window_shown, 9),
    QH_SETTING(replay_consent_prompt_shown, 14),
    QH_SETTING(language_selection_shown, 10),
    QH_SETTING(session_stats_limit_enabled, 18),
    QH_SETTING(session_stats_game_count, 19),
    QH_SETTING(session_stats_division_filter, 20),
    QH_SETTING(session_stats_game_mode_filter, 21),
    QH_SETTING(suppress_gpu_encoder_warning, 11),
    QH_SETTING(enable_logging, 12),
    QH_SETTING(zoom_factor, 25),
    QH_SETTING(theme, 26),
    QH_SETTING(code_integrity, 27),
    QH_SETTING(collab_display_name, 22),
    QH_SETTING(suppress_p2p_ip_warning, 23),
    QH_SETTING(disable_auto_open_session_windows, 24),
    QH_SETTING(replay_settings, 28),
    QH_SETTING(search, 29),
    QH_WORKING(output_dir, 30),
    QH_WORKING(auto_load_latest_replay, 31),
    QH_WORKING(next_chart_tab_id, 33),
    QH_SHARED(replay_sort, 32),
    QH_SHARED(window_sizes, 37),
    QH_SETTING(hullforge_url, 39),
    QH_SEALED(hullforge_api_key, 40),
    QH_SETTING(constants_api_url, 41),
    QH_SETTING(data_repo_api_url, 42),
    QH_SETTING(data_repo_raw_url, 43),
    QH_SETTING(expected_values_url, 44),
    QH_SETTING(twitch_api_url, 45),
    QH_SETTING(twitch_auth_url, 46),
    QH_SETTING(release_api_url, 47),
    QH_SETTING(collab_web_client_url, 48),
    QH_SETTING(krev_numbers_host, 49),
    QH_SETTING(group_server_url, 50),
    QH_SETTING(collab_port, 51),
    QH_SETTING(stun_server, 52),
    QH_SETTING(collab_igd_url, 53),
    QH_SETTING(collab_natpmp_gateway, 54),
    TrackerPeriodKey{"player_tracker.filter_time_period", 38},
};

#undef QH_SETTING
#undef QH_WORKING
#undef QH_SEALED
#undef QH_SHARED

constexpr std::size_t KEY_COUNT = std::tuple_size_v<decltype(KEYS)>;

template <class Fn>
void for_each_key(Fn&& fn) {
  std::apply([&](const auto&... key) { (fn(key), ...); }, KEYS);
}

// Every rank from 1 to the number of keys once, and no key twice.
consteval bool is_one_order_of_distinct_keys() {
  const auto keys = std::apply([](const auto&... k) { return std::array{k.key...}; }, KEYS);
  const auto ranks = std::apply([](const auto&... k) { return std::array{k.write_rank...}; }, KEYS);
  std::array<bool, KEY_COUNT + 1> seen{};
  for (int rank : ranks) {
    if (rank < 1 || static_cast<std::size_t>(rank) > KEY_COUNT || seen[rank]) return false;
    seen[rank] = true;
  }
  for (std::size_t i = 0; i < keys.size(); ++i)
    for (std::size_t j = i + 1; j < keys.size(); ++j)
      if (keys[i] == keys[j]) return false;
  return true;
}
static_assert(is_one_order_of_distinct_keys(), "write ranks must number the keys from 1 without gaps or repeats");
// The load reads every key but the tracker's; the save writes them all.
static_assert(KEY_COUNT == 54);

template <class K>
inline constexpr bool IS_STATE_KEY = false;
template <class Get>
inline constexpr bool IS_STATE_KEY<StateKey<Get>> = true;
template <class K>
inline constexpr bool IS_SHARED_KEY = false;
template <class T>
inline constexpr bool IS_SHARED_KEY<SharedKey<T>> = true;

// One run of load_settings.
class Loader {
 public:
  Loader(const db::DbPool& pool, const CredentialProtector* protector) : pool_(pool), protector_(protector) {}

  // The keys kept under the settings lock; the others wait for load_shared.
  template <class Get>
  void load_locked(const StateKey<Get>& entry, PersistedTabState& state) {
    auto& field = entry.get(state);
    using T = std::decay_t<decltype(field)>;
    auto value = read<T>(entry.key, entry.seal_context);
    if constexpr (std::is_same_v<T, DataSharingMode>) mode_ = value;
    if constexpr (std::is_same_v<T, SearchSettings>) search_ = value;
    if (value) field = std::move(*value);
  }
  void load_locked(const SharingFlagKey& entry, PersistedTabState& state) {
    const auto flag = read<bool>(entry.key);
    if (!flag) return;
    auto& mode = state.settings.data_sharing_mode;
    if (!*flag) {
      mode = DataSharingMode::Off;
    } else if (!mode_ || *mode_ == DataSharingMode::Off) {
      mode = DataSharingMode::BuildData;
    }
  }
  template <class K>
  void load_locked(const K&, PersistedTabState&) {}

  template <class T>
  void load_shared(const SharedKey<T>& entry, SettingsContext& context) {
    if (auto value = read<T>(entry.key)) (context.*entry.value)->set(std::move(*value));
  }
  template <class K>
  void load_shared(const K&, SettingsContext&) {}

  const std::optional<SearchSettings>& search() const { return search_; }
  std::set<std::string, std::less<>>& unreadable() { return unreadable_; }
  CredentialScan& scan() { return scan_; }

 private:
  // A row that is there but does not decode is warned about and noted as unreadable.
  template <class T>
  std::optional<T> read(std::string_view key, std::string_view seal_context = {}) {
    auto text = db::read_setting_text(pool_, key);
    if (!text) return std::nullopt;
    auto value = [&]() -> std::expected<T, std::string> {
      if constexpr (std::is_same_v<T, std::string>)
        if (!seal_context.empty()) return decode_sealed_text(*text, protector_, seal_context, scan_);
      return decode_value<T>(*text, protector_, scan_);
    }();
    if (!value) {
      db::warn_undecodable_setting(key, value.error());
      unreadable_.emplace(key);
      return std::nullopt;
    }
    return std::move(*value);
  }

  const db::DbPool& pool_;
  const CredentialProtector* protector_;
  std::set<std::string, std::less<>> unreadable_;
  std::optional<DataSharingMode> mode_;
  std::optional<SearchSettings> search_;
  CredentialScan scan_;
};

// One key's row as the save writes it.
struct Item {
  std::string_view key;
  Encoded text;
  bool unchanged = false;  // still what the load left in place of an unreadable row
};

}  // namespace

void load_settings(const db::DbPool& pool, SettingsContext& context) {
  Loader loader(pool, context.protector.get());
  PersistedTabState baseline;
  {
    auto lock = context.settings->write();
    auto& state = context.settings->value();
    for_each_key([&](const auto& entry) { loader.load_locked(entry, state); });
    baseline = state;
  }

  const auto& search = loader.search();
  if (search && !krev_core::trim_unicode(search->query).empty() && context.restore_search) {
    if (auto restored = context.restore_search(search->query); !restored) {
      auto report = krev_core::ErrorReport(restored.error()).context("while restoring the persisted search query");
      load_log()->warn("{}", krev_core::format_error_chain(report));
    }
  }

  for_each_key([&](const auto& entry) { loader.load_shared(entry, context); });
  {
    std::lock_guard lock(context.unreadable->mutex);
    auto& rows = context.unreadable->value;
    rows.keys = std::move(loader.unreadable());
    rows.baseline = std::move(baseline);
    for_each_key([&]<class K>(const K& entry) {
      if constexpr (IS_SHARED_KEY<K>) rows.*entry.left = (context.*entry.value)->copy();
    });
    rows.sealed_replay_members = std::move(loader.scan().unopened_members);
    rows.credentials_unopened = loader.scan().unopened;
  }
  if (loader.scan().plain_seen) context.clear_credentials->store(true);
  if (loader.scan().unopened)
    load_log()->warn("Stored credentials could not be opened with the credential key; they are kept as stored");
  load_log()->info("  loaded settings");
}

std::expected<void, db::DbError> write_settings(const db::DbPool& pool, const SettingsContext& context) {
  // All keys commit together: a save cut short never leaves, say, a new data-sharing mode beside an old
  // legacy flag that would switch sharing back on at the next start.
  std::expected<void, db::DbError> written;
  {
    auto tx = KREV_TRY(pool.begin("BEGIN IMMEDIATE"));
    written = write_settings(tx.connection(), context);
    if (!written && written.error().kind != db::DbErrorKind::Protocol) return written;
    KREV_TRY(tx.commit());
  }  // the connection goes back to the pool before the checkpoint takes one
  checkpoint_sealed_credentials(pool, context);
  return written;
}

std::expected<void, db::DbError> write_settings(db::Connection& conn, const SettingsContext& context) {
  const CredentialProtector* protector = context.protector.get();
  const auto unreadable = context.unreadable->copy();
  // By write rank: the values under the settings lock are encoded at once, the others when their turn comes.
  std::array<Item, KEY_COUNT> snapshot;
  std::array<std::function<std::optional<Item>()>, KEY_COUNT> at_turn;
  KeptCredentials kept{unreadable.sealed_replay_members, {}};
  {
    auto lock = context.settings->read();
    const auto& state = context.settings->value();
    for_each_key([&]<class K>(const K& entry) {
      const auto at = static_cast<std::size_t>(entry.write_rank - 1);
      auto& item = snapshot[at];
      if constexpr (IS_STATE_KEY<K>) {
        const auto& value = entry.get(state);
        auto text = [&]() -> Encoded {
          if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>)
            if (!entry.seal_context.empty()) return encode_sealed_text(value, protector, entry.seal_context);
          return encode_value(value, protector, kept);
        }();
        item = {entry.key, std::move(text), value == entry.get(unreadable.baseline)};
      } else if constexpr (std::is_same_v<K, SharingFlagKey>) {
        const auto mode = state.settings.data_sharing_mode;
        item = {entry.key, encode_value(mode != DataSharingMode::Off, protector, kept),
                mode == unreadable.baseline.settings.data_sharing_mode};
      } else if constexpr (IS_SHARED_KEY<K>) {
        at_turn[at] = [&, entry]() -> std::optional<Item> {
          const auto value = (context.*entry.value)->copy();
          return Item{entry.key, encode_value(value, protector, kept), value == unreadable.*entry.left};
        };
      } else {
        at_turn[at] = [&, entry]() -> std::optional<Item> {
          if (!context.tracker_time_period) return std::nullopt;
          return Item{entry.key, encode_value(context.tracker_time_period(), protector, kept)};
        };
      }
    });
  }

  const bool rewrite_credentials = context.clear_credentials->load();
  // The rows that held a credential in the clear are overwritten with their freed bytes zeroed.
  if (rewrite_credentials) KREV_TRY(conn.execute("PRAGMA secure_delete = ON"));
  bool credentials_sealed = true;
  std::optional<std::string> unencodable;
  std::vector<std::string_view> replaced;  // unreadable rows that this save overwrites
  bool replay_settings_written = false;
  auto write = [&](const Item& item) -> std::expected<void, db::DbError> {
    if (unreadable.keys.contains(item.key)) {
      if (item.unchanged) return {};
      if (item.text) replaced.push_back(item.key);
    }
    if (!item.text) {
      if (item.key == "replay_settings" || item.key == "twitch_token" || item.key == "hullforge_api_key")
        credentials_sealed = false;
      // The stored row stays; the text may hold a credential or a user's text, so it is not logged.
      save_log()->warn("Setting '{}' could not be encoded; its stored value was kept", item.key);
      if (!unencodable) unencodable = std::string(item.key);
      return {};
    }
    KREV_TRY(db::upsert_setting(conn, item.key, *item.text));
    if (item.key == "replay_settings") replay_settings_written = true;
    return {};
  };
  for (std::size_t i = 0; i < KEY_COUNT; ++i) {
    if (at_turn[i]) {
      if (auto item = at_turn[i]()) {
        KREV_TRY(write(*item));
      }
    } else if (auto r = write(snapshot[i]); !r) {
      return r;
    }
  }
  // The checkpoint that retires the clear copies waits for the caller's commit.
  if (rewrite_credentials && credentials_sealed) context.credentials_sealed_uncheckpointed->store(true);
  if (!replaced.empty() || (replay_settings_written && !kept.superseded.empty())) {
    std::lock_guard lock(context.unreadable->mutex);
    for (auto key : replaced) context.unreadable->value.keys.erase(std::string(key));
    if (replay_settings_written)
      for (const auto& member : kept.superseded) context.unreadable->value.sealed_replay_members.erase(member);
  }
  if (unencodable)
    return std::unexpected(
        db::DbError::protocol("setting '" + *unencodable + "' could not be encoded; its stored value was kept"));
  save_log()->trace("  saved settings");
  return {};
}

void checkpoint_sealed_credentials(const db::DbPool& pool, const SettingsContext& context) {
  if (!context.credentials_sealed_uncheckpointed->load()) return;
  // The old pages still sit in the write-ahead log and the main file until a checkpoint copies the new ones
  // over them and empties the log. A reader still on an older snapshot makes it stop short (busy); the next
  // save tries again.
  auto checkpoint = pool.with_connection([](db::Connection& c) -> std::expected<bool, db::DbError> {
    auto st = KREV_TRY(c.prepare("PRAGMA wal_checkpoint(TRUNCATE)"));
    if (!KREV_TRY(st.step())) return false;
    return st.column_int64(0) == 0;
  });
  if (checkpoint && *checkpoint) {
    context.credentials_sealed_uncheckpointed->store(false);
    context.clear_credentials->store(false);
  } else {
    save_log()->warn("Checkpoint after sealing stored credentials did not complete; retried at the next save");
  }
}

std::optional<WindowSettings> read_main_window_settings(const std::filesystem::path& database) {
  auto sizes = db::read_setting_blocking_at<WindowSizes>(database, "window_sizes");
  if (!sizes || !*sizes) return std::nullopt;
  auto it = (*sizes)->find(WindowKind::Main);
  if (it == (*sizes)->end()) return std::nullopt;
  return it->second;
}

}  // namespace quillhaven_config::settings
