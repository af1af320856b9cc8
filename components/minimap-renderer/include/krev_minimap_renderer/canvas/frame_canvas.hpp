#pragma once
// The raster surface of one minimap video frame: a top bar, the 768-pixel map square and, by layout,
// side panels. The map, its grid and labels are drawn once into a base layer; each frame starts from a
// copy of it, map-space marks go to the map layer and are composited onto the frame before anything
// drawn in frame space and once more at the end. The base layer is opaque, so until the first composite
// of a frame the map layer is the frame's own map square, holding a copy of the base layer.
// Both the frame and the map layer remember which of their tiles were drawn into: clearing restores those
// tiles alone to the background and the base layer, and compositing reads those tiles of the map layer alone.
// A frame drawn from its whole list keeps the right-hand side panel of the frame before when the instructions
// that drew into it are the same again: those draw only the pixels left of it. It also leaves in place what the
// remembered instructions that nothing else drew over (capture circles, the score bar, the clock) put back in
// the frame before, while they come again in the same order and nothing else draws there; a frame in which
// that fails is drawn once more, from those tiles restored.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "krev_minimap_renderer/canvas/fonts.hpp"
#include "krev_minimap_renderer/canvas/labels.hpp"
#include "krev_minimap_renderer/canvas/pixmap.hpp"
#include "krev_minimap_renderer/draw_command/draw_command.hpp"

namespace krev_minimap_renderer {

enum class PanelLayout : std::uint8_t { MapOnly = 0, RightPanel = 1, BothPanels = 2 };

struct LabelRect {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
};

struct MapView {
  float pan_x = 0, pan_y = 0, zoom = 1;
  friend bool operator==(const MapView&, const MapView&) = default;
};

// Game icons by key, as the canvas keeps them.
using IconMap = std::map<std::string, RgbaImage, std::less<>>;

struct CanvasIcons {
  IconMap ship_icons;
  IconMap plane_icons;
  IconMap building_icons;
  IconMap consumable_icons;
  IconMap ribbon_icons;
  IconMap subribbon_icons;
  IconMap death_cause_icons;
  IconMap powerup_icons;
};

// Pictures the canvas derived from one source image (scaled, recoloured), kept while the source stays the same:
// the ship card draws the same silhouette in the same colours frame after frame.
class DerivedImages {
 public:
  // The picture `make` derives for (`colour`, `width`, `height`), made once per source image and key.
  template <class Make>
  const RgbaImage& get(const RgbaImage& source, std::uint32_t colour, std::uint32_t width, std::uint32_t height,
                       Make&& make) {
    if (source != source_) {
      source_ = source;
      derived_.clear();
    }
    for (const Entry& entry : derived_) {
      if (entry.colour == colour && entry.width == width && entry.height == height) return entry.image;
    }
    // Health colours change in small steps: the oldest pictures go first.
    if (derived_.size() >= kKept) derived_.erase(derived_.begin());
    derived_.push_back({colour, width, height, make()});
    return derived_.back().image;
  }

 private:
  static constexpr std::size_t kKept = 16;
  struct Entry {
    std::uint32_t colour;
    std::uint32_t width;
    std::uint32_t height;
    RgbaImage image;
  };
  RgbaImage source_;
  std::vector<Entry> derived_;
};

class FrameCanvas {
 public:
  static constexpr std::uint32_t kFrameHeight = 800;
  static constexpr std::uint32_t kMapSize = 768;
  static constexpr std::uint32_t kTopBarHeight = 32;
  static constexpr std::uint32_t kPanelWidth = 280;

  // `map_image` is RGB, 3 bytes per pixel; a shorter buffer than its size counts as no image.
  FrameCanvas(const std::optional<RgbImage>& map_image, FontSet fonts, PanelLayout layout, CanvasIcons icons = {});
  // Not copied: the map square is a window onto the frame's own pixels, which a move keeps in place.
  FrameCanvas(const FrameCanvas&) = delete;
  FrameCanvas& operator=(const FrameCanvas&) = delete;
  FrameCanvas(FrameCanvas&&) noexcept = default;
  FrameCanvas& operator=(FrameCanvas&&) noexcept = default;

  void clear();
  // Restores and composites the whole frame and map layer every time, as a frame drawn from nothing: the same
  // pixels, for comparison.
  void set_full_redraw(bool full) { full_redraw_ = full; }
  // Draws one instruction. Map-space ones go to the map layer (marking it dirty even when they draw
  // nothing); frame-space ones composite a pending map layer first and draw onto the frame.
  void draw_command(const DrawCommand& command);
  // One whole frame: `clear`, each instruction in turn, `flush_map_layer`; the same pixels, fewer of them drawn
  // when the side panel's instructions repeat.
  void draw_list(std::span<const DrawCommand> commands);
  bool map_layer_dirty() const { return map_layer_dirty_; }
  // Composites the pending map layer onto the frame; nothing when it holds nothing new.
  void flush_map_layer();
  // The frame as RGB, frame_width x 800; a new buffer on each call.
  RgbImage image() const;
  // The same into `rgb`, resized to fit; a buffer of the right size is overwritten whole, without clearing.
  void image_into(std::vector<std::uint8_t>& rgb) const;

  // Where map-space marks go; call `mark_map_dirty` after drawing into it, which also counts the whole layer
  // as drawn into (for pixels written straight into its bytes).
  Pixmap& map_layer();
  void mark_map_dirty() {
    map_layer_dirty_ = true;
    map_layer().touch_all();
  }
  // Frame-space drawing through `draw`, which must leave the same pixels whenever it gets the same `key` and the
  // same pixels under it: when it drew with `key` last time over exactly the pixels there now, what it left is
  // copied back instead (the glow titles cost tens of text passes a frame, over a map that no longer moves).
  void draw_remembered(std::string_view key, const std::function<void(Pixmap&)>& draw);
  // Frame-space drawing; composites a pending map layer first so that it stays underneath.
  Pixmap& frame_for_overlay() {
    if (!base_held_) flush_map_layer();
    return overlay_ ? *overlay_ : frame_;
  }
  // Its map square holds the map once the map layer has been drawn into or composited.
  const Pixmap& frame() const { return frame_; }
  // The frame's pixels, from which `image` takes each pixel's colour alone (after the frame's last composite);
  // none while the map square is not filled, which `image` shows as background.
  const Pixmap* pixels_as_drawn() const { return map_square_unfilled_ ? nullptr : &frame_; }
  // The frame's tiles drawn into since the last clear. Outside the tiles of a run of frames, each of those
  // frames holds the same pixels: clearing restores every tile drawn into (but a kept panel's and those left in
  // place, which count as drawn into when a later clear restores them), and nothing else changes.
  const TouchedTiles& touched_tiles() const { return *frame_touched_; }
  const Pixmap& base_layer() const { return base_layer_; }

  const FontSet& fonts() const { return fonts_; }
  const CanvasIcons& icons() const { return icons_; }
  // A gold ring around each ship icon, built once, under the ship icon's key.
  const IconMap& ship_outlines() const { return ship_outlines_; }
  DerivedImages& silhouettes() { return silhouettes_; }
  // The overlay texts; the default gives the English ones. A null provider is ignored.
  void set_label_provider(std::shared_ptr<const LabelProvider> provider) {
    if (provider) labels_ = std::move(provider);
  }
  const LabelProvider& labels() const { return *labels_; }
  std::vector<LabelRect>& placed_labels() { return placed_labels_; }
  const MapView& view() const { return view_; }
  // Pan and zoom of map-space marks; at rest (0, 0, 1) a minimap pixel is a map-area pixel.
  void set_view(MapView view) { view_ = view; }

  PanelLayout layout() const { return layout_; }
  std::uint32_t frame_width() const { return frame_.width(); }
  std::uint32_t map_size() const { return kMapSize; }
  std::uint32_t map_left() const { return map_left_; }
  std::uint32_t header_width() const { return header_width_; }

 private:
  FontSet fonts_;
  PanelLayout layout_;
  CanvasIcons icons_;
  IconMap ship_outlines_;
  DerivedImages silhouettes_;
  std::uint32_t map_left_;
  std::uint32_t header_width_;
  Pixmap base_layer_;
  // Held apart so that the pixmaps reporting into them can move with the canvas.
  std::unique_ptr<TouchedTiles> layer_touched_;
  std::unique_ptr<TouchedTiles> frame_touched_;
  Pixmap map_layer_;
  Pixmap frame_;
  Pixmap map_square_;  // the map square of `frame_`
  bool full_redraw_ = false;
  // The side panel kept between frames: the tiles from `panel_left_` on (the frame's width when there is
  // none); `left_of_panel_` is the frame left of them. `held_` marks its tiles that hold drawn pixels nothing
  // restored since; `panel_commands_` are the instructions that drew into it in the last frame drawn whole, in
  // order, and `panel_steady_` tells that the frame before drew into it with the same ones.
  std::uint32_t panel_left_;
  std::unique_ptr<TouchedTiles> held_;
  Pixmap left_of_panel_;
  Pixmap* overlay_ = nullptr;  // where frame-space drawing goes instead of the frame
  std::vector<DrawCommand> panel_commands_;
  bool panel_steady_ = false;
  void clear_frame(bool keep_panel);
  bool draw_keeping_panel(std::span<const DrawCommand> commands);
  // Where a frame's map stands. Base: no mark is drawn yet and the frame's map square holds the base layer
  // alone (read as background until the first composite); the map layer is a pending copy of it. InFrame: the square
  // holds the base layer and the marks drawn since, and is the map layer. Layered: the map is composited; later marks
  // go to `map_layer_`.
  enum class MapStage : std::uint8_t { Base, InFrame, Layered };
  MapStage map_stage_ = MapStage::Base;
  // A frame-space instruction is drawing while the map square holds the base layer alone; whether it drew into
  // the square decides, once it is done, whether the marks after it need the map layer.
  bool base_held_ = false;
  // The map square was left out of the last clear: until the base layer is copied there it reads as
  // background.
  bool map_square_unfilled_ = false;
  bool map_layer_dirty_ = true;
  // `map_layer_` was handed out since its last composite, which leaves it transparent again.
  bool map_layer_touched_ = false;
  // The last drawing of `draw_remembered`: its key, the tiles it covers (known from its first drawing), and
  // their pixels before and after it, once drawn with the tiles known.
  struct Remembered {
    std::string key;
    std::vector<std::array<std::uint32_t, 4>> runs;  // x, y, width, height
    std::vector<std::uint8_t> before;
    std::vector<std::uint8_t> after;
    bool filled = false;
  };
  Remembered remembered_;
  // The same for instructions that draw the same pixels frame after frame (capture and buff circles, zones,
  // buildings, the score bar and the clock), by the instruction, the view and where they drew: the frame, its
  // map square, the map layer or the frame left of a kept panel.
  enum class Target : std::uint8_t { Frame, MapSquare, MapLayer, LeftOfPanel };
  struct RememberedCommand {
    DrawCommand command;
    MapView view;
    Target target = Target::Frame;
    std::uint64_t used = 0;
    Remembered drawing;
    bool in_place = false;  // its pixels were left in the frame since the last one
  };
  static constexpr std::size_t kRememberedCommands = 16;
  static constexpr std::size_t kRememberedBytes = std::size_t{1} << 20;  // of a drawing's pixels
  std::vector<RememberedCommand> remembered_commands_;
  std::uint64_t remembered_clock_ = 0;
  void draw_command_remembered(const DrawCommand& command, bool map_space);
  // Draws through `last`, known when its inputs are those of its last drawing: `draw` draws into `target`, whose
  // touches take the coordinates of `pixels` (itself, or the frame for its map square) and go to `tracker`; true
  // when it put back what it drew last time. Those touches skip `foreign_` when it `stays`.
  bool draw_through(Remembered& last, bool known, Pixmap& target, Pixmap& pixels, TouchedTiles& tracker,
                    const std::function<void(Pixmap&)>& draw, bool stays = false);
  // The remembered drawings left in place (slots of `remembered_commands_` in drawing order) and their tiles;
  // `foreign_` gets every touch of the frame but the put-back drawings that may stay, and `stayed_` those
  // drawings (put back or left in place) in order, `in_place_seen_` how many of the ones left in place came.
  std::vector<std::size_t> in_place_;
  std::unique_ptr<TouchedTiles> in_place_tiles_;
  std::unique_ptr<TouchedTiles> released_;  // tiles a frame drawn twice restored or drew into the first time
  std::unique_ptr<TouchedTiles> foreign_;
  std::vector<std::size_t> stayed_;
  std::size_t in_place_seen_ = 0;
  bool in_place_broken_ = false;
  bool drawing_list_ = false;
  // Whether a drawing put back into `where` over `runs` may be left in place next frame.
  bool may_stay(Target where, const std::vector<std::array<std::uint32_t, 4>>& runs) const;
  void draw_whole_list(std::span<const DrawCommand> commands);
  void leave_in_place();
  // Puts `last`'s pixels back in its tiles not left in place, where it finds what it drew over; false when it
  // cannot (something was drawn into its tiles left in place first, or other pixels lie under it).
  bool put_back_around_in_place(const Remembered& last);
  void release_in_place();
  void place_base_layer();
  void restore_touched_frame();
  std::vector<LabelRect> placed_labels_;
  MapView view_;
  std::shared_ptr<const LabelProvider> labels_ = std::make_shared<DefaultLabelProvider>();
};

std::uint32_t frame_width_for(PanelLayout layout);

}  // namespace krev_minimap_renderer
