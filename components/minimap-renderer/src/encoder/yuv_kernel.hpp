#pragma once
// The conversions with a chosen kernel, so that tests can hold the vector kernel to the scalar one.

#include "krev_minimap_renderer/encoder/yuv.hpp"

namespace krev_minimap_renderer::encoder::yuv {

// Vector runs the scalar kernel where the processor lacks AVX2 and FMA; both give the same bytes.
enum class Kernel : std::uint8_t { Scalar, Vector };

[[nodiscard]] bool vector_kernel_available();

[[nodiscard]] std::expected<void, std::string> convert_picture(Picture picture, std::span<const std::uint8_t> rgb,
                                                               std::uint32_t width, std::uint32_t height,
                                                               std::span<std::uint8_t> out, Kernel kernel);

[[nodiscard]] std::expected<void, std::string> convert_premultiplied(Picture picture,
                                                                     std::span<const std::uint8_t> bgra,
                                                                     std::size_t stride, std::uint32_t width,
                                                                     std::uint32_t height, std::span<std::uint8_t> out,
                                                                     Kernel kernel);

[[nodiscard]] std::expected<void, std::string> convert_premultiplied_area(Picture picture,
                                                                          std::span<const std::uint8_t> bgra,
                                                                          std::size_t stride, std::uint32_t width,
                                                                          std::uint32_t height,
                                                                          std::span<std::uint8_t> out,
                                                                          const Area& area, Kernel kernel);

}  // namespace krev_minimap_renderer::encoder::yuv
