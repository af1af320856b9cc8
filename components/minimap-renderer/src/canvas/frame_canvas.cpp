#include "krev_minimap_renderer/canvas/frame_canvas.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <variant>

#include <immintrin.h>

#include "draw_variants.hpp"
#include "krev_core/saturating_cast.hpp"
#include "krev_minimap_renderer/canvas/shapes.hpp"
#include "krev_minimap_renderer/canvas/text.hpp"
#include "pixel_order.hpp"

namespace krev_minimap_renderer {
namespace {

using Runs = std::vector<std::array<std::uint32_t, 4>>;

constexpr std::uint8_t kBlank[3] = {30, 40, 60};
constexpr std::uint8_t kBackground[3] = {20, 25, 35};

std::uint32_t map_left_for(PanelLayout layout) {
  return layout == PanelLayout::BothPanels ? FrameCanvas::kPanelWidth : 0;
}

std::uint32_t header_width_for(PanelLayout layout) { return layout == PanelLayout::BothPanels ? 1328 : 768; }

// The first whole tile of the right-hand side panel; the frame's width when the layout has none.
std::uint32_t panel_left_for(PanelLayout layout) {
  if (layout == PanelLayout::MapOnly) return frame_width_for(layout);
  const std::uint32_t left = map_left_for(layout) + FrameCanvas::kMapSize;
  constexpr std::uint32_t tile = TouchedTiles::kTile;
  return (left + tile - 1) / tile * tile;
}

// The glow titles copy back pixels over tiles they learnt from a whole frame, which a narrower target would not
// hold: they are never drawn left of a kept panel.
bool remembers_pixels(const DrawCommand& command) {
  return command.get_if<DrawCommand::BattleResult>() || command.get_if<DrawCommand::PreBattleCountdown>();
}

Pixmap render_base_layer(const std::optional<RgbImage>& map_image, const FontSet& fonts) {
  constexpr std::uint32_t size = FrameCanvas::kMapSize;
  Pixmap base(size, size);
  base.fill(kBlank[0], kBlank[1], kBlank[2], 255);
  if (map_image && map_image->data.size() >= static_cast<std::size_t>(map_image->width) * map_image->height * 3) {
    const std::uint32_t w = std::min(map_image->width, size), h = std::min(map_image->height, size);
    for (std::uint32_t y = 0; y < h; ++y) {
      const std::uint8_t* src = map_image->data.data() + static_cast<std::size_t>(y) * map_image->width * 3;
      std::uint8_t* dst = base.data() + static_cast<std::size_t>(y) * base.stride();
      for (std::uint32_t x = 0; x < w; ++x) {
        dst[x * 4 + kR] = src[x * 3];
        dst[x * 4 + kG] = src[x * 3 + 1];
        dst[x * 4 + kB] = src[x * 3 + 2];
      }
    }
  }
  const std::uint32_t grid = rgb_word(180, 180, 180);
  for (int k = 1; k <= 9; ++k) {
    const float p = static_cast<float>(k) * 76.8f;
    draw_line(base, p, 0, p, static_cast<float>(size), grid, 0.25f, 1.0f);
    draw_line(base, 0, p, static_cast<float>(size), p, grid, 0.25f, 1.0f);
  }
  if (!fonts.primary) return base;
  const Font& font = *fonts.primary;
  const float scale = 11.0f * fonts.primary_scale_factor;
  constexpr std::uint32_t kWhite = 0xFFFFFF;
  for (int i = 0; i < 10; ++i) {
    const std::string column = std::to_string(i + 1);
    const auto c = krev_core::saturating_cast<std::int32_t>(static_cast<float>(i) * 76.8f + 38.4f - 3.0f);
    draw_text(base, 0, c + 1, 3, scale, scale, font, column);
    draw_text(base, kWhite, c, 2, scale, scale, font, column);
    const std::string row(1, static_cast<char>('A' + i));
    const auto r = krev_core::saturating_cast<std::int32_t>(static_cast<float>(i) * 76.8f + 38.4f - 5.0f);
    draw_text(base, 0, 4, r + 1, scale, scale, font, row);
    draw_text(base, kWhite, 3, r, scale, scale, font, row);
  }
  return base;
}

}  // namespace

std::uint32_t frame_width_for(PanelLayout layout) {
  switch (layout) {
    case PanelLayout::MapOnly: return 768;
    case PanelLayout::RightPanel: return 1048;
    case PanelLayout::BothPanels: return 1328;
  }
  return 768;
}

FrameCanvas::FrameCanvas(const std::optional<RgbImage>& map_image, FontSet fonts, PanelLayout layout, CanvasIcons icons)
    : fonts_(std::move(fonts)),
      layout_(layout),
      icons_(std::move(icons)),
      map_left_(map_left_for(layout)),
      header_width_(header_width_for(layout)),
      base_layer_(render_base_layer(map_image, fonts_)),
      layer_touched_(std::make_unique<TouchedTiles>(kMapSize, kMapSize)),
      frame_touched_(std::make_unique<TouchedTiles>(frame_width_for(layout), kFrameHeight)),
      map_layer_(kMapSize, kMapSize),
      frame_(frame_width_for(layout), kFrameHeight),
      map_square_(Pixmap::window(frame_, map_left_, kTopBarHeight, kMapSize, kMapSize)),
      panel_left_(panel_left_for(layout)),
      held_(std::make_unique<TouchedTiles>(frame_width_for(layout), kFrameHeight)),
      left_of_panel_(Pixmap::window(frame_, 0, 0, panel_left_, kFrameHeight)),
      in_place_tiles_(std::make_unique<TouchedTiles>(frame_width_for(layout), kFrameHeight)),
      released_(std::make_unique<TouchedTiles>(frame_width_for(layout), kFrameHeight)),
      foreign_(std::make_unique<TouchedTiles>(frame_width_for(layout), kFrameHeight)) {
  map_layer_.track_touches(layer_touched_.get());
  frame_.track_touches(frame_touched_.get());
  frame_touched_->copy_marks_to(foreign_.get());
  map_square_ = Pixmap::window(frame_, map_left_, kTopBarHeight, kMapSize, kMapSize);
  left_of_panel_ = Pixmap::window(frame_, 0, 0, panel_left_, kFrameHeight);
  frame_touched_->watch_from_column(panel_left_ / TouchedTiles::kTile);
  // A frame drawn before the first clear has the map under its marks; nothing of it holds the background yet.
  frame_touched_->mark_all();
  map_square_.copy_from(base_layer_, 0, 0);
  for (const auto& [key, image] : icons_.ship_icons)
    ship_outlines_.emplace(key, outline_icon(image, 2, rgb_word(255, 215, 0), 230));
}

void FrameCanvas::restore_touched_frame() {
  // Each touched tile gets back what an untouched frame holds there: the background, and the base layer in the
  // map square. The restoring itself is not a touch.
  const auto [r, g, b] = kBackground;
  const std::uint32_t square_right = map_left_ + kMapSize, square_bottom = kTopBarHeight + kMapSize;
  frame_.track_touches(nullptr);
  frame_touched_->for_each_run([&](std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    const std::uint32_t right = x + width, bottom = y + height;
    const std::uint32_t in_left = std::clamp(x, map_left_, square_right);
    const std::uint32_t in_right = std::clamp(right, map_left_, square_right);
    const std::uint32_t in_top = std::clamp(y, kTopBarHeight, square_bottom);
    const std::uint32_t in_bottom = std::clamp(bottom, kTopBarHeight, square_bottom);
    if (in_left >= in_right || in_top >= in_bottom) {
      frame_.fill_area(x, y, width, height, r, g, b, 255);
      return;
    }
    frame_.fill_area(x, y, width, in_top - y, r, g, b, 255);
    frame_.fill_area(x, in_bottom, width, bottom - in_bottom, r, g, b, 255);
    frame_.fill_area(x, in_top, in_left - x, in_bottom - in_top, r, g, b, 255);
    frame_.fill_area(in_right, in_top, right - in_right, in_bottom - in_top, r, g, b, 255);
    frame_.copy_area(base_layer_, in_left - map_left_, in_top - kTopBarHeight, in_right - in_left, in_bottom - in_top,
                     in_left, in_top);
  });
  frame_touched_->clear();
  frame_.track_touches(frame_touched_.get());
}

void FrameCanvas::clear() {
  release_in_place();
  clear_frame(false);
}

void FrameCanvas::clear_frame(bool keep_panel) {
  // A frame drawn again after drawing into what was left in place cannot keep it.
  if (!in_place_.empty() && frame_touched_->meets(*in_place_tiles_)) in_place_broken_ = true;
  if (full_redraw_) {
    frame_touched_->mark_all();
    layer_touched_->mark_all();
  }
  // A kept panel's tiles stay as drawn; once restored they count as drawn into, as the frames that kept them
  // did not see them change.
  const bool restores_held = !keep_panel && held_->any();
  if (keep_panel) {
    frame_touched_->move_columns_into(panel_left_ / TouchedTiles::kTile, *held_);
  } else if (restores_held) {
    frame_touched_->add(*held_);
  }
  restore_touched_frame();
  if (restores_held) {
    frame_touched_->add(*held_);
    held_->clear();
  }
  // Marks of the last frame that were never composited are dropped.
  if (map_layer_touched_) {
    map_layer_.track_touches(nullptr);
    layer_touched_->for_each_run([&](std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
      map_layer_.fill_area(x, y, width, height, 0, 0, 0, 0);
    });
    map_layer_.track_touches(layer_touched_.get());
  }
  layer_touched_->clear();
  map_layer_touched_ = false;
  map_stage_ = MapStage::Base;
  map_square_unfilled_ = true;
  map_layer_dirty_ = true;
  placed_labels_.clear();
  foreign_->clear();
  stayed_.clear();
  in_place_seen_ = 0;
}

void FrameCanvas::draw_list(std::span<const DrawCommand> commands) {
  drawing_list_ = true;
  struct Done {
    bool& drawing;
    ~Done() { drawing = false; }
  } done{drawing_list_};
  in_place_broken_ = false;
  released_->clear();
  const bool holding = !in_place_.empty();
  // What was left in place is not restored: it holds the pixels of the frame before.
  if (holding) frame_touched_->remove(*in_place_tiles_);
  draw_whole_list(commands);
  // Each drawing left in place must have come again, in its order.
  if (holding && (in_place_broken_ || in_place_seen_ != in_place_.size())) {
    release_in_place();
    // Whatever the first drawing restored or drew into changes in this frame too.
    released_->add(*frame_touched_);
    draw_whole_list(commands);
    // Marked once the frame is drawn, as its marks decide how the map is composited.
    frame_touched_->add(*released_);
  }
  leave_in_place();
}

void FrameCanvas::release_in_place() {
  if (in_place_.empty()) return;
  // The next clear restores those tiles.
  frame_touched_->add(*in_place_tiles_);
  for (const std::size_t slot : in_place_) {
    if (slot < remembered_commands_.size()) remembered_commands_[slot].in_place = false;
  }
  in_place_.clear();
  in_place_tiles_->clear();
}

void FrameCanvas::leave_in_place() {
  TouchedTiles left = *in_place_tiles_;
  for (const std::size_t slot : in_place_) {
    if (slot < remembered_commands_.size()) remembered_commands_[slot].in_place = false;
  }
  in_place_.clear();
  in_place_tiles_->clear();
  // A tile stays as it is while only drawings put back drew into it, in the same order: those of its drawings'
  // tiles that nothing else drew into this frame.
  if (!full_redraw_) {
    constexpr std::uint32_t tile = TouchedTiles::kTile;
    for (const std::size_t slot : stayed_) {
      RememberedCommand& stays = remembered_commands_[slot];
      bool any = false;
      for (const auto& [x, y, width, height] : stays.drawing.runs) {
        for (std::uint32_t c = x / tile; c * tile < x + width; ++c) {
          if (foreign_->marked(c, y / tile)) continue;
          in_place_tiles_->mark_here(c * tile, y, (c + 1) * tile, y + 1);
          any = true;
        }
      }
      if (!any) continue;
      stays.in_place = true;
      in_place_.push_back(slot);
    }
  }
  // Tiles no longer left in place are restored by the next clear.
  left.remove(*in_place_tiles_);
  frame_touched_->add(left);
}

bool FrameCanvas::may_stay(Target where, const Runs& runs) const {
  if (full_redraw_ || where == Target::MapLayer || runs.empty()) return false;
  const std::uint32_t square_right = map_left_ + kMapSize, square_bottom = kTopBarHeight + kMapSize;
  for (const auto& [x, y, width, height] : runs) {
    // The kept panel's tiles are its own.
    if (x + width > panel_left_) return false;
    // Whether a frame-space drawing reaches the map square decides when the map layer is composited.
    if (where != Target::MapSquare && x < square_right && x + width > map_left_ && y < square_bottom &&
        y + height > kTopBarHeight)
      return false;
  }
  return true;
}

void FrameCanvas::draw_whole_list(std::span<const DrawCommand> commands) {
  const bool has_panel = panel_left_ < frame_.width() && !full_redraw_;
  if (has_panel && panel_steady_ && draw_keeping_panel(commands)) return;
  clear_frame(false);
  std::vector<DrawCommand> reaching;
  bool keepable = has_panel;
  for (const DrawCommand& command : commands) {
    const std::uint64_t before = frame_touched_->watched_marks();
    draw_command(command);
    if (frame_touched_->watched_marks() == before) continue;
    keepable = keepable && !remembers_pixels(command);
    reaching.push_back(command);
  }
  flush_map_layer();
  panel_steady_ = keepable && reaching == panel_commands_;
  panel_commands_ = std::move(reaching);
}

// The panel holds what the last frame's instructions drew into it, which draw only the pixels left of it here;
// false, leaving the frame half drawn, when another instruction reaches the panel or one of those is missing.
bool FrameCanvas::draw_keeping_panel(std::span<const DrawCommand> commands) {
  clear_frame(true);
  std::size_t next = 0;
  for (const DrawCommand& command : commands) {
    if (next < panel_commands_.size() && command == panel_commands_[next]) {
      struct Narrowed {
        Pixmap*& target;
        ~Narrowed() { target = nullptr; }
      } narrowed{overlay_};
      overlay_ = &left_of_panel_;
      draw_command(command);
      ++next;
      continue;
    }
    const std::uint64_t before = frame_touched_->watched_marks();
    draw_command(command);
    if (frame_touched_->watched_marks() != before) return false;
  }
  if (next != panel_commands_.size()) return false;
  flush_map_layer();
  return true;
}

void FrameCanvas::place_base_layer() {
  // The base layer is opaque: compositing it is copying it, which clearing did for every tile drawn into since.
  map_square_unfilled_ = false;
}

Pixmap& FrameCanvas::map_layer() {
  switch (map_stage_) {
    case MapStage::Base:
      place_base_layer();
      map_stage_ = MapStage::InFrame;
      return map_square_;
    case MapStage::InFrame: return map_square_;
    case MapStage::Layered: break;
  }
  map_layer_touched_ = true;
  return map_layer_;
}

namespace {

// The `width` x `height` pixels of `layer` from (x0, y0) over those of `target` (premultiplied, the same
// size), leaving them transparent in `layer`. Per channel target = min(255, layer + target x (255 - layer
// alpha) / 255), the division rounded as the 2D rasteriser's compositor rounds it, so the bytes are those of
// painting the layer and wiping it after.
void composite_and_wipe(Pixmap& layer, Pixmap& target, std::uint32_t x0, std::uint32_t y0, std::uint32_t width,
                        std::uint32_t height) {
  target.touch(x0, y0, static_cast<std::int64_t>(x0) + width, static_cast<std::int64_t>(y0) + height);
  const __m128i none = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi16(0xFF);
  const __m128i half = _mm_set1_epi16(0x80);
  const __m128i spread = _mm_set1_epi16(0x0101);
  for (std::uint32_t y = y0; y < y0 + height; ++y) {
    std::uint8_t* src = layer.data() + y * layer.stride() + static_cast<std::size_t>(x0) * 4;
    std::uint8_t* dst = target.data() + y * target.stride() + static_cast<std::size_t>(x0) * 4;
    std::size_t x = 0;
    for (; x + 4 <= width; x += 4) {
      const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x * 4));
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(s, none)) == 0xFFFF) continue;
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x * 4));
      __m128i halves[2];
      for (int h = 0; h < 2; ++h) {
        const __m128i s16 = h == 0 ? _mm_unpacklo_epi8(s, none) : _mm_unpackhi_epi8(s, none);
        const __m128i d16 = h == 0 ? _mm_unpacklo_epi8(d, none) : _mm_unpackhi_epi8(d, none);
        // The alpha word of each pixel (the fourth) copied over its four words.
        const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
        const __m128i t = _mm_add_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(full, alpha)), half);
        halves[h] = _mm_mulhi_epu16(t, spread);
      }
      const __m128i kept = _mm_packus_epi16(halves[0], halves[1]);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x * 4), _mm_adds_epu8(s, kept));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(src + x * 4), none);
    }
    for (; x < width; ++x) {
      std::uint8_t* s = src + x * 4;
      std::uint8_t* d = dst + x * 4;
      const unsigned keep = 255u - s[kA];
      for (int k = 0; k < 4; ++k) {
        const unsigned t = d[k] * keep + 0x80u;
        d[k] = static_cast<std::uint8_t>(std::min(255u, s[k] + (((t >> 8) + t) >> 8)));
        s[k] = 0;
      }
    }
  }
}

}  // namespace

void FrameCanvas::flush_map_layer() {
  if (!map_layer_dirty_) return;
  map_layer_dirty_ = false;
  if (map_stage_ != MapStage::Layered) {
    // Marks drawn so far are already in the frame, over the base layer.
    if (map_stage_ == MapStage::Base) place_base_layer();
    map_stage_ = MapStage::Layered;
    return;
  }
  // A layer that nothing drew into since its last composite is transparent: painting it would change no pixel.
  if (!map_layer_touched_) return;
  if (full_redraw_) layer_touched_->mark_all();
  layer_touched_->for_each_run([&](std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    composite_and_wipe(map_layer_, map_square_, x, y, width, height);
  });
  layer_touched_->clear();
  map_layer_touched_ = false;
}

namespace {

void save_runs(const Pixmap& pixmap, const Runs& runs, std::vector<std::uint8_t>& out) {
  out.clear();
  for (const auto& [x, y, width, height] : runs) {
    for (std::uint32_t row = y; row < y + height; ++row) {
      const std::uint8_t* from = pixmap.data() + row * pixmap.stride() + std::size_t{x} * 4;
      out.insert(out.end(), from, from + std::size_t{width} * 4);
    }
  }
}

bool runs_hold(const Pixmap& pixmap, const Runs& runs, const std::vector<std::uint8_t>& saved) {
  std::size_t at = 0;
  for (const auto& [x, y, width, height] : runs) {
    const std::size_t bytes = std::size_t{width} * 4;
    for (std::uint32_t row = y; row < y + height; ++row, at += bytes) {
      if (at + bytes > saved.size()) return false;
      if (std::memcmp(pixmap.data() + row * pixmap.stride() + std::size_t{x} * 4, saved.data() + at, bytes) != 0)
        return false;
    }
  }
  return at == saved.size();
}

void put_runs(Pixmap& pixmap, const Runs& runs, const std::vector<std::uint8_t>& saved) {
  std::size_t at = 0;
  for (const auto& [x, y, width, height] : runs) {
    const std::size_t bytes = std::size_t{width} * 4;
    for (std::uint32_t row = y; row < y + height; ++row, at += bytes) {
      std::memcpy(pixmap.data() + row * pixmap.stride() + std::size_t{x} * 4, saved.data() + at, bytes);
    }
  }
}

}  // namespace

void FrameCanvas::draw_remembered(std::string_view key, const std::function<void(Pixmap&)>& draw) {
  Pixmap& frame = frame_for_overlay();
  if (full_redraw_) {
    draw(frame);
    return;
  }
  const bool known = remembered_.key == key;
  if (!known) remembered_.key = key;
  draw_through(remembered_, known, frame, frame, *frame_touched_, draw);
}

void FrameCanvas::draw_command_remembered(const DrawCommand& command, bool map_space) {
  const auto draw = [&](Pixmap&) { std::visit([this](const auto& c) { draw_variant(*this, c); }, command.value); };
  Pixmap& target = map_space ? map_layer() : frame_for_overlay();
  if (full_redraw_) {
    draw(target);
    return;
  }
  const Target where = &target == &map_square_  ? Target::MapSquare
                       : &target == &map_layer_ ? Target::MapLayer
                       : &target == &frame_     ? Target::Frame
                                                : Target::LeftOfPanel;
  auto slot = std::ranges::find_if(remembered_commands_, [&](const RememberedCommand& last) {
    return last.target == where && last.view == view_ && last.command == command;
  });
  const bool known = slot != remembered_commands_.end();
  if (!known && remembered_commands_.size() < kRememberedCommands) {
    slot = remembered_commands_.insert(remembered_commands_.end(), RememberedCommand{command, view_, where, 0, {}});
  } else if (!known) {
    slot = std::ranges::min_element(remembered_commands_, {}, &RememberedCommand::used);
    // A drawing left in place that is forgotten cannot come again, nor stay.
    if (slot->in_place) in_place_broken_ = true;
    std::erase(stayed_, static_cast<std::size_t>(slot - remembered_commands_.begin()));
    *slot = RememberedCommand{command, view_, where, 0, {}};
  }
  slot->used = ++remembered_clock_;
  const auto index = static_cast<std::size_t>(slot - remembered_commands_.begin());
  if (known && slot->in_place && drawing_list_) {
    // Its pixels are still there from the frame before in the tiles left in place; the others were restored.
    if (in_place_seen_ < in_place_.size() && in_place_[in_place_seen_] == index) {
      ++in_place_seen_;
    } else {
      in_place_broken_ = true;
    }
    if (!in_place_broken_) in_place_broken_ = !put_back_around_in_place(slot->drawing);
    stayed_.push_back(index);
    return;
  }
  // The map square's touches take the frame's coordinates.
  Pixmap& pixels = where == Target::MapSquare ? frame_ : target;
  const bool stays = drawing_list_ && may_stay(where, slot->drawing.runs);
  if (draw_through(slot->drawing, known, target, pixels, where == Target::MapLayer ? *layer_touched_ : *frame_touched_,
                   draw, stays) &&
      stays) {
    stayed_.push_back(index);
  }
}

bool FrameCanvas::put_back_around_in_place(const Remembered& last) {
  const Runs& runs = last.runs;
  constexpr std::uint32_t tile = TouchedTiles::kTile;
  std::size_t bytes = 0;
  for (const auto& run : runs) bytes += std::size_t{run[2]} * run[3] * 4;
  if (bytes != last.before.size() || bytes != last.after.size()) return false;
  // Something drawn into a tile left in place before the drawing came would be under it.
  for (const auto& [x, y, width, height] : runs) {
    for (std::uint32_t c = x / tile; c * tile < x + width; ++c) {
      if (in_place_tiles_->marked(c, y / tile) && frame_touched_->marked(c, y / tile)) return false;
    }
  }
  // The other tiles were restored: the drawing is put back there when it finds the pixels it drew over last time,
  // as it would over the whole frame.
  const auto each_segment = [&](auto&& f) {
    std::size_t at = 0;
    for (const auto& [x, y, width, height] : runs) {
      for (std::uint32_t c = x / tile; c * tile < x + width; ++c) {
        if (in_place_tiles_->marked(c, y / tile)) continue;
        const std::uint32_t left = std::max(x, c * tile), right = std::min(x + width, (c + 1) * tile);
        if (!f(left, y, right - left, height, at + std::size_t{left - x} * 4, std::size_t{width} * 4)) return false;
      }
      at += std::size_t{width} * height * 4;
    }
    return true;
  };
  const bool holds = each_segment([&](std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                                      std::size_t at, std::size_t row_bytes) {
    for (std::uint32_t row = 0; row < height; ++row) {
      const std::uint8_t* pixels = frame_.data() + (y + row) * frame_.stride() + std::size_t{x} * 4;
      if (std::memcmp(pixels, last.before.data() + at + row * row_bytes, std::size_t{width} * 4) != 0) return false;
    }
    return true;
  });
  if (!holds) return false;
  each_segment([&](std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height, std::size_t at,
                   std::size_t row_bytes) {
    for (std::uint32_t row = 0; row < height; ++row) {
      std::memcpy(frame_.data() + (y + row) * frame_.stride() + std::size_t{x} * 4,
                  last.after.data() + at + row * row_bytes, std::size_t{width} * 4);
    }
    frame_touched_->mark_here(x, y, static_cast<std::int64_t>(x) + width, static_cast<std::int64_t>(y) + height);
    return true;
  });
  return true;
}

bool FrameCanvas::draw_through(Remembered& last, bool known, Pixmap& target, Pixmap& pixels, TouchedTiles& tracker,
                               const std::function<void(Pixmap&)>& draw, bool stays) {
  if (!known) {
    // The first drawing with these inputs tells which tiles it covers: the same inputs cover the same tiles.
    TouchedTiles covered(pixels.width(), pixels.height());
    target.track_touches(&covered);
    draw(target);
    target.track_touches(&tracker);
    last.runs.clear();
    last.filled = false;
    covered.for_each_run([&](std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
      last.runs.push_back({x, y, width, height});
      tracker.mark(x, y, static_cast<std::int64_t>(x) + width, static_cast<std::int64_t>(y) + height);
    });
    return false;
  }
  if (last.filled && runs_hold(pixels, last.runs, last.before)) {
    put_runs(pixels, last.runs, last.after);
    for (const auto& [x, y, width, height] : last.runs) {
      const std::int64_t right = static_cast<std::int64_t>(x) + width, bottom = static_cast<std::int64_t>(y) + height;
      stays ? tracker.mark_here(x, y, right, bottom) : tracker.mark(x, y, right, bottom);
    }
    return true;
  }
  // A drawing over much of the frame is drawn each time: keeping it would hold its pixels twice over.
  std::size_t bytes = 0;
  for (const auto& run : last.runs) bytes += std::size_t{run[2]} * run[3] * 4;
  if (bytes > kRememberedBytes) {
    draw(target);
    return false;
  }
  save_runs(pixels, last.runs, last.before);
  draw(target);
  save_runs(pixels, last.runs, last.after);
  last.filled = true;
  return false;
}

namespace {

// One pixmap pixel as RGB. Nearly every pixel of a frame is opaque: dividing by an alpha of 1 changes nothing.
// Such a pixel is written as one word (R, G, B and a byte that the next pixel overwrites) unless it is the last.
inline void store_rgb(const std::uint8_t* p, std::uint8_t* d, bool last) {
  static_assert(kB == 0 && kG == 1 && kR == 2 && kA == 3);
  if (p[kA] == 255) {
    if (!last) {
      std::uint32_t word = 0;
      std::memcpy(&word, p, 4);
      word = __builtin_bswap32(word) >> 8;
      std::memcpy(d, &word, 4);
    } else {
      d[0] = p[kR];
      d[1] = p[kG];
      d[2] = p[kB];
    }
    return;
  }
  const float a = p[kA] / 255.0f;
  if (a > 0.001f) {
    d[0] = static_cast<std::uint8_t>(std::clamp(p[kR] / a, 0.0f, 255.0f));
    d[1] = static_cast<std::uint8_t>(std::clamp(p[kG] / a, 0.0f, 255.0f));
    d[2] = static_cast<std::uint8_t>(std::clamp(p[kB] / a, 0.0f, 255.0f));
  } else {
    d[0] = d[1] = d[2] = 0;
  }
}

// Four pixels at a time: four opaque ones are reordered with one shuffle and written as 16 bytes, the last four
// of which the next group overwrites; a group with any other alpha goes pixel by pixel. Returns the pixels done,
// leaving at least two for the caller so that no store passes the end.
[[gnu::target("ssse3")]] std::size_t to_rgb_ssse3(const std::uint8_t* src, std::uint8_t* dst, std::size_t count) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m128i ones = _mm_set1_epi8(-1);
  std::size_t i = 0;
  for (; i + 6 <= count; i += 4) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 4));
    const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi8(pixels, ones)) & 0x8888;
    if (opaque == 0x8888) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 3), _mm_shuffle_epi8(pixels, order));
    } else {
      for (std::size_t k = i; k < i + 4; ++k) store_rgb(src + k * 4, dst + k * 3, false);
    }
  }
  return i;
}

bool has_ssse3() {
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  return ssse3;
}

}  // namespace

RgbImage FrameCanvas::image() const {
  RgbImage out{frame_.width(), frame_.height(), {}};
  image_into(out.data);
  return out;
}

void FrameCanvas::image_into(std::vector<std::uint8_t>& rgb) const {
  const std::size_t count = static_cast<std::size_t>(frame_.width()) * frame_.height();
  rgb.resize(count * 3);
  std::size_t i = has_ssse3() ? to_rgb_ssse3(frame_.data(), rgb.data(), count) : 0;
  for (; i < count; ++i) store_rgb(frame_.data() + i * 4, rgb.data() + i * 3, i + 1 == count);
  if (!map_square_unfilled_) return;
  for (std::uint32_t y = kTopBarHeight; y < kTopBarHeight + kMapSize; ++y) {
    std::uint8_t* row = rgb.data() + (static_cast<std::size_t>(y) * frame_.width() + map_left_) * 3;
    for (std::uint32_t x = 0; x < kMapSize; ++x) std::memcpy(row + static_cast<std::size_t>(x) * 3, kBackground, 3);
  }
}

}  // namespace krev_minimap_renderer
