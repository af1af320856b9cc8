/*
 * Turns the saved render options into a stored JSON object and back. Both directions walk the same
 * FLAGS table, so the key order, the member each key fills and the value used when the key is
 * absent are stated once. Reading first sets the key-missing values, then lets the record reader
 * call back with a field position, and that position alone decides which member is filled. Three
 * fields that need their own handling sit after the flags at fixed positions.
 */
#include "quillhaven/db/stored_forms/render_options.hpp"

#include "krev_core/try.hpp"
#include "quillhaven_config/settings/stored_json.hpp"

#include <array>

namespace quillhaven::db::stored_forms {
namespace {

namespace stored = quillhaven_config::settings::stored;
using Options = state::render_options::SavedRenderOptions;

// One list for the keys, their order, the member each fills and its key-missing default.
#define QH_RENDER_FLAGS(X)               \
  X(show_hp_bars, true)                  \
  X(show_tracers, true)                  \
  X(show_torpedoes, true)                \
  X(show_planes, true)                   \
  X(show_smoke, true)                    \
  X(show_score, true)                    \
  X(show_timer, true)                    \
  X(show_kill_feed, true)                \
  X(show_player_names, false)            \
  X(show_ship_names, true)               \
  X(show_capture_points, true)           \
  X(show_buildings, true)                \
  X(show_camera_direction, true)         \
  X(show_consumables, true)              \
  X(show_dead_ships, true)               \
  X(show_dead_ship_names, false)         \
  X(show_armament, false)                \
  X(show_trails, false)                  \
  X(show_dead_trails, false)             \
  X(show_speed_trails, false)            \
  X(show_battle_result, true)            \
  X(show_buffs, true)                    \
  X(show_ship_config, false)             \
  X(show_self_detection_range, false)    \
  X(show_self_main_battery_range, false) \
  X(show_self_secondary_range, false)    \
  X(show_self_torpedo_range, false)      \
  X(show_self_radar_range, false)        \
  X(show_self_hydro_range, false)        \
  X(show_chat, true)                     \
  X(show_advantage, true)                \
  X(show_score_timer, true)              \
  X(show_stats_panel, true)              \
  X(show_team_rosters, true)             \
  X(prefer_cpu_encoder, false)

// A pointer to member lets one loop write, default or read a flag without naming it.
struct Flag {
  std::string_view key;
  bool Options::*member;
  bool missing_default;
};
#define QH_FLAG_ENTRY(name, missing) Flag{#name, &Options::name, missing},
constexpr Flag FLAGS[] = {QH_RENDER_FLAGS(QH_FLAG_ENTRY)};
#undef QH_FLAG_ENTRY
#undef QH_RENDER_FLAGS
// VIDEO_CODEC and the two positions after it are written as plain numbers, so adding or removing a
// flag has to stop the build here until they are moved too.
static_assert(std::size(FLAGS) == 35);

// Positions 35 to 37 follow the flags.
constexpr std::size_t VIDEO_CODEC = 35;
constexpr std::size_t INCLUDE_PRE_BATTLE = 36;
constexpr std::size_t SPEED_MULTIPLIER = 37;

// Built from FLAGS at compile time so that position i means the same field here and there. The
// reading callback depends on this when it indexes both with one number.
constexpr auto FIELDS = [] {
  std::array<stored::Field, RENDER_OPTIONS_FIELD_COUNT> fields{};
  for (std::size_t i = 0; i < std::size(FLAGS); ++i) fields[i] = {FLAGS[i].key};
  fields[VIDEO_CODEC] = {"video_codec"};
  fields[INCLUDE_PRE_BATTLE] = {"include_pre_battle"};
  fields[SPEED_MULTIPLIER] = {"speed_multiplier"};
  return fields;
}();

}  // namespace

std::size_t render_options_field_from_name(std::string_view key) {
  // An alternative key for position 12, which is show_camera_direction counting show_hp_bars as 0.
  // A flag added or removed above that one shifts the position, and this number must follow.
  if (key == "show_turret_direction") return 12;
  for (std::size_t i = 0; i < FIELDS.size(); ++i)
    if (FIELDS[i].name == key) return i;
  // One past the last position stands for a name that is not a field.
  return RENDER_OPTIONS_FIELD_COUNT;
}

std::string serialize_render_options(const Options& o) {
  stored::Writer w;
  w.begin_object();
  for (const auto& flag : FLAGS) w.key(flag.key).boolean(o.*flag.member);
  w.key("video_codec");
  // An unset codec is written as null, and the reader turns null back into unset, so the automatic
  // choice survives a round trip.
  if (o.video_codec) {
    w.string(krev_minimap_renderer::encoder::short_name(*o.video_codec));
  } else {
    w.null();
  }
  w.key("include_pre_battle").boolean(o.include_pre_battle);
  w.key("speed_multiplier");
  if (o.speed_multiplier) {
    w.f64(*o.speed_multiplier);
  } else {
    w.null();
  }
  w.end_object();
  return std::move(w).text();
}

std::expected<Options, std::string> deserialize_render_options(std::string_view text) {
  auto v = KREV_TRY(stored::parse(text));
  Options o;
  // These have to be set before the record is read, because a key absent from the text never
  // reaches the callback. They come from the table and replace whatever a fresh Options holds.
  for (const auto& flag : FLAGS) o.*flag.member = flag.missing_default;
  o.video_codec.reset();
  o.include_pre_battle = false;
  o.speed_multiplier.reset();
  KREV_TRY(stored::read_record(
      v, "SavedRenderOptions", FIELDS,
      [&](std::size_t i, const stored::Value& f) -> std::expected<void, std::string> {
        const auto name = FIELDS[i].name;
        // Positions 0 to 34 are flags, 35 and 36 are tested by name, and what is left, 37, is
        // speed_multiplier. A new field would fall into that last branch unless it gets a test of
        // its own.
        if (i < std::size(FLAGS)) {
          o.*FLAGS[i].member = KREV_TRY(stored::read_bool(f, name));
        } else if (i == VIDEO_CODEC) {
          if (f.is_null()) {
            o.video_codec.reset();
          } else {
            const auto codec_name = KREV_TRY(stored::read_string(f, name));
            // An unknown codec is the automatic choice, not a fault.
            auto codec = krev_minimap_renderer::encoder::video_codec_from_text(codec_name);
            o.video_codec = codec ? std::optional(*codec) : std::nullopt;
          }
        } else if (i == INCLUDE_PRE_BATTLE) {
          o.include_pre_battle = KREV_TRY(stored::read_bool(f, name));
        } else if (f.is_null()) {
          o.speed_multiplier.reset();
        } else {
          o.speed_multiplier = KREV_TRY(stored::read_f64(f, name));
        }
        return {};
      },
      render_options_field_from_name));
  return o;
}

}  // namespace quillhaven::db::stored_forms
