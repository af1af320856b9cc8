#pragma once
// The captain skill and consumable sections of a player's battle details: the icons they need come
// from the build's icon cache, loaded in one pass when some are missing, and the consumable rows get
// their charge texts. Painting the cells is left to the results table's painters.

#include "quillhaven/data/game_data/build_data.hpp"
#include "quillhaven/ui/inspector/report_texts/labels.hpp"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::ui::inspector::report_texts {

enum class ItemIconKind : std::uint8_t { CrewSkill, Consumable };

// Reads one icon of a build from its game files; null when it is missing or unreadable.
using ItemIconLoader = std::function<data::game_data::SharedIconFile(const dovuzeruro::data::VirtualPath& vfs,
                                                                     ItemIconKind kind, std::string_view key)>;

// The icon of every key (null where none), taken under the build's read lock. When one is missing (a key
// without a cached icon; for consumables also an entry without a key), one pass under the write lock
// loads every missing one. Icons that fail to load stay missing and are tried again on the next call.
std::vector<data::game_data::SharedIconFile> prepare_item_icons(const data::game_data::SharedBuildData& build_data,
                                                                ItemIconKind kind,
                                                                std::span<const std::optional<std::string>> keys,
                                                                const ItemIconLoader& loader);

// Hands the skills' icons to the results table's skill painter.
void captain_skills_section(const data::game_data::SharedBuildData& build_data,
                            std::span<const std::optional<std::string>> icon_keys, const ItemIconLoader& loader,
                            const std::function<void(std::span<const data::game_data::SharedIconFile>)>& paint_skills);

struct ConsumableSectionEntry {
  std::optional<std::string> icon_key;
  bool limited = true;
  std::int32_t total = 0;
  std::uint32_t used = 0;
};

struct ConsumableHeader {
  std::string consumable, remaining, total;
};

// The header row, then one row per consumable with its icon and charge texts.
void consumables_section(const data::game_data::SharedBuildData& build_data,
                         std::span<const ConsumableSectionEntry> entries, const ItemIconLoader& loader,
                         const std::function<void(const ConsumableHeader&)>& paint_header,
                         const std::function<void(std::size_t index, const data::game_data::SharedIconFile& icon,
                                                  const ConsumableTexts& texts)>& paint_row);

}  // namespace quillhaven::ui::inspector::report_texts
