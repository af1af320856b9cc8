#pragma once
// RGB frames to the 4:2:0 YUV layouts the encoders take. Input: 3 bytes per pixel (R, G, B), rows top to
// bottom, stride width x 3; width and height even and non-zero. Chroma is the average of each 2 x 2 block.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace krev_minimap_renderer::encoder::yuv {

// What an encoder takes in: the frame as drawn, or one of the converted layouts below in one buffer.
enum class Picture : std::uint8_t { Rgb, I420Bt601Limited, I420Bt709Limited, Nv12Bt709Full };

[[nodiscard]] std::size_t picture_bytes(Picture picture, std::uint32_t width, std::uint32_t height);

// Fills `out` (picture_bytes long) from the RGB frame; I420 planes follow each other, Y, U, V.
[[nodiscard]] std::expected<void, std::string> convert_picture(Picture picture, std::span<const std::uint8_t> rgb,
                                                               std::uint32_t width, std::uint32_t height,
                                                               std::span<std::uint8_t> out);

// The same picture from premultiplied 32-bit pixels in the order B, G, R, A (the 2D rasteriser's), rows `stride`
// bytes apart, taken as the frame canvas gives them in RGB: an opaque pixel's colour is its R, G and B bytes, any
// other's those divided by its alpha in single precision and truncated, a transparent one's black. `out` then
// holds what `convert_picture` makes of that RGB frame; `picture` is one of the converted layouts.
[[nodiscard]] std::expected<void, std::string> convert_premultiplied(Picture picture,
                                                                     std::span<const std::uint8_t> bgra,
                                                                     std::size_t stride, std::uint32_t width,
                                                                     std::uint32_t height, std::span<std::uint8_t> out);

// A rectangle of a frame in pixels.
struct Area {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
};
// The same for `area` of the frame alone, into the picture of the whole frame: the area's samples become those
// `convert_premultiplied` writes there and the rest of `out` is left as it is. The area's corners are even.
[[nodiscard]] std::expected<void, std::string> convert_premultiplied_area(Picture picture,
                                                                          std::span<const std::uint8_t> bgra,
                                                                          std::size_t stride, std::uint32_t width,
                                                                          std::uint32_t height,
                                                                          std::span<std::uint8_t> out,
                                                                          const Area& area);
// BT.601 limited range, as the software H.264 encoder converts: Y, then U, then V in one buffer of
// width x height x 3 / 2 bytes. Single precision with fused multiply-add, truncated toward zero.
[[nodiscard]] std::expected<void, std::string> rgb_to_i420_bt601_limited(std::span<const std::uint8_t> rgb,
                                                                         std::uint32_t width, std::uint32_t height,
                                                                         std::span<std::uint8_t> out);

// BT.709 limited range (Y 16..235, chroma 16..240) into three separate planes, rounded to nearest.
[[nodiscard]] std::expected<void, std::string> rgb_to_i420_bt709_limited(std::span<const std::uint8_t> rgb,
                                                                         std::uint32_t width, std::uint32_t height,
                                                                         std::span<std::uint8_t> y,
                                                                         std::span<std::uint8_t> u,
                                                                         std::span<std::uint8_t> v);

// BT.709 full range into NV12: the Y plane, then interleaved Cb, Cr (width x height x 3 / 2 bytes).
[[nodiscard]] std::expected<void, std::string> rgb_to_nv12_bt709_full(std::span<const std::uint8_t> rgb,
                                                                      std::uint32_t width, std::uint32_t height,
                                                                      std::span<std::uint8_t> out);

}  // namespace krev_minimap_renderer::encoder::yuv
