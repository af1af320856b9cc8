#pragma once
// Coloured labels of the battle details and the replay list: clan tag colours, the theme palette
// entries they use, the two-line replay row label, and the texts of the consumables section.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct ImFont;

namespace krev_replays::analyzer {
class ReplayPlayer;
}

namespace quillhaven::ui::inspector::report_texts {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// The program's theme table: 32 colours per theme. Entries that no view reads yet hold the theme's
// text colour.
using ThemePalette = std::array<Rgba, 32>;
const ThemePalette& theme_palette(bool dark_mode);

// What the labels read of the GUI's current look.
struct Visuals {
  bool dark_mode = true;
  std::optional<Rgba> text_override;       // an explicit text colour, when set
  Rgba widget_text{232, 229, 220, 255};    // text of non-interactive widgets
  std::optional<Rgba> weak_text_override;  // an explicit weak text colour, when set
  float weak_text_alpha = 0.6F;
  Rgba panel_fill{27, 27, 24, 255};
  // The normal text colour: the override when set.
  Rgba text_color() const { return text_override.value_or(widget_text); }
  // The override when set, else the normal text colour with its alpha scaled.
  Rgba weak_text_color() const;
};

struct ClanTagColor {
  struct Clan {
    Rgba color;
    friend bool operator==(const Clan&, const Clan&) = default;
  };
  struct Team {
    std::uint8_t relation = 0;  // 0 self, 1 ally, 2 enemy
    friend bool operator==(const Team&, const Team&) = default;
  };
  struct NoClan {
    friend bool operator==(const NoClan&, const NoClan&) = default;
  };
  std::variant<Clan, Team, NoClan> value;
  friend bool operator==(const ClanTagColor&, const ClanTagColor&) = default;
};

// What the clan colour reads of a player of the battle.
struct ClanColorPlayer {
  std::string_view name;
  std::string_view clan_tag;
  const nlohmann::json* properties = nullptr;  // the raw property object; null when the battle had none
  std::uint32_t relation = 0;                  // 0 recording player, 1 ally, anything else enemy
};

// The clan's own "clanColor" (low 24 bits, opaque), else the team colour by relation with a warning;
// `NoClan` without a tag.
ClanTagColor clan_tag_color(const ClanColorPlayer& player);
// The same for a player of the battle, from its name, clan tag, relation and raw "clanColor" property.
ClanTagColor clan_tag_color(const krev_replays::analyzer::ReplayPlayer& player);

// The colour of a relation byte: 0 self, 1 ally, 2 enemy, 3 division mate, 4 the fifth relation.
// A byte above 4 takes the self colour.
Rgba relation_color(std::uint8_t relation, bool dark_mode);

// A personal-rating band's label colours: the band's base colour at alpha 46, premultiplied, as the
// background, and the opaque text colour of the light or dark theme. Bands run 0 (bad) to 7 (super unicum).
struct BandColors {
  Rgba background;
  Rgba text;
};
std::optional<BandColors> pr_band_colors(std::uint8_t band, bool dark_mode);

// A text colour made readable on a background.
using ContrastFn = std::function<Rgba(Rgba text, Rgba background)>;

struct TextLabel {
  std::string text;
  Rgba color;
  friend bool operator==(const TextLabel&, const TextLabel&) = default;
};

// "[TAG]" in the clan's colour (made readable on the panel fill), the team colour of `Team`, or the
// row relation's colour for `NoClan`; none without a tag.
std::optional<TextLabel> clan_tag_label(const std::optional<std::string>& clan_tag, const ClanTagColor& color,
                                        std::uint8_t relation, const Visuals& visuals, const ContrastFn& contrast);

// A text with sections, each in its own colour and font, laid out by the caller.
struct LayoutSection {
  std::string text;
  Rgba color;
  ImFont* font = nullptr;
  float font_size = 0;
  float leading_space = 0;
  friend bool operator==(const LayoutSection&, const LayoutSection&) = default;
};
struct LayoutJob {
  std::vector<LayoutSection> sections;
  float wrap_width = -1;  // none
  std::string_view overflow = "\xE2\x80\xA6";
  bool break_on_newline = true;
  // The whole text, for look-ups and tests.
  std::string text() const;
};

struct LabelFont {
  ImFont* font = nullptr;
  float size = 0;
};

// What the replay list row label reads of a row.
struct ListingRowState {
  bool marker = false;
  std::uint8_t outcome = 3;  // 0 win, 1 loss, 2 draw, 3 unknown
};

inline constexpr char32_t MARKER_GLYPH = 0xE68E;

// Title in the outcome's colour (or the highlight colour), an optional marker glyph, a grey line break and
// the muted subtitle.
LayoutJob listing_row_label(std::string_view title, std::string_view subtitle, const ListingRowState& row,
                            bool highlighted, const Visuals& visuals, LabelFont font);

// The texts of one consumable row.
struct ConsumableTexts {
  std::string remaining;  // a count, or "∞"
  std::string total;      // empty for unlimited charges
  std::string sentence;
  friend bool operator==(const ConsumableTexts&, const ConsumableTexts&) = default;
};
ConsumableTexts consumable_texts(bool limited, std::int32_t total_charges, std::uint32_t used);

}  // namespace quillhaven::ui::inspector::report_texts
