#pragma once
// Joining raw deflate streams that were compressed apart (the bands of one PNG, on several threads) into
// one stream: every stream but the last loses its final-block mark and ends with an empty stored block,
// which leaves the next stream starting on a byte boundary.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace dovuzeruro::model_export::detail {

// Where, in bits from the start, a complete raw deflate stream's last block begins and where its
// end-of-block code ends.
struct DeflateEnds {
  std::size_t last_block_bit = 0;
  std::size_t end_bit = 0;
};

// Walks the blocks of `stream` without producing output; nothing when it is not one complete stream
// with at most the padding of its last byte after it.
[[nodiscard]] std::optional<DeflateEnds> find_deflate_ends(std::span<const std::uint8_t> stream);

// Appends `stream` (with its ends from find_deflate_ends) to `out` so that another stream can follow it
// there: its last block is no longer final and an empty stored block aligns its end.
void append_joinable(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> stream, const DeflateEnds& ends);

}  // namespace dovuzeruro::model_export::detail
