/*
 * Reads an app state kept as RON text, hands it to a migration callback and afterwards replaces
 * the file with a copy whose credentials are blank. The outer file is a map whose `app` entry is a
 * string, and that string is itself RON text that read_app turns into nested records. While
 * parsing, the reader notes where credential strings stand; those offsets later guide the
 * blanking, so they fit the decoded inner text only. Retiring the file comes last, once the
 * callback has reported success.
 */
#include "quillhaven/db/migrate_ron/legacy_state.hpp"

#include "legacy_forms.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/try.hpp"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace quillhaven::db::migrate_ron {
namespace {

using forms::put;
using forms::read_enum;
using forms::RecordSpec;

// The position of a name here is the index that LegacySettings::deserialize_legacy switches on:
// `locale` stands at 2 and is read by case 2. Inserting or reordering a name shifts the later
// ones, so the cases must change with it.
constexpr std::string_view kSettingsFields[] = {"current_replay_path",
                                                "krev_dir",
                                                "locale",
                                                "replay_settings",
                                                "check_for_updates",
                                                "send_replay_data",
                                                "sent_replays",
                                                "has_052_game_params_fix",
                                                "player_tracker",
                                                "twitch_token",
                                                "twitch_monitored_channel",
                                                "constants_file_commit",
                                                "debug_mode",
                                                "build_consent_window_shown",
                                                "language_selection_shown",
                                                "renderer_options",
                                                "session_stats_limit_enabled",
                                                "session_stats_game_count",
                                                "session_stats_division_filter",
                                                "session_stats_game_mode_filter",
                                                "session_stats",
                                                "suppress_gpu_encoder_warning",
                                                "enable_logging",
                                                "collab_display_name",
                                                "suppress_p2p_ip_warning",
                                                "disable_auto_open_session_windows"};
constexpr RecordSpec kSettingsSpec{"LegacySettings", kSettingsFields};

// Positions match the cases in LegacyTabState::deserialize_legacy, from `settings` at 0 to
// `armor_viewer_defaults` at 8, which the default label reads.
constexpr std::string_view kTabStateFields[] = {"settings",          "output_dir",       "auto_load_latest_replay",
                                                "replay_sort",       "mod_manager_info", "stats_dock_state",
                                                "next_chart_tab_id", "chart_configs",    "armor_viewer_defaults"};
constexpr RecordSpec kTabStateSpec{"LegacyTabState", kTabStateFields};

// A single field, which is why the callback in read_app can ignore the index it is given.
constexpr std::string_view kAppFields[] = {"tab_state"};
constexpr RecordSpec kAppSpec{"LegacyQuillhavenApp", kAppFields};

// Files beyond this size are not state files of ours; they are treated as unreadable.
constexpr std::uintmax_t kMaxStateFileBytes = std::uintmax_t{1} << 30;

// The entry argument is ignored because a string has no record name to check. An absent value
// comes back as an empty optional, a present `""` as an optional that holds an empty string.
[[nodiscard]] LegacyResult<std::optional<std::string>> read_optional_string(LegacyTextReader& r) {
  std::string text;
  bool present = KREV_TRY(forms::read_option(r, [&](RecordEntry) { return put(text, r.read_string()); }));
  if (!present) return std::optional<std::string>{};
  return std::optional<std::string>{std::move(text)};
}

// With a null `secrets` the text is read without noting credentials. Otherwise the vector receives
// byte offsets into `app_text`, which are usable only with that same text.
[[nodiscard]] LegacyResult<LegacyQuillhavenApp> read_app(std::string_view app_text, std::vector<TextSpan>* secrets) {
  auto reader = KREV_TRY(LegacyTextReader::create(app_text));
  reader.track_secrets(secrets);
  LegacyQuillhavenApp app;
  KREV_TRY(forms::read_record(reader, kAppSpec, RecordEntry::Named, [&](std::size_t) -> LegacyResult<void> {
    // The name is checked here, which is why LegacyTabState::deserialize_legacy starts with
    // RecordEntry::AfterName. The two belong together: changing one alone would have the name
    // looked for twice or not at all.
    KREV_TRY(forms::check_record_name(reader, kTabStateSpec.name));
    return put(app.tab_state, LegacyTabState::deserialize_legacy(reader));
  }));
  // Without this, text left over after a complete record would go unnoticed.
  KREV_TRY(reader.finish());
  return app;
}

// Returns the whole file or nothing: a missing, oversized or partly read file gives nullopt, and
// the caller cannot tell these apart. An empty file gives an empty string.
std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxStateFileBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file that shrank after the size query delivers fewer bytes, and a truncated state must not
  // be parsed.
  if (static_cast<std::uintmax_t>(in.gcount()) != size) return std::nullopt;
  return text;
}

// The inner text with every credential string replaced by "".
std::string blank_spans(std::string_view text, std::vector<TextSpan> spans) {
  // The loop below walks the text once from left to right, so the spans have to come in order of
  // their start.
  std::sort(spans.begin(), spans.end(), [](const TextSpan& a, const TextSpan& b) { return a.begin < b.begin; });
  std::string out;
  std::size_t at = 0;
  for (const auto& span : spans) {
    // Skips a span that begins before the end of the previous one, such as one noted twice, and
    // one that runs past the text. Without the first test the unsigned `span.begin - at` would
    // wrap around.
    if (span.begin < at || span.end > text.size()) continue;
    out.append(text.substr(at, span.begin - at));
    // A span covers the quotes too, so the replacement brings its own pair: in `a:"xy",b` the span
    // from 2 to 6 is replaced, giving `a:"",b`.
    out += "\"\"";
    at = span.end;
  }
  out.append(text.substr(at));
  return out;
}

// True when one of the three credential strings holds text. retire_state_file asks this of the
// blanked copy after reading it back, so a new credential field has to be added here and in
// redact.
bool has_credentials(const LegacyQuillhavenApp& app) {
  const auto& s = app.tab_state.settings;
  return !s.replay_settings.discord_webhook_url.empty() || !s.replay_settings.clan_upload_code.empty() ||
         (s.twitch_token && !s.twitch_token->oauth_token.empty());
}

// A credential that a migration error might quote is cut out of the text.
std::string redact(std::string text, const LegacyQuillhavenApp& app) {
  const auto& s = app.tab_state.settings;
  for (const std::string* secret : {&s.replay_settings.discord_webhook_url, &s.replay_settings.clan_upload_code,
                                    s.twitch_token ? &s.twitch_token->oauth_token : nullptr}) {
    // An empty secret would match at every position, and the replacement loop would not end.
    if (secret == nullptr || secret->empty()) continue;
    for (auto at = text.find(*secret); at != std::string::npos; at = text.find(*secret, at)) {
      text.replace(at, secret->size(), "[redacted]");
      // Steps over the marker, which is 10 characters long, so that a secret occurring inside
      // `[redacted]` is not matched again.
      at += 10;
    }
  }
  return text;
}

// Quotes `text` so that read_string can take it back. Only the backslash and the double quote need
// escaping, since scan_quoted copies everything else, line breaks included, as it stands. `a"b\c`
// becomes `"a\"b\\c"`.
std::string escape_string(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// Only Failed comes with a message in the `error` argument; the other two leave that string as it
// was.
enum class KeepResult { Kept, TargetExists, Failed };

// Writes `contents` owner-only to a unique sibling and moves it to `target` unless `target` exists.
KeepResult write_new_file(const std::filesystem::path& target, std::string_view contents, std::string& error) {
  // mkstemp demands the six trailing X and writes the chosen name back into the buffer. The
  // temporary file lies beside the target because a rename cannot cross file systems.
  std::string tmpl = target.string() + ".XXXXXX";
  const int fd = mkstemp(tmpl.data());
  if (fd < 0) {
    error = std::strerror(errno);
    return KeepResult::Failed;
  }
  bool ok = fchmod(fd, 0600) == 0;
  std::size_t written = 0;
  while (ok && written < contents.size()) {
    // write may take only part of the data, so the loop goes on from `written` until everything is
    // out or a call fails.
    const auto n = ::write(fd, contents.data() + written, contents.size() - written);
    // A call interrupted by a signal before it wrote anything is repeated, not counted as a
    // failure.
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) written += static_cast<std::size_t>(n);
  }
  // Flushed before the rename, so that the final name does not appear on contents that have yet to
  // reach the disk.
  ok = ok && fsync(fd) == 0;
  if (!ok) error = std::strerror(errno);
  ::close(fd);
  if (ok) {
    // Never replaces an existing file, so an older kept copy stays as it is.
    if (renameat2(AT_FDCWD, tmpl.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return KeepResult::Kept;
    // Saved at once, because the unlink that follows may overwrite errno.
    const int err = errno;
    ::unlink(tmpl.c_str());
    if (err == EEXIST) return KeepResult::TargetExists;
    error = std::strerror(err);
    return KeepResult::Failed;
  }
  ::unlink(tmpl.c_str());
  return KeepResult::Failed;
}

// After a successful migration: `app.ron` becomes `app.ron.migrated` with its credentials blanked.
void retire_state_file(const std::filesystem::path& dir, std::string_view app_text, std::vector<TextSpan> secrets,
                       spdlog::logger& log) {
  const auto source = dir / LEGACY_STATE_FILE;
  const auto target = dir / MIGRATED_STATE_FILE;
  std::error_code ec;
  if (std::filesystem::exists(target, ec) || ec) return;  // an earlier copy is left as it is
  // The spans index the inner text that read_app parsed, so blanking has to start from exactly
  // that text and not from the file's outer form.
  const std::string blanked = blank_spans(app_text, std::move(secrets));
  // Keep the copy only when it reads back with the credentials gone; otherwise keep none.
  auto check = read_legacy_state(blanked);
  std::string error;
  if (check && !has_credentials(*check)) {
    // Rebuilds the outer map around the inner text, so that read_legacy_app_entry can read the
    // copy. Other entries of the source file are not carried over.
    const std::string contents = "{\"app\": " + escape_string(blanked) + "}\n";
    // The copy is written before the source is removed: a failure here returns with app.ron still
    // in place.
    switch (write_new_file(target, contents, error)) {
      case KeepResult::TargetExists: return;
      case KeepResult::Failed: log.warn("Failed to rename app.ron to app.ron.migrated: {}", error); return;
      case KeepResult::Kept: break;
    }
  }
  // remove returns false without an error code when there was no file to remove, hence the two
  // conditions and the fallback text.
  if (!std::filesystem::remove(source, ec) || ec) {
    log.warn("Failed to rename app.ron to app.ron.migrated: {}", ec ? ec.message() : "not removed");
    return;
  }
  if (check && !has_credentials(*check)) {
    log.info("Renamed app.ron to app.ron.migrated");
  } else {
    log.info("Removed app.ron after the migration; no copy was kept");
  }
}

}  // namespace

// Differs from a default-constructed LegacySettings in one flag. deserialize_legacy starts from
// the plain form, so it does not pick up the value set here.
LegacySettings LegacySettings::defaults() {
  LegacySettings s;
  s.has_052_game_params_fix = true;
  return s;
}

std::size_t LegacySettings::field_from_name(std::string_view field) { return kSettingsSpec.field_from_name(field); }

// Each call of the callback reads exactly one value, chosen by the field's index in
// kSettingsFields, and leaves the reader behind it. `entry` tells read_record how to treat the
// record's name and is passed on unchanged.
LegacyResult<LegacySettings> LegacySettings::deserialize_legacy(LegacyTextReader& r, RecordEntry entry) {
  LegacySettings out;  // fresh shared containers; member initialisers are the absent values
  KREV_TRY(forms::read_record(r, kSettingsSpec, entry, [&](std::size_t i) -> LegacyResult<void> {
    switch (i) {
      case 0: {
        auto text = KREV_TRY(r.read_string());
        out.current_replay_path = std::filesystem::path(std::move(text));
        return {};
      }
      case 1: return put(out.krev_dir, r.read_string());
      case 2: return put(out.locale, read_optional_string(r));
      case 3: return put(out.replay_settings, LegacyRecord<cfg::ReplaySettings>::deserialize_legacy(r));
      case 4: return put(out.check_for_updates, r.read_bool());
      case 5: return put(out.send_replay_data, r.read_bool());
      case 6: {
        // Collected in a local set first, where a path listed twice ends up once, and then moved
        // into a newly made lock.
        std::unordered_set<std::string> sent;
        KREV_TRY(forms::read_list(r, [&]() -> LegacyResult<void> {
          auto path = KREV_TRY(r.read_string());
          sent.insert(std::move(path));
          return {};
        }));
        out.sent_replays = util::threads::make_shared_locked(std::move(sent));
        return {};
      }
      case 7: return put(out.has_052_game_params_fix, r.read_bool());
      case 8: {
        namespace pt = quillhaven_viewmodel::player_tracker;
        // Parsed in full before the container is set up, so a failed read returns without touching
        // the field.
        auto tracker = KREV_TRY(LegacyRecord<pt::PlayerTracker>::deserialize_legacy(r));
        out.player_tracker = pt::new_player_tracker();
        out.player_tracker->value = std::move(tracker);
        return {};
      }
      case 9: {
        // Parsed into a local, so that the optional field is set only when a value is present. The
        // entry that read_option supplies is handed on, because a token is a record, unlike the
        // value in read_optional_string.
        cfg::Token token;
        bool present = KREV_TRY(forms::read_option(
            r, [&](RecordEntry e) { return put(token, LegacyRecord<cfg::Token>::deserialize_legacy(r, e)); }));
        if (present) out.twitch_token = std::move(token);
        return {};
      }
      case 10: return put(out.twitch_monitored_channel, r.read_string());
      case 11: return put(out.constants_file_commit, read_optional_string(r));
      case 12: return put(out.debug_mode, r.read_bool());
      case 13: return put(out.build_consent_window_shown, r.read_bool());
      case 14: return put(out.language_selection_shown, r.read_bool());
      case 15:
        return put(out.renderer_options,
                   LegacyRecord<state::render_options::SavedRenderOptions>::deserialize_legacy(r));
      case 16: return put(out.session_stats_limit_enabled, r.read_bool());
      case 17: return put(out.session_stats_game_count, r.read_u64());
      case 18: return put(out.session_stats_division_filter, read_legacy_division_filter(r));
      case 19:
        return forms::read_list(r, [&]() -> LegacyResult<void> {
          auto mode = KREV_TRY(r.read_string());
          out.session_stats_game_mode_filter.insert(std::move(mode));
          return {};
        });
      case 20: return put(out.session_stats, LegacyRecord<state::tabs::stats::SessionStats>::deserialize_legacy(r));
      case 21: return put(out.suppress_gpu_encoder_warning, r.read_bool());
      case 22: return put(out.enable_logging, r.read_bool());
      case 23: return put(out.collab_display_name, r.read_string());
      case 24: return put(out.suppress_p2p_ip_warning, r.read_bool());
      // Index 25. A further name in kSettingsFields would arrive here as well until it has a case
      // of its own.
      default: return put(out.disable_auto_open_session_windows, r.read_bool());
    }
  }));
  return out;
}

std::size_t LegacyTabState::field_from_name(std::string_view field) { return kTabStateSpec.field_from_name(field); }

// Expects the record's name to have been checked already, as read_app does, with the reader
// standing right behind it.
LegacyResult<LegacyTabState> LegacyTabState::deserialize_legacy(LegacyTextReader& r) {
  LegacyTabState out;
  KREV_TRY(forms::read_record(r, kTabStateSpec, RecordEntry::AfterName, [&](std::size_t i) -> LegacyResult<void> {
    switch (i) {
      case 0: return put(out.settings, LegacySettings::deserialize_legacy(r));
      case 1: return put(out.output_dir, r.read_string());
      case 2: return put(out.auto_load_latest_replay, r.read_bool());
      case 3: {
        auto sort = KREV_TRY(read_legacy_replay_sort(r));
        out.replay_sort = util::threads::make_shared_locked(sort);
        return {};
      }
      case 4: return put(out.mod_manager_info, LegacyRecord<state::tabs::mods::ModManagerInfo>::deserialize_legacy(r));
      case 5: return put(out.stats_dock_state, read_legacy_stats_dock_layout(r));
      case 6: return put(out.next_chart_tab_id, r.read_u64());
      case 7: return put(out.chart_configs, read_legacy_chart_configs(r));
      default:
        return put(out.armor_viewer_defaults,
                   LegacyRecord<state::armor_viewer::ArmorViewerDefaults>::deserialize_legacy(r));
    }
  }));
  return out;
}

// Notes no credential spans; retire_state_file uses it to test the blanked copy.
LegacyResult<LegacyQuillhavenApp> read_legacy_state(std::string_view app_text) { return read_app(app_text, nullptr); }

// Takes the inner text out of the outer map of strings. read_string undoes the outer escaping, so
// `{"app": "(x:\"y\")"}` yields `(x:"y")`, ready for read_app. A value that is not a string, text
// after the map, and an absent or empty `app` give nullopt.
std::optional<std::string> read_legacy_app_entry(std::string_view file_text) {
  auto reader = LegacyTextReader::create(file_text);
  if (!reader) return std::nullopt;
  std::optional<std::string> app;
  std::string key;
  // The key callback leaves its result in `key` for the value callback that follows it. Values of
  // other keys are read as well, so that the reader moves past them.
  auto map = forms::read_map(
      *reader, [&] { return put(key, reader->read_string()); },
      [&]() -> LegacyResult<void> {
        auto value = KREV_TRY(reader->read_string());
        if (key == "app") app = std::move(value);
        return {};
      });
  if (!map || !reader->finish() || !app || app->empty()) return std::nullopt;
  return app;
}

// Runs the migration only in the MigrationPending status. A failed migration still returns the
// state, so the caller can work with it, and the file stays for another attempt. nullopt means
// that the migration was completed before or that no state could be read.
std::optional<LegacyQuillhavenApp> load_legacy_state_file(const std::optional<std::filesystem::path>& app_data_dir,
                                                     DatabaseStatus db, const MigrateLegacyFn& migrate) {
  if (db == DatabaseStatus::MigrationCompleted) return std::nullopt;
  auto& log = *krev_core::logging::get("quillhaven::app");
  std::optional<LegacyQuillhavenApp> state;
  std::optional<std::string> app_text;
  std::vector<TextSpan> secrets;
  const auto path = app_data_dir ? *app_data_dir / LEGACY_STATE_FILE : std::filesystem::path();
  if (app_data_dir) {
    // An unreadable file and one without a usable `app` entry both leave app_text empty and end at
    // the warning below, without an error line of their own.
    if (auto file = read_file(path)) app_text = read_legacy_app_entry(*file);
  }
  if (app_text) {
    // `secrets` is filled here and used only after a successful migration. A failed read may leave
    // spans for part of the text, but the function then returns before using them.
    auto read = read_app(*app_text, &secrets);
    if (read) {
      log.info("Loaded legacy app state from {}", path.string());
      state = std::move(*read);
    } else {
      // The error names kinds, names and positions only, never a value.
      log.error("Failed to deserialize app.ron: {}", read.error().to_string());
    }
  }
  if (!state) {
    log.warn("Creating new default app settings");
    return std::nullopt;
  }
  if (db != DatabaseStatus::MigrationPending) {
    log.info("Keeping app.ron until the database can be opened");
    return state;
  }
  log.info("Migrating app.ron data to SQLite...");
  if (auto migrated = migrate(*state); !migrated) {
    log.error("Failed to migrate app.ron to SQLite: {}", redact(migrated.error(), *state));
    log.info("Keeping app.ron for the next start");
    return state;
  }
  // Must come after the callback's success, since it removes the file. Both optionals are set at
  // this point: a state exists only if app_text was read, and that requires app_data_dir.
  retire_state_file(*app_data_dir, *app_text, std::move(secrets), log);
  return state;
}

}  // namespace quillhaven::db::migrate_ron
