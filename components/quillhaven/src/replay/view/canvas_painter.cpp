/*
 * Paints a replay frame into an ImGui window by drawing it on an off-screen canvas, uploading the
 * pixels as a texture and showing that texture. One painter keeps a canvas, a texture and two keys
 * for each window, so a frame whose keys are unchanged needs no new drawing or upload. A call
 * drops closed windows, settles the canvas, then the picture, and then shows it, each step relying
 * on the one before. It returns the screen boxes of roster rows and consumables, computed anew on
 * each call because the transform may move while the picture stays the same.
 */
#include "quillhaven/replay/view/canvas_painter.hpp"

#include "krev_core/logging.hpp"
#include "krev_minimap_renderer/canvas/frame_canvas.hpp"
#include "krev_minimap_renderer/canvas/roster_layout.hpp"
#include "krev_minimap_renderer/export/replay_export.hpp"
#include "krev_minimap_renderer/video/frame_source.hpp"
#include "quillhaven/replay/video_export/pipeline.hpp"

#include <imgui.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quillhaven::replay::view {
namespace {

namespace mr = krev_minimap_renderer;
using window::DrawCommand;
using window::DrawCommands;

// Uses origin and scale alone, since zoom and pan move the map square and not the columns beside
// it. With origin (10, 20) and scale 2, a box at (5, 5) sized 10 by 4 spans (20, 30) to (40, 38).
ScreenRect frame_box_on_screen(const mr::PixelBox& box, const MapTransform& t) {
  const Point min{t.origin.x + t.scale * box.x, t.origin.y + t.scale * box.y};
  return {min, {min.x + t.scale * box.width, min.y + t.scale * box.height}};
}

mr::IconMap icons_of(const window::SharedIconSet& set) { return set ? *set : mr::IconMap{}; }

// What a window's canvas was built from; a change builds a new canvas.
struct CanvasKey {
  // The pointers are compared as addresses and never followed, so a new object counts as a change
  // even when its content is equal.
  const void* icons = nullptr;
  const void* map_image = nullptr;
  const void* fonts = nullptr;
  mr::PanelLayout layout = mr::PanelLayout::MapOnly;
  friend bool operator==(const CanvasKey&, const CanvasKey&) = default;
};

// What the picture was drawn from; a change draws it again.
struct PictureKey {
  // Compared by address. The key owns the list, so a later list cannot turn up at the same address
  // while this key stands.
  std::shared_ptr<const DrawCommands> commands;
  std::uint64_t identity = 0;
  std::set<std::string, std::less<>> hidden_trails;
  std::map<std::uint32_t, window::SelfRanges> range_overrides;
  bool show_dead_ships = true;
  friend bool operator==(const PictureKey&, const PictureKey&) = default;
};

struct WindowPicture {
  std::weak_ptr<std::atomic<bool>> open;  // tells a closed or replaced window apart
  std::optional<CanvasKey> canvas_key;
  std::unique_ptr<mr::FrameCanvas> canvas;
  std::optional<PictureKey> picture_key;
  app::textures::Texture texture;
};

PictureKey picture_key_of(const FramePaintRequest& request) {
  PictureKey key;
  // The identity tells frames apart; a caller that copies the same frame into a new list each GUI frame must
  // not make the canvas draw it again. Only without an identity does the list itself count.
  if (request.frame_identity == 0) key.commands = request.commands;
  // Two requests with identity 7 and different list objects give equal keys if the other fields
  // match, so the second is not drawn. With identity 0 the two lists make the keys differ.
  key.identity = request.frame_identity;
  if (request.hidden_trails != nullptr) key.hidden_trails = *request.hidden_trails;
  if (request.range_overrides != nullptr) key.range_overrides = *request.range_overrides;
  key.show_dead_ships = request.show_dead_ships;
  return key;
}

class CanvasFramePainter {
 public:
  CanvasFramePainter(std::shared_ptr<app::textures::TextureUploader> uploader, PaintFilter filter)
      : uploader_(std::move(uploader)), filter_(std::move(filter)) {}

  // Calls must not overlap on two threads, because pictures_ has no lock of its own.
  FramePaintResult paint(MapFrame& frame, const FramePaintRequest& request) {
    // Comes before picture_of, as erasing entries later could free the one that the reference
    // below points to.
    forget_closed_windows();
    WindowPicture& picture = picture_of(frame.window);

    // The window's assets and fonts, copied under the shared lock; the canvas is drawn without it.
    std::optional<window::RendererAssets> assets;
    std::shared_ptr<const window::GameFonts> fonts;
    frame.window.shared->with([&](const window::RendererSharedState& s) {
      assets = s.assets;
      fonts = s.game_fonts;
    });
    // The request's options win over the frame's. In the canvas key they count through the layout
    // alone, so a switch that leaves the layout as it is keeps the canvas.
    const mr::MinimapOptions options = request.options != nullptr ? *request.options : frame.inputs.options;
    const CanvasKey canvas_key{assets ? assets->ships.get() : nullptr, assets ? assets->map_image.get() : nullptr,
                               fonts.get(), mr::video_export::layout_for(options)};
    if (!picture.canvas || picture.canvas_key != canvas_key) {
      picture.canvas = make_canvas(assets, fonts, canvas_key.layout);
      picture.canvas_key = canvas_key;
      // The new canvas has drawn nothing yet. Without the reset a repeated frame would match the
      // old key, and the old canvas's texture would stay on screen.
      picture.picture_key.reset();
    }

    PictureKey key = picture_key_of(request);
    if (picture.picture_key != key) {
      draw_picture(picture, request);
      picture.picture_key = std::move(key);
    }

    const float picture_width = static_cast<float>(picture.canvas->frame_width());
    show_picture(frame, picture, picture_width);
    const DrawCommands empty;
    return canvas_hover_regions(request.commands ? *request.commands : empty,
                                picture.canvas->fonts().primary_scale_factor, frame.transform);
  }

 private:
  static std::unique_ptr<mr::FrameCanvas> make_canvas(const std::optional<window::RendererAssets>& assets,
                                                      const std::shared_ptr<const window::GameFonts>& fonts,
                                                      mr::PanelLayout layout) {
    std::optional<mr::RgbImage> map_image;
    mr::CanvasIcons icons;
    if (assets) {
      if (assets->map_image) map_image = rgb_of(*assets->map_image);
      icons.ship_icons = icons_of(assets->ships);
      icons.plane_icons = icons_of(assets->planes);
      icons.building_icons = icons_of(assets->buildings);
      icons.consumable_icons = icons_of(assets->consumables);
      icons.ribbon_icons = icons_of(assets->ribbons);
      icons.subribbon_icons = icons_of(assets->subribbons);
      icons.death_cause_icons = icons_of(assets->death_causes);
      icons.powerup_icons = icons_of(assets->powerups);
    }
    auto canvas =
        std::make_unique<mr::FrameCanvas>(map_image, fonts ? *fonts : mr::FontSet{}, layout, std::move(icons));
    canvas->set_label_provider(video_export::translated_labels());
    return canvas;
  }

  void draw_picture(WindowPicture& picture, const FramePaintRequest& request) {
    DrawCommands kept;
    if (request.commands) {
      // The ship ids are gathered in a pass of their own, before any command is dropped, so the
      // filter gets the full set even for a command that stands ahead of its ship's icon in the
      // list.
      ShipIds ships;
      for (const DrawCommand& command : *request.commands) {
        if (const auto* icon = std::get_if<DrawCommand::ShipIcon>(&command.value)) ships.insert(icon->entity_id);
      }
      kept.reserve(request.commands->size());
      for (const DrawCommand& command : *request.commands) {
        if (!request.show_dead_ships && std::holds_alternative<DrawCommand::DeadShipIcon>(command.value)) continue;
        if (!request.paints(command)) continue;
        if (filter_ && !filter_(request, command, ships)) continue;
        kept.push_back(command);
      }
    }
    const mr::RgbaImage image = rgba_of(mr::video::draw_on_canvas(*picture.canvas, kept));
    // The texture is updated in place if there is one. If there is none, or the update returns
    // false, a new one is uploaded; when that fails too, the texture is empty and show_picture
    // leaves the bare background.
    if (picture.texture && uploader_->update(*picture.texture, image)) return;
    picture.texture = app::textures::upload_checked(*uploader_, "replay_frame", image);
    if (!picture.texture) krev_core::logging::get("quillhaven::replay::renderer")->warn("the map frame did not upload");
  }

  static void show_picture(MapFrame& frame, const WindowPicture& picture, float picture_width) {
    ImDrawList* painter = frame.painter;
    if (painter == nullptr) return;
    const ScreenRect& canvas = frame.placement.canvas;
    const ImU32 background = IM_COL32(kBackground[0], kBackground[1], kBackground[2], kBackground[3]);
    painter->AddRectFilled({canvas.min.x, canvas.min.y}, {canvas.max.x, canvas.max.y}, background);
    if (!picture.texture) return;
    const ImTextureID id = picture.texture->id();
    painter->AddImage(id, {canvas.min.x, canvas.min.y}, {canvas.max.x, canvas.max.y});
    const MapTransform& t = frame.transform;
    if (t.zoom == 1.0F && t.pan == Point{}) return;
    // Zoomed: the map square shows the visible part of the picture's map, stretched; the columns and the
    // score bar stay as they are.
    const Point square_min{t.origin.x + t.scale * t.left_inset, t.origin.y + t.scale * t.header_height};
    const Point square_max{square_min.x + t.scale * kMapSize, square_min.y + t.scale * kMapSize};
    // The clip keeps the stretched part off the columns and the score bar. The fill then covers
    // the unzoomed map drawn just before, which would otherwise show around a part smaller than
    // the square.
    painter->PushClipRect({square_min.x, square_min.y}, {square_max.x, square_max.y}, true);
    painter->AddRectFilled({square_min.x, square_min.y}, {square_max.x, square_max.y}, background);
    if (const auto part = visible_map_part(t, picture_width)) {
      painter->AddImage(id, {part->screen.min.x, part->screen.min.y}, {part->screen.max.x, part->screen.max.y},
                        {part->uv_min.x, part->uv_min.y}, {part->uv_max.x, part->uv_max.y});
    }
    painter->PopClipRect();
  }

  WindowPicture& picture_of(const window::ReplayRendererWindow& window) {
    // A new window may get the address of an old one, so the address alone does not tell whose
    // entry this is. If the open flag is another object, the entry starts over without canvas,
    // keys or texture.
    WindowPicture& picture = pictures_[&window];
    if (picture.open.lock() != window.open) picture = WindowPicture{window.open, {}, {}, {}, {}};
    return picture;
  }

  // A window that closed (or whose record went) gives its canvas and texture back.
  void forget_closed_windows() {
    // The flag is held weakly, so the painter does not keep it alive. An expired flag and one that
    // reads false both drop the entry.
    std::erase_if(pictures_, [](const auto& entry) {
      const auto open = entry.second.open.lock();
      return !open || !open->load();
    });
  }

  std::shared_ptr<app::textures::TextureUploader> uploader_;
  PaintFilter filter_;
  std::map<const window::ReplayRendererWindow*, WindowPicture> pictures_;
};

}  // namespace

// Drops the alpha byte without blending. The byte count is divided rather than the pixel count
// multiplied, which cannot overflow: a 2 by 2 image has 4 pixels, and 15 bytes give 15 / 4 = 3,
// hence no image.
std::optional<mr::RgbImage> rgb_of(const mr::RgbaImage& rgba) {
  const std::size_t pixels = static_cast<std::size_t>(rgba.width) * rgba.height;
  if (pixels == 0 || rgba.data.size() / 4 < pixels) return std::nullopt;
  mr::RgbImage out{rgba.width, rgba.height, std::vector<std::uint8_t>(pixels * 3)};
  for (std::size_t i = 0; i < pixels; ++i) {
    out.data[i * 3] = rgba.data[i * 4];
    out.data[i * 3 + 1] = rgba.data[i * 4 + 1];
    out.data[i * 3 + 2] = rgba.data[i * 4 + 2];
  }
  return out;
}

mr::RgbaImage rgba_of(const mr::RgbImage& rgb) {
  const std::size_t pixels = static_cast<std::size_t>(rgb.width) * rgb.height;
  // Starts as opaque white, so alpha needs no write in the loop, and pixels that short input does
  // not reach stay white. For a 2 by 1 image with 3 bytes the first pixel is copied and the second
  // stays white.
  mr::RgbaImage out{rgb.width, rgb.height, std::vector<std::uint8_t>(pixels * 4, 255)};
  for (std::size_t i = 0; i < pixels && i * 3 + 2 < rgb.data.size(); ++i) {
    out.data[i * 4] = rgb.data[i * 3];
    out.data[i * 4 + 1] = rgb.data[i * 3 + 1];
    out.data[i * 4 + 2] = rgb.data[i * 3 + 2];
  }
  return out;
}

// Copies of the returned callable share one painter and with it one cache, which lives as long as
// the last copy.
FramePainter make_canvas_frame_painter(std::shared_ptr<app::textures::TextureUploader> uploader, PaintFilter filter) {
  auto painter = std::make_shared<CanvasFramePainter>(std::move(uploader), std::move(filter));
  return [painter](MapFrame& frame, const FramePaintRequest& request) { return painter->paint(frame, request); };
}

FramePaintResult canvas_hover_regions(const DrawCommands& commands, float font_scale_factor,
                                      const MapTransform& transform) {
  FramePaintResult result;
  for (const DrawCommand& command : commands) {
    const auto* roster = std::get_if<DrawCommand::TeamRoster>(&command.value);
    if (roster == nullptr) continue;
    for (const mr::RosterRowBox& box : mr::roster_row_boxes(*roster, font_scale_factor)) {
      // Box and row run in parallel: box.row indexes this roster's rows, and consumable box k
      // belongs to the row's consumable k. A box with more consumables than its row would read
      // past the end.
      const mr::RosterRow& row = roster->rows[box.row];
      result.roster_rows.push_back({frame_box_on_screen(box.box, transform), row.entity_id, row.player_value});
      for (std::size_t k = 0; k < box.consumables.size(); ++k) {
        result.consumables.push_back(
            {row.consumables[k].icon_key, frame_box_on_screen(box.consumables[k], transform), row.entity_id});
      }
    }
  }
  return result;
}

std::optional<TexturedRect> visible_map_part(const MapTransform& transform, float picture_width) {
  // Written as negations so that NaN is turned away along with zero and negative values, before
  // either one divides.
  if (!(transform.zoom > 0.0F) || !(picture_width > 0.0F)) return std::nullopt;
  const auto visible = [&](float pan) {
    // With zoom 2 and pan 100 the view starts at 100 / 2 = 50 and spans half of kMapSize. The
    // limits cut off what lies outside the map, as with a negative pan.
    return std::pair{std::max(0.0F, pan / transform.zoom), std::min(kMapSize, (pan + kMapSize) / transform.zoom)};
  };
  const auto [x0, x1] = visible(transform.pan.x);
  const auto [y0, y1] = visible(transform.pan.y);
  if (!(x1 > x0) || !(y1 > y0)) return std::nullopt;
  TexturedRect part;
  part.screen = {transform.map_to_screen({x0, y0}), transform.map_to_screen({x1, y1})};
  const float left = transform.left_inset;
  // The texture holds the whole picture, so map coordinates are first moved past the left column
  // and the header. With a left inset of 100, x0 = 50 and a picture 1000 wide, the part starts at
  // 0.15.
  part.uv_min = {(left + x0) / picture_width, (kHeaderHeight + y0) / kCanvasHeight};
  part.uv_max = {(left + x1) / picture_width, (kHeaderHeight + y1) / kCanvasHeight};
  return part;
}

}  // namespace quillhaven::replay::view
