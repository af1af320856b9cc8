#pragma once

#include <cstdint>

// Decoders of single BC6H and BC7 blocks for the DDS reader; each reads exactly 16 bytes.
namespace dovuzeruro::model_export::bc {

// One 4x4 block of 16 bytes to 16 RGBA8 pixels, row by row (out[4*(4*y+x) + c]).
void decode_bc7_block(const std::uint8_t* block, std::uint8_t* out_rgba);

// BC6H: half floats clamped to [0, 1], times 255, rounded; alpha 255.
void decode_bc6h_block(const std::uint8_t* block, bool is_signed, std::uint8_t* out_rgba);

}  // namespace dovuzeruro::model_export::bc
