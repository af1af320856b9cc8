// The frame-space overlays about time and talk: kill feed, chat, timer and the battle result.

#include <algorithm>

#include "krev_minimap_renderer/canvas/fonts.hpp"
#include "renderer/frame_context.hpp"

namespace krev_minimap_renderer::detail {

namespace {

// A kill stays in the feed while the frame clock lies between its own clock and 10 seconds later,
// both ends included, so a kill at 100 shows from 100 to 110.
constexpr float kKillFeedSeconds = 10;
constexpr std::size_t kKillFeedEntries = 5;
// Chat is fully opaque for the first 30 seconds and fades over the next 5, so a message leaves the
// list once its age passes 35.
constexpr float kChatShownSeconds = 30;
constexpr float kChatFadeSeconds = 5;
constexpr std::size_t kChatLines = 10;
constexpr Rgb kDrawColour{255, 165, 0};

// Unpacks a colour stored as red, green and blue from high to low byte: 0x0080FF becomes 0, 128,
// 255. Zero means no clan colour, so pure black cannot be expressed, and bits above the low 24 are
// ignored.
OptionalColour clan_colour_of(std::uint32_t c) {
  if (c == 0) return std::nullopt;
  return Rgb{static_cast<std::uint8_t>((c >> 16) & 255U), static_cast<std::uint8_t>((c >> 8) & 255U),
             static_cast<std::uint8_t>(c & 255U)};
}

Rgb chat_message_colour(const bw::ChatChannel& channel) {
  switch (channel.kind()) {
    case bw::ChatChannel::Kind::Division: return kDivisionColour;
    case bw::ChatChannel::Kind::Global: return {255, 255, 255};
    case bw::ChatChannel::Kind::Team: return {140, 255, 140};
    default: return {200, 200, 200};
  }
}

}  // namespace

// Players without a known name appear as "#" plus their entity id. An entity without a relation
// counts as 2 in Frame::relation, so it is unfriendly here and four_way paints it red unless it is
// a division mate.
KillFeedEntry kill_feed_entry(const Frame& f, const bw::KillRecord& kill) {
  auto name_of = [&](EntityId id) {
    auto it = f.r.player_names.find(id);
    return it != f.r.player_names.end() ? it->second : "#" + std::to_string(id.value());
  };
  KillFeedEntry entry;
  entry.killer_name = name_of(kill.killer);
  entry.victim_name = name_of(kill.victim);
  entry.killer_class_icon = lookup(f.r.species_names, kill.killer);
  entry.killer_ship_name = lookup(f.r.ship_names, kill.killer);
  entry.victim_class_icon = lookup(f.r.species_names, kill.victim);
  entry.victim_ship_name = lookup(f.r.ship_names, kill.victim);
  entry.reason = kill.cause;
  entry.killer_friendly = f.relation(kill.killer) < 2;
  entry.victim_friendly = f.relation(kill.victim) < 2;
  entry.killer_colour = f.four_way(kill.killer);
  entry.victim_colour = f.four_way(kill.victim);
  return entry;
}

ChatLine chat_line(const Frame& f, const bw::ChatMessage& message, float opacity) {
  ChatLine line;
  bool division_mate = false;
  // Without a sender record the clan, ship and division details keep their defaults, and the line
  // still gets its name, text and colours.
  if (const auto& sender = message.sender_player) {
    const auto& state = sender->initial_state();
    line.clan_tag = state.clan;
    line.clan_colour = clan_colour_of(sender->clan_color());
    division_mate = f.r.division_mates.contains(state.entity_id);
    if (const auto& ship = sender->vehicle()) {
      // A recognised species is written with its canonical name; an unrecognised one keeps its raw
      // text, and an empty one leaves the icon unset.
      if (const auto species = gp::species_from_name(ship->species())) {
        line.ship_icon = std::string(gp::species_name(*species));
      } else if (!ship->species().empty()) {
        line.ship_icon = std::string(ship->species());
      }
      // Frame::param returns null when there is no provider, so a non-null result also guarantees
      // that game_params can be dereferenced on the next line.
      if (const gp::Param* param = f.param(ship->id().value()))
        line.ship_name = f.r.game_params->localized_param_name(*param);
    }
  }
  line.player_name = message.sender_name;
  line.message = message.text;
  if (f.r.fonts) {
    if (const auto font = select_font_for_text(*f.r.fonts, message.text)) line.message_font = *font;
  }
  line.opacity = opacity;
  // The order matters: the self colour is settled before the division test, so the recording
  // player stays white even if listed among the division mates. A missing relation is coloured
  // like relation 0, and any value other than 0 or 1 as an enemy.
  if (!message.sender_relation) {
    line.name_colour = kSelfColour;
  } else if (*message.sender_relation == 0) {
    line.name_colour = kSelfColour;
  } else if (division_mate) {
    line.name_colour = kDivisionColour;
  } else {
    line.name_colour = *message.sender_relation == 1 ? kAllyColour : kEnemyColour;
  }
  line.message_colour = chat_message_colour(message.channel);
  return line;
}

void kill_feed(Frame& f) {
  if (f.r.player_names.empty()) return;
  std::vector<KillFeedEntry> entries;
  const auto& kills = f.world.kills();
  // Walking from the back makes the limit of five keep the latest records. Kills that are skipped
  // do not use up a slot.
  for (auto kill = kills.rbegin(); kill != kills.rend() && entries.size() < kKillFeedEntries; ++kill) {
    if (!f.r.player_names.contains(kill->victim)) continue;
    // The lower bound keeps out kills that lie after this frame's clock. The loop continues
    // instead of stopping, so it does not depend on the records being sorted by time.
    if (!(kill->clock <= f.clock && f.clock <= kill->clock + kKillFeedSeconds)) continue;
    entries.push_back(kill_feed_entry(f, *kill));
  }
  if (entries.empty()) return;
  // The entries were gathered latest first; reversing restores the order of the world's list.
  std::ranges::reverse(entries);
  f.out.emplace_back(DrawCommand::KillFeed{std::move(entries)});
}

void chat_overlay(Frame& f) {
  std::vector<ChatLine> lines;
  const auto& messages = f.world.chat_messages();
  for (auto message = messages.rbegin(); message != messages.rend() && lines.size() < kChatLines; ++message) {
    const float age = f.clock - message->clock;
    if (!(age >= 0 && age <= kChatShownSeconds + kChatFadeSeconds)) continue;
    // At age 32.5 the opacity is 1 - 2.5 / 5 = 0.5, and at exactly 35 it is 0, though the line is
    // still part of the panel.
    const float opacity =
        age <= kChatShownSeconds ? 1.0F : 1.0F - std::clamp((age - kChatShownSeconds) / kChatFadeSeconds, 0.0F, 1.0F);
    lines.push_back(chat_line(f, *message, opacity));
  }
  if (lines.empty()) return;
  std::ranges::reverse(lines);
  f.out.emplace_back(DrawCommand::ChatPanel{std::move(lines)});
}

void timer(Frame& f) {
  // During stage 1 the countdown replaces the timer, and nothing is drawn when the time left is
  // absent or not positive.
  if (f.world.battle_stage() == 1) {
    const auto left = f.world.time_left();
    if (left && *left > 0) f.out.emplace_back(DrawCommand::PreBattleCountdown{*left});
    return;
  }
  // With no known start the elapsed time is the frame clock itself. Before the start it is held at
  // 0: clock 25 with start 30 gives 0, not -5.
  const float start = f.world.battle_start_clock().value_or(0.0F);
  f.out.emplace_back(DrawCommand::Timer{f.world.time_left(), std::max(f.clock - start, 0.0F)});
}

// Adds a result only once a winner is set. The reference points into the output list, so nothing
// else may be appended to that list while the fields are being filled.
void battle_result(Frame& f) {
  const auto winner = f.world.winner_team();
  if (!winner) return;
  // Filled in place: GCC 12 takes a moved subtitle variant for uninitialised.
  auto& result = std::get<DrawCommand::BattleResult>(f.out.emplace_back(DrawCommand::BattleResult{}).value);
  // Outcome 2 covers a winner value with bit 0x80 set as well as an unknown own team, since
  // neither can be called a win or a loss. It must be tested first because the next branch
  // dereferences self_team.
  if ((*winner & 0x80U) != 0 || !f.r.self_team) {
    result.outcome = 2;
    result.colour = kDrawColour;
  } else if (static_cast<std::int64_t>(*winner) == *f.r.self_team) {
    result.outcome = 0;
    result.colour = kAllyColour;
  } else {
    result.outcome = 1;
    result.colour = kEnemyColour;
  }
  // A recognised reason is stored as its numeric code, any other as its plain name; with no reason
  // the subtitle keeps its default.
  if (const auto* reason = f.world.finish_reason()) {
    if (const auto kind = reason->known()) {
      result.subtitle.emplace<HudLabel::EndReason>().reason.emplace<std::uint8_t>(static_cast<std::uint8_t>(*kind));
    } else {
      result.subtitle.emplace<std::string>(reason->name());
    }
  }
  result.banner_flag = false;
}

}  // namespace krev_minimap_renderer::detail
