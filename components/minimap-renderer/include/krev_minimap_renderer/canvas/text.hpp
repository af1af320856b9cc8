#pragma once
// Text on the frame canvas: drawing, measuring, fitting to a width and the shared composite labels.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "krev_minimap_renderer/canvas/fonts.hpp"
#include "krev_minimap_renderer/canvas/pixmap.hpp"

namespace krev_minimap_renderer {

struct TextSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const TextSize&, const TextSize&) = default;
};

namespace detail {
// Texts are laid out once a thread and drawn from their runs; off, each is laid out as it is drawn (tests
// compare the two). Either way empties the thread's runs.
void use_text_runs(bool on);
struct TextRunsHeld {
  std::size_t glyphs = 0;
  std::size_t cell_bytes = 0;  // of the cells the runs keep alive
};
TextRunsHeld text_runs_held();
}  // namespace detail

// The top-left corner of the text's line box at (x, y); `colour` is an RGB word.
void draw_text(Pixmap& pixmap, std::uint32_t colour, std::int32_t x, std::int32_t y, float scale_x, float scale_y,
               const Font& font, std::string_view text);
// Black one pixel to the lower right, then the text.
void draw_text_shadowed(Pixmap& pixmap, std::uint32_t colour, std::int32_t x, std::int32_t y, float scale_x,
                        float scale_y, const Font& font, std::string_view text);
TextSize text_size(float scale_x, float scale_y, const Font& font, std::string_view text);

// The text, or as much of it as fits followed by "..".
std::string truncate_to_width(std::string_view text, std::uint32_t max_width, float scale_x, float scale_y,
                              const Font& font);
// Lines of whole words that fit the width (a word wider than it is cut); at least one line.
std::vector<std::string> wrap_text(std::string_view text, std::int32_t max_width, float scale_x, float scale_y,
                                   const Font& font);
void split_word_to_width(std::string_view word, std::int32_t max_width, float scale_x, float scale_y,
                         const Font& font, std::vector<std::string>& lines);

// 1234567 -> "1,234,567"; negatives keep their sign in front.
std::string format_thousands(std::int64_t value);

// Up to two shadowed lines centred above (x, y): a player's name over a ship's name.
void draw_ship_label(Pixmap& pixmap, float x, float y, const std::optional<std::string>& upper,
                     const std::optional<std::string>& lower, std::optional<std::uint32_t> colour,
                     const FontSet& fonts, float scale);

// A large title centred over `span_width` pixels with a glow, and an optional grey subtitle.
void draw_glow_title(Pixmap& pixmap, std::string_view title, const std::optional<std::string>& subtitle,
                     std::uint32_t glow_colour, bool subtitle_first, const FontSet& fonts, std::uint32_t span_width);

}  // namespace krev_minimap_renderer
