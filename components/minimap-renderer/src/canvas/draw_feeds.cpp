// The kill feed over the map's top right, the chat panel at the map's left edge, and the event log of the
// statistics panel that mixes both kinds of rows.

#include <cmath>
#include <string>
#include <vector>

#include "draw_support.hpp"
#include "draw_variants.hpp"
#include "krev_core/utf8.hpp"
#include "krev_minimap_renderer/canvas/shapes.hpp"

namespace krev_minimap_renderer {
namespace {

using namespace draw_support;
using dovuzeruro::rpc::DeathReason;

// Fades by darkening towards black, not by blending: a channel of 200 at opacity 0.5 becomes 100.
// The text is then drawn with the darkened colour and no alpha of its own.
std::uint32_t times_opacity(Rgb colour, float opacity) {
  auto channel = [&](std::uint8_t v) {
    return krev_core::saturating_cast<std::uint8_t>(std::clamp(static_cast<float>(v) * opacity, 0.0f, 255.0f));
  };
  return rgb_word(channel(colour.r), channel(colour.g), channel(colour.b));
}

// Counts decoded characters, not bytes, because split_after_chars cuts by characters. The position
// moves on by the length that decode_utf8 reports.
std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); ++n) pos += krev_core::decode_utf8(text, pos).length;
  return n;
}

// Widths come back as signed 64-bit values, the type in which the layouts below add and subtract
// positions.
std::int64_t width_of(const TextStyle& style, std::string_view text) { return measure(style, text).width; }

const RgbaImage* class_icon(const FrameCanvas& canvas, const OptionalText& key) {
  if (!key) return nullptr;
  return find_icon(canvas.icons().ship_icons, *key);
}

// One chat line, already truncated, wrapped and measured but not drawn. The panel needs the
// heights of all lines before it can place its background, so layout and drawing are two passes.
struct ChatLayout {
  std::string label;
  // Characters in the "[TAG] " part, brackets and space included: 6 for a three-letter tag. The
  // label is truncated as one string, and this count later splits it again into its two colours.
  std::size_t prefix_chars = 0;
  bool has_prefix = false;
  TextStyle label_style;
  std::optional<std::string> ship_label;
  TextStyle ship_style;
  std::vector<std::string> message_lines;
  TextStyle message_style;
  // From the top of each kind of line to the next; no ship line takes no room.
  std::int64_t label_step = 0, ship_step = 0, message_step = 0;
  // Sum of the steps of all lines in this block, without the 6-pixel gap that the panel adds after
  // each block.
  std::int64_t block_height = 0;
};

ChatLayout lay_out_chat_line(const FontSet& fonts, const ChatLine& line) {
  ChatLayout out;
  const std::string prefix = line.clan_tag.empty() ? std::string() : "[" + line.clan_tag + "] ";
  out.has_prefix = !line.clan_tag.empty();
  out.prefix_chars = char_count(prefix);
  // The name decides the font: a clan tag is plain ASCII in practice, a name may need a fallback.
  out.label_style = font_for(fonts, line.player_name, 11);
  // Tag and name are shortened together, so a long tag leaves less room for the name. The limit of
  // 180 is the panel's 192 pixels less 6 on each side. Without a font the label stays empty.
  if (out.label_style.font)
    out.label = truncate_to_width(prefix + line.player_name, 180, out.label_style.scale, out.label_style.scale,
                                  *out.label_style.font);
  if (line.ship_name) {
    out.ship_style = font_for(fonts, *line.ship_name, 11);
    // 14 pixels less than the other lines, the room of a 12-pixel icon and a 2-pixel gap. The
    // limit is the same when the line has no icon.
    out.ship_label = out.ship_style.font ? truncate_to_width(*line.ship_name, 166, out.ship_style.scale,
                                                             out.ship_style.scale, *out.ship_style.font)
                                         : std::string();
  }
  out.message_style = primary_at(fonts, 11);
  // An absent index, or one past the loaded fallbacks, keeps the primary font. A fallback without
  // a scale factor of its own takes the primary one.
  if (line.message_font && *line.message_font < fonts.fallbacks.size()) {
    const auto i = static_cast<std::size_t>(*line.message_font);
    const float factor =
        i < fonts.fallback_scale_factors.size() ? fonts.fallback_scale_factors[i] : fonts.primary_scale_factor;
    out.message_style = {fonts.fallbacks[i].get(), 11.0f * factor};
  }
  // Without a font there is nothing to wrap with; one empty line keeps the block as tall as a
  // one-line message.
  if (out.message_style.font)
    out.message_lines =
        wrap_text(line.message, 180, out.message_style.scale, out.message_style.scale, *out.message_style.font);
  else
    out.message_lines.emplace_back();
  out.label_step = line_step(out.label_style, 14);
  if (out.ship_label) out.ship_step = line_step(out.ship_style, 14);
  out.message_step = line_step(out.message_style, 14);
  // With steps of 14, a ship line and two message lines, the block is 14 + 14 + 28 = 56 pixels
  // tall.
  out.block_height =
      out.label_step + out.ship_step + out.message_step * static_cast<std::int64_t>(out.message_lines.size());
  return out;
}

// One event-log row with what its drawing needs.
struct FeedRow {
  // Points into the command's own entries, so a row must not outlive the command being drawn.
  const FeedEntry* entry = nullptr;
  std::vector<std::string> message_lines;  // chat rows only
  TextStyle message_style;
  // Chat rows: from the sender's line to the message, and from one message line to the next.
  std::int64_t name_step = 18, message_step = 17;
  // Kill rows keep this value; chat rows replace it once their text has been wrapped.
  std::int64_t height = 20;
};

// Draws one kill from left to right. The cursor moves on by the measured width of each part, so an
// icon that is absent leaves no gap.
void draw_feed_kill(FrameCanvas& canvas, Pixmap& frame, const KillFeedEntry& kill, std::int64_t x, std::int64_t row_y) {
  const FontSet& fonts = canvas.fonts();
  const auto marker_style = primary_at(fonts, 14);
  const std::int64_t th = measure(marker_style, "Ag").height;
  // Centres a 16-pixel icon on the text: a height of 20 moves it down by 2, a height of 12 moves
  // it up by 2. Measuring "Ag" instead of the name keeps the icons at one height whatever letters
  // a name has.
  const std::int64_t icon_y = row_y + (th - 16) / 2;
  shadowed(frame, marker_style, grey(140), x + 8, row_y, " | ");
  std::int64_t cursor = x + 8 + width_of(marker_style, " | ");
  const auto killer_style = font_for(fonts, kill.killer_name, 14);
  shadowed(frame, killer_style, kill.killer_colour.word(), cursor, row_y, kill.killer_name);
  cursor += width_of(killer_style, kill.killer_name) + 2;
  if (const RgbaImage* icon = class_icon(canvas, kill.killer_class_icon)) {
    draw_turned_icon(frame, *icon, clamp_i32(cursor), clamp_i32(icon_y), 16, kill.killer_colour.word(),
                     !kill.killer_friendly);
    // The icon's 16 pixels and a gap of 2.
    cursor += 18;
  }
  if (const RgbaImage* cause = find_icon(canvas.icons().death_cause_icons, death_cause_icon_key(kill.reason))) {
    // The position passed is the middle of a 16-pixel box at the cursor, hence the 8 on both axes,
    // whereas the class icons are given their corner.
    draw_image_scaled(frame, *cause, static_cast<float>(cursor + 8), static_cast<float>(icon_y + 8), 1.0f);
    cursor += 18;
  }
  const auto victim_style = font_for(fonts, kill.victim_name, 14);
  shadowed(frame, victim_style, kill.victim_colour.word(), cursor, row_y, kill.victim_name);
  const std::int64_t w = width_of(victim_style, kill.victim_name);
  if (const RgbaImage* icon = class_icon(canvas, kill.victim_class_icon))
    draw_turned_icon(frame, *icon, clamp_i32(cursor + w + 2), clamp_i32(icon_y), 16, kill.victim_colour.word(),
                     !kill.victim_friendly);
}

// The row must have been laid out from this same chat line, since its wrapped message and its
// steps are used here without being measured again.
void draw_feed_chat(FrameCanvas& canvas, Pixmap& frame, const ChatLine& chat, const FeedRow& row, std::int64_t x,
                    std::int64_t row_y) {
  const FontSet& fonts = canvas.fonts();
  const auto name_style = font_for(fonts, chat.player_name, 14);
  std::int64_t cursor = x + 8;
  if (!chat.clan_tag.empty()) {
    const std::string clan = "[" + chat.clan_tag + "] ";
    // A clan without a colour of its own takes the name's colour. The tag is set in the font
    // chosen for the name, so both sit on one line in one style.
    shadowed(frame, name_style, chat.clan_colour.value_or(chat.name_colour).word(), cursor, row_y, clan);
    cursor += width_of(name_style, clan);
  }
  shadowed(frame, name_style, chat.name_colour.word(), cursor, row_y, chat.player_name);
  const auto name_size = measure(name_style, chat.player_name);
  cursor += static_cast<std::int64_t>(name_size.width) + 2;
  if (const RgbaImage* icon = class_icon(canvas, chat.ship_icon)) {
    draw_turned_icon(frame, *icon, clamp_i32(cursor),
                     clamp_i32(row_y + (static_cast<std::int64_t>(name_size.height) - 16) / 2), 16,
                     chat.name_colour.word(), false);
    cursor += 18;
  }
  if (chat.ship_name) shadowed(frame, primary_at(fonts, 14), chat.name_colour.word(), cursor, row_y, *chat.ship_name);
  // Message lines hang below the sender's line: with row_y 100, a name step of 18 and a message
  // step of 17 they start at 118 and 135.
  for (std::size_t k = 0; k < row.message_lines.size(); ++k)
    shadowed(frame, row.message_style, chat.message_colour.word(), x + 8,
             row_y + row.name_step + row.message_step * static_cast<std::int64_t>(k), row.message_lines[k]);
}

}  // namespace

// Both feeds look up their icon through this key. The returned views refer to string literals, so
// they stay valid for the whole run.
std::string_view death_cause_icon_key(const dovuzeruro::rpc::DeathReason& reason) {
  const auto known = reason.known();
  // A reason without a known value gets the same key as the known reasons that the switch does not
  // list.
  if (!known) return "main_caliber";
  switch (*known) {
    case DeathReason::ATBA: return "atba";
    case DeathReason::TORPEDO:
    case DeathReason::TBOMB: return "torpedo";
    case DeathReason::BOMB: return "bomb";
    case DeathReason::BURNING: return "burning";
    case DeathReason::RAM: return "ram";
    case DeathReason::FLOOD: return "flood";
    case DeathReason::DBOMB:
    case DeathReason::ADBOMB: return "depthbomb";
    case DeathReason::ROCKET: return "rocket";
    case DeathReason::DETONATE: return "detonate";
    case DeathReason::SKIP_BOMB: return "skip";
    case DeathReason::MISSILE: return "missile";
    default: return "main_caliber";
  }
}

// Rows are aligned to the map's right edge, so each one is measured completely before anything is
// drawn. The drawing below must then advance by exactly the widths that were summed into total; a
// change to one side needs the same change to the other.
void draw_variant(FrameCanvas& canvas, const DrawCommand::KillFeed& c) {
  Pixmap& frame = canvas.frame_for_overlay();
  const FontSet& fonts = canvas.fonts();
  const std::int64_t R = static_cast<std::int64_t>(canvas.map_left()) + canvas.map_size();
  const std::int64_t h = measure(primary_at(fonts, 12), "Ag").height;
  // Offset that centres an 18-pixel icon on the text; it is negative when the text is lower, for
  // example -2 for a height of 14.
  const std::int64_t lo = (h - 18) / 2;
  // The first five entries are shown, in the order given; later ones are left out.
  const std::size_t shown = std::min<std::size_t>(c.entries.size(), 5);
  for (std::size_t i = 0; i < shown; ++i) {
    const KillFeedEntry& e = c.entries[i];
    const std::int64_t y = 32 + 20 * static_cast<std::int64_t>(i);
    const RgbaImage* cause = find_icon(canvas.icons().death_cause_icons, death_cause_icon_key(e.reason));
    // Room between the killer's and the victim's side: 26 pixels centre the cause icon, while 8
    // are a plain gap when no icon is found.
    const std::int64_t slot = cause ? 26 : 8;
    const auto killer_style = font_for(fonts, e.killer_name, 12), victim_style = font_for(fonts, e.victim_name, 12);
    const std::string killer_ship = e.killer_ship_name.value_or(""), victim_ship = e.victim_ship_name.value_or("");
    const auto killer_ship_style = font_for(fonts, killer_ship, 12),
               victim_ship_style = font_for(fonts, victim_ship, 12);
    const std::int64_t wk = width_of(killer_style, e.killer_name), wv = width_of(victim_style, e.victim_name);
    const std::int64_t wks = killer_ship.empty() ? 0 : width_of(killer_ship_style, killer_ship);
    const std::int64_t wvs = victim_ship.empty() ? 0 : width_of(victim_ship_style, victim_ship);
    const RgbaImage* killer_icon = class_icon(canvas, e.killer_class_icon);
    const RgbaImage* victim_icon = class_icon(canvas, e.victim_class_icon);
    // A class icon takes 22 pixels, 18 for itself and 2 on each side. Without one, a ship name
    // still needs a gap of 2. A killer's name 60 wide thus gives 82 with an icon, 62 with only a
    // ship name and 60 with neither.
    const std::int64_t a = killer_icon ? wk + 22 : wks > 0 ? wk + 2 : wk;
    const std::int64_t b = victim_icon ? 22 : wvs > 0 ? 2 : 0;
    // For example 82 + 40 + 26 + 50 + 22 + 30 = 250, so the row's start lies 250 pixels left of
    // the map's edge.
    const std::int64_t total = a + wks + slot + wv + b + wvs;
    const std::int64_t start = R - total;
    // The box reaches from start - 8 to the map's edge. Its height equals the distance between
    // rows, so neighbouring half-transparent boxes meet without overlapping into a darker stripe.
    fill_rect(frame, static_cast<float>(start - 8), static_cast<float>(y - 1), static_cast<float>(total + 8), 20,
              kBlack, 0.5f);
    // Starting 4 pixels inside the box also ends the content 4 pixels before the map's edge, which
    // gives equal margins.
    std::int64_t x = start - 4;
    shadowed(frame, killer_style, e.killer_colour.word(), x, y, e.killer_name);
    x += wk;
    if (killer_icon) {
      draw_turned_icon(frame, *killer_icon, clamp_i32(x + 2), clamp_i32(y + lo), 18, e.killer_colour.word(),
                       !e.killer_friendly);
      x += 22;
    } else if (wks > 0) {
      x += 2;
    }
    if (wks > 0) {
      shadowed(frame, killer_ship_style, e.killer_colour.word(), x, y, killer_ship);
      x += wks;
    }
    if (cause) draw_image_scaled(frame, *cause, static_cast<float>(x + 13), static_cast<float>(y + lo + 9), 1.0f);
    x += slot;
    shadowed(frame, victim_style, e.victim_colour.word(), x, y, e.victim_name);
    x += wv;
    if (victim_icon) {
      draw_turned_icon(frame, *victim_icon, clamp_i32(x + 2), clamp_i32(y + lo), 18, e.victim_colour.word(),
                       !e.victim_friendly);
      x += 22;
    } else if (wvs > 0) {
      x += 2;
    }
    if (wvs > 0) shadowed(frame, victim_ship_style, e.victim_colour.word(), x, y, victim_ship);
  }
}

// Lays out all lines first, then paints the background and finally the text, with the panel
// centred vertically on y = 416.
void draw_variant(FrameCanvas& canvas, const DrawCommand::ChatPanel& c) {
  if (c.lines.empty()) return;
  Pixmap& frame = canvas.frame_for_overlay();
  const FontSet& fonts = canvas.fonts();
  std::vector<ChatLayout> layouts;
  layouts.reserve(c.lines.size());
  for (const auto& line : c.lines) layouts.push_back(lay_out_chat_line(fonts, line));

  // 6 pixels above the first block and 6 after each one: blocks of 42 and 56 give 6 + 48 + 62 =
  // 116, so the panel spans 358 to 474 and its text starts at 364.
  std::int64_t H = 6;
  float panel_opacity = 0;
  for (std::size_t i = 0; i < layouts.size(); ++i) {
    H += layouts[i].block_height + 6;
    // The background follows the most visible line, so it fades out only when the last line does.
    // A NaN opacity has no say in it.
    if (!std::isnan(c.lines[i].opacity)) panel_opacity = std::max(panel_opacity, c.lines[i].opacity);
  }
  const std::int64_t left = canvas.map_left();
  fill_rect(frame, static_cast<float>(left), static_cast<float>(416 - H / 2), 192, static_cast<float>(H), kBlack,
            0.35f * panel_opacity);
  std::int64_t y = 422 - H / 2;
  for (std::size_t i = 0; i < layouts.size(); ++i) {
    const ChatLine& line = c.lines[i];
    const ChatLayout& layout = layouts[i];
    // A line that has faded out is not drawn but keeps its room, so the lines below it do not
    // jump.
    if (line.opacity < 0.01f) {
      y += layout.block_height + 6;
      continue;
    }
    const std::uint32_t name_colour = times_opacity(line.name_colour, line.opacity);
    if (layout.has_prefix) {
      // The tag and the rest are drawn as two texts because they may differ in colour; the second
      // starts where the measured width of the first ends.
      const auto [clan, rest] = split_after_chars(layout.label, layout.prefix_chars);
      text(frame, layout.label_style, times_opacity(line.clan_colour.value_or(line.name_colour), line.opacity),
           left + 6, y, clan);
      text(frame, layout.label_style, name_colour, left + 6 + width_of(layout.label_style, clan), y, rest);
    } else {
      text(frame, layout.label_style, name_colour, left + 6, y, layout.label);
    }
    std::int64_t y2 = y + layout.label_step;
    if (layout.ship_label) {
      if (const RgbaImage* icon = class_icon(canvas, line.ship_icon))
        draw_turned_icon(frame, *icon, clamp_i32(left + 6), clamp_i32(y2 + 1), 12, name_colour, false);
      // With an icon key the name starts at 20: the inset of 6, the icon's 12 and a gap of 2.
      text(frame, layout.ship_style, name_colour, left + (line.ship_icon ? 20 : 6), y2, *layout.ship_label);
      y2 += layout.ship_step;
    }
    const std::uint32_t message_colour = times_opacity(line.message_colour, line.opacity);
    for (const auto& message_line : layout.message_lines) {
      text(frame, layout.message_style, message_colour, left + 6, y2, message_line);
      y2 += layout.message_step;
    }
    // By now y2 has advanced by the same steps that make up block_height, so drawn and skipped
    // lines move y equally.
    y = y2 + 6;
  }
}

// Measures the rows first, because how many fit depends on the wrapped height of each chat
// message, then draws the chosen ones from top to bottom.
void draw_variant(FrameCanvas& canvas, const DrawCommand::EventFeed& c) {
  Pixmap& frame = canvas.frame_for_overlay();
  const FontSet& fonts = canvas.fonts();
  const std::int64_t x = c.x, y = c.y, width = c.width, height = c.height;
  fill_rect(frame, static_cast<float>(x), static_cast<float>(y), static_cast<float>(width), static_cast<float>(height),
            rgb_word(24, 28, 36), 0.8f);
  draw_line(frame, static_cast<float>(x + 4), static_cast<float>(y), static_cast<float>(x + width - 4),
            static_cast<float>(y), rgb_word(55, 60, 72), 0.6f, 1.0f);

  std::vector<FeedRow> rows;
  rows.reserve(c.entries.size());
  for (const auto& entry : c.entries) {
    FeedRow row;
    row.entry = &entry;
    if (const auto* chat = std::get_if<ChatLine>(&entry)) {
      row.message_style = primary_at(fonts, 13);
      if (chat->message_font && *chat->message_font < fonts.fallbacks.size())
        row.message_style.font = fonts.fallbacks[static_cast<std::size_t>(*chat->message_font)].get();
      // The 16 pixels are the 8-pixel inset at which the rows are drawn, taken on both sides.
      if (row.message_style.font)
        row.message_lines = wrap_text(chat->message, clamp_i32(width - 16), row.message_style.scale,
                                      row.message_style.scale, *row.message_style.font);
      // The sender's line holds the ship's name in the primary font too.
      row.name_step =
          std::max(line_step(font_for(fonts, chat->player_name, 14), 18), line_step(primary_at(fonts, 14), 18));
      row.message_step = line_step(row.message_style, 17);
      // Counts at least one message line, so an empty message still takes a line's room. With
      // steps of 18 and 17, two lines make 2 + 18 + 34 = 54.
      row.height = 2 + row.name_step +
                   row.message_step * std::max<std::int64_t>(static_cast<std::int64_t>(row.message_lines.size()), 1);
    }
    rows.push_back(std::move(row));
  }
  // The newest rows that fit; none when the newest alone does not.
  std::size_t first = rows.size();
  // Walks back from the last entry. With a height of 100, so 96 to fill, and rows of 20, 54, 20
  // and 20, the last three use 94 and the first would pass the limit, so drawing starts at index
  // 1.
  std::int64_t used = 0;
  while (first > 0 && used + rows[first - 1].height <= height - 4) {
    used += rows[first - 1].height;
    --first;
  }
  // Covers an empty feed as well; the background and the line above it have already been drawn.
  if (first == rows.size()) return;
  std::int64_t row_y = y + 4;
  // Starts 4 pixels below the panel's top, the same 4 that were held back when the rows were
  // chosen.
  for (std::size_t i = first; i < rows.size() && row_y < y + height; ++i) {
    if (const auto* kill = std::get_if<KillFeedEntry>(rows[i].entry))
      draw_feed_kill(canvas, frame, *kill, x, row_y);
    else
      draw_feed_chat(canvas, frame, std::get<ChatLine>(*rows[i].entry), rows[i], x, row_y);
    row_y += rows[i].height;
  }
}

}  // namespace krev_minimap_renderer
