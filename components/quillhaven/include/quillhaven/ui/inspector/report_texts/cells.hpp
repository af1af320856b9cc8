#pragma once
// Cells that the armor viewer, the resource unpacker and the statistics tab draw: heading rows, the
// penetration check table's cells, the unpacker's folder glyph, and the texts they show.

#include "dovuzeruro/ballistics/ballistics.hpp"
#include "quillhaven/ui/inspector/report_texts/labels.hpp"

#include <imgui.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven::ui::inspector::report_texts {

// A one-line label in a rating band's text colour for the current theme over the band's tint; strong text
// when `strong`. A band outside 0..7 gives a plain label. True while the label is hovered.
bool pr_colored_label(std::uint8_t band, std::string_view text, bool strong = false);

// "AP", "HE", "SAP" for CS, else the type's own name.
std::string ammo_display_name(const dovuzeruro::ballistics::AmmoType& type);
// Each component times 255, clamped to 0..255 and truncated; opaque.
Rgba float_rgb_to_color(std::array<float, 3> rgb);
// The thickness rounded to whole millimetres and " mm": 24.6 gives "25 mm".
std::string thickness_text(double millimetres);
// "HE 152mm (overmatch)".
std::string shell_text(const dovuzeruro::ballistics::AmmoType& type, double calibre_mm, std::string_view detail);

inline constexpr char32_t FOLDER_GLYPH = 0xE24A;
inline constexpr char32_t ROOT_FOLDER_GLYPH = 0xE256;
// The folder glyph's colour: (229, 193, 88) in the dark theme, (119, 88, 0) in the light one.
Rgba folder_glyph_color(bool dark_mode);

// GUI cells, drawn into the current ImGui window.
void unpacker_folder_icon(bool dark_mode);
// The title at size 16 and the subtitle at size 14, side by side.
void armor_heading_row(std::string_view title, std::string_view subtitle);
// A 12 x 12 swatch of the plate's colour, then its thickness at size 14.
void pen_check_thickness_cell(std::array<float, 3> plate_color, double thickness_mm);
// The outcome mark, then the shell's text in `color`.
void pen_check_shell_cell(std::string_view mark, const dovuzeruro::ballistics::AmmoType& type, double calibre_mm,
                          std::string_view detail, Rgba color);
// A 10 x 10 swatch, then the thickness, brighter when highlighted.
void pen_check_legend_cell(std::array<float, 3> color, double thickness_mm, bool highlighted);
// The body of the armor display window: `draw_options` inside a vertical scroll area.
void armor_display_window_body(const std::function<void()>& draw_options);

}  // namespace quillhaven::ui::inspector::report_texts

namespace quillhaven::app::main_tabs {
struct FolderNode;
}

namespace quillhaven::ui::inspector::report_texts {

// The resource unpacker's folder tree: the root "res" (the folder "/", open at first) and the game's folders
// below it, each with its glyph; a folder without folders below it is a leaf.
// Selecting or activating a node puts a copy of its folder path ("/gui/flags") into `selected_folder`.
// Nothing is drawn without a tree. Node ids come from the key and the folder path, never from shown text.
void resource_folder_tree(std::optional<std::string>& selected_folder,
                          const std::vector<app::main_tabs::FolderNode>* folder_tree, std::string_view key,
                          bool dark_mode);

// The tree's root alone; while open, the folders of `root_folders` below it.
void resource_tree_root(std::optional<std::string>& selected_folder,
                        const std::vector<app::main_tabs::FolderNode>& root_folders, std::string_view key,
                        bool dark_mode);

}  // namespace quillhaven::ui::inspector::report_texts
