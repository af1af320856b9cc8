#pragma once
// Block decoders of BC1 to BC5: one 4x4 block to 16 RGBA8 pixels, row by row (out[4*(4*y+x) + c]).
// Colours expand 5 and 6 bits by repeating their top bits and interpolate on 8-bit values with
// integer division, as the common reference encoders decode them.

#include <cstdint>

namespace dovuzeruro::model_export::bc {

// 8 bytes; two colours, with the three-colour and transparent-black mode when colour 0 <= colour 1.
void decode_bc1_block(const std::uint8_t* block, std::uint8_t* out_rgba);
// 16 bytes: 4-bit alpha, then a four-colour block.
void decode_bc2_block(const std::uint8_t* block, std::uint8_t* out_rgba);
// 16 bytes: interpolated alpha, then a four-colour block.
void decode_bc3_block(const std::uint8_t* block, std::uint8_t* out_rgba);
// 8 bytes of one channel into red; green and blue 0, alpha 255.
void decode_bc4_block(const std::uint8_t* block, bool is_signed, std::uint8_t* out_rgba);
// 16 bytes: red, then green; blue 0, alpha 255.
void decode_bc5_block(const std::uint8_t* block, bool is_signed, std::uint8_t* out_rgba);

}  // namespace dovuzeruro::model_export::bc
