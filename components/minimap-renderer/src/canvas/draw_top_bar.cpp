// The frame's top strip (score bars and pills, the battle clock, collected powerups) and the big centre
// banners of the countdown and the result.

#include <optional>
#include <string>

#include "draw_support.hpp"
#include "draw_variants.hpp"
#include "krev_core/unicode.hpp"
#include "krev_minimap_renderer/canvas/shapes.hpp"

namespace krev_minimap_renderer {
namespace {

using namespace draw_support;

// Each routine takes one instruction, fetches the frame from the canvas and places its text by
// measuring it first, so the layout follows the font instead of fixed widths. The score strip and
// the clock are centred or anchored on the header width, while the powerup icons are anchored on
// the map's left and right edges. Within a routine the order of calls is the stacking order:
// backgrounds come first, then pills, then text. The countdown and the result only choose their
// words and colour, and share one helper that builds a key and draws the title through the
// canvas's memory.
constexpr std::uint32_t kExtraGrey = rgb_word(200, 200, 200);
constexpr std::int64_t kBuffRow = 40;  // icon centres: the icons cover rows 32 to 47

// Pads to at least two digits and never cuts: 5 gives "05", 125 stays "125".
std::string two_digits(std::int64_t v) {
  std::string digits = std::to_string(v);
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
  return digits;
}

// An empty source, or one with fewer bytes than its dimensions need, gives a fully transparent
// image of the requested size, so callers can draw the result without a check.
RgbaImage resize_nearest(const RgbaImage& source, std::uint32_t width, std::uint32_t height) {
  RgbaImage out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, 0)};
  if (source.width == 0 || source.height == 0 ||
      source.data.size() < static_cast<std::size_t>(source.width) * source.height * 4)
    return out;
  for (std::uint32_t y = 0; y < height; ++y) {
    // Samples at pixel centres: from 32 rows to 16, row 0 reads (1 * 32) / 32 = 1 and row 15 reads
    // 31. The 64-bit products cannot wrap, and the clamp keeps the index inside the source.
    const std::uint64_t sy =
        std::min<std::uint64_t>((y * 2ull + 1) * source.height / (height * 2ull), source.height - 1);
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint64_t sx =
          std::min<std::uint64_t>((x * 2ull + 1) * source.width / (width * 2ull), source.width - 1);
      const auto* s = source.data.data() + (sy * source.width + sx) * 4;
      std::copy(s, s + 4, out.data.data() + (static_cast<std::size_t>(y) * width + x) * 4);
    }
  }
  return out;
}

}  // namespace

// Minutes are not folded into hours: 125 seconds gives "02:05" and 6000 gives "100:00".
std::string clock_text(std::int64_t seconds) { return two_digits(seconds / 60) + ":" + two_digits(seconds % 60); }

void draw_variant(FrameCanvas& canvas, const DrawCommand::ScoreBar& c) {
  Pixmap& frame = canvas.frame_for_overlay();
  const FontSet& fonts = canvas.fonts();
  const float W = static_cast<float>(canvas.header_width());
  fill_rect(frame, 0, 0, W, 32, rgb_word(30, 30, 30), 0.8f);
  // Each side's bar may grow to two pixels short of the middle, so two full bars still leave a gap
  // of four. With W = 760 the half is 378, and 750 of 1000 points fills 283.5.
  const float half = W * 0.5f - 2.0f;
  // 0 / 0 is not a number and fails the test below: no bar.
  const float fl = std::min(std::max(static_cast<float>(c.left_score) / static_cast<float>(c.win_score), 0.0f), 1.0f);
  const float bl = fl * half;
  if (bl > 0) fill_rect(frame, 0, 0, bl, 32, c.left_colour.word(), 1.0f);
  const float fr = std::min(std::max(static_cast<float>(c.right_score) / static_cast<float>(c.win_score), 0.0f), 1.0f);
  const float br = fr * half;
  if (br > 0) fill_rect(frame, W - br, 0, br, 32, c.right_colour.word(), 1.0f);

  const auto score = primary_at(fonts, 14), extra = primary_at(fonts, 12), small = primary_at(fonts, 11);
  const std::string ls = std::to_string(c.left_score), rs = std::to_string(c.right_score);
  const auto left_size = measure(score, ls);
  const std::int64_t wl = left_size.width, hl = left_size.height;
  const std::int64_t wr = measure(score, rs).width;
  std::string advantage;
  // Level 255 or a side other than 0 and 1 means no advantage label. The text then stays empty,
  // which switches off both side flags and the width below.
  if (c.advantage_level != 255 && c.advantage_side <= 1)
    advantage = canvas.labels().text(HudLabel{HudLabel::Advantage{c.advantage_level}});
  const bool advantage_left = !advantage.empty() && c.advantage_side == 0;
  const bool advantage_right = !advantage.empty() && c.advantage_side == 1;
  const std::int64_t wa = advantage.empty() ? 0 : measure(small, advantage).width;

  // Both pills take their height from the left score, so they stay level with each other. A text
  // height of 14 gives a pill of 16 starting at row 8; the cap of 28 keeps it inside the 32-pixel
  // strip.
  const float ph = std::min(static_cast<float>(hl + 2), 28.0f);
  const float pt = (32.0f - ph) * 0.5f;
  const std::int64_t py = to_i32(pt);

  const std::int64_t wle = c.left_extra ? measure(extra, *c.left_extra).width : 0;
  // The final 8 is four pixels of padding at each end. With a score 30 wide and an extra 20 wide,
  // the width is 30 + 24 + 8 = 62: the pill covers 4 to 66 and the extra ends at 62. The gaps here
  // must match the text positions below.
  const std::int64_t left_width = wl + (c.left_extra ? wle + 4 : 0) + (advantage_left ? wa + 6 : 0) + 8;
  fill_rounded_rect(frame, 4, pt, static_cast<float>(left_width), ph);
  text(frame, score, kWhite, 8, py + 1, ls);
  // Right end of what has been written so far; the advantage label starts six pixels after it,
  // whether or not there is an extra.
  std::int64_t cursor = wl + 8;
  if (c.left_extra) {
    text(frame, extra, kExtraGrey, wl + 12, py + 2, *c.left_extra);
    cursor = wl + 12 + wle;
  }
  if (advantage_left) text(frame, small, kWhite, cursor + 6, py + 3, advantage);

  const float xr = W - 8.0f;
  const std::int64_t xri = to_i32(xr);
  const std::int64_t wre = c.right_extra ? measure(extra, *c.right_extra).width : 0;
  // Unlike left_width this leaves out the padding, which is added when the pill is drawn so that
  // it ends at W - 4.
  const std::int64_t wR = wr + (c.right_extra ? wre + 4 : 0) + (advantage_right ? wa + 6 : 0);
  fill_rounded_rect(frame, xr - static_cast<float>(wR) - 4.0f, pt, static_cast<float>(wR + 8), ph);
  // The right side is laid out from the edge inwards, score outermost; anchor is the left end of
  // the last text, and the next one is placed to its left.
  std::int64_t anchor = xri - wr;
  text(frame, score, kWhite, anchor, py + 1, rs);
  if (c.right_extra) {
    anchor = xri - wr - wre - 4;
    text(frame, extra, kExtraGrey, anchor, py + 2, *c.right_extra);
  }
  if (advantage_right) text(frame, small, kWhite, anchor - wa - 6, py + 3, advantage);
}

// The interactive view reads the team advantage; no canvas draws it.
void draw_variant(FrameCanvas&, const DrawCommand::TeamAdvantage&) {}

void draw_variant(FrameCanvas& canvas, const DrawCommand::Timer& c) {
  Pixmap& frame = canvas.frame_for_overlay();
  const std::int64_t cx = canvas.header_width() / 2;
  const auto big = primary_at(canvas.fonts(), 16), small = primary_at(canvas.fonts(), 11);
  const std::int64_t e = to_i32(c.elapsed);
  // With a known remaining time, that is the large figure and the elapsed time goes below it with
  // a plus sign; otherwise the elapsed time is the large one and stands alone.
  const std::string main = c.remaining ? clock_text(*c.remaining) : clock_text(e);
  const std::int64_t x = cx - static_cast<std::int64_t>(measure(big, main).width) / 2;
  text(frame, big, kBlack, x + 1, 3, main);
  text(frame, big, kWhite, x, 2, main);
  if (!c.remaining) return;
  const std::string since = "+" + clock_text(e);
  const std::int64_t x2 = cx - static_cast<std::int64_t>(measure(small, since).width) / 2;
  text(frame, small, kBlack, x2 + 1, 19, since);
  text(frame, small, grey(180), x2, 18, since);
}

void draw_variant(FrameCanvas& canvas, const DrawCommand::BuffPanel& c) {
  const IconMap& icons = canvas.icons().powerup_icons;
  if (icons.empty()) return;
  Pixmap& frame = canvas.frame_for_overlay();
  const auto count_style = primary_at(canvas.fonts(), 10);
  std::int64_t x = static_cast<std::int64_t>(canvas.map_left()) + 4;
  // Here x is the left edge of the next free slot. An icon at 4 covers 4 to 19, a count 6 wide
  // starts at 20, and the next slot is 4 + 18 + 6 = 28. Entries without an icon take no room, and
  // counts below 2 are not written.
  for (const auto& buff : c.left) {
    const RgbaImage* icon = find_icon(icons, buff.icon_key);
    if (!icon) continue;
    draw_image_scaled(frame, resize_nearest(*icon, 16, 16), static_cast<float>(x + 8), kBuffRow, 1.0f);
    std::int64_t cw = 0;
    if (buff.count >= 2) {
      const std::string count = std::to_string(buff.count);
      cw = measure(count_style, count).width;
      shadowed(frame, count_style, kWhite, x + 16, 36, count);
    }
    x += 18 + cw;
  }
  x = static_cast<std::int64_t>(canvas.map_left()) + canvas.map_size() - 4;
  // Now x is the right edge of the free space, so the first entry ends up rightmost. The count is
  // placed before the icon to keep it on the icon's right, as in the left row: from 756, a count 6
  // wide starts at 750, the icon is centred on 742 and the next edge is 732.
  for (const auto& buff : c.right) {
    const RgbaImage* icon = find_icon(icons, buff.icon_key);
    if (!icon) continue;
    const RgbaImage small = resize_nearest(*icon, 16, 16);
    if (buff.count >= 2) {
      const std::string count = std::to_string(buff.count);
      x -= measure(count_style, count).width;
      shadowed(frame, count_style, kWhite, x, 36, count);
    }
    draw_image_scaled(frame, small, static_cast<float>(x - 8), kBuffRow, 1.0f);
    x -= 18;
  }
}

namespace {

// A glow title through the canvas's memory of its last drawing: its pixels follow from these inputs, the
// canvas's own fonts and sizes, and the pixels under it.
void draw_title_remembered(FrameCanvas& canvas, const std::string& title, const std::optional<std::string>& subtitle,
                           std::uint32_t colour, bool subtitle_first) {
  // The lengths keep different title and subtitle pairs from running together into the same key,
  // and "-" sets a missing subtitle apart from an empty one, written "0:". Any new input that
  // changes the pixels must be added to the key, or an outdated drawing could be reused.
  std::string key = std::to_string(title.size()) + ':' + title;
  key += subtitle ? std::to_string(subtitle->size()) + ':' + *subtitle : std::string("-");
  key += ':' + std::to_string(colour) + (subtitle_first ? "f" : "l");
  canvas.draw_remembered(key, [&](Pixmap& frame) {
    draw_glow_title(frame, title, subtitle, colour, subtitle_first, canvas.fonts(), canvas.header_width());
  });
}

}  // namespace

void draw_variant(FrameCanvas& canvas, const DrawCommand::PreBattleCountdown& c) {
  const std::string caption = canvas.labels().text(HudLabel{HudLabel::BattleStartsIn{}});
  draw_title_remembered(canvas, std::to_string(c.seconds), caption, rgb_word(255, 200, 50), true);
}

void draw_variant(FrameCanvas& canvas, const DrawCommand::BattleResult& c) {
  const LabelProvider& labels = canvas.labels();
  const std::string title = labels.text(HudLabel{HudLabel::Outcome{c.outcome}});
  std::optional<std::string> subtitle;
  // A known reason and free text both pass through the label provider, the free text wrapped as an
  // end reason, and both are upper-cased by Unicode rules. Any other alternative leaves the
  // subtitle unset.
  if (const auto* known = std::get_if<HudLabel::EndReason>(&c.subtitle))
    subtitle = krev_core::to_upper_unicode(labels.text(HudLabel{*known}));
  else if (const auto* free = std::get_if<std::string>(&c.subtitle))
    subtitle = krev_core::to_upper_unicode(labels.text(HudLabel{HudLabel::EndReason{*free}}));
  draw_title_remembered(canvas, title, subtitle, c.colour.word(), c.banner_flag);
}

}  // namespace krev_minimap_renderer
