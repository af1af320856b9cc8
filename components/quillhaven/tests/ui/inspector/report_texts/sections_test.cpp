/*
 * Checks how item icons are loaded through a caller's loader and cached in the build, and what the
 * consumables and captain skills sections hand to their painting callbacks. A counting loader
 * stands in for the game files and notes each request, so the tests can tell a cached icon from a
 * loaded one. Painting is replaced by callbacks that append text, which makes order and content
 * comparable as plain lists.
 */
#include "quillhaven/ui/inspector/report_texts/sections.hpp"

#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using namespace quillhaven;
using namespace quillhaven::ui::inspector::report_texts;
using data::game_data::SharedIconFile;

// Each call returns a new build, so its icon caches start empty. Its file path is null; icons come
// from the loader passed in.
data::game_data::SharedBuildData empty_build() {
  return std::make_shared<data::game_data::SharedBuild>(
      data::game_data::BuildData(1, dovuzeruro::data::VirtualPath(nullptr)));
}

struct CountingLoader {
  std::map<std::string, int> calls;
  std::set<std::string> broken;
  // The returned function captures this, so the counter must outlive it.
  ItemIconLoader loader() {
    return [this](const dovuzeruro::data::VirtualPath&, ItemIconKind kind, std::string_view key) -> SharedIconFile {
      // Counted before the failure check, so failed attempts show up in calls too.
      ++calls[std::string(key)];
      if (broken.contains(std::string(key))) return nullptr;
      const char* folder = kind == ItemIconKind::CrewSkill ? "skills/" : "consumables/";
      return std::make_shared<data::game_data::IconFile>(
          data::game_data::IconFile{folder + std::string(key) + ".png", {1}});
    };
  }
};

// A missing icon becomes "-" and so keeps its place in the list.
std::vector<std::string> paths(const std::vector<SharedIconFile>& icons) {
  std::vector<std::string> out;
  for (const auto& icon : icons) out.push_back(icon ? icon->path : "-");
  return out;
}

TEST(PrepareItemIcons, LoadsMissingIconsOnceAndRetriesFailures) {
  const auto build = empty_build();
  CountingLoader counter;
  counter.broken = {"Broken"};
  const std::vector<std::optional<std::string>> keys = {"Gunner", std::nullopt, "Broken", "Gunner"};
  // The result has one slot per key in the order given: four keys give four slots, with gaps for
  // the absent and the failed one. The repeated "Gunner" is loaded once and shown twice.
  EXPECT_EQ(paths(prepare_item_icons(build, ItemIconKind::CrewSkill, keys, counter.loader())),
            (std::vector<std::string>{"skills/Gunner.png", "-", "-", "skills/Gunner.png"}));
  EXPECT_EQ(counter.calls, (std::map<std::string, int>{{"Broken", 1}, {"Gunner", 1}}));

  const std::vector<std::optional<std::string>> cached = {"Gunner", std::nullopt};
  prepare_item_icons(build, ItemIconKind::CrewSkill, cached, counter.loader());
  EXPECT_EQ(counter.calls["Gunner"], 1) << "a cached icon is not loaded again";

  prepare_item_icons(build, ItemIconKind::CrewSkill, keys, counter.loader());
  EXPECT_EQ(counter.calls["Broken"], 2) << "a failed icon is tried again on the next draw";
  // Only Gunner is stored. A cached failure would stop the retry checked above.
  EXPECT_EQ(build->data.crew_skill_icons.size(), 1U);
  EXPECT_TRUE(build->data.consumable_icons.empty()) << "each kind keeps its own cache";

  // Without a build there is no cache to fill, yet the result still has one empty slot per key.
  EXPECT_EQ(paths(prepare_item_icons(nullptr, ItemIconKind::Consumable, keys, counter.loader())),
            (std::vector<std::string>{"-", "-", "-", "-"}));
}

TEST(ConsumablesSection, HeaderThenRowsWithIconsAndChargeTexts) {
  quillhaven_i18n::set_current_locale("en");
  const auto build = empty_build();
  CountingLoader counter;
  // The first entry has 3 charges and 5 used, and shows 0 remaining instead of -2. The second is
  // unlimited and has no icon key, so it gets the infinity sign and a gap.
  const std::vector<ConsumableSectionEntry> entries = {{"PCY009", true, 3, 5}, {std::nullopt, false, 0, 0}};
  // Header and rows write to the same list, which also proves that the header comes first.
  std::vector<std::string> painted;
  consumables_section(
      build, entries, counter.loader(),
      [&](const ConsumableHeader& h) { painted.push_back(h.consumable + "|" + h.remaining + "|" + h.total); },
      [&](std::size_t i, const SharedIconFile& icon, const ConsumableTexts& t) {
        painted.push_back(std::to_string(i) + " " + (icon ? icon->path : "-") + " " + t.remaining + " " + t.sentence);
      });
  EXPECT_EQ(painted, (std::vector<std::string>{"Consumable|Remaining|Total",
                                               "0 consumables/PCY009.png 0 0 remaining out of 3 charges",
                                               "1 - \xE2\x88\x9E 0 used (unlimited charges)"}));

  std::vector<std::string> skills;
  const std::vector<std::optional<std::string>> skill_keys = {"Jack"};
  captain_skills_section(build, skill_keys, counter.loader(), [&](std::span<const SharedIconFile> icons) {
    skills = paths({icons.begin(), icons.end()});
  });
  EXPECT_EQ(skills, std::vector<std::string>{"skills/Jack.png"});
}

}  // namespace
