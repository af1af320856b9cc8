/*
 * Maps draw commands, and the records nested in them, to archive codecs, so a command can be
 * written into a message and read back. Writing has two steps: serialize runs first and leaves
 * what it needs in a Resolver, then resolve places the fixed-size record at its position in the
 * image. Reading has two steps as well: check examines a position, then convert or make builds the
 * value from it. The codec of DrawCommand comes last because its size and alignment are computed
 * from those of its variants, which must be specialised before that.
 */
#pragma once
// The archived form of draw commands on the project's archive engine, for the collaboration messages that
// carry frames. Fields are stored in declaration order; docs/formats/collab-wire.md gives the bytes.

#include <string>
#include <utility>
#include <variant>

#include "krev_core/archive.hpp"
#include "krev_minimap_renderer/draw_command/draw_command.hpp"

namespace krev_core::archive {

namespace mr = krev_minimap_renderer;
using DC = mr::DrawCommand;

// Stored as the number of its raw value.
template <>
struct Codec<krev_core::GameParamId> {
  using C = Codec<std::uint64_t>;
  static constexpr std::size_t size = C::size;
  static constexpr std::size_t align = C::align;
  using Resolver = NoResolver;
  // The raw number fits wholly inside the fixed-size record, so there is nothing to write ahead of
  // it and nothing for a Resolver to remember; resolve does all the writing.
  static bool serialize(Writer&, const krev_core::GameParamId&, Resolver&) { return true; }
  static void resolve(std::uint8_t* img, std::size_t pos, const Resolver& r, const krev_core::GameParamId& v) {
    C::resolve(img, pos, r, v.value());
  }
  static bool check(Checker& c, std::size_t pos) { return C::check(c, pos); }
  static void convert(Converter& c, std::size_t pos, krev_core::GameParamId& out) {
    // Goes through a plain integer because the codec of the number fills a std::uint64_t, from
    // which the id is then constructed.
    std::uint64_t raw = 0;
    C::convert(c, pos, raw);
    out = krev_core::GameParamId(raw);
  }
};

// The counts 3 and 4 are written by hand, while the count for death reasons below follows the size
// of their name table. An enumerator added to AdvantageSide or AdvantageGrade therefore needs its
// count raised here too.
template <>
struct Codec<krev_core::AdvantageSide> : EnumCodec<krev_core::AdvantageSide, 3> {};
template <>
struct Codec<krev_core::AdvantageGrade> : EnumCodec<krev_core::AdvantageGrade, 4> {};
template <>
struct Codec<dovuzeruro::rpc::DeathReasonKind>
    : EnumCodec<dovuzeruro::rpc::DeathReasonKind,
                dovuzeruro::rpc::EnumNames<dovuzeruro::rpc::DeathReasonKind>::names.size()> {};

// A known death reason or the text of one this program does not know: a variant of the two.
template <>
struct Codec<dovuzeruro::rpc::DeathReason> {
  using Kind = dovuzeruro::rpc::DeathReasonKind;
  using Stored = std::variant<Kind, std::string>;
  using C = Codec<Stored>;
  static constexpr std::size_t size = C::size;
  static constexpr std::size_t align = C::align;
  using Resolver = C::Resolver;
  // Picks the variant for a reason: alternative 0 holds the kind when known() has one, alternative
  // 1 a copy of the name otherwise. The order of the alternatives is part of the stored form,
  // since convert tells them apart by tag.
  static Stored stored(const dovuzeruro::rpc::DeathReason& v) {
    if (auto kind = v.known()) return *kind;
    return std::string(v.name());
  }
  // Builds the stored variant here and again in resolve. The Resolver from this call describes the
  // alternative chosen now, so the reason must stay unchanged until resolve has run.
  static bool serialize(Writer& w, const dovuzeruro::rpc::DeathReason& v, Resolver& r) {
    return C::serialize(w, stored(v), r);
  }
  static void resolve(std::uint8_t* img, std::size_t pos, const Resolver& r, const dovuzeruro::rpc::DeathReason& v) {
    C::resolve(img, pos, r, stored(v));
  }
  static bool check(Checker& c, std::size_t pos) { return C::check(c, pos); }
  static void convert(Converter& c, std::size_t pos, dovuzeruro::rpc::DeathReason& out) {
    // The tag byte equals the alternative's number in Stored, and C::at gives the offset of each
    // alternative's payload after it. A known kind with raw value 5 has tag 0 and the byte 5 at
    // pos + C::at[0]. Neither the tag nor the kind is tested here, so check must have accepted the
    // position first.
    if (c.data[pos] == 0) {
      out = static_cast<Kind>(c.data[pos + C::at[0]]);
      return;
    }
    // Tag 1: the text is read into a local string and moved into the reason, so it keeps its
    // wording although it has no kind.
    std::string text;
    Codec<std::string>::convert(c, pos + C::at[1], text);
    out = dovuzeruro::rpc::DeathReason::other(std::move(text));
  }
};

// A record is listed before the records that contain it, such as Rgb before Rgba and
// RosterConsumable before RosterRow, because a codec has to be specialised before another one
// first uses it.
KREV_ARCHIVE_FIELDS(mr::Point, x, y);
KREV_ARCHIVE_FIELDS(mr::Rgb, r, g, b);
KREV_ARCHIVE_FIELDS(mr::Rgba, rgb, a);
// The pixels travel inside the command. A 32 x 32 image carries 32 x 32 x 4 = 4096 bytes of data
// besides its two dimensions.
KREV_ARCHIVE_FIELDS(mr::RgbaImage, width, height, data);
KREV_ARCHIVE_FIELDS(mr::TrailPoint, x, y, colour);
KREV_ARCHIVE_FIELDS(mr::BuffCount, icon_key, count);
KREV_ARCHIVE_FIELDS(mr::KillFeedEntry, killer_name, victim_name, killer_class_icon, killer_ship_name, victim_class_icon,
                    victim_ship_name, reason, killer_friendly, victim_friendly, killer_colour, victim_colour);
KREV_ARCHIVE_FIELDS(mr::ChatLine, message_font, clan_tag, player_name, message, ship_icon, ship_name, clan_colour,
                    opacity, name_colour, message_colour);
KREV_ARCHIVE_FIELDS(mr::DamageLine, label, amount);
KREV_ARCHIVE_FIELDS(mr::RibbonCount, name, icon_key, count, sub_ribbon, kind);
KREV_ARCHIVE_FIELDS(mr::RosterConsumable, icon_key, title, description, charges, active, active_seconds, used, work_time,
                    reload_time, text_style);
KREV_ARCHIVE_FIELDS(mr::RosterRow, ship_id, player_name, ship_name, consumables, clan_tag, ship_icon, damage_known,
                    seconds_since_damage, player_value, clan_colour, entity_id, health, max_health, regenerable,
                    heal_reach, frags, damage, dead, own_ship, highlighted, connection, heal_state, species);
KREV_ARCHIVE_FIELDS(mr::ShapeKind::Polyline, points);
KREV_ARCHIVE_FIELDS(mr::ShapeKind::Polygon, points, filled);
KREV_ARCHIVE_FIELDS(mr::ShapeKind::Circle, centre, radius, filled);
KREV_ARCHIVE_FIELDS(mr::ShapeKind, value);
KREV_ARCHIVE_FIELDS(mr::HudLabel::EndReason, reason);
KREV_ARCHIVE_FIELDS(krev_core::TeamAdvantage, score_projection, fleet_power, strategic_threat, total, capture_rate,
                    all_known, hidden, side, grade);

// Tracers and their faded forms have identical records, as do ShellHead, ShellHeadFaded and
// TorpedoDot. What distinguishes them in an image is the command's tag alone.
KREV_ARCHIVE_FIELDS(DC::ShellTracer, from, to, colour);
KREV_ARCHIVE_FIELDS(DC::ShellHead, pos, colour);
KREV_ARCHIVE_FIELDS(DC::ShellTracerFaded, from, to, colour);
KREV_ARCHIVE_FIELDS(DC::ShellHeadFaded, pos, colour);
KREV_ARCHIVE_FIELDS(DC::TorpedoDot, pos, colour);
KREV_ARCHIVE_FIELDS(DC::SmokePuff, pos, radius, alpha, colour);
KREV_ARCHIVE_FIELDS(DC::ShipIcon, icon_key, player_name, ship_name, pos, tint, label_colour, entity_id, heading, opacity,
                    is_self, outline, red_outline, visibility);
KREV_ARCHIVE_FIELDS(DC::HealthBar, pos, entity_id, fraction, background_alpha, fill_colour, background_colour);
KREV_ARCHIVE_FIELDS(DC::DeadShipIcon, icon_key, player_name, ship_name, pos, tint, entity_id, heading, is_self);
KREV_ARCHIVE_FIELDS(DC::BuffZoneCircle, icon_key, centre, radius, fill_alpha, colour);
KREV_ARCHIVE_FIELDS(DC::CapturePointCircle, label, icon, centre, progress_colour, radius, fill_alpha, progress, colour);
KREV_ARCHIVE_FIELDS(DC::DirectionLine, pos, entity_id, angle, length, colour);
KREV_ARCHIVE_FIELDS(DC::BuildingIcon, pos, colour, kind, relation, state);
KREV_ARCHIVE_FIELDS(DC::ZoneDisc, pos, radius);
KREV_ARCHIVE_FIELDS(DC::PlaneIcon, icon_key, player_name, ship_name, squadron_id, pos, owner_id);
KREV_ARCHIVE_FIELDS(DC::ConsumableRange, pos, entity_id, radius, alpha, colour, style);
KREV_ARCHIVE_FIELDS(DC::PatrolZoneDisc, squadron_id, centre, radius, alpha, colour);
KREV_ARCHIVE_FIELDS(DC::ConsumableIcons, icon_keys, pos, entity_id, friendly, has_health_bar);
KREV_ARCHIVE_FIELDS(DC::RangeCircle, player_name, label, centre, entity_id, radius, alpha, dashed, is_self, kind, colour);
KREV_ARCHIVE_FIELDS(DC::Trail, points, player_name, entity_id);
KREV_ARCHIVE_FIELDS(DC::BuffPanel, left, right);
KREV_ARCHIVE_FIELDS(DC::ScoreBar, left_extra, right_extra, left_score, right_score, win_score, advantage_level,
                    advantage_side, left_colour, right_colour);
KREV_ARCHIVE_FIELDS(DC::TeamAdvantage, level, colour, estimate);
KREV_ARCHIVE_FIELDS(DC::Timer, remaining, elapsed);
KREV_ARCHIVE_FIELDS(DC::PreBattleCountdown, seconds);
KREV_ARCHIVE_FIELDS(DC::KillFeed, entries);
KREV_ARCHIVE_FIELDS(DC::ChatPanel, lines);
KREV_ARCHIVE_FIELDS(DC::BattleResult, subtitle, banner_flag, outcome, colour);
KREV_ARCHIVE_FIELDS(DC::SidePanelBackground, x, width);
KREV_ARCHIVE_FIELDS(DC::ShipCard, builder_value, player_name, clan_tag, ship_name, silhouette, clan_colour, x, y, width,
                    height, health_ratio, health, max_health, regenerable, heal_reach, heal_state);
KREV_ARCHIVE_FIELDS(DC::DamagePanel, damage, spotting, potential, spotting_total, potential_total, x, y, width);
KREV_ARCHIVE_FIELDS(DC::RibbonPanel, ribbons, x, y, width);
// The entries are variants themselves: 0 is a KillFeedEntry, 1 a ChatLine, in the order of
// FeedEntry.
KREV_ARCHIVE_FIELDS(DC::EventFeed, entries, x, y, width, height);
KREV_ARCHIVE_FIELDS(DC::TeamRoster, rows, x, y, width, height, enemy);
KREV_ARCHIVE_FIELDS(DC::Shape, shape, colour, width);

// A draw command is its variant: a one-byte tag (the variant number, 0 to 34), then that variant's record.
// It has no empty state, so lists build each command from its image.
template <>
struct Codec<DC> {
  using C = Codec<DC::Variant>;
  static constexpr std::size_t size = C::size;
  static constexpr std::size_t align = C::align;
  using Resolver = C::Resolver;
  static bool serialize(Writer& w, const DC& v, Resolver& r) { return C::serialize(w, v.value, r); }
  static void resolve(std::uint8_t* img, std::size_t pos, const Resolver& r, const DC& v) {
    C::resolve(img, pos, r, v.value);
  }
  static bool check(Checker& c, std::size_t pos) { return C::check(c, pos); }
  static DC make(Converter& c, std::size_t pos) {
    // DrawCommand has no default constructor, so a placeholder has to exist before convert can
    // fill it. ZoneDisc owns no heap memory, and convert replaces it with the alternative named by
    // the tag.
    DC out{DC::ZoneDisc{}};
    C::convert(c, pos, out.value);
    return out;
  }
  // For a command that already exists: whatever variant it held is overwritten.
  static void convert(Converter& c, std::size_t pos, DC& out) { C::convert(c, pos, out.value); }
};

}  // namespace krev_core::archive
