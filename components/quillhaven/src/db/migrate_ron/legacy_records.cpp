#include "quillhaven/db/migrate_ron/legacy_records.hpp"

#include "krev_core/try.hpp"
#include "legacy_forms.hpp"

#include <array>

namespace quillhaven::db::migrate_ron {
namespace {

using forms::put;
using forms::read_enum;
using forms::RecordSpec;

namespace st = state::tabs::stats;
namespace mods = state::tabs::mods;
namespace av = state::armor_viewer;
namespace cfg = quillhaven_config::settings;

constexpr std::string_view kChartableStatNames[] = {"Damage", "SpottingDamage", "Frags",         "RawXp",
                                                    "BaseXp", "WinRate",        "PersonalRating"};
constexpr std::string_view kChartModeNames[] = {"Line", "Bar"};
constexpr std::string_view kSubTabNames[] = {"Overview", "Charts"};
constexpr std::string_view kDivisionFilterNames[] = {"All", "SoloOnly", "DivOnly"};
constexpr std::string_view kSortDirectionNames[] = {"Asc", "Desc"};
constexpr std::string_view kSortColumnNames[] = {"Name",
                                                 "BaseXp",
                                                 "RawXp",
                                                 "ShipName",
                                                 "ShipClass",
                                                 "Kills",
                                                 "ObservedDamage",
                                                 "ActualDamage",
                                                 "SpottingDamage",
                                                 "PotentialDamage",
                                                 "Hits",
                                                 "Heals",
                                                 "TimeLived",
                                                 "Fires",
                                                 "Floods",
                                                 "Citadels",
                                                 "Crits",
                                                 "ReceivedDamage",
                                                 "DistanceTraveled",
                                                 "PersonalRating"};

constexpr std::string_view kChartFields[] = {
    "selected_stat",   "mode",     "selected_ships", "selected_ships_manually_changed",
    "rolling_average", "combined", "show_labels"};
constexpr RecordSpec kChartSpec{"SessionStatsChartConfig", kChartFields};

constexpr std::string_view kSessionFields[] = {"games"};
constexpr RecordSpec kSessionSpec{"SessionStats", kSessionFields};

constexpr std::string_view kGameFields[] = {
    "ship_name", "ship_id", "game_time", "sort_key", "player_id", "damage", "spotting_damage", "frags",
    "raw_xp",    "base_xp", "is_win",    "is_loss",  "is_draw",   "is_div", "match_group",     "achievements"};
constexpr RecordSpec kGameSpec{"PerGameStat", kGameFields};

constexpr std::string_view kAchievementFields[] = {"game_param_id", "display_name", "description", "icon_key", "count"};
constexpr RecordSpec kAchievementSpec{"SerializableAchievement", kAchievementFields};

constexpr std::string_view kModManagerFields[] = {"index_hash", "categories", "filter_text"};
constexpr RecordSpec kModManagerSpec{"ModManagerInfo", kModManagerFields};
constexpr std::string_view kCategoryFields[] = {"name", "enabled", "mods"};
constexpr RecordSpec kCategorySpec{"ModManagerCategory", kCategoryFields};
constexpr std::string_view kModFields[] = {"enabled", "mod_paths", "meta"};
constexpr RecordSpec kModSpec{"ModInfo", kModFields};
constexpr std::string_view kIndexModFields[] = {"unique_id",   "category", "author",         "name",
                                                "description", "repo_url", "preview_images", "discord_approval_url",
                                                "commit",      "paths",    "dependencies"};
constexpr RecordSpec kIndexModSpec{"IndexModInfo", kIndexModFields};

constexpr std::string_view kArmorFields[] = {
    "show_plate_edges", "show_waterline",   "show_zero_mm",      "armor_opacity",     "waterline_opacity",
    "hull_opaque",      "hull_all_visible", "armor_all_visible", "show_splash_boxes", "show_legend",
    "legend_collapsed", "legend_pos",       "lighting"};
constexpr RecordSpec kArmorSpec{"ArmorViewerDefaults", kArmorFields};
constexpr std::string_view kLightingFields[] = {"enabled",   "flat_intensity",    "flat_color",    "key_intensity",
                                                "key_color", "azimuth_deg",       "elevation_deg", "rim_strength",
                                                "rim_power", "specular_strength", "shininess"};
constexpr RecordSpec kLightingSpec{"LightingSettings", kLightingFields};

constexpr std::string_view kRenderFields[] = {"show_hp_bars",
                                              "show_tracers",
                                              "show_torpedoes",
                                              "show_planes",
                                              "show_smoke",
                                              "show_score",
                                              "show_timer",
                                              "show_kill_feed",
                                              "show_player_names",
                                              "show_ship_names",
                                              "show_capture_points",
                                              "show_buildings",
                                              "show_camera_direction",
                                              "show_consumables",
                                              "show_dead_ships",
                                              "show_dead_ship_names",
                                              "show_armament",
                                              "show_trails",
                                              "show_dead_trails",
                                              "show_speed_trails",
                                              "show_battle_result",
                                              "show_buffs",
                                              "show_ship_config",
                                              "show_self_detection_range",
                                              "show_self_main_battery_range",
                                              "show_self_secondary_range",
                                              "show_self_torpedo_range",
                                              "show_self_radar_range",
                                              "show_self_hydro_range",
                                              "show_chat",
                                              "show_advantage",
                                              "show_score_timer",
                                              "show_stats_panel",
                                              "show_team_rosters",
                                              "prefer_cpu_encoder",
                                              "video_codec",
                                              "include_pre_battle",
                                              "speed_multiplier"};
constexpr forms::Alias kRenderAliases[] = {{"show_turret_direction", 12}};
constexpr RecordSpec kRenderSpec{"SavedRenderOptions", kRenderFields, kRenderAliases};

using R = state::render_options::SavedRenderOptions;
// The flags in declaration order; index 35 is the codec and 37 the speed.
constexpr std::array<bool R::*, 37> kRenderFlags = {&R::show_hp_bars,
                                                    &R::show_tracers,
                                                    &R::show_torpedoes,
                                                    &R::show_planes,
                                                    &R::show_smoke,
                                                    &R::show_score,
                                                    &R::show_timer,
                                                    &R::show_kill_feed,
                                                    &R::show_player_names,
                                                    &R::show_ship_names,
                                                    &R::show_capture_points,
                                                    &R::show_buildings,
                                                    &R::show_camera_direction,
                                                    &R::show_consumables,
                                                    &R::show_dead_ships,
                                                    &R::show_dead_ship_names,
                                                    &R::show_armament,
                                                    &R::show_trails,
                                                    &R::show_dead_trails,
                                                    &R::show_speed_trails,
                                                    &R::show_battle_result,
                                                    &R::show_buffs,
                                                    &R::show_ship_config,
                                                    &R::show_self_detection_range,
                                                    &R::show_self_main_battery_range,
                                                    &R::show_self_secondary_range,
                                                    &R::show_self_torpedo_range,
                                                    &R::show_self_radar_range,
                                                    &R::show_self_hydro_range,
                                                    &R::show_chat,
                                                    &R::show_advantage,
                                                    &R::show_score_timer,
                                                    &R::show_stats_panel,
                                                    &R::show_team_rosters,
                                                    &R::prefer_cpu_encoder,
                                                    nullptr,
                                                    &R::include_pre_battle};

// A non-negative integer that fits 64 bits; none for any other well-formed value, which is skipped.
[[nodiscard]] LegacyResult<std::optional<std::uint64_t>> read_ship_id_or_skip(LegacyTextReader& r) {
  LegacyTextReader probe = r;
  if (auto id = probe.read_u64(); id) {
    char next = KREV_TRY(probe.peek());
    if (next == ',' || next == ']') {
      r = probe;
      return std::optional<std::uint64_t>{*id};
    }
  }
  KREV_TRY(r.skip_value());
  return std::optional<std::uint64_t>{};
}

template <class T>
[[nodiscard]] LegacyResult<std::vector<T>> read_record_list(LegacyTextReader& r) {
  std::vector<T> out;
  KREV_TRY(forms::read_list(r, [&]() -> LegacyResult<void> {
    auto item = KREV_TRY(LegacyRecord<T>::deserialize_legacy(r));
    out.push_back(std::move(item));
    return {};
  }));
  return out;
}

[[nodiscard]] LegacyResult<std::array<float, 3>> read_color(LegacyTextReader& r) {
  std::array<float, 3> c{};
  KREV_TRY(forms::read_tuple(r, 3, [&](std::size_t i) { return put(c[i], r.read_f32()); }));
  return c;
}

}  // namespace

#define QH_RECORD_BASICS(Type, spec)                           \
  const std::string_view LegacyRecord<Type>::name = spec.name; \
  std::size_t LegacyRecord<Type>::field_from_name(std::string_view field) { return spec.field_from_name(field); }

QH_RECORD_BASICS(st::SessionStatsChartConfig, kChartSpec)
QH_RECORD_BASICS(st::SessionStats, kSessionSpec)
QH_RECORD_BASICS(st::PerGameStat, kGameSpec)
QH_RECORD_BASICS(st::SerializableAchievement, kAchievementSpec)
QH_RECORD_BASICS(mods::ModManagerInfo, kModManagerSpec)
QH_RECORD_BASICS(mods::ModManagerCategory, kCategorySpec)
QH_RECORD_BASICS(mods::ModInfo, kModSpec)
QH_RECORD_BASICS(mods::IndexModInfo, kIndexModSpec)
QH_RECORD_BASICS(av::ArmorViewerDefaults, kArmorSpec)
QH_RECORD_BASICS(av::LightingSettings, kLightingSpec)
QH_RECORD_BASICS(state::render_options::SavedRenderOptions, kRenderSpec)

#undef QH_RECORD_BASICS

LegacyResult<st::SessionStatsChartConfig> LegacyRecord<st::SessionStatsChartConfig>::deserialize_legacy(
    LegacyTextReader& r, RecordEntry entry) {
  st::SessionStatsChartConfig out;
  auto seen = KREV_TRY(forms::read_record(r, kChartSpec, entry, [&](std::size_t i) -> LegacyResult<void> {
    switch (i) {
      case 0: return put(out.selected_stat, read_enum<st::ChartableStat>(r, kChartableStatNames));
      case 1: return put(out.mode, read_enum<st::ChartMode>(r, kChartModeNames));
      case 2:
        return forms::read_list(r, [&]() -> LegacyResult<void> {
          auto id = KREV_TRY(read_ship_id_or_skip(r));
          if (id) out.selected_ships.push_back(*id);
          return {};
        });
      case 3: return put(out.selected_ships_manually_changed, r.read_bool());
      case 4: return put(out.rolling_average, r.read_bool());
      case 5: return put(out.combined, r.read_bool());
      default: return put(out.show_labels, r.read_bool());
    }
  }));
  KREV_TRY(forms::require_fields(r, kChartSpec, seen, forms::fields_mask({0, 1, 3, 4, 6})));
  return out;
}

LegacyResult<ChartConfigs> read_legacy_chart_configs(LegacyTextReader& r) {
  ChartConfigs out;
  std::uint64_t key = 0;
  KREV_TRY(forms::read_map(
      r, [&] { return put(key, r.read_u64()); },
      [&]() -> LegacyResult<void> {
        auto config = KREV_TRY(LegacyRecord<st::SessionStatsChartConfig>::deserialize_legacy(r));
        out.insert_or_assign(key, std::move(config));
        return {};
      }));
  return out;
}

LegacyResult<st::StatsSubTab> read_legacy_stats_sub_tab(LegacyTextReader& r) {
  auto index = KREV_TRY(forms::read_variant_name(r, kSubTabNames));
  if (index == 0) return st::StatsSubTab::overview();
  std::uint64_t id = 0;
  KREV_TRY(forms::read_variant_value(r, [&](RecordEntry) { return put(id, r.read_u64()); }));
  return st::StatsSubTab::charts(id);
}

LegacyResult<st::DivisionFilter> read_legacy_division_filter(LegacyTextReader& r) {
  return read_enum<st::DivisionFilter>(r, kDivisionFilterNames);
}

LegacyResult<cfg::ReplaySort> read_legacy_replay_sort(LegacyTextReader& r) {
  cfg::ReplaySort out;
  KREV_TRY(put(out.order, read_enum<cfg::SortOrder>(r, kSortDirectionNames)));
  KREV_TRY(forms::read_variant_value(
      r, [&](RecordEntry) { return put(out.column, read_enum<cfg::ReplaySortColumn>(r, kSortColumnNames)); }));
  return out;
}

LegacyResult<st::SerializableAchievement> LegacyRecord<st::SerializableAchievement>::deserialize_legacy(
    LegacyTextReader& r, RecordEntry entry) {
  st::SerializableAchievement out;
  auto seen = KREV_TRY(forms::read_record(r, kAchievementSpec, entry, [&](std::size_t i) -> LegacyResult<void> {
    switch (i) {
      case 0: return put(out.game_param_id, r.read_u64());
      case 1: return put(out.display_name, r.read_string());
      case 2: return put(out.description, r.read_string());
      case 3: return put(out.icon_key, r.read_string());
      default: return put(out.count, r.read_u64());
    }
  }));
  KREV_TRY(forms::require_fields(r, kAchievementSpec, seen, forms::first_fields(5)));
  return out;
}

LegacyResult<st::PerGameStat> LegacyRecord<st::PerGameStat>::deserialize_legacy(LegacyTextReader& r,
                                                                                RecordEntry entry) {
  st::PerGameStat out;
  auto seen = KREV_TRY(forms::read_record(r, kGameSpec, entry, [&](std::size_t i) -> LegacyResult<void> {
    switch (i) {
      case 0: return put(out.ship_name, r.read_string());
      case 1: return put(out.ship_id, r.read_u64());
      case 2: return put(out.game_time, r.read_string());
      case 3: return put(out.sort_key, r.read_string());
      case 4: return put(out.player_id, r.read_i64());
      case 5: return put(out.damage, r.read_u64());
      case 6: return put(out.spotting_damage, r.read_u64());
      case 7: return put(out.frags, r.read_i64());
      case 8: return put(out.raw_xp, r.read_i64());
      case 9: return put(out.base_xp, r.read_i64());
      case 10: return put(out.is_win, r.read_bool());
      case 11: return put(out.is_loss, r.read_bool());
      case 12: return put(out.is_draw, r.read_bool());
      case 13: return put(out.is_div, r.read_bool());
      case 14: return put(out.match_group, r.read_string());
      default: return put(out.achievements, read_record_list<st::SerializableAchievement>(r));
    }
  }));
  KREV_TRY(forms::require_fields(r, kGameSpec, seen, forms::first_fields(14) & ~forms::fields_mask({3})));
  return out;
}

LegacyResult<st::SessionStats> LegacyRecord<st::SessionStats>::deserialize_legacy(LegacyTextReader& r,
                                                                                  RecordEntry entry) {
  st::SessionStats out;
  auto seen = KREV_TRY(forms::read_record(
      r, kSessionSpec, entry, [&](std::size_t) { return put(out.games, read_record_list<st::PerGameStat>(r)); }));
  KREV_TRY(forms::require_fields(r, kSessionSpec, seen, forms::first_fields(1)));
  return out;
}

LegacyResult<mods::IndexModInfo> LegacyRecord<mods::IndexModInfo>::deserialize_legacy(LegacyTextReader& r,
                                                                                      RecordEntry entry) {
  mods::IndexModInfo out;
  KREV_TRY(forms::read_record(r, kIndexModSpec, entry, [&](std::size_t i) -> LegacyResult<void> {
    switch (i) {
      case 0: return put(out.unique_id, r.read_string());
      case 1: return put(out.category, r.read_string());
      case 2: return put(out.author, r.read_string());
      case 3: return put(out.name, r.read_string());
      case 4: return put(out.description, r.read_string());
      case 5: return put(out.repo_url, r.read_string());
      case 6: return put(out.preview_images, forms::read_string_list(r));
      case 7: {
        std::string url;
        bool present = KREV_TRY(forms::read_option(r, [&](RecordEntry) { return put(url, r.read_string()); }));
        if (present) out.discord_approval_url = std::move(url);
        return {};
      }
      case 8: return put(out.commit, r.read_string());
      case 9: return put(out.paths, forms::read_string_list(r));
      default: return put(out.dependencies, forms::read_string_list(r));
    }
  }));
  return out;
}

LegacyResult<mods::ModInfo> LegacyRecord<mods::ModInfo>::deserialize_legacy(LegacyTextReader& r, RecordEntry entry) {
  mods::ModInfo out;  // holds a path list of its own
  KREV_TRY(forms::read_record(r, kModSpec, entry, [&](std::size_t i) -> LegacyResult<void> {
    switch (i) {
      case 0: return put(out.enabled, r.read_bool());
      case 1: {
        auto texts = KREV_TRY(forms::read_string_list(r));
        std::vector<std::filesystem::path> paths(texts.begin(), texts.end());
        out.mod_paths = util::threads::make_shared_locked(std::move(paths));
        return {};
      }
      default: return put(out.meta, LegacyRecord<mods::IndexModInfo>::deserialize_legacy(r));
    }
  }));
  return out;
}

LegacyResult<mods::ModManagerCategory> LegacyRecord<mods::ModManagerCategory>::deserialize_legacy(LegacyTextReader& r,
                                                                                                  RecordEntry entry) {
  mods::ModManagerCategory out;
  KREV_TRY(forms::read_record(r, kCategorySpec, entry, [&](std::size_t i) -> LegacyResult<void> {
    switch (i) {
      case 0: return put(out.name, r.read_string());
      case 1: return put(out.enabled, r.read_bool());
      default:
        out.mods.clear();
        return forms::read_list(r, [&]() -> LegacyResult<void> {
          auto mod = KREV_TRY(LegacyRecord<mods::ModInfo>::deserialize_legacy(r));
          out.mods.push_back(util::threads::make_shared_locked(std::move(mod)));
          return {};
        });
    }
  }));
  return out;
}

LegacyResult<mods::ModManagerInfo> LegacyRecord<mods::ModManagerInfo>::deserialize_legacy(LegacyTextReader& r,
                                                                                          RecordEntry entry) {
  mods::ModManagerInfo out;
  KREV_TRY(forms::read_record(r, kModManagerSpec, entry, [&](std::size_t i) -> LegacyResult<void> {
    switch (i) {
      case 0: return put(out.index_hash, r.read_string());
      case 2: return put(out.filter_text, r.read_string());
      default:
        return forms::read_list(r, [&]() -> LegacyResult<void> {
          mods::CategoryGroup group;
          KREV_TRY(forms::read_tuple(r, 2, [&](std::size_t k) -> LegacyResult<void> {
            if (k == 0) return put(group.first, r.read_string());
            return put(group.second, read_record_list<mods::ModManagerCategory>(r));
          }));
          out.categories.push_back(std::move(group));
          return {};
        });
    }
  }));
  return out;
}

LegacyResult<av::LightingSettings> LegacyRecord<av::LightingSettings>::deserialize_legacy(LegacyTextReader& r,
                                                                                          RecordEntry entry) {
  av::LightingSettings out;
  KREV_TRY(forms::read_record(r, kLightingSpec, entry, [&](std::size_t i) -> LegacyResult<void> {
    switch (i) {
      case 0: return put(out.enabled, r.read_bool());
      case 1: return put(out.flat_intensity, r.read_f32());
      case 2: return put(out.flat_color, read_color(r));
      case 3: return put(out.key_intensity, r.read_f32());
      case 4: return put(out.key_color, read_color(r));
      case 5: return put(out.azimuth_deg, r.read_f32());
      case 6: return put(out.elevation_deg, r.read_f32());
      case 7: return put(out.rim_strength, r.read_f32());
      case 8: return put(out.rim_power, r.read_f32());
      case 9: return put(out.specular_strength, r.read_f32());
      default: return put(out.shininess, r.read_f32());
    }
  }));
  return out;
}

LegacyResult<av::ArmorViewerDefaults> LegacyRecord<av::ArmorViewerDefaults>::deserialize_legacy(LegacyTextReader& r,
                                                                                                RecordEntry entry) {
  av::ArmorViewerDefaults out;
  KREV_TRY(forms::read_record(r, kArmorSpec, entry, [&](std::size_t i) -> LegacyResult<void> {
    switch (i) {
      case 0: return put(out.show_plate_edges, r.read_bool());
      case 1: return put(out.show_waterline, r.read_bool());
      case 2: return put(out.show_zero_mm, r.read_bool());
      case 3: return put(out.armor_opacity, r.read_f32());
      case 4: return put(out.waterline_opacity, r.read_f32());
      case 5: return put(out.hull_opaque, r.read_bool());
      case 6: return put(out.hull_all_visible, r.read_bool());
      case 7: return put(out.armor_all_visible, r.read_bool());
      case 8: return put(out.show_splash_boxes, r.read_bool());
      case 9: return put(out.show_legend, r.read_bool());
      case 10: return put(out.legend_collapsed, r.read_bool());
      case 11: {
        std::pair<float, float> pos{};
        bool present = KREV_TRY(forms::read_option(r, [&](RecordEntry) {
          return forms::read_tuple(r, 2,
                                   [&](std::size_t k) { return put(k == 0 ? pos.first : pos.second, r.read_f32()); });
        }));
        if (present) out.legend_pos = pos;
        return {};
      }
      default: return put(out.lighting, LegacyRecord<av::LightingSettings>::deserialize_legacy(r));
    }
  }));
  return out;
}

LegacyResult<state::render_options::SavedRenderOptions>
LegacyRecord<state::render_options::SavedRenderOptions>::deserialize_legacy(LegacyTextReader& r, RecordEntry entry) {
  // A stored record that leaves these out reads differently from the default record.
  state::render_options::SavedRenderOptions out;
  out.show_armament = false;
  out.show_chat = true;
  out.show_team_rosters = true;
  KREV_TRY(forms::read_record(r, kRenderSpec, entry, [&](std::size_t i) -> LegacyResult<void> {
    if (i == 35) {
      std::string text;
      bool present = KREV_TRY(forms::read_option(r, [&](RecordEntry) { return put(text, r.read_string()); }));
      out.video_codec.reset();
      if (present) {
        if (auto codec = krev_minimap_renderer::encoder::video_codec_from_text(text)) out.video_codec = *codec;
      }
      return {};
    }
    if (i == 37) {
      double speed = 0;
      bool present = KREV_TRY(forms::read_option(r, [&](RecordEntry) { return put(speed, r.read_f64()); }));
      if (present) out.speed_multiplier = speed;
      return {};
    }
    return put(out.*kRenderFlags[i], r.read_bool());
  }));
  return out;
}

}  // namespace quillhaven::db::migrate_ron
