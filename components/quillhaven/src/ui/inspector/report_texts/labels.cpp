/*
 * Turns replay data into coloured and formatted label pieces: clan tags, rating bands, listing
 * rows and consumable charges. Colours come from two fixed palettes, one per theme, which are
 * addressed by the same indexes, so callers pick an index and let the dark mode flag choose the
 * table. Clan tags take two steps, where clan_tag_color decides the source of the colour and
 * clan_tag_label turns that decision into text with a concrete colour. The functions return values
 * and keep no state between calls; a missing clan colour is also logged.
 */
#include "quillhaven/ui/inspector/report_texts/labels.hpp"

#include "krev_core/logging.hpp"
#include "krev_core/saturating_cast.hpp"
#include "krev_core/utf8.hpp"
#include "krev_replays/analyzer/replay_player.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace quillhaven::ui::inspector::report_texts {

namespace {

constexpr std::string_view kLogTarget = "quillhaven::report_texts";

// Fills all slots with the text colour first and then overwrites the listed ones, so an index that
// is not listed reads as ordinary text. Indexes are not range checked and must fit the palette.
ThemePalette make_palette(Rgba text, std::initializer_list<std::pair<std::size_t, Rgba>> entries) {
  ThemePalette out;
  out.fill(text);
  for (const auto& [index, color] : entries) out[index] = color;
  return out;
}

// Both palettes must set the same indexes. listing_row_label reads 0, 6, 7, 8, 12 and 13, and
// relation_color reads 6, 7, 12, 14 and 16.
const ThemePalette kLightPalette = make_palette({10, 10, 8, 255}, {
                                                                      {0, {119, 88, 0, 255}},
                                                                      {6, {12, 80, 39, 255}},
                                                                      {7, {96, 17, 24, 255}},
                                                                      {8, {92, 89, 80, 255}},
                                                                      {12, {10, 10, 8, 255}},
                                                                      {13, {120, 118, 111, 255}},
                                                                      {14, {119, 88, 0, 255}},
                                                                      {16, {163, 50, 112, 255}},
                                                                  });
const ThemePalette kDarkPalette = make_palette({232, 229, 220, 255}, {
                                                                         {0, {229, 193, 88, 255}},
                                                                         {6, {111, 217, 138, 255}},
                                                                         {7, {234, 112, 120, 255}},
                                                                         {8, {233, 229, 221, 255}},
                                                                         {12, {232, 229, 220, 255}},
                                                                         {13, {124, 124, 110, 255}},
                                                                         {14, {229, 193, 88, 255}},
                                                                         {16, {240, 155, 192, 255}},
                                                                     });

constexpr Rgba kLineBreakGrey{160, 160, 160, 255};

Rgba team_color(std::uint8_t relation, bool dark_mode) { return relation_color(relation, dark_mode); }

}  // namespace

const ThemePalette& theme_palette(bool dark_mode) { return dark_mode ? kDarkPalette : kLightPalette; }

// An explicit override wins and is returned untouched. Otherwise only the alpha of the text colour
// is scaled: 255 with a factor of 0.5 gives 127.5, which rounds to 128.
Rgba Visuals::weak_text_color() const {
  if (weak_text_override) return *weak_text_override;
  Rgba c = text_color();
  c.a = krev_core::saturating_cast<std::uint8_t>(std::round(static_cast<float>(c.a) * weak_text_alpha));
  return c;
}

// Picks one of three sources: no clan for an empty tag, the player's own clanColor when it is a
// usable integer, and otherwise the team relation. A null or non-object properties value leads to
// the last case.
ClanTagColor clan_tag_color(const ClanColorPlayer& player) {
  if (player.clan_tag.empty()) return {ClanTagColor::NoClan{}};
  if (player.properties != nullptr && player.properties->is_object()) {
    const auto it = player.properties->find("clanColor");
    if (it != player.properties->end() && it->is_number_integer()) {
      // The JSON library stores large positive numbers as unsigned, and reading one above the
      // signed 64-bit maximum as signed would change its value. Such a number is refused and the
      // team colour is used.
      const bool fits =
          !it->is_number_unsigned() ||
          it->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
      if (fits) {
        // Two's complement keeps the low 24 bits of a negative value as the game wrote them.
        const auto bits = static_cast<std::uint64_t>(it->get<std::int64_t>()) & 0xFFFFFFU;
        // Each cast keeps the lowest 8 bits after the shift, so 0x0A141E becomes red 10, green 20,
        // blue 30, and -1 becomes white. Alpha is set to 255 and is not read from the value.
        return {ClanTagColor::Clan{Rgba{static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 8),
                                        static_cast<std::uint8_t>(bits), 255}}};
      }
    }
  }
  krev_core::logging::get(kLogTarget)->warn("player '{}' has no clanColor; using team color", player.name);
  // Folds the relation to three values: 0 and 1 stay, and anything higher becomes 2. A relation of
  // 4 therefore gets the colour of relation 2 here, although relation_color has an entry of its
  // own for 4.
  const std::uint8_t relation = player.relation == 0 ? 0 : player.relation == 1 ? 1 : 2;
  return {ClanTagColor::Team{relation}};
}

ClanTagColor clan_tag_color(const krev_replays::analyzer::ReplayPlayer& player) {
  const auto& state = player.initial_state();
  // Only clanColor is copied into this object, as the other overload looks at nothing else. If it
  // stays empty, a player with a clan tag takes the warning and team colour path there. The object
  // is a local, which is enough because the result holds no pointer to it.
  nlohmann::json properties = nlohmann::json::object();
  if (const auto it = state.raw_with_names.find("clanColor"); it != state.raw_with_names.end() && it->second) {
    // Integers beyond 64 bits, and every other kind of value, stay out and count as no colour.
    if (const auto* value = it->second->as<std::int64_t>()) properties["clanColor"] = *value;
  }
  return clan_tag_color({state.username, state.clan, &properties, player.relation()});
}

// Gives a faint fill made from the base colour and an opaque text colour suited to the theme.
// Bands run from 0 to 7, and anything above yields no colours.
std::optional<BandColors> pr_band_colors(std::uint8_t band, bool dark_mode) {
  struct Band {
    std::uint32_t base, light, dark;
  };
  static constexpr std::array<Band, 8> kBands = {{{0xff0000, 0x9d0403, 0xf56864},
                                                  {0xfe7903, 0x884305, 0xfb861d},
                                                  {0xffc71f, 0x715912, 0xffc71f},
                                                  {0x44b300, 0x286204, 0x5aba1e},
                                                  {0x318000, 0x255d02, 0x7aa858},
                                                  {0x02c9b3, 0x066358, 0x02c9b3},
                                                  {0xd042f3, 0x802b94, 0xd878ec},
                                                  {0xa00dc5, 0x7f0c9b, 0xc376d0}}};
  if (band >= kBands.size()) return std::nullopt;
  constexpr std::uint32_t kAlpha = 46;
  auto channel = [](std::uint32_t rgb, int shift) { return static_cast<std::uint8_t>((rgb >> shift) & 0xff); };
  // Scales a channel by the alpha, as premultiplied blending expects. Adding 127 before the
  // division rounds to the nearest value: 255 gives (11730 + 127) / 255 = 46, equal to the alpha,
  // and 121 gives 5693 / 255 = 22.
  auto premultiplied = [&](std::uint32_t rgb, int shift) {
    return static_cast<std::uint8_t>((channel(rgb, shift) * kAlpha + 127) / 255);
  };
  const Band& b = kBands[band];
  const std::uint32_t text = dark_mode ? b.dark : b.light;
  return BandColors{Rgba{premultiplied(b.base, 16), premultiplied(b.base, 8), premultiplied(b.base, 0),
                         static_cast<std::uint8_t>(kAlpha)},
                    Rgba{channel(text, 16), channel(text, 8), channel(text, 0), 255}};
}

Rgba relation_color(std::uint8_t relation, bool dark_mode) {
  // Maps a relation to a palette index: 0 to 12, 1 to 6, 2 to 7, 3 to 14 and 4 to 16. Larger
  // values fall back to the entry for 0.
  static constexpr std::array<std::size_t, 5> kEntries = {12, 6, 7, 14, 16};
  const auto& palette = theme_palette(dark_mode);
  return palette[relation < kEntries.size() ? kEntries[relation] : kEntries[0]];
}

// An absent tag gives no label, but a present and empty one still gives "[]". The relation
// argument is used only when the colour holds neither a clan nor a team.
std::optional<TextLabel> clan_tag_label(const std::optional<std::string>& clan_tag, const ClanTagColor& color,
                                        std::uint8_t relation, const Visuals& visuals, const ContrastFn& contrast) {
  if (!clan_tag) return std::nullopt;
  TextLabel label{"[" + *clan_tag + "]", {}};
  if (const auto* clan = std::get_if<ClanTagColor::Clan>(&color.value)) {
    // Clan colours are arbitrary and may be hard to read on the panel, so the optional contrast
    // function can adjust them. Palette colours skip this step.
    label.color = contrast ? contrast(clan->color, visuals.panel_fill) : clan->color;
  } else if (const auto* team = std::get_if<ClanTagColor::Team>(&color.value)) {
    label.color = team_color(team->relation, visuals.dark_mode);
  } else {
    label.color = team_color(relation, visuals.dark_mode);
  }
  return label;
}

std::string LayoutJob::text() const {
  std::string out;
  for (const auto& section : sections) out += section.text;
  return out;
}

LayoutJob listing_row_label(std::string_view title, std::string_view subtitle, const ListingRowState& row,
                            bool highlighted, const Visuals& visuals, LabelFont font) {
  const auto& palette = theme_palette(visuals.dark_mode);
  Rgba title_color = visuals.text_color();
  // Highlighting takes precedence over the outcome. An outcome other than 0, 1 or 2 keeps the
  // normal text colour.
  if (highlighted) {
    title_color = palette[12];
  } else if (row.outcome == 0) {
    title_color = palette[6];
  } else if (row.outcome == 1) {
    title_color = palette[7];
  } else if (row.outcome == 2) {
    title_color = palette[8];
  }
  LayoutJob job;
  const auto add = [&](std::string text, Rgba color) {
    job.sections.push_back({std::move(text), color, font.font, font.size, 0});
  };
  add(std::string(title), title_color);
  // The space belongs to the marker's section, so a row without a marker has no trailing blank
  // after the title.
  if (row.marker) {
    std::string marker = " ";
    krev_core::append_utf8(marker, MARKER_GLYPH);
    add(std::move(marker), palette[0]);
  }
  // The line break is a section of its own, which makes title and subtitle two lines of a single
  // job.
  add("\n", kLineBreakGrey);
  add(std::string(subtitle), palette[13]);
  return job;
}

ConsumableTexts consumable_texts(bool limited, std::int32_t total_charges, std::uint32_t used) {
  ConsumableTexts out;
  if (limited) {
    // Both values are widened before subtracting, since 32-bit arithmetic would turn 2 charges
    // with 3 used into 4294967295. Here it is -1, which is shown as 0.
    const std::int64_t left = static_cast<std::int64_t>(total_charges) - static_cast<std::int64_t>(used);
    out.remaining = std::to_string(left > 0 ? left : 0);
    out.total = std::to_string(total_charges);
    out.sentence = quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.replay.consumable_charges_remaining"),
                                                      {{"remaining", out.remaining}, {"total", out.total}});
  } else {
    // The total stays empty when charges are unlimited, and the sentence reports the number used
    // instead.
    out.remaining = std::string(quillhaven_i18n::text("ui.replay.consumable_charges_infinite"));
    out.sentence = quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.replay.consumable_charges_unlimited"),
                                                      {{"used", std::to_string(used)}});
  }
  return out;
}

}  // namespace quillhaven::ui::inspector::report_texts
