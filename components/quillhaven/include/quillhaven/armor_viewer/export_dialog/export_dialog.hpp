#pragma once
// The model export dialog's body: it takes up what the dialog's load, size-model, pricing and measuring jobs
// reported, shows the choices (hull, contents, detail level, texture size, camouflages) with the size of the
// file they make, and asks its window for a reload, an export or closing. Everything here runs on the GUI
// thread.

#include "quillhaven/armor_common/model_export/model_export.hpp"
#include "quillhaven/armor_viewer/export_window/export_window.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quillhaven::armor_viewer::export_dialog {

// One frame of the dialog in the current window. `pricer` starts pricing jobs (none: start_scheme_pricing),
// `measurer` measuring jobs (none: start_size_measuring).
export_window::ExportDialogAction export_dialog_body(armor_common::armor_viewer_state::ExportDialog& dialog,
                                                     const armor_common::model_export::SchemePricer& pricer = {},
                                                     const armor_common::model_export::SizeMeasurer& measurer = {});

// The controls and the size: the bytes the export of the choice writes once they are measured, the estimate
// until then; a reload or nothing.
export_window::ExportDialogAction show_export_controls(armor_common::armor_viewer_state::ExportDialog& dialog,
                                                       const armor_common::model_export::SchemePricer& pricer,
                                                       const armor_common::model_export::SizeMeasurer& measurer = {});

// "Estimated file size: ..." with the breakdown as its tooltip.
void show_size_estimate(std::uint64_t geometry_bytes, std::uint64_t texture_bytes);

// The rows of the hull combo box: a click on another option than the current one chooses it and asks for a
// reload.
void export_hull_options(std::span<const armor_common::armor_viewer_state::UpgradeOption> options,
                         std::optional<std::string>& hull, export_window::ExportDialogAction& result);
// The rows of the texture resolution combo box.
void texture_resolution_options(armor_common::armor_viewer_state::TextureResolution& choice);

}  // namespace quillhaven::armor_viewer::export_dialog
