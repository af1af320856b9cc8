/*
 * Draws the file unpacker with Dear ImGui: panes to browse and filter the game's virtual files,
 * panes of content search hits, a build picker and the extract bar, and it starts the jobs that
 * write files out. The three entry points are hooked into the app by install_unpacker_bodies and
 * run as part of a frame. While the dock is drawn, the tables and bars record navigation and
 * searches in a DockRequests, which show_unpacker_dock applies once drawing is over. The
 * extraction queue is shared between the tables, the popover and the extract bar, and direct
 * access to its entries goes through its lock. Long jobs take their input by value and go to
 * ports.spawn, or run in place when it is not set; they answer through a channel, toasts or a
 * shared flag.
 */
#include "quillhaven/app/dock/widget_impl.hpp"
#include "quillhaven/app/repeated_widgets/repeated_widgets.hpp"
#include "quillhaven/app/status_area/status_area.hpp"
#include "quillhaven/app/ui_text/table_header.hpp"
#include "quillhaven/ui/file_unpacker/file_unpacker.hpp"
#include "quillhaven/ui/inspector/report_texts/cells.hpp"
#include "quillhaven_i18n/plural.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <krev_core/stderr_line.hpp>
#include <krev_core/utf8.hpp>

#include <imgui.h>
#include <imgui_stdlib.h>

#include <fmt/format.h>

#include <algorithm>
#include <shared_mutex>
#include <unordered_set>

namespace quillhaven::ui::file_unpacker {
namespace {

using Level = state::tab_state::Toast::Level;
using dovuzeruro::data::PrototypeKind;

// The list clippers work out scroll positions from this height, so rows must keep to it; a taller
// widget in one row would put the visible range out of step with what is drawn.
constexpr float kRowHeight = 22.0F;
constexpr float kHeaderHeight = 20.0F;

// Passes both ends of the view, so the text needs no terminating null and a '%' in a file name is
// not read as a format.
void text(std::string_view value) { ImGui::TextUnformatted(value.data(), value.data() + value.size()); }
void weak(std::string_view value) {
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  text(value);
  ImGui::PopStyleColor();
}
// Returns an owned string, so callers can join it to an icon glyph and pass c_str() to ImGui; the
// temporary lives until the end of the full call expression.
std::string tr(std::string_view key) { return std::string(quillhaven_i18n::text(key)); }

bool dark_look() { return !app::main_tabs::light_theme_in_effect(); }

// Splits 0xRRGGBB into channels from 0 to 1 with full opacity. For 0xF2727C the red byte is 0xF2 =
// 242, giving 242 / 255 = 0.949; green is 114 / 255 = 0.447 and blue 124 / 255 = 0.486.
ImVec4 rgb(std::uint32_t colour) {
  return ImVec4(static_cast<float>((colour >> 16) & 0xFF) / 255.0F, static_cast<float>((colour >> 8) & 0xFF) / 255.0F,
                static_cast<float>(colour & 0xFF) / 255.0F, 1.0F);
}
ImVec4 red() { return dark_look() ? rgb(0xF2727C) : rgb(0xA81F2A); }

void add_toast(state::tab_state::TabState& state, Level level, std::string message) {
  state.toasts->with([&](std::vector<state::tab_state::Toast>& list) {
    list.push_back(state::tab_state::Toast::make(level, std::move(message)));
  });
}

// The effective build: the picked one when it is loaded, else the current one.
std::optional<data::game_data::SharedBuildData> effective_build(state::tab_state::TabState& state,
                                                                UnpackerState& unpacker) {
  // A build number of 0 in unpacker_build stands for "none picked", as in pick_unpacker_build, and
  // the current build is then the one used.
  return app::main_tabs::unpacker_build(state.krev_data.get(), unpacker.unpacker_build, state.current_build);
}

// Takes a copy of the queue and hashes its paths, so that a table can look up each visible row
// without walking the queue. The set is a snapshot: a row queued during this frame shows its new
// state in the next one.
std::unordered_set<std::string> queued_paths(ExtractQueue& queue) {
  std::unordered_set<std::string> paths;
  for (const VirtualPath& entry : copy_queue(queue)) paths.insert(entry.fs_path());
  return paths;
}

// Moves the cursor by half the free space on both axes. In an area 400 wide, a text 100 wide
// starts 150 further right; when the text is larger than the area, the max with 0 keeps it from
// starting to the left of or above the cursor.
void centred_weak(std::string_view value) {
  const ImVec2 area = ImGui::GetContentRegionAvail();
  const ImVec2 size = ImGui::CalcTextSize(value.data(), value.data() + value.size());
  ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + std::max(0.0F, (area.x - size.x) / 2),
                             ImGui::GetCursorPosY() + std::max(0.0F, (area.y - size.y) / 2)));
  weak(value);
}

void spinner() {
  static constexpr std::string_view kFrames[] = {"|", "/", "-", "\\"};
  text(kFrames[static_cast<int>(ImGui::GetTime() * 8.0) % 4]);
  ImGui::SameLine();
}

// The pane's frame: what its body may ask of the tab.
struct PaneContext {
  // These are all references, valid for one show_unpacker_dock call. A callback that may run later
  // must not capture the context; it has to take copies or pointers to longer-lived objects.
  state::tab_state::TabState& state;
  UnpackerState& unpacker;
  UnpackerPorts& ports;
  // Filled while panes are drawn and applied afterwards, so a click does not change the dock or a
  // listing that is still being walked.
  DockRequests& requests;
};

// The context menus.

void view_menu_item(PaneContext& context, const VirtualPath& file) {
  if (ImGui::MenuItem(("\uE220 " + tr("ui.unpacker.view_contents")).c_str())) view_file_contents(context.ports, file);
}

// Has to be called right after the item it belongs to, since ImGui ties the popup to the last
// item. The explicit popup_id lets it work on plain text, which has no id of its own, and the
// caller's PushID keeps the rows' popups apart.
void attach_file_context_menu(PaneContext& context, const VirtualPath& file, bool assets_bin, const char* popup_id) {
  const std::string_view name = file.file_name();
  const FileMenu menu = file_menu_for(name, assets_bin);
  // Leaves before the popup is begun, so a file with no actions does not open an empty menu.
  // EndPopup is likewise reached only after a successful begin, as ImGui requires.
  if (menu == FileMenu::None) return;
  if (!ImGui::BeginPopupContextItem(popup_id)) return;
  if (menu == FileMenu::Prototype) {
    // Dereferenced without a test: this relies on file_menu_for answering Prototype only for names
    // that convertible_prototype recognises. Keep the two in agreement when adding a kind.
    const PrototypeKind kind = *convertible_prototype(name);
    if (ImGui::MenuItem(("\uE220 " + tr("ui.unpacker.view_as_json")).c_str())) {
      view_prototype_as_json(context.state, context.ports, file, kind);
    }
    if (ImGui::MenuItem(("\uE20C " + tr("ui.unpacker.extract_as_json")).c_str())) {
      extract_prototype_as_json(context.state, context.ports, file, kind);
    }
  } else {
    view_menu_item(context, file);
  }
  ImGui::EndPopup();
}

void search_hit_context_menu(PaneContext& context, const task::game_files::SearchEvent::Match& hit, bool assets_bin,
                             const char* popup_id) {
  if (!ImGui::BeginPopupContextItem(popup_id)) return;
  if (ImGui::MenuItem(("\uE256 " + tr("ui.unpacker.go_to_directory")).c_str())) {
    // A hit whose path yields no folder makes the menu item do nothing. Otherwise the flag in the
    // pair tells which of the two browsers, packages or assets bin, the request is for.
    if (auto folder = folder_of(hit.path)) {
      context.requests.navigate = std::pair{assets_bin, std::move(*folder)};
      context.requests.reset = assets_bin;
    }
  }
  view_menu_item(context, hit.file);
  ImGui::EndPopup();
}

// The cells shared by the tables.

void queue_check_box(ExtractQueue& queue, bool queued, const VirtualPath& entry) {
  // The checkbox edits a local copy of the snapshot's answer; the queue itself stays the source of
  // truth. Nothing is written unless the box was clicked in this frame, and then the entry is
  // added or removed by its path.
  bool ticked = queued;
  if (ImGui::Checkbox("##queued", &ticked)) {
    if (ticked) {
      push_unique_by_name(queue, entry);
    } else {
      remove_by_name(queue, entry.fs_path());
    }
  }
}

// Folders get a theme-dependent colour, files keep the current one. The push and the pop hang on
// the same condition, so the style stack stays balanced.
void icon_cell(std::string_view name, bool is_dir) {
  const std::string_view glyph = file_type_icon(name, is_dir);
  if (is_dir) ImGui::PushStyleColor(ImGuiCol_Text, rgb(folder_colour(dark_look())));
  text(glyph);
  if (is_dir) ImGui::PopStyleColor();
}

// A row-wide selectable that widgets drawn after it in the row take clicks from.
bool row_selectable(bool double_click) {
  // The selectable covers all columns, and the overlap flag lets the checkbox or button drawn
  // later in the row get its own clicks. Without it the selectable would swallow them.
  ImGuiSelectableFlags flags = ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap;
  if (double_click) flags |= ImGuiSelectableFlags_AllowDoubleClick;
  const bool clicked = ImGui::Selectable("##row", false, flags, ImVec2(0, kRowHeight));
  // Keeps the next widget in the same cell, on top of the selectable and with no gap. Last-item
  // queries still refer to the selectable until that widget is drawn, which the row context menus
  // depend on.
  ImGui::SameLine(0, 0);
  return clicked;
}

// Opens a table with a frozen header row; when it returns false the caller must not call EndTable.
// A width above 0 fixes a column and 0 lets it stretch. The resizable argument is the index of the
// one column the user may drag, or -1 for none: the hit table passes 2, which frees its 300-wide
// file column.
bool begin_file_table(const char* id, std::initializer_list<std::pair<const char*, float>> columns, int resizable) {
  const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY | ImGuiTableFlags_BordersInnerV |
                                (resizable >= 0 ? ImGuiTableFlags_Resizable : 0);
  if (!ImGui::BeginTable(id, static_cast<int>(columns.size()), flags)) return false;
  ImGui::TableSetupScrollFreeze(0, 1);
  int index = 0;
  // Columns are declared in a first pass because ImGui wants the whole setup before the first row
  // is submitted. The raw key serves as the column's internal name here; the second pass draws the
  // translated heading and leaves cells with a null key blank.
  for (const auto& [key, width] : columns) {
    ImGuiTableColumnFlags column = width > 0 ? ImGuiTableColumnFlags_WidthFixed : ImGuiTableColumnFlags_WidthStretch;
    if (index != resizable) column |= ImGuiTableColumnFlags_NoResize;
    ImGui::TableSetupColumn(key == nullptr ? "" : key, column, width > 0 ? width : 0.0F);
    ++index;
  }
  ImGui::TableNextRow(ImGuiTableRowFlags_Headers, kHeaderHeight);
  index = 0;
  for (const auto& [key, width] : columns) {
    ImGui::TableSetColumnIndex(index++);
    if (key != nullptr && key[0] != '\0') app::ui_text::table_header(quillhaven_i18n::text(key), false);
  }
  return true;
}

void folder_table(PaneContext& context, UnpackerBrowserTab& browser, const std::unordered_set<std::string>& queued) {
  if (!begin_file_table("unpacker_folder_table",
                        {{nullptr, 28},
                         {nullptr, 20},
                         {"ui.unpacker.column.name", 0},
                         {"ui.unpacker.column.size", 80},
                         {"ui.unpacker.column.type_col", 60}},
                        -1))
    return;
  // Only rows in view are submitted, so a folder with thousands of entries costs about as much per
  // frame as a short one. The height given here includes the vertical item spacing on top of
  // kRowHeight.
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(browser.folder_listing.size()), kRowHeight + ImGui::GetStyle().ItemSpacing.y);
  std::optional<std::string> open_folder;
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const app::main_tabs::DirectoryEntry& row = browser.folder_listing[static_cast<std::size_t>(i)];
      ImGui::PushID(i);
      ImGui::TableNextRow(0, kRowHeight);
      ImGui::TableSetColumnIndex(0);
      (void)row_selectable(row.is_dir);
      // Read now, while the selectable is still the last item. Once the button or checkbox below
      // is drawn, IsItemHovered answers for that widget instead.
      const bool row_double_clicked = ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
      if (ImGui::IsItemHovered()) {
        if (row.is_dir) {
          ImGui::SetTooltip("%s", tr("ui.unpacker.double_click_open").c_str());
        } else {
          ImGui::SetTooltip("%s", resource_path_text(row.path.fs_path()).c_str());
        }
      }
      if (!row.is_dir) attach_file_context_menu(context, row.path, browser.include_assets_bin, "row_menu");
      const bool is_queued = queued.contains(row.path.fs_path());
      if (row.is_dir) {
        // A folder is queued as a single entry, not as its files, and its button turns into a
        // remove button while that entry is in the queue.
        if (ImGui::SmallButton(is_queued ? "\uE4F8" : "\uE3D6")) {
          if (is_queued) {
            remove_by_name(*context.unpacker.extract_queue, row.path.fs_path());
          } else {
            push_unique_by_name(*context.unpacker.extract_queue, row.path);
          }
        }
        if (ImGui::IsItemHovered()) {
          ImGui::SetTooltip("%s", tr(is_queued ? "ui.unpacker.remove_from_queue" : "ui.unpacker.queue_folder").c_str());
        }
      } else {
        queue_check_box(*context.unpacker.extract_queue, is_queued, row.path);
      }
      // Asks about the widget just drawn on top of the row. Two quick clicks on a folder's queue
      // button are also a double click within the row, and this test keeps them from opening the
      // folder.
      const bool widget_hovered = ImGui::IsItemHovered();
      if (row.is_dir && row_double_clicked && !widget_hovered) open_folder = row.path.fs_path();
      ImGui::TableSetColumnIndex(1);
      icon_cell(row.name, row.is_dir);
      ImGui::TableSetColumnIndex(2);
      text(row.name);
      if (!row.is_dir) attach_file_context_menu(context, row.path, browser.include_assets_bin, "name_menu");
      ImGui::TableSetColumnIndex(3);
      if (!row.is_dir && row.size) weak(size_text(*row.size));
      ImGui::TableSetColumnIndex(4);
      weak(row.is_dir ? std::string_view("Folder") : quillhaven_viewmodel::unpacker::file_kind_for_name(row.name));
      ImGui::PopID();
    }
  }
  ImGui::EndTable();
  // Sent after the table is closed. The path was copied out of the row, so the request does not
  // depend on folder_listing staying as it is.
  if (open_folder) context.requests.navigate = std::pair{browser.include_assets_bin, std::move(*open_folder)};
}

void filter_table(PaneContext& context, UnpackerBrowserTab& browser, const std::unordered_set<std::string>& queued) {
  const app::main_tabs::FilterMatches& matches = *browser.filter_matches;
  if (!begin_file_table("unpacker_filter_table",
                        {{nullptr, 28},
                         {nullptr, 20},
                         {"ui.unpacker.column.path", 0},
                         {"ui.unpacker.column.size", 80},
                         {"ui.unpacker.column.type_col", 60}},
                        -1))
    return;
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(matches.indexes.size()), kRowHeight + ImGui::GetStyle().ItemSpacing.y);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      // The row number leads to a position in the listing the filter ran on, so entries are looked
      // up in matches.listing and not in the browser's current listing.
      const std::uint32_t index = matches.indexes[static_cast<std::size_t>(i)];
      ImGui::PushID(i);
      ImGui::TableNextRow(0, kRowHeight);
      const auto entry = matches.listing->file_path(index);
      // An index that no longer resolves leaves an empty row. TableNextRow has already run, so the
      // row still takes its height and the clipper's count holds; PopID must be called here
      // because continue skips the one at the end.
      if (!entry) {
        ImGui::PopID();
        continue;
      }
      ImGui::TableSetColumnIndex(0);
      const bool row_clicked = row_selectable(false);
      attach_file_context_menu(context, *entry, browser.include_assets_bin, "row_menu");
      queue_check_box(*context.unpacker.extract_queue, queued.contains(entry->fs_path()), *entry);
      // A single click on a filter result asks for the folder that holds the file, while a click
      // on the checkbox goes to the checkbox, as it overlaps the row.
      if (row_clicked) {
        if (auto folder = folder_of(entry->fs_path())) {
          context.requests.navigate = std::pair{browser.include_assets_bin, std::move(*folder)};
          context.requests.reset = browser.include_assets_bin;
        }
      }
      ImGui::TableSetColumnIndex(1);
      icon_cell(entry->file_name(), false);
      ImGui::TableSetColumnIndex(2);
      text(resource_path_text(matches.listing->path_text(index)));
      attach_file_context_menu(context, *entry, browser.include_assets_bin, "path_menu");
      ImGui::TableSetColumnIndex(3);
      if (auto metadata = entry->metadata()) weak(size_text(metadata->len));
      ImGui::TableSetColumnIndex(4);
      weak(quillhaven_viewmodel::unpacker::file_kind_for_name(entry->file_name()));
      ImGui::PopID();
    }
  }
  ImGui::EndTable();
}

void hit_table(PaneContext& context, UnpackerSearchTab& search, const std::unordered_set<std::string>& queued) {
  if (!begin_file_table("unpacker_hit_table",
                        {{nullptr, 28},
                         {nullptr, 20},
                         {"ui.unpacker.column.file", 300},
                         {"ui.unpacker.column.offset", 70},
                         {"ui.unpacker.column.context", 0}},
                        2))
    return;
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(search.results.size()), kRowHeight + ImGui::GetStyle().ItemSpacing.y);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const auto& hit = search.results[static_cast<std::size_t>(i)];
      ImGui::PushID(i);
      ImGui::TableNextRow(0, kRowHeight);
      ImGui::TableSetColumnIndex(0);
      (void)row_selectable(false);
      search_hit_context_menu(context, hit, search.from_assets_bin, "row_menu");
      queue_check_box(*context.unpacker.extract_queue, queued.contains(hit.file.fs_path()), hit.file);
      ImGui::TableSetColumnIndex(1);
      icon_cell(hit.file.file_name(), false);
      ImGui::TableSetColumnIndex(2);
      // Both ends of a long path tell files apart, so it is cut in the middle.
      const std::string path = resource_path_text(hit.path);
      // Widths are measured with the current font against the space left in the cell, so the cut
      // follows the column as the user resizes it.
      const std::string shown = elide_middle(path, ImGui::GetContentRegionAvail().x, [](std::string_view part) {
        return ImGui::CalcTextSize(part.data(), part.data() + part.size()).x;
      });
      text(shown);
      // The full path is offered only when something was cut out. The hover test must come
      // straight after the text, or it would ask about another item.
      if (shown != path && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", path.c_str());
      ImGui::TableSetColumnIndex(3);
      weak(offset_text(hit.offset));
      ImGui::TableSetColumnIndex(4);
      weak(context_display_text(hit.snippet));
      ImGui::PopID();
    }
  }
  ImGui::EndTable();
}

// The browser's controls.

void path_bar(PaneContext& context, const UnpackerBrowserTab& browser, std::string_view shown) {
  app::repeated_widgets::WrapRow row("path_bar");
  row.item();
  if (ImGui::SmallButton("\uE256 res")) context.requests.navigate = std::pair{browser.include_assets_bin, "/"};
  std::string built;
  std::size_t start = 0;
  int index = 0;
  // Walks the path segment by segment and lets built grow with it. For "/gui/maps" the first
  // segment is empty and skipped, then "gui" gives "/gui" and "maps" gives "/gui/maps". At the
  // last segment slash becomes 9, the size, so start becomes 10 and the loop ends.
  while (start <= shown.size()) {
    std::size_t slash = shown.find('/', start);
    if (slash == std::string_view::npos) slash = shown.size();
    const std::string_view segment = shown.substr(start, slash - start);
    start = slash + 1;
    if (segment.empty()) continue;
    built += "/";
    built += segment;
    // A deep path goes on over further lines; each segment keeps its chevron.
    row.item();
    ImGui::BeginGroup();
    text("\uE5CC");
    ImGui::SameLine();
    // Two folders on the path may share a name, as in "/a/b/a", and their buttons would then share
    // an ImGui id. The running index keeps them distinct.
    ImGui::PushID(index++);
    const std::string label = std::string(segment) + "##segment";
    if (ImGui::SmallButton(label.c_str())) context.requests.navigate = std::pair{browser.include_assets_bin, built};
    ImGui::PopID();
    ImGui::EndGroup();
  }
}

void browser_side_panel(PaneContext& context, UnpackerBrowserTab& browser, const char* kind) {
  text("\uE152");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-1);
  if (ImGui::InputTextWithHint("##filter", quillhaven_i18n::text("ui.unpacker.filter_files").data(),
                               &browser.filter_text)) {
    // Marks the matches as out of date; browser_body runs the filter again at the start of the
    // next frame. Until then the old matches are still there to draw.
    browser.applied_filter.reset();
  }
  ImGui::Separator();
  // Room kept for the search block under the tree: two input rows, one line of text and 8 pixels
  // of slack. The tree gets the rest but at least 1 pixel, because ImGui reads a child height of 0
  // or less as relative to the space left.
  const float search_height = ImGui::GetFrameHeightWithSpacing() * 2 + ImGui::GetTextLineHeightWithSpacing() + 8;
  ImGui::BeginChild(fmt::format("folder_tree_scroll_{}", kind).c_str(),
                    ImVec2(0, std::max(1.0F, ImGui::GetContentRegionAvail().y - search_height)), false);
  if (browser.folder_tree) {
    // The tree works on a copy, and the browser's folder is replaced only if the choice differs.
    // With no folder set the central panel shows "/", while the tree still sees that nothing is
    // chosen.
    std::optional<std::string> chosen = browser.current_folder;
    ui::inspector::report_texts::resource_folder_tree(chosen, &*browser.folder_tree, kind, dark_look());
    if (chosen != browser.current_folder) browser.current_folder = std::move(chosen);
  }
  ImGui::EndChild();
  ImGui::BeginChild(fmt::format("browser_content_search_{}", kind).c_str(), ImVec2(0, 0), false);
  ImGui::Dummy(ImVec2(0, 2));
  text(quillhaven_i18n::text("ui.unpacker.search_in_files"));
  text("\uE8B6");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-1);
  ImGui::InputTextWithHint("##search", quillhaven_i18n::text("ui.unpacker.search_hint").data(), &browser.search_query);
  // Enter ends the edit, so both conditions hold in the same frame. Leaving the field by a click
  // elsewhere also deactivates it, but without the key no search is started.
  if (ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter))) {
    context.requests.search = browser.include_assets_bin;
  }
  ImGui::Dummy(ImVec2(20, 0));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-1);
  ImGui::InputTextWithHint("##path_filter", quillhaven_i18n::text("ui.unpacker.path_filter_hint").data(),
                           &browser.path_filter);
  ImGui::EndChild();
}

void browser_central_panel(PaneContext& context, UnpackerBrowserTab& browser) {
  const std::string shown = browser.current_folder.value_or("/");
  // The length is counted in bytes, not characters: "ab" keeps the folder view and "abc" switches
  // to results, but two Cyrillic letters take four bytes in UTF-8 and already pass. browser_body
  // uses the same limit to fill filter_matches, so the two must change together.
  if (browser.filter_text.size() >= 3) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_Text));
    text(fmt::format("\uE152 Filter: \"{}\"", browser.filter_text));
    ImGui::PopStyleColor();
    ImGui::Separator();
    if (!browser.filter_matches) return;
    const auto queued = queued_paths(*context.unpacker.extract_queue);
    weak(fmt::format("{} results", browser.filter_matches->indexes.size()));
    if (!browser.filter_matches->indexes.empty()) {
      ImGui::SameLine();
      if (ImGui::SmallButton(("\uE896 " + tr("ui.unpacker.queue_all")).c_str())) {
        ExtractQueue& queue = *context.unpacker.extract_queue;
        // The whole batch goes in under one lock, so another holder of the lock sees either none
        // or all of it. Entries whose path is already queued are skipped; the search is linear, so
        // the cost grows with matches times queue length.
        std::lock_guard lock(queue.lock);
        for (const std::uint32_t index : browser.filter_matches->indexes) {
          auto entry = browser.filter_matches->listing->file_path(index);
          if (!entry) continue;
          if (std::ranges::none_of(queue.entries, [&](const VirtualPath& queued_entry) {
                return queued_entry.fs_path() == entry->fs_path();
              }))
            queue.entries.push_back(std::move(*entry));
        }
      }
    }
    ImGui::Separator();
    filter_table(context, browser, queued);
    return;
  }
  path_bar(context, browser, shown);
  ImGui::Separator();
  if (!browser.file_system) return;
  // The directory is read again only when the shown path differs from the one last listed, which
  // spares a read per frame. Whoever swaps the file system under the same path must also clear
  // listing_path, or the old rows stay.
  if (browser.listing_path != shown) {
    browser.folder_listing = quillhaven_viewmodel::unpacker::list_directory(*browser.file_system, shown);
    browser.listing_path = shown;
  }
  const auto queued = queued_paths(*context.unpacker.extract_queue);
  if (browser.folder_listing.empty()) {
    centred_weak(quillhaven_i18n::text("ui.unpacker.empty_directory"));
    return;
  }
  const auto files = std::ranges::count_if(browser.folder_listing, [](const auto& row) { return !row.is_dir; });
  if (files > 0) {
    weak(quillhaven_i18n::fill_placeholders(
        quillhaven_i18n::plural_text("ui.unpacker.folder_items", browser.folder_listing.size()),
        {{"count", std::to_string(browser.folder_listing.size())}}));
    ImGui::SameLine();
    if (ImGui::SmallButton(("\uE896 " + tr("ui.unpacker.queue_all_files")).c_str())) {
      for (const auto& row : browser.folder_listing) push_unique_by_name(*context.unpacker.extract_queue, row.path);
    }
    ImGui::Separator();
  }
  folder_table(context, browser, queued);
}

void browser_body(PaneContext& context, UnpackerBrowserTab& browser) {
  // The kind goes into the child and table ids, so the package browser and the assets bin browser
  // keep separate scroll positions and column widths.
  const char* kind = browser.include_assets_bin ? "assetsbin" : "pkg";
  const float height = ImGui::GetContentRegionAvail().y;
  // The order of these exits matters: a pending load is shown as loading even though its file
  // system may not be set yet, and an error is shown in preference to the plain "no game data"
  // text. The panels below run only when none of the three holds.
  if (browser.assets_bin_pending && browser.include_assets_bin) {
    ImGui::Dummy(ImVec2(0, std::max(0.0F, height / 2 - 20)));
    spinner();
    weak(quillhaven_i18n::text("ui.unpacker.loading_assets"));
    return;
  }
  if (browser.error) {
    ImGui::Dummy(ImVec2(0, std::max(0.0F, height / 2 - 10)));
    ImGui::PushStyleColor(ImGuiCol_Text, red());
    text(quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.unpacker.load_failed"),
                                            {{"error", *browser.error}}));
    ImGui::PopStyleColor();
    return;
  }
  if (!browser.file_system) {
    ImGui::Dummy(ImVec2(0, std::max(0.0F, height / 2 - 10)));
    weak(quillhaven_i18n::text("ui.unpacker.no_game_data"));
    return;
  }
  // The filter runs once per change of its text, not every frame.
  if (browser.filter_text.size() >= 3) {
    // If the file listing is not there yet, applied_filter is left as it was, so the test succeeds
    // again next frame and the filter runs as soon as the listing arrives.
    if ((!browser.applied_filter || *browser.applied_filter != browser.filter_text) && browser.file_listing) {
      // The listing is stored next to the indexes because they are positions in that very listing
      // and mean nothing in another one.
      browser.filter_matches =
          app::main_tabs::FilterMatches{browser.file_listing->filter(browser.filter_text), browser.file_listing};
      browser.applied_filter = browser.filter_text;
    }
  } else if (browser.filter_matches) {
    // Text shorter than the limit drops the results. applied_filter goes too, so typing the same
    // filter again later runs it afresh.
    browser.filter_matches.reset();
    browser.applied_filter.reset();
  }
  if (!ImGui::BeginTable(fmt::format("browser_{}", kind).c_str(), 2,
                         ImGuiTableFlags_Resizable | ImGuiTableFlags_BordersInnerV, ImVec2(0, height))) {
    return;
  }
  ImGui::TableSetupColumn(fmt::format("browser_folder_tree_{}", kind).c_str(), ImGuiTableColumnFlags_WidthFixed,
                          260.0F);
  ImGui::TableSetupColumn("central", ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableNextRow(0, height);
  ImGui::TableSetColumnIndex(0);
  ImGui::BeginChild("side", ImVec2(std::max(96.0F, ImGui::GetContentRegionAvail().x), height - 4), false);
  browser_side_panel(context, browser, kind);
  ImGui::EndChild();
  ImGui::TableSetColumnIndex(1);
  ImGui::BeginChild("central", ImVec2(0, height - 4), false);
  browser_central_panel(context, browser);
  ImGui::EndChild();
  ImGui::EndTable();
}

void search_body(PaneContext& context, UnpackerSearchTab& search) {
  if (search.running()) {
    spinner();
    weak(fmt::format("{}/{} files, {} hits", search.progress.searched, search.progress.total, search.results.size()));
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Text, red());
    // Only raises the flag shared with the search. The pane goes on showing progress until
    // search.running() turns false.
    if (ImGui::SmallButton("\uE4F8")) search.cancel->store(true);
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr("ui.unpacker.stop_search_tooltip").c_str());
    const float fraction =
        search.progress.total == 0
            ? 0.0F
            : std::min(1.0F, static_cast<float>(search.progress.searched) / static_cast<float>(search.progress.total));
    ImGui::ProgressBar(fraction, ImVec2(-1, 0),
                       fmt::format("{}/{} files", search.progress.searched, search.progress.total).c_str());
  } else {
    weak(fmt::format("{} hits in {} files searched", search.results.size(), search.progress.total));
  }
  if (search.truncated) {
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Text, red());
    text(quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.unpacker.search_truncated"),
                                            {{"count", std::to_string(task::game_files::kSearchHitLimit)}}));
    ImGui::PopStyleColor();
  }
  ImGui::Separator();
  if (!search.results.empty()) {
    // The snapshot of queued paths is taken only when there are hits to draw. Hits are listed
    // while the search still runs, but "no matches" waits until it has ended.
    hit_table(context, search, queued_paths(*context.unpacker.extract_queue));
  } else if (!search.running()) {
    centred_weak(quillhaven_i18n::text("ui.unpacker.no_matches"));
  }
}

// Adapts the panes to the dock widget, which calls back for titles, ids and contents. A pane holds
// either a search or a browser, and ui picks the body by which one is present.
class UnpackerPaneViewer final : public app::dock::TabViewer<UnpackerPane> {
 public:
  explicit UnpackerPaneViewer(PaneContext& context) : context_(context) {}
  std::string title(UnpackerPane& tab) override { return pane_title(tab); }
  std::uint64_t id(const UnpackerPane& tab) override { return pane_id(tab); }
  bool closeable(const UnpackerPane& tab) override { return pane_closeable(tab); }
  bool on_close(UnpackerPane& tab) override {
    // Closing a search pane also asks its search to stop, since nobody would see further hits.
    // Returning true lets the pane close at once, without waiting for that.
    if (auto* search = std::get_if<UnpackerSearchTab>(&tab.value)) search->cancel->store(true);
    return true;
  }
  void ui(UnpackerPane& tab) override {
    if (auto* search = std::get_if<UnpackerSearchTab>(&tab.value)) {
      search_body(context_, *search);
    } else {
      browser_body(context_, std::get<UnpackerBrowserTab>(tab.value));
    }
  }

 private:
  // Held by reference, so the context must outlive the viewer. In show_unpacker_dock it is
  // declared first and therefore destroyed after it.
  PaneContext& context_;
};

void queue_popover(UnpackerState& unpacker, ImVec2 anchor) {
  // The pivot (0, 1) pins the window's lower left corner 8 pixels above the queue button, so the
  // popover grows upwards from the bar as its content gets taller.
  ImGui::SetNextWindowPos(ImVec2(anchor.x, anchor.y - 8), ImGuiCond_Always, ImVec2(0, 1));
  ImGui::SetNextWindowSizeConstraints(ImVec2(400, 300), ImVec2(FLT_MAX, FLT_MAX));
  ImGui::Begin("extract_queue_popover", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing);
  text(quillhaven_i18n::text("ui.unpacker.extraction_queue"));
  const std::string clear = "\uE4A6 " + tr("ui.unpacker.clear_all");
  ImGui::SameLine(std::max(ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize(clear.c_str()).x, 200.0F));
  ExtractQueue& queue = *unpacker.extract_queue;
  if (ImGui::SmallButton(clear.c_str())) {
    {
      // The inner scope gives the lock back before the list below takes it again. Holding it
      // across both would lock the same mutex twice on one thread.
      std::lock_guard lock(queue.lock);
      queue.entries.clear();
    }
    unpacker.show_extract_queue = false;
  }
  ImGui::BeginChild("extract_queue_list", ImVec2(400, 250), false);
  {
    std::lock_guard lock(queue.lock);
    // Erasing inside the loop would invalidate the iteration, so the click only notes the path.
    // The entry is erased after the loop, still under the same lock.
    std::optional<std::string> removed;
    int index = 0;
    for (const VirtualPath& entry : queue.entries) {
      ImGui::PushID(index++);
      const bool is_dir = entry.is_dir().value_or(false);
      icon_cell(entry.file_name(), is_dir);
      ImGui::SameLine();
      text(resource_path_text(entry.fs_path()));
      ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - 24, 40.0F));
      if (ImGui::SmallButton("\uE4F8")) removed = entry.fs_path();
      ImGui::PopID();
    }
    if (removed) std::erase_if(queue.entries, [&](const VirtualPath& entry) { return entry.fs_path() == *removed; });
  }
  ImGui::EndChild();
  ImGui::End();
}

void game_params_menu(app::main_tabs::AppTabViewer& viewer, UnpackerPorts& ports) {
  // A menu row: the translation key of its label, the file name suggested in the save dialog, the
  // format to write, and whether only the base entry is wanted.
  struct Item {
    const char* key;
    const char* name;
    GameParamsFormat format;
    bool base_only;
  };
  static constexpr Item kItems[] = {
      {"ui.unpacker.base_as_json", "GameParams.json", GameParamsFormat::Json, true},
      {"ui.unpacker.as_json", "GameParams.json", GameParamsFormat::Json, false},
      {"ui.unpacker.as_cbor", "GameParams.cbor", GameParamsFormat::Cbor, false},
      {"ui.unpacker.as_json_minimal", "MinGameParams.json", GameParamsFormat::MinimalJson, false},
      {"ui.unpacker.as_cbor_minimal", "MinGameParams.cbor", GameParamsFormat::MinimalCbor, false},
  };
  for (const Item& item : kItems) {
    if (!ImGui::MenuItem(tr(item.key).c_str())) continue;
    if (!ports.save_file) continue;
    // A build without a base entry is told so before it is asked where to write one.
    if (item.base_only) {
      // This path takes several frames: the check gets the base_params_found flag,
      // ask_base_params_file looks at that flag from the extract bar, and only then is the user
      // asked for a file.
      request_base_params_export(viewer.state, viewer.tabs.unpacker, ports);
      continue;
    }
    // The callback may run after this frame, so it holds pointers to the state, the unpacker and
    // the ports, which must all still exist by then. The item is copied in.
    state::tab_state::TabState* state = &viewer.state;
    UnpackerState* unpacker = &viewer.tabs.unpacker;
    UnpackerPorts* raw = &ports;
    ports.save_file(item.name, [state, unpacker, raw, item](const std::filesystem::path& chosen) {
      start_game_params_export(*state, *unpacker, *raw, chosen, item.format, item.base_only);
    });
  }
}

}  // namespace

std::shared_ptr<std::atomic<bool>> status_stop_flag() {
  // The status area's flag lives for the whole program.
  return std::shared_ptr<std::atomic<bool>>(std::shared_ptr<void>(), &app::status_area::extraction_stop_requested());
}

void pick_unpacker_build(state::tab_state::TabState& state, UnpackerState& unpacker, std::uint32_t build,
                         UnpackerPorts& ports) {
  // With unpacker_build at 0 and a current build of 100, the shown build is 100. Picking 100 then
  // returns early and leaves the 0 in place, so the unpacker keeps following the current build
  // instead of being pinned to it.
  const std::uint32_t shown = unpacker.unpacker_build != 0 ? unpacker.unpacker_build : state.current_build;
  if (build == shown) return;
  unpacker.unpacker_build = build;
  // The browser tabs hold data of the former build and are reset before the new one is asked for.
  // resolve_build is called only when the build is not cached already.
  app::main_tabs::reset_browser_tabs(unpacker);
  const bool cached = state.krev_data && state.krev_data->cached_build(build).has_value();
  if (!cached && ports.resolve_build) ports.resolve_build(state, build);
}

namespace {

// One entry per build in the list's order; the build picked this frame, if any.
std::optional<std::uint32_t> unpacker_version_entries(const state::tab_state::TabState& state,
                                                      const std::vector<std::uint32_t>& builds, std::uint32_t shown) {
  std::optional<std::uint32_t> picked;
  for (const std::uint32_t build : builds) {
    (void)state.krev_data->cached_build(build);
    if (ImGui::Selectable(std::to_string(build).c_str(), build == shown)) picked = build;
  }
  return picked;
}

// "Version:" and the combo box of the builds; the build picked this frame, if any.
std::optional<std::uint32_t> unpacker_version_combo(const state::tab_state::TabState& state,
                                                    const std::vector<std::uint32_t>& builds, std::uint32_t shown) {
  text(quillhaven_i18n::text("ui.unpacker.version"));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(160);
  std::optional<std::uint32_t> picked;
  // The list is drawn only while the combo is open, and EndCombo may be called only in that case.
  // In other frames picked stays empty and nothing changes.
  if (ImGui::BeginCombo("##browser_version_select", std::to_string(shown).c_str())) {
    picked = unpacker_version_entries(state, builds, shown);
    ImGui::EndCombo();
  }
  return picked;
}

}  // namespace

void unpacker_version_selector(app::main_tabs::AppTabViewer& viewer, UnpackerPorts& ports) {
  state::tab_state::TabState& state = viewer.state;
  UnpackerState& unpacker = viewer.tabs.unpacker;
  // unpacker_version_entries uses krev_data without testing it, so this return has to stay ahead
  // of the combo.
  if (!state.krev_data) return;
  const std::vector<std::uint32_t> builds = builds_newest_first(state.available_builds);
  const std::uint32_t shown = unpacker.unpacker_build != 0 ? unpacker.unpacker_build : state.current_build;
  if (const auto picked = unpacker_version_combo(state, builds, shown))
    pick_unpacker_build(state, unpacker, *picked, ports);
}

void show_unpacker_dock(app::main_tabs::AppTabViewer& viewer, UnpackerPorts& ports) {
  UnpackerState& unpacker = viewer.tabs.unpacker;
  // Starts empty in each frame, so a request is acted on once and not repeated.
  DockRequests requests;
  PaneContext context{viewer.state, unpacker, ports, requests};
  UnpackerPaneViewer panes(context);
  app::dock::DockOptions options;
  options.id = "unpacker_dock";
  (void)app::dock::show_dock(unpacker.dock, panes, options);
  // Runs after show_dock has finished with the panes, because opening or changing a tab while the
  // dock walks its tree would alter what is being drawn. Without a start_search port the built-in
  // search is used.
  apply_dock_requests(unpacker, requests, viewer.state.gui_context,
                      ports.start_search ? ports.start_search : SearchStarter(task::game_files::start_vfs_search));
}

void show_unpacker_extract_bar(app::main_tabs::AppTabViewer& viewer, UnpackerPorts& ports) {
  state::tab_state::TabState& state = viewer.state;
  UnpackerState& unpacker = viewer.tabs.unpacker;
  std::size_t queued = 0;
  {
    // The lock is held just long enough to read the count. queue_popover and start_extraction take
    // it themselves further down, so it must be free by then.
    std::lock_guard lock(unpacker.extract_queue->lock);
    queued = unpacker.extract_queue->entries.size();
  }
  std::string output_dir;
  {
    auto lock = state.settings->read();
    output_dir = state.settings->value().output_dir;
  }
  // Polled here in each frame the bar is drawn; this is where the answer of the base entry check
  // turns into a save dialog.
  ask_base_params_file(state, unpacker, ports);
  app::repeated_widgets::WrapRow row("extract_bar");
  row.item();
  if (ImGui::Button(("\uE248 " + tr("ui.unpacker.game_params")).c_str())) ImGui::OpenPopup("game_params_menu");
  if (ImGui::BeginPopup("game_params_menu")) {
    game_params_menu(viewer, ports);
    ImGui::EndPopup();
  }
  row.item();
  const bool running = ports.extraction_running && ports.extraction_running->load();
  // Extraction needs something queued, a folder to write to and no other run in progress. The
  // button is only the first barrier: start_extraction claims the running flag itself.
  ImGui::BeginDisabled(queued == 0 || output_dir.empty() || running);
  if (ImGui::Button(extract_button_label(queued).c_str())) start_extraction(state, unpacker, ports);
  ImGui::EndDisabled();
  row.item();
  ImGui::Checkbox(tr("ui.unpacker.decode_prototypes").c_str(), &unpacker.decode_prototypes);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr("ui.unpacker.decode_prototypes_tooltip").c_str());
  row.item();
  if (ImGui::Button(queue_button_label(queued).c_str())) unpacker.show_extract_queue = !unpacker.show_extract_queue;
  // Must directly follow the queue button, as it reads the rectangle of the last item drawn.
  const ImVec2 anchor = ImGui::GetItemRectMin();
  // An empty queue hides the popover but leaves the flag alone, so it can come back when something
  // is queued again. The count is the one read at the top of this function.
  if (unpacker.show_extract_queue && queued > 0) queue_popover(unpacker, anchor);
  row.item();
  weak("|");
  row.item();
  if (ImGui::Button(("\uE2C8 " + tr("ui.unpacker.browse")).c_str()) && ports.pick_folder) {
    // The callback gets its own copy of the settings handle, so it does not need state to be
    // around when the folder has been chosen.
    auto settings = state.settings;
    ports.pick_folder([settings](const std::filesystem::path& folder) {
      auto lock = settings->write();
      settings->value().output_dir = folder.string();
    });
  }
  // The folder field takes the rest of its line, never less than this.
  constexpr float kLeastOutputFieldWidth = 160.0F;
  row.item(kLeastOutputFieldWidth);
  ImGui::SetNextItemWidth(-1);
  // The field edits a copy, and the write lock is taken only in frames where the text changed. The
  // read lock from above has been released by then, so the two do not block each other.
  std::string edited = output_dir;
  if (ImGui::InputTextWithHint("##output_dir", quillhaven_i18n::text("ui.unpacker.output_dir_hint").data(), &edited)) {
    auto lock = state.settings->write();
    state.settings->value().output_dir = edited;
  }
}

void start_extraction(state::tab_state::TabState& state, UnpackerState& unpacker, UnpackerPorts& ports) {
  // Tests and claims the flag in one atomic step, so two callers cannot both start. From here on,
  // each way out has to clear it: the empty-queue branch does so directly, the job through its
  // Clear guard.
  if (ports.extraction_running->exchange(true)) {
    add_toast(state, Level::Warning, tr("ui.unpacker.extraction_running"));
    return;
  }
  // The job works on a copy, so the queue can be edited while files are being written without
  // affecting this run.
  std::vector<VirtualPath> entries = copy_queue(*unpacker.extract_queue);
  std::filesystem::path root;
  {
    auto lock = state.settings->read();
    // Output goes into a "res" folder below the chosen one: "/out" becomes "/out/res".
    root = std::filesystem::path(state.settings->value().output_dir) / "res";
  }
  auto [sender, receiver] =
      util::ui_channel::ui_channel_with_repaint<ExtractionMessage>(state.gui_context, std::chrono::milliseconds(100));
  if (ports.watch_progress) ports.watch_progress(std::move(receiver));
  // No other extraction runs, so clearing the flag cannot undo a Stop meant for one.
  if (ports.cancel) ports.cancel->store(false);
  // The receiver has already been handed to watch_progress, so Finished is sent even though there
  // is nothing to do; otherwise the watcher would wait for an end that no job reports. The running
  // flag is released first.
  if (entries.empty()) {
    ports.extraction_running->store(false);
    (void)sender.send(ExtractionMessage{ExtractionMessage::Finished{}});
    return;
  }
  ExtractionJob job{std::move(entries), std::move(root), unpacker.decode_prototypes, std::move(sender), ports.cancel};
  auto body = [job = std::move(job), toasts = state.toasts, running = ports.extraction_running]() mutable {
    // Clears the running flag when the body is left, by return or by exception, so a failed run
    // does not block later ones. It shares ownership of the flag, which therefore lives as long as
    // the job does.
    struct Clear {
      std::shared_ptr<std::atomic<bool>> flag;
      ~Clear() { flag->store(false); }
    } clear{running};
    vfs_extract_thread(std::move(job), std::move(toasts));
  };
  if (ports.spawn) {
    // The body moves its job out when it runs, so it can be called once only. Without a spawn port
    // it runs right here and blocks the caller until extraction ends.
    ports.spawn("vfs-extract", std::move(body));
  } else {
    body();
  }
}

namespace {

// The effective build's parameter file and metadata; none (with a toast) without a build or the file.
std::optional<std::pair<VirtualPath, std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider>>>
game_params_source(state::tab_state::TabState& state, UnpackerState& unpacker) {
  const auto build = effective_build(state, unpacker);
  if (!build) {
    add_toast(state, Level::Warning, tr("ui.unpacker.load_a_build"));
    return std::nullopt;
  }
  // The shared lock covers both the path lookup and the copy of the metadata pointer. The results
  // are returned by value, so the export can use them after the lock is gone, while other readers
  // are not held up.
  std::shared_lock lock((*build)->lock);
  auto joined = (*build)->data.vfs.join("content/GameParams.data");
  if (!joined) {
    add_toast(state, Level::Error,
              quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.unpacker.export_failed"),
                                                 {{"reason", joined.error().to_string()}}));
    return std::nullopt;
  }
  return std::pair(std::move(*joined), (*build)->data.game_metadata);
}

}  // namespace

void request_base_params_export(state::tab_state::TabState& state, UnpackerState& unpacker, UnpackerPorts& ports) {
  // On failure game_params_source has already shown a toast, so a plain return is enough.
  auto found = game_params_source(state, unpacker);
  if (!found) return;
  auto body = [source = std::move(found->first), toasts = state.toasts, flag = ports.base_params_found]() mutable {
    check_base_game_params_thread(std::move(source), std::move(toasts), std::move(flag));
  };
  if (ports.spawn) {
    ports.spawn("check-game-params", std::move(body));
  } else {
    body();
  }
}

void ask_base_params_file(state::tab_state::TabState& state, UnpackerState& unpacker, UnpackerPorts& ports) {
  // exchange takes the answer and clears it in one step, so one check opens one dialog and not one
  // per frame. It comes before the save_file test, so an answer is used up even when there is no
  // dialog to show.
  if (!ports.base_params_found || !ports.base_params_found->exchange(false) || !ports.save_file) return;
  state::tab_state::TabState* shown = &state;
  UnpackerState* raw_unpacker = &unpacker;
  UnpackerPorts* raw = &ports;
  ports.save_file("GameParams.json", [shown, raw_unpacker, raw](const std::filesystem::path& chosen) {
    start_game_params_export(*shown, *raw_unpacker, *raw, chosen, GameParamsFormat::Json, true);
  });
}

void start_game_params_export(state::tab_state::TabState& state, UnpackerState& unpacker, UnpackerPorts& ports,
                              const std::filesystem::path& output, GameParamsFormat format, bool base_only) {
  auto [sender, receiver] = util::ui_channel::ui_channel_with_context<ExtractionMessage>(state.gui_context);
  auto found = game_params_source(state, unpacker);
  if (!found) return;
  // The source is looked up when the file has been chosen, not when the menu was clicked, so the
  // export uses the build in effect at that moment.
  std::optional<VirtualPath> source = std::move(found->first);
  std::shared_ptr<const dovuzeruro::game_params::GameMetadataProvider> provider = std::move(found->second);
  // Passed on only after the source was found. On the early return above both channel ends are
  // simply dropped, and no watcher is left waiting.
  if (ports.watch_progress) ports.watch_progress(std::move(receiver));
  GameParamsJob job{output, std::move(*source), format, base_only, std::move(provider), std::move(sender)};
  auto body = [job = std::move(job), toasts = state.toasts]() mutable {
    export_game_params_thread(std::move(job), std::move(toasts));
  };
  if (ports.spawn) {
    ports.spawn("load-game-params", std::move(body));
  } else {
    body();
  }
}

// Opens text and image files by ending and ignores other names. The comparison is case-sensitive,
// so "a.xml" opens but "a.XML" does not. The bytes are read in full on the calling thread.
void view_file_contents(UnpackerPorts& ports, const VirtualPath& file) {
  const std::string_view name = file.file_name();
  if (name.size() < 4 || !ports.open_viewer) return;
  static constexpr std::string_view kTextEndings[] = {".xml", ".json", ".txt"};
  static constexpr std::string_view kImageEndings[] = {".jpg", ".png", ".svg"};
  std::optional<std::string> extension;
  for (std::string_view ending : kTextEndings) {
    // The ending is kept with its dot and passed to the viewer with the text. The prototype view
    // passes ".json" in the same form.
    if (name.ends_with(ending)) extension = std::string(ending);
  }
  const bool image =
      std::ranges::any_of(kImageEndings, [&](std::string_view ending) { return name.ends_with(ending); });
  if (!extension && !image) return;
  std::vector<std::uint8_t> bytes = read_whole(file);
  const std::string title = resource_path_text(file.fs_path());
  if (image) {
    ports.open_viewer(replay::aux_windows::TextViewer::create(title, replay::aux_windows::ImageFile{std::move(bytes)}));
    return;
  }
  std::string content(bytes.begin(), bytes.end());
  // Text that is not valid UTF-8 is not shown, and the user gets no message about it. Images skip
  // this test, as they return earlier with their raw bytes.
  if (!krev_core::is_valid_utf8(content)) return;
  ports.open_viewer(
      replay::aux_windows::TextViewer::create(title, replay::aux_windows::TextFile{std::move(content), *extension}));
}

void view_prototype_as_json(state::tab_state::TabState& state, UnpackerPorts& ports, const VirtualPath& file,
                            PrototypeKind kind) {
  // Decoded before the viewer port is tested, so a file that cannot be decoded is reported even
  // where nothing could show it. The toast gives the reason, while stderr also names the file.
  auto json = prototype_to_json(file, kind);
  if (!json) {
    krev_core::write_stderr_line(fmt::format("Failed to decode {}: {}", file.fs_path(), json.error()));
    add_toast(state, Level::Error,
              quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.unpacker.decode_failed"),
                                                 {{"reason", json.error()}}));
    return;
  }
  if (!ports.open_viewer) return;
  ports.open_viewer(replay::aux_windows::TextViewer::create(resource_path_text(file.fs_path()) + " (JSON)",
                                                            replay::aux_windows::TextFile{std::move(*json), ".json"}));
}

void extract_prototype_as_json(state::tab_state::TabState& state, UnpackerPorts& ports, const VirtualPath& file,
                               PrototypeKind kind) {
  if (!ports.save_file) return;
  state::tab_state::TabState* raw = &state;
  // Decoding waits until a target has been chosen. The file is captured by value, because the
  // reference comes from a table row that may be gone by then; state is held by pointer and must
  // outlive the dialog. The suggested name keeps the old ending: "a.bin" becomes "a.bin.json".
  ports.save_file(std::string(file.file_name()) + ".json", [raw, file, kind](const std::filesystem::path& chosen) {
    auto json = prototype_to_json(file, kind);
    if (!json) {
      krev_core::write_stderr_line(fmt::format("Failed to decode {}: {}", file.fs_path(), json.error()));
      add_toast(*raw, Level::Error,
                quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.unpacker.decode_failed"),
                                                   {{"reason", json.error()}}));
      // Returns before anything is written, so a failed decode leaves an existing file at the
      // chosen path untouched.
      return;
    }
    if (auto written = write_file_whole(chosen, *json); !written) {
      krev_core::write_stderr_line(fmt::format("Failed to write {}: {}", chosen.string(), written.error()));
      add_toast(*raw, Level::Error,
                quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.unpacker.write_failed"),
                                                   {{"reason", written.error()}}));
      return;
    }
    add_toast(*raw, Level::Success, tr("ui.unpacker.prototype_written") + ": " + chosen.string());
  });
}

// Each of the three hooks holds a share of the ports, which keeps them alive as long as the bodies
// are installed. The save callbacks above store plain pointers to the same ports and depend on
// this.
void install_unpacker_bodies(app::main_tabs::TabBodies& bodies, std::shared_ptr<UnpackerPorts> ports) {
  bodies.unpacker_version_bar = [ports](app::main_tabs::AppTabViewer& viewer) {
    unpacker_version_selector(viewer, *ports);
  };
  bodies.unpacker_dock = [ports](app::main_tabs::AppTabViewer& viewer) { show_unpacker_dock(viewer, *ports); };
  bodies.show_unpacker_extract_bar = [ports](app::main_tabs::AppTabViewer& viewer) {
    show_unpacker_extract_bar(viewer, *ports);
  };
}

}  // namespace quillhaven::ui::file_unpacker
