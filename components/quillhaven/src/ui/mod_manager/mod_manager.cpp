/*
 * Draws the three parts of the mod manager, the category filters, the mod table and the details of
 * one mod, and installs them as tab bodies. They work on one shared ModManagerInfo: the filters
 * switch categories on and off, the table shows the mods left by those switches and the filter
 * text and sets selected_mod, and the details show that mod. Both of a mod's enabled checkboxes
 * change it in place under its lock and send a copy to the action sender.
 */
#include "quillhaven/ui/mod_manager/mod_manager.hpp"

#include "app/menus/widgets.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/unicode.hpp"
#include "quillhaven/app/main_tabs/tab_viewer.hpp"
#include "quillhaven/app/menus/menus.hpp"
#include "quillhaven/app/ui_text/table_header.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <string>
#include <utility>

namespace quillhaven::ui::mod_manager {
namespace {

constexpr float kHeaderRowHeight = 20.0F;
constexpr float kBodyRowHeight = 30.0F;
constexpr float kStartColumnWidth = 100.0F;
constexpr float kPreviewMax = 512.0F;

auto logger() { return krev_core::logging::get("quillhaven::mod_manager"); }

// Passes the end pointer, as a string_view need not be null-terminated, and does not read % as a
// format.
void text(std::string_view value) { ImGui::TextUnformatted(value.data(), value.data() + value.size()); }

// The GUI has one font; strong text is drawn twice, one pixel apart.
void strong_text(std::string_view value) {
  // The position is read before the first text moves the cursor. The second copy goes straight to
  // the draw list, so it takes no space in the layout.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  text(value);
  ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + 1.0F, at.y), ImGui::GetColorU32(ImGuiCol_Text), value.data(),
                                      value.data() + value.size());
}

// "Enabled" with "details_enabled" gives "Enabled###details_enabled"; ImGui hashes only the part
// from ### on, so translated labels keep one id.
std::string with_id(std::string label, std::string_view id) {
  label += "###";
  label += id;
  return label;
}

// Sends the copy taken under the mod's lock; the working state keeps the receiving end, so this only fails
// when the queue was closed, which is an internal fault.
void send_copy(const ModActionSender& sender, const mods::ModInfo& mod, std::string_view failure) {
  if (!sender.send(mod)) logger()->error("{}", failure);
}

// A link drawn as text that reacts to the pointer; true on a click.
bool link(std::string_view label, std::string_view id) {
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  const bool light = app::main_tabs::light_theme_in_effect();
  ImGui::PushStyleColor(ImGuiCol_Text, light ? ImVec4(0.08F, 0.35F, 0.78F, 1.0F) : ImVec4(0.45F, 0.70F, 1.0F, 1.0F));
  const bool clicked = ImGui::Button(with_id(std::string(label), id).c_str());
  // Must come before another widget is submitted, as must the hover test below, since both refer
  // to the last item.
  app::menus::detail::report_last_item(id);
  ImGui::PopStyleColor(2);
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return clicked;
}

void open_web_address(const DetailPorts& ports, std::string_view url) {
  // Catalogue data decides these addresses: only a web address goes to the browser.
  if (!app::menus::is_web_address(url)) {
    logger()->warn("not opening a mod link that is not an http(s) address");
    return;
  }
  // Without a port the click has no effect.
  if (ports.open_url) ports.open_url(url);
}

}  // namespace

// The filter has to be lower-cased already, by the same to_lower_unicode; only name and author are
// lowered here. The filter "map" finds "MiniMap".
bool mod_matches_filter(const mods::IndexModInfo& meta, std::string_view lowered_filter) {
  if (lowered_filter.empty()) return true;
  return krev_core::to_lower_unicode(meta.name).find(lowered_filter) != std::string::npos ||
         krev_core::to_lower_unicode(meta.author).find(lowered_filter) != std::string::npos;
}

// Keeps catalogue order, skips switched-off categories and null handles, and locks each mod just
// for the comparison. A mod listed under two enabled categories gives two rows.
std::vector<ModRow> visible_mod_rows(const std::vector<mods::CategoryGroup>& categories, std::string_view filter_text) {
  const std::string filter = krev_core::to_lower_unicode(filter_text);
  std::vector<ModRow> rows;
  for (const auto& [group_name, list] : categories) {
    for (const auto& category : list) {
      if (!category.enabled) continue;
      for (const auto& mod : category.mods) {
        if (!mod) continue;
        if (mod->with([&](const mods::ModInfo& m) { return mod_matches_filter(m.meta, filter); })) {
          rows.push_back({mod});
        }
      }
    }
  }
  return rows;
}

// Also true with no groups at all. A category without mods still counts as content, so this
// differs from having no visible rows.
bool catalogue_is_empty(const std::vector<mods::CategoryGroup>& categories) {
  return std::ranges::all_of(categories, [](const mods::CategoryGroup& group) { return group.second.empty(); });
}

std::pair<float, float> fit_preview(float width, float height, float avail_width, float avail_height) {
  // Written as a negated comparison so that NaN is refused as well.
  if (!(width > 0.0F) || !(height > 0.0F)) return {0.0F, 0.0F};
  const float max_w = std::clamp(avail_width, 0.0F, kPreviewMax);
  const float max_h = std::clamp(avail_height, 0.0F, kPreviewMax);
  // One scale for both sides keeps the proportions. 1024 x 256 with 600 x 600 available gives
  // min(0.5, 2) = 0.5, so 512 x 128; a small image is enlarged, 100 x 50 to 512 x 256.
  const float scale = std::min(max_w / width, max_h / height);
  return {width * scale, height * scale};
}

void mod_category_filters_ui(std::vector<mods::CategoryGroup>& categories) {
  strong_text(quillhaven_i18n::text("ui.mod_manager.category_filters"));
  ImGui::Separator();
  for (std::size_t g = 0; g < categories.size(); ++g) {
    auto& [group_name, list] = categories[g];
    ImGui::PushID(static_cast<int>(g));
    // Catalogue texts are never widget ids: the numeric id is, the text is only shown.
    const bool open = ImGui::TreeNodeEx("group", ImGuiTreeNodeFlags_CollapsingHeader | ImGuiTreeNodeFlags_DefaultOpen,
                                        "%s", group_name.c_str());
    // The CollapsingHeader flags do not push onto the id stack, so no TreePop belongs here.
    if (open) {
      for (std::size_t c = 0; c < list.size(); ++c) {
        ImGui::PushID(static_cast<int>(c));
        // Writes the flag that visible_mod_rows reads; the two pushed indices keep the equal
        // labels apart.
        ImGui::Checkbox("##category", &list[c].enabled);
        app::menus::detail::report_last_item("category:" + std::to_string(g) + ":" + std::to_string(c));
        ImGui::SameLine();
        text(list[c].name);
        ImGui::PopID();
      }
    }
    ImGui::PopID();
  }
}

void mod_list_ui(std::vector<mods::CategoryGroup>& categories, SharedMod& selected_mod, std::string& filter_text,
                 const ModActionSender& sender) {
  // Neither button has an action yet: no form or place for a mod configuration exists.
  ImGui::Button(with_id(app::menus::icon_label(ICON_SAVE_CONFIG, quillhaven_i18n::text("ui.mod_manager.save_config")),
                        "save_config")
                    .c_str());
  ImGui::SameLine();
  ImGui::Button(with_id(app::menus::icon_label(ICON_LOAD_CONFIG, quillhaven_i18n::text("ui.mod_manager.load_config")),
                        "load_config")
                    .c_str());
  ImGui::SameLine();
  // A negative width of almost zero stretches the field to the right edge.
  ImGui::SetNextItemWidth(-FLT_MIN);
  const std::string hint(quillhaven_i18n::text("ui.mod_manager.filter"));
  ImGui::InputTextWithHint("##mod_filter", hint.c_str(), &filter_text);
  app::menus::detail::report_last_item("mod_filter");

  // The catalogue is the one stored with the settings; nothing fetches one, so an empty one says so.
  if (catalogue_is_empty(categories)) {
    ImGui::PushTextWrapPos(0.0F);
    text(quillhaven_i18n::text("ui.mod_manager.no_catalogue"));
    ImGui::PopTextWrapPos();
    app::menus::detail::report_last_item("no_catalogue");
  }

  constexpr ImGuiTableFlags kTableFlags =
      ImGuiTableFlags_Resizable | ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV;
  // EndTable is called only when BeginTable returned true.
  if (!ImGui::BeginTable("mod_table", 4, kTableFlags)) return;
  ImGui::TableSetupScrollFreeze(0, 1);
  ImGui::TableSetupColumn("enabled", ImGuiTableColumnFlags_WidthFixed, kStartColumnWidth);
  ImGui::TableSetupColumn("name", ImGuiTableColumnFlags_WidthFixed, kStartColumnWidth);
  ImGui::TableSetupColumn("author", ImGuiTableColumnFlags_WidthFixed, kStartColumnWidth);
  ImGui::TableSetupColumn("category", ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableNextRow(ImGuiTableRowFlags_Headers, kHeaderRowHeight);
  for (const char* key : {"ui.mod_manager.column.enabled", "ui.mod_manager.column.name", "ui.mod_manager.column.author",
                          "ui.mod_manager.column.category"}) {
    ImGui::TableNextColumn();
    const std::string_view header = quillhaven_i18n::text(key);
    // The title is fitted to the column's present width, which the user can change.
    const std::string shown = app::ui_text::fitted_header_text(header, ImGui::GetContentRegionAvail().x);
    strong_text(shown);
    app::ui_text::header_tooltip(header, shown);
  }

  // Rebuilt each frame, so a change of filter or category shows without any invalidation.
  const auto rows = visible_mod_rows(categories, filter_text);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SharedMod& handle = rows[i].mod;
    ImGui::PushID(static_cast<int>(i));
    ImGui::TableNextRow(ImGuiTableRowFlags_None, kBodyRowHeight);
    bool clicked = false;
    // The lock is held while the row is drawn; clicked carries the result out so that the
    // selection is set after its release.
    handle->with([&](mods::ModInfo& mod) {
      ImGui::TableNextColumn();
      // The whole row reacts to the pointer; the checkbox drawn over it takes its own clicks.
      const ImVec2 start = ImGui::GetCursorPos();
      clicked =
          ImGui::Selectable("##row", false, ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap,
                            ImVec2(0.0F, kBodyRowHeight));
      app::menus::detail::report_last_item("row:" + std::to_string(i));
      // Goes back to the start of the cell, so the checkbox lies over the selectable instead of
      // below it.
      ImGui::SetCursorPos(start);
      if (ImGui::Checkbox("##enabled", &mod.enabled)) {
        send_copy(sender, mod, "failed to send mod info on mod_action_sender");
      }
      app::menus::detail::report_last_item("row_enabled:" + std::to_string(i));
      ImGui::TableNextColumn();
      text(mod.meta.name);
      ImGui::TableNextColumn();
      text(mod.meta.author);
      ImGui::TableNextColumn();
      text(mod.meta.category);
    });
    // Keeps a handle and not a row index, so the selection survives filtering.
    if (clicked) selected_mod = handle;
    ImGui::PopID();
  }
  ImGui::EndTable();
}

void mod_details_ui(const SharedMod& selected_mod, const DetailPorts& ports, const ModActionSender& sender) {
  if (!selected_mod) return;
  // The ports called in here run under the mod's lock, and the checkbox edits the same object as
  // the one in the table.
  selected_mod->with([&](mods::ModInfo& mod) {
    strong_text(mod.meta.name);
    ImGui::Separator();
    if (ImGui::Checkbox(
            with_id(std::string(quillhaven_i18n::text("ui.mod_manager.enabled")), "details_enabled").c_str(),
            &mod.enabled)) {
      send_copy(sender, mod, "failed to send selected mod on mod_action_sender");
    }
    app::menus::detail::report_last_item("details_enabled");
    ImGui::SameLine();
    if (link(app::menus::icon_label(ICON_MOD_HOME, quillhaven_i18n::text("ui.mod_manager.mod_home")), "mod_home")) {
      open_web_address(ports, mod.meta.repo_url);
    }
    if (mod.meta.discord_approval_url) {
      ImGui::SameLine();
      if (link(app::menus::icon_label(ICON_DISCORD_THREAD, quillhaven_i18n::text("ui.mod_manager.discord_thread")),
               "discord_thread")) {
        open_web_address(ports, *mod.meta.discord_approval_url);
      }
    }
    ImGui::Spacing();
    // Without a markdown port the description is shown as plain wrapped text.
    if (ports.markdown) {
      ports.markdown(mod.meta.description);
    } else {
      ImGui::PushTextWrapPos(0.0F);
      text(mod.meta.description);
      ImGui::PopTextWrapPos();
    }
    if (ports.preview_image) {
      for (std::size_t i = 0; i < mod.meta.preview_images.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        const ImVec2 avail = ImGui::GetContentRegionAvail();
        // The width is limited by the pane too, the height only by kPreviewMax.
        ports.preview_image(mod.meta.preview_images[i], std::min(avail.x, kPreviewMax), kPreviewMax);
        ImGui::PopID();
      }
    }
  });
}

// ports moves into the details body, the only one that uses it. The sender is taken from the
// viewer on each call, so none is stored here.
void install_mod_manager_bodies(app::main_tabs::TabBodies& bodies, DetailPorts ports) {
  bodies.mod_category_filters = [](app::main_tabs::AppTabViewer&, mods::ModManagerInfo& info) {
    mod_category_filters_ui(info.categories);
  };
  bodies.show_mod_table = [](app::main_tabs::AppTabViewer& viewer, mods::ModManagerInfo& info) {
    mod_list_ui(info.categories, info.selected_mod, info.filter_text, viewer.state.mod_action_sender);
  };
  bodies.mod_details = [ports = std::move(ports)](app::main_tabs::AppTabViewer& viewer, mods::ModManagerInfo& info) {
    mod_details_ui(info.selected_mod, ports, viewer.state.mod_action_sender);
  };
}

}  // namespace quillhaven::ui::mod_manager
