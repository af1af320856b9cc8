/*
 * Draws a player's achievements, ribbons, damage event counts and fire chance. performance_blocks
 * first turns the row into a flat list of blocks, and player_performance_section then walks it in
 * runs of one kind and passes each run to its drawing function. A block's index ties it to its
 * source: the place in row.achievements, or the place in ribbon_order, which is why both sides
 * call the same ordering function. Cached icons are read under the lock of the report's icon
 * cache.
 */
#include "krev_core/unicode.hpp"
#include "quillhaven/ui/inspector/results_details/details.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "widgets.hpp"

#include <imgui.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>

namespace quillhaven::ui::inspector::results_details {
namespace {

using krev_replay_insights::battle_report::AchievementEntry;
using krev_replay_insights::battle_report::RibbonCount;

constexpr float kAchievementIcon = 32.0F;
constexpr float kRibbonIcon = 64.0F;
constexpr float kSubRibbonIcon = 32.0F;

const std::string& achievement_name(const AchievementEntry& entry) {
  return entry.title.empty() ? entry.name : entry.title;
}
const std::string& achievement_icon_name(const AchievementEntry& entry) {
  return entry.achievement_key.empty() ? entry.name : entry.achievement_key;
}
const std::string& ribbon_name(const RibbonCount& ribbon) {
  return ribbon.texts.title.empty() ? ribbon.key : ribbon.texts.title;
}
// Icons are looked up by a lower-case name, so a ribbon without lower_name has its key lowered.
std::string ribbon_icon_name(const RibbonCount& ribbon) {
  return ribbon.texts.lower_name.empty() ? krev_core::to_lower_unicode(ribbon.key) : ribbon.texts.lower_name;
}

Block strong_title(std::string_view key) {
  return {BlockKind::StrongLabel, std::string(quillhaven_i18n::text(key)), {}, 0};
}

// Expects the caller to hold the cache lock. Sub-ribbons are looked up as "sub" plus the name in
// their own map and do not go on to the extra icons; other ribbons try the cache first and then
// ports.extra_ribbon_icons. Null means no icon was found.
data::game_data::SharedIconFile ribbon_icon(const RibbonCount& ribbon, const task::report_rows::IconCache& cache,
                                            const DetailPorts& ports) {
  const std::string name = ribbon_icon_name(ribbon);
  if (ribbon.texts.is_sub_ribbon) {
    const auto it = cache.subribbon_icons.find("sub" + name);
    return it == cache.subribbon_icons.end() ? nullptr : it->second;
  }
  if (const auto it = cache.ribbon_icons.find(name); it != cache.ribbon_icons.end()) return it->second;
  if (ports.extra_ribbon_icons != nullptr) {
    if (const auto it = ports.extra_ribbon_icons->find(name); it != ports.extra_ribbon_icons->end()) return it->second;
  }
  return nullptr;
}

void achievement_rows(const PlayerRow& row, const BattleDisplayReport& report, const DetailPorts& ports,
                      std::span<const Block> blocks) {
  std::vector<data::game_data::SharedIconFile> icons(row.achievements.size());
  if (report.icon_cache) {
    bool missing = false;
    {
      std::shared_lock lock(report.icon_cache->lock);
      for (std::size_t i = 0; i < icons.size(); ++i) {
        icons[i] = report.icon_cache->cache
                       .find(task::report_rows::IconKind::Achievement, achievement_icon_name(row.achievements[i]))
                       .value_or(nullptr);
        missing = missing || !icons[i];
      }
    }
    // The exclusive lock is taken just when an icon is missing. The scope above has to end first:
    // a shared_mutex cannot be upgraded, and asking for the exclusive lock while still holding the
    // shared one would deadlock.
    if (missing) {
      std::unique_lock lock(report.icon_cache->lock);
      for (std::size_t i = 0; i < icons.size(); ++i) {
        if (icons[i]) continue;
        icons[i] =
            report.icon_cache->cache
                .get_or_load(task::report_rows::IconKind::Achievement, achievement_icon_name(row.achievements[i]))
                .value_or(nullptr);
      }
    }
  }
  for (const Block& block : blocks) {
    // SameLine is called only after a drawn icon, so a label without one starts its own line.
    if (detail::icon_image(icons[block.index], kAchievementIcon, ports)) {
      detail::hover_text(block.hover);
      ImGui::SameLine();
    }
    ImGui::AlignTextToFramePadding();
    detail::draw_block_label(block);
  }
}

void ribbon_rows(const PlayerRow& row, const BattleDisplayReport& report, const DetailPorts& ports,
                 std::span<const Block> blocks) {
  const auto order = ribbon_order(row);
  // A default lock owns nothing, so a report without an icon cache needs no mutex. With a cache
  // the shared lock is held through the drawing, so nothing called below may ask for it
  // exclusively.
  std::shared_lock<std::shared_mutex> lock;
  if (report.icon_cache) lock = std::shared_lock(report.icon_cache->lock);
  for (const Block& block : blocks) {
    const RibbonCount& ribbon = *order[block.index];
    if (report.icon_cache) {
      const auto icon = ribbon_icon(ribbon, report.icon_cache->cache, ports);
      const float size = ribbon.texts.is_sub_ribbon ? kSubRibbonIcon : kRibbonIcon;
      if (detail::icon_image(icon, size, ports)) {
        detail::hover_text(block.hover);
        ImGui::SameLine();
      }
    }
    ImGui::AlignTextToFramePadding();
    detail::draw_block_label(block);
  }
}

}  // namespace

// The pointers refer into row.ribbons and hold only while that container is unchanged. The order
// is by the ribbon's own key, apart from the one move below.
std::vector<const RibbonCount*> ribbon_order(const PlayerRow& row) {
  std::vector<const RibbonCount*> order;
  order.reserve(row.ribbons.size());
  for (const auto& [key, ribbon] : row.ribbons) order.push_back(&ribbon);
  std::stable_sort(order.begin(), order.end(),
                   [](const RibbonCount* a, const RibbonCount* b) { return a->key < b->key; });
  const auto find = [&](std::string_view key) {
    return std::find_if(order.begin(), order.end(), [&](const RibbonCount* r) { return r->key == key; });
  };
  auto bulge = find("RIBBON_BULGE");
  if (bulge != order.end() && find("RIBBON_MAIN_CALIBER") != order.end()) {
    // The pointer is saved before erase, which invalidates the iterator, and the target is
    // searched again because positions have shifted. Keys ending in BULGE, C, MAIN_CALIBER and T
    // come out as C, MAIN_CALIBER, BULGE and T.
    const RibbonCount* moved = *bulge;
    order.erase(bulge);
    order.insert(find("RIBBON_MAIN_CALIBER") + 1, moved);
  }
  return order;
}

std::string achievement_label(const AchievementEntry& entry) {
  std::string out = achievement_name(entry);
  // A single achievement shows no count, three show " (3x)". Ribbons carry their count even at 1.
  if (entry.count >= 2) out += " (" + std::to_string(entry.count) + "x)";
  return out;
}

std::string ribbon_label(const RibbonCount& ribbon) {
  return ribbon_name(ribbon) + " (" + std::to_string(ribbon.count) + "x)";
}

std::vector<Block> performance_blocks(const PlayerRow& row, bool withheld) {
  std::vector<Block> out;
  const auto separate = [&] {
    // A separator goes only between sections, so the list cannot start with one.
    if (!out.empty()) out.push_back({BlockKind::Separator, {}, {}, 0});
  };
  if (!row.achievements.empty()) {
    out.push_back(strong_title("ui.replay.sections.achievements"));
    for (std::size_t i = 0; i < row.achievements.size(); ++i) {
      out.push_back(
          {BlockKind::Achievement, achievement_label(row.achievements[i]), row.achievements[i].description, i});
    }
  }
  if (!row.ribbons.empty()) {
    separate();
    out.push_back(strong_title("ui.replay.sections.ribbons"));
    const auto order = ribbon_order(row);
    for (std::size_t i = 0; i < order.size(); ++i) {
      out.push_back({BlockKind::Ribbon, ribbon_label(*order[i]), order[i]->texts.description, i});
    }
  }
  // Tests whether a value is present, not whether it is above zero, so a recorded 0 is still
  // listed.
  if (row.fires || row.floods || row.citadels || row.crits) {
    separate();
    out.push_back(strong_title("ui.replay.sections.damage_events"));
    // One notice stands in for the counts, so it does not show which of the four are present.
    if (withheld) {
      out.push_back({BlockKind::Label, std::string(quillhaven_i18n::text("ui.replay.nda")), {}, 0});
    } else {
      const std::pair<const std::optional<std::uint64_t>*, std::string_view> events[] = {
          {&row.fires, "ui.replay.column.fires"},
          {&row.floods, "ui.replay.column.floods"},
          {&row.citadels, "ui.replay.column.citadels"},
          {&row.crits, "ui.replay.column.crits"}};
      for (const auto& [value, key] : events) {
        if (*value)
          out.push_back(
              {BlockKind::Label, std::string(quillhaven_i18n::text(key)) + ": " + std::to_string(**value), {}, 0});
      }
    }
  }
  if (row.fire_chance) {
    separate();
    out.push_back({BlockKind::FireChance, {}, {}, 0});
  }
  return out;
}

void player_performance_section(const PlayerRow& row, const BattleDisplayReport& report, const DetailPorts& ports) {
  const bool nda = withheld(row, report);
  const auto blocks = performance_blocks(row, nda);
  // Rows of one kind are drawn together so each kind's icons are looked up once.
  for (std::size_t i = 0; i < blocks.size();) {
    const BlockKind kind = blocks[i].kind;
    // Ends up one past the last block of this kind. Title, achievement, achievement, separator
    // makes runs of 1, 2 and 1; a block matches its own kind, so each round moves forward.
    std::size_t end = i;
    while (end < blocks.size() && blocks[end].kind == kind) ++end;
    const std::span<const Block> run(blocks.data() + i, end - i);
    switch (kind) {
      case BlockKind::Achievement: achievement_rows(row, report, ports, run); break;
      case BlockKind::Ribbon: ribbon_rows(row, report, ports, run); break;
      // performance_blocks adds this block only when row.fire_chance is set, which is what allows
      // the dereference.
      case BlockKind::FireChance: fire_chance_section(report, *row.fire_chance, nda, ports); break;
      default:
        for (const Block& block : run) detail::draw_block_label(block);
        break;
    }
    i = end;
  }
}

}  // namespace quillhaven::ui::inspector::results_details
