/*
 * Draws what a player's ship carried: modules, signals, loadout, captain skills and consumables.
 * ship_build_blocks settles which sections appear and in what order, and ship_build_section hands
 * each block to its drawing function or draws it as a label. The functions for modules, signals
 * and skills dereference row.build without a check and rely on their block being listed only when
 * the data is there. Icons come from two places: the shared cache for modules and signals, the
 * build's game files for skills and consumables.
 */
#include "quillhaven/task/report_rows/icon_cache.hpp"
#include "quillhaven/ui/inspector/report_texts/labels.hpp"
#include "quillhaven/ui/inspector/report_texts/sections.hpp"
#include "quillhaven/ui/inspector/results_details/details.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "widgets.hpp"

#include <imgui.h>

#include <mutex>
#include <shared_mutex>

namespace quillhaven::ui::inspector::results_details {
namespace {

using results_rows::IconStripItem;
using task::report_rows::IconKind;
using Icons = std::vector<std::optional<data::game_data::SharedIconFile>>;

Block title(std::string_view key) { return {BlockKind::Label, std::string(quillhaven_i18n::text(key)), {}, 0}; }
Block separator() { return {BlockKind::Separator, {}, {}, 0}; }

void consumable_blocks(std::vector<Block>& out) {
  out.push_back(separator());
  out.push_back(title("ui.replay.sections.consumables"));
  out.push_back({BlockKind::ConsumableTable, {}, {}, 0});
}

// Looks every name up under the read lock, then loads the missing ones under the write lock; the two
// locks are never held together and neither while drawing.
Icons icons_of(const task::report_rows::SharedIconCache& cache, IconKind kind, const std::vector<std::string>& names) {
  Icons icons(names.size());
  if (!cache) return icons;
  bool missing = false;
  {
    std::shared_lock lock(cache->lock);
    for (std::size_t i = 0; i < names.size(); ++i) {
      // The optional tells whether the lookup found an entry; an entry that holds a null pointer
      // counts as found and is not loaded below.
      icons[i] = cache->cache.find(kind, names[i]);
      missing = missing || !icons[i];
    }
  }
  if (!missing) return icons;
  std::unique_lock lock(cache->lock);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!icons[i]) icons[i] = cache->cache.get_or_load(kind, names[i]);
  }
  return icons;
}

// Empty slots stay in both lists as empty entries, so items, names and icons line up by slot.
// Slots A, empty, B give the names A, nothing, B, and the icon of B is still at index 2.
void module_slots_row(const BattleDisplayReport& report, const PlayerRow& row, const DetailPorts& ports) {
  const auto& slots = row.build->modernization_slots;
  std::vector<std::optional<IconStripItem>> items;
  std::vector<std::optional<std::string>> names;
  for (const auto& slot : slots) {
    if (!slot) {
      items.emplace_back();
      names.emplace_back();
      continue;
    }
    items.push_back(IconStripItem{slot->game_params_name, slot->name, slot->description, std::nullopt, false});
    names.emplace_back(slot->game_params_name);
  }
  // Without a cache the strip still gets one empty icon per slot.
  Icons icons(names.size());
  if (report.icon_cache) {
    bool missing = false;
    {
      std::shared_lock lock(report.icon_cache->lock);
      icons = report.icon_cache->cache.resolve_module_icons(names);
      // A slot without a name does not count as missing, otherwise an empty slot would ask for the
      // exclusive lock on each draw.
      for (std::size_t i = 0; i < names.size(); ++i) missing = missing || (names[i] && !icons[i]);
    }
    if (missing) {
      std::unique_lock lock(report.icon_cache->lock);
      // Receives the icons found so far. Both locks are scoped to end before the strip is drawn.
      icons = report.icon_cache->cache.get_or_load_many(names, icons);
    }
  }
  results_rows::slot_icon_strip(items, icons, ports.textures);
}

void signal_flags_row(const BattleDisplayReport& report, const PlayerRow& row, const DetailPorts& ports) {
  const auto& signals = row.build->signals;
  std::vector<std::string> names;
  names.reserve(signals.size());
  for (const auto& signal : signals) names.push_back(signal.game_params_name);
  const Icons icons = icons_of(report.icon_cache, IconKind::SignalFlag, names);
  std::vector<IconStripItem> items;
  items.reserve(signals.size());
  for (const auto& signal : signals) {
    items.push_back(IconStripItem{signal.game_params_name, signal.name, signal.description, std::nullopt, false});
  }
  results_rows::item_icon_row(items, icons, ports.textures);
}

// The icons of the captain skills and consumables come from the build's files, read once per build.
report_texts::ItemIconLoader game_file_icons() {
  return [](const dovuzeruro::data::VirtualPath& vfs, report_texts::ItemIconKind kind,
            std::string_view key) -> data::game_data::SharedIconFile {
    namespace gp = dovuzeruro::game_params;
    // Only the chosen branch of the conditional below runs, so the name is moved once.
    std::string name(key);
    const gp::IconRequest request = kind == report_texts::ItemIconKind::CrewSkill
                                        ? gp::IconRequest{gp::IconRequest::CrewSkill{std::move(name)}}
                                        : gp::IconRequest{gp::IconRequest::Consumable{std::move(name)}};
    // A failed load becomes a null icon rather than an error.
    return task::report_rows::load_icon_file_shared(vfs, request).value_or(nullptr);
  };
}

void captain_skill_rows(const BattleDisplayReport& report, const PlayerRow& row, const DetailPorts& ports) {
  const auto& groups = *row.build->captain_skills;
  std::vector<std::vector<IconStripItem>> items;
  std::vector<std::optional<std::string>> keys;
  // The items keep one line per group, while the keys form one flat list over all groups. Groups
  // of 2 and 3 entries give 5 keys, and the second group's icons start at index 2.
  for (const auto& group : groups) {
    auto& line = items.emplace_back();
    for (const auto& entry : group.entries) {
      line.push_back(IconStripItem{entry.internal_name, entry.title, entry.description, entry.tier, entry.learned});
      keys.emplace_back(entry.internal_name);
    }
  }
  report_texts::captain_skills_section(
      report.build_data, keys, game_file_icons(), [&](std::span<const data::game_data::SharedIconFile> loaded) {
        Icons icons;
        icons.reserve(loaded.size());
        for (const auto& icon : loaded) icons.push_back(icon ? std::optional(icon) : std::nullopt);
        // Declared outside the loop because the loaded icons run on from one group to the next.
        std::size_t position = 0;
        for (std::size_t g = 0; g < groups.size(); ++g) {
          results_rows::skill_tier_row(items[g], groups[g].tier, icons, position, ports.textures, ports.dark_mode);
        }
      });
}

void consumables_table(const BattleDisplayReport& report, const PlayerRow& row, const DetailPorts& ports) {
  std::vector<report_texts::ConsumableSectionEntry> entries;
  entries.reserve(row.consumables.size());
  for (const auto& usage : row.consumables) {
    // Charges are clamped before the cast, as a value above INT32_MAX does not fit: 3000000000
    // becomes 2147483647. Unset charges give 0, and the flag stored beside the total tells that
    // apart from a real 0.
    const auto total =
        usage.charges ? static_cast<std::int32_t>(std::min<std::uint32_t>(*usage.charges, INT32_MAX)) : 0;
    entries.push_back({usage.ability_name, usage.charges.has_value(), total, usage.uses});
  }
  std::vector<std::string_view> names;
  names.reserve(row.consumables.size());
  for (const auto& usage : row.consumables) names.push_back(usage.title);
  // Shared by both callbacks: the header one measures the width and the row one reuses it, so the
  // columns line up. A row drawn before any header gets the default cell width.
  float name_width = results_rows::kConsumableNameCell.x;
  report_texts::consumables_section(
      report.build_data, entries, game_file_icons(),
      [&](const report_texts::ConsumableHeader& header) {
        name_width = results_rows::consumable_name_width(header.consumable, names, ImGui::GetContentRegionAvail().x);
        results_rows::consumable_header_row(header.consumable, header.remaining, header.total, name_width);
      },
      [&](std::size_t i, const data::game_data::SharedIconFile& icon, const report_texts::ConsumableTexts& texts) {
        // The entries were filled one for one from row.consumables, so the same index fits both.
        const auto& usage = row.consumables[i];
        results_rows::consumable_row(
            {icon, usage.title, usage.description, texts.remaining, texts.total, texts.sentence}, ports.textures,
            name_width);
      });
}

}  // namespace

std::vector<Block> ship_build_blocks(const PlayerRow& row) {
  std::vector<Block> out;
  if (row.skill_warning_text) out.push_back({BlockKind::Label, *row.skill_warning_text, {}, 0});
  // Without a build only the skill warning and the consumables can appear.
  if (!row.build) {
    if (!row.consumables.empty()) consumable_blocks(out);
    return out;
  }
  const auto& build = *row.build;
  out.push_back(separator());
  // Tests the number of slots, not whether they are filled: a list of empty slots still gets a
  // strip.
  if (build.modernization_slots.empty()) {
    out.push_back(title("ui.replay.sections.modules_none"));
  } else {
    out.push_back(title("ui.replay.sections.modules"));
    out.push_back({BlockKind::ModuleStrip, {}, {}, 0});
  }
  if (!build.signals.empty()) {
    out.push_back(separator());
    out.push_back(title("ui.replay.sections.signals"));
    out.push_back({BlockKind::SignalFlags, {}, {}, 0});
  }
  out.push_back(separator());
  if (build.loadout.empty()) {
    out.push_back(title("ui.replay.sections.loadout_none"));
  } else {
    out.push_back(title("ui.replay.sections.loadout"));
    for (const auto& entry : build.loadout) {
      // Entries without a name are dropped, so the title can stand alone.
      if (entry.name) out.push_back({BlockKind::Label, *entry.name, entry.description.value_or(""), 0});
    }
  }
  out.push_back(separator());
  if (!build.captain_skills) {
    out.push_back(title("ui.replay.sections.captain_skills_none"));
  } else {
    out.push_back(title("ui.replay.sections.captain_skills"));
    // Unset skills give only the "none" line; a list that is set but empty gives the normal title
    // followed by that line.
    if (!build.captain_skills->empty()) {
      out.push_back({BlockKind::CaptainSkills, {}, {}, 0});
    } else {
      out.push_back(title("ui.replay.sections.captain_skills_none"));
    }
  }
  // Recorded usage wins over the build's abilities: with any usage the table is shown, and only
  // without it are the ability names listed.
  if (row.consumables.empty()) {
    if (build.abilities.empty()) return out;
    out.push_back(separator());
    out.push_back(title("ui.replay.sections.consumables"));
    for (const auto& slot : build.abilities) {
      if (slot.name) out.push_back({BlockKind::Label, *slot.name, {}, 0});
    }
    return out;
  }
  consumable_blocks(out);
  return out;
}

void ship_build_section(const PlayerRow& row, const BattleDisplayReport& report, const DetailPorts& ports) {
  for (const Block& block : ship_build_blocks(row)) {
    switch (block.kind) {
      case BlockKind::ModuleStrip: module_slots_row(report, row, ports); break;
      case BlockKind::SignalFlags: signal_flags_row(report, row, ports); break;
      case BlockKind::CaptainSkills: captain_skill_rows(report, row, ports); break;
      case BlockKind::ConsumableTable: consumables_table(report, row, ports); break;
      default: detail::draw_block_label(block); break;
    }
  }
}

}  // namespace quillhaven::ui::inspector::results_details
