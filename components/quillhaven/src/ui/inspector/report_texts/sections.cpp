/*
 * Prepares the icons and texts for the captain skill and consumable sections and leaves the
 * painting to callbacks. Both sections get their icons from prepare_item_icons, which reads a
 * cache in the shared build data and loads what is missing. The painters run after its locks are
 * released, and they receive icons in the same order as the keys or entries passed in.
 */
#include "quillhaven/ui/inspector/report_texts/sections.hpp"

#include "quillhaven_i18n/translations.hpp"

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace quillhaven::ui::inspector::report_texts {

namespace {

data::game_data::RibbonIconMap& cache_of(data::game_data::BuildData& data, ItemIconKind kind) {
  return kind == ItemIconKind::CrewSkill ? data.crew_skill_icons : data.consumable_icons;
}
// The const overload serves the pass under the shared lock, where the cache must not be changed.
const data::game_data::RibbonIconMap& cache_of(const data::game_data::BuildData& data, ItemIconKind kind) {
  return kind == ItemIconKind::CrewSkill ? data.crew_skill_icons : data.consumable_icons;
}

}  // namespace

// The result always has one slot per key, and a slot stays empty if there is no build data, no key
// or no loadable icon. Callers rely on this to index icons and entries alike.
std::vector<data::game_data::SharedIconFile> prepare_item_icons(const data::game_data::SharedBuildData& build_data,
                                                                ItemIconKind kind,
                                                                std::span<const std::optional<std::string>> keys,
                                                                const ItemIconLoader& loader) {
  std::vector<data::game_data::SharedIconFile> icons(keys.size());
  if (!build_data) return icons;
  bool missing = false;
  {
    // This scope ends before the exclusive lock is taken. A shared mutex cannot be upgraded, so a
    // thread that kept its shared lock would wait for itself.
    std::shared_lock lock(build_data->lock);
    const auto& cache = cache_of(std::as_const(build_data->data), kind);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i]) {
        const auto it = cache.find(*keys[i]);
        if (it != cache.end()) icons[i] = it->second;
      }
      // A skill without a key has no icon to load; a consumable without one still asks for the pass.
      if (!icons[i] && (keys[i] || kind == ItemIconKind::Consumable)) missing = true;
    }
  }
  // When everything was cached, the call ends here and other readers are not held up by an
  // exclusive lock.
  if (!missing || !loader) return icons;
  // The two locks are never held together.
  std::unique_lock lock(build_data->lock);
  auto& cache = cache_of(build_data->data, kind);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (icons[i] || !keys[i]) continue;
    if (const auto it = cache.find(*keys[i]); it != cache.end()) {
      icons[i] = it->second;  // loaded by another view meanwhile
      continue;
    }
    // The loader runs under the exclusive lock and must not lock the build data itself. An empty
    // result is not cached, so the same key is tried again on the next call.
    if (auto icon = loader(build_data->data.vfs, kind, *keys[i])) {
      // The cache takes its copy first because the next line moves the icon away. A key that
      // occurs twice is then found in the cache on its second turn.
      cache.emplace(*keys[i], icon);
      icons[i] = std::move(icon);
    }
  }
  return icons;
}

void captain_skills_section(const data::game_data::SharedBuildData& build_data,
                            std::span<const std::optional<std::string>> icon_keys, const ItemIconLoader& loader,
                            const std::function<void(std::span<const data::game_data::SharedIconFile>)>& paint_skills) {
  const auto icons = prepare_item_icons(build_data, ItemIconKind::CrewSkill, icon_keys, loader);
  if (paint_skills) paint_skills(icons);
}

void consumables_section(const data::game_data::SharedBuildData& build_data,
                         std::span<const ConsumableSectionEntry> entries, const ItemIconLoader& loader,
                         const std::function<void(const ConsumableHeader&)>& paint_header,
                         const std::function<void(std::size_t index, const data::game_data::SharedIconFile& icon,
                                                  const ConsumableTexts& texts)>& paint_row) {
  std::vector<std::optional<std::string>> keys;
  keys.reserve(entries.size());
  // One key is pushed per entry, even an empty one, so that icons[i] belongs to entries[i] in the
  // loop below.
  for (const auto& entry : entries) keys.push_back(entry.icon_key);
  const auto icons = prepare_item_icons(build_data, ItemIconKind::Consumable, keys, loader);
  if (paint_header) {
    paint_header({std::string(quillhaven_i18n::text("ui.replay.consumable_header_consumable")),
                  std::string(quillhaven_i18n::text("ui.replay.consumable_header_remaining")),
                  std::string(quillhaven_i18n::text("ui.replay.consumable_header_total"))});
  }
  // The header is painted even when there are no entries, while rows need their own callback.
  if (!paint_row) return;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    paint_row(i, icons[i], consumable_texts(entries[i].limited, entries[i].total, entries[i].used));
  }
}

}  // namespace quillhaven::ui::inspector::report_texts
