#pragma once
// The mod manager tab's three panes: category filters, the filtered mod table and the selected mod's
// details. They draw on the record the tab body holds under the persisted records' write lock.

#include "quillhaven/state/tabs/mod_manager_types.hpp"
#include "quillhaven/util/threads/shared.hpp"
#include "quillhaven/util/ui_channel/ui_channel.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillhaven::app::main_tabs {
struct TabBodies;
}

namespace quillhaven::ui::mod_manager {

namespace mods = state::tabs::mods;
using SharedMod = util::threads::Shared<mods::ModInfo>;
using ModActionSender = util::ui_channel::UiSender<mods::ModInfo>;

inline constexpr char32_t ICON_SAVE_CONFIG = 0xE248;
inline constexpr char32_t ICON_LOAD_CONFIG = 0xE24A;
inline constexpr char32_t ICON_MOD_HOME = 0xE0F4;
inline constexpr char32_t ICON_DISCORD_THREAD = 0xE61A;

// What the details pane reaches outside the record.
struct DetailPorts {
  // Opens a web address in the browser; only http(s) addresses are handed to it.
  std::function<void(std::string_view url)> open_url;
  // Draws a mod's Markdown description; without it the text is shown as it is, wrapped.
  std::function<void(std::string_view markdown)> markdown;
  // Draws one preview image scaled into `max_width` by `max_height` points; without it nothing is drawn.
  std::function<void(std::string_view url, float max_width, float max_height)> preview_image;
};

// Case-insensitive (full Unicode lower case) containment of the filter in the mod's name or author; an empty
// filter keeps every mod. `lowered_filter` is already lower-cased.
bool mod_matches_filter(const mods::IndexModInfo& meta, std::string_view lowered_filter);

// One row of the mod table; a mod listed by two shown categories has two rows.
struct ModRow {
  SharedMod mod;
};
// The rows in display order: each enabled category's mods that pass the filter, one row per listing category.
std::vector<ModRow> visible_mod_rows(const std::vector<mods::CategoryGroup>& categories, std::string_view filter_text);

// No group holds a category: there is no catalogue to list.
bool catalogue_is_empty(const std::vector<mods::CategoryGroup>& categories);

// The largest size of an image of `width` by `height` that fits `avail_width` by `avail_height` and 512 by 512
// points, keeping its aspect ratio; zero for an empty image.
std::pair<float, float> fit_preview(float width, float height, float avail_width, float avail_height);

void mod_category_filters_ui(std::vector<mods::CategoryGroup>& categories);
void mod_list_ui(std::vector<mods::CategoryGroup>& categories, SharedMod& selected_mod, std::string& filter_text,
                 const ModActionSender& sender);
void mod_details_ui(const SharedMod& selected_mod, const DetailPorts& ports, const ModActionSender& sender);
// The main tabs' names for the two side panes.
inline void show_mod_category_filters(std::vector<mods::CategoryGroup>& categories) {
  mod_category_filters_ui(categories);
}
inline void show_mod_details(const SharedMod& selected_mod, const DetailPorts& ports, const ModActionSender& sender) {
  mod_details_ui(selected_mod, ports, sender);
}

// Fills the mod manager hooks of the main tabs with the three panes.
void install_mod_manager_bodies(app::main_tabs::TabBodies& bodies, DetailPorts ports);

}  // namespace quillhaven::ui::mod_manager
