#include "krev_core/try.hpp"
#include "legacy_forms.hpp"
#include "quillhaven/db/migrate_ron/legacy_records.hpp"

namespace quillhaven::db::migrate_ron {
namespace {

using forms::put;
using forms::read_enum;
using forms::RecordSpec;
namespace cfg = quillhaven_config::settings;

constexpr std::string_view kTokenFields[] = {"username", "user_id", "client_id", "oauth_token"};
constexpr RecordSpec kTokenSpec{"Token", kTokenFields};

constexpr RecordSpec kReplaySettingsSpec{"ReplaySettings", cfg::ReplaySettings::FIELD_NAMES};
constexpr std::string_view kExportFormatNames[] = {"Json", "Cbor", "Csv"};
constexpr std::string_view kGroupingNames[] = {"Date", "Ship", "None"};

}  // namespace

const std::string_view LegacyRecord<cfg::Token>::name = kTokenSpec.name;
std::size_t LegacyRecord<cfg::Token>::field_from_name(std::string_view f) { return kTokenSpec.field_from_name(f); }
const std::string_view LegacyRecord<cfg::ReplaySettings>::name = kReplaySettingsSpec.name;
std::size_t LegacyRecord<cfg::ReplaySettings>::field_from_name(std::string_view f) {
  return cfg::ReplaySettings::field_from_name(f);
}

LegacyResult<cfg::Token> LegacyRecord<cfg::Token>::deserialize_legacy(LegacyTextReader& r, RecordEntry entry) {
  cfg::Token out;
  auto seen = KREV_TRY(forms::read_record(r, kTokenSpec, entry, [&](std::size_t i) -> LegacyResult<void> {
    switch (i) {
      case 0: return put(out.username, r.read_string());
      case 1: return put(out.user_id, r.read_u64());
      case 2: return put(out.client_id, r.read_string());
      default: return put(out.oauth_token, r.read_secret_string());
    }
  }));
  KREV_TRY(forms::require_fields(r, kTokenSpec, seen, forms::first_fields(4)));
  return out;
}

LegacyResult<cfg::ReplaySettings> LegacyRecord<cfg::ReplaySettings>::deserialize_legacy(LegacyTextReader& r,
                                                                                        RecordEntry entry) {
  cfg::ReplaySettings out;  // member initialisers are the values of absent fields
  auto seen = KREV_TRY(forms::read_record(r, kReplaySettingsSpec, entry, [&](std::size_t i) -> LegacyResult<void> {
    switch (i) {
      case 0: return put(out.show_entity_id, r.read_bool());
      case 1: return put(out.show_observed_damage, r.read_bool());
      case 2: return put(out.show_raw_xp, r.read_bool());
      case 3: return put(out.show_heals, r.read_bool());
      case 4: return put(out.show_received_damage, r.read_bool());
      case 5: return put(out.show_distance_traveled, r.read_bool());
      case 6: return put(out.auto_export_data, r.read_bool());
      case 7: return put(out.auto_export_path, r.read_string());
      case 8: return put(out.auto_export_format, read_enum<cfg::ReplayExportFormat>(r, kExportFormatNames));
      case 9: return put(out.grouping, read_enum<cfg::ReplayGrouping>(r, kGroupingNames));
      case 10: return put(out.listing_collapsed, r.read_bool());
      case 11: return put(out.enable_replay_previews, r.read_bool());
      case 12: return put(out.discord_webhook_url, r.read_secret_string());
      case 13: return put(out.discord_auto_post, r.read_bool());
      case 14: return put(out.discord_render_dir, r.read_string());
      case 15: return put(out.discord_video_speed, r.read_u32());
      case 16: return put(out.discord_clan_only, r.read_bool());
      case 17: return put(out.clan_upload_enabled, r.read_bool());
      default: return put(out.clan_upload_code, r.read_secret_string());
    }
  }));
  KREV_TRY(forms::require_fields(r, kReplaySettingsSpec, seen, forms::first_fields(2)));
  return out;
}

}  // namespace quillhaven::db::migrate_ron
