#pragma once
// The armor viewer tab's one model export window: export requests open the dialog (or are refused while an
// export runs), the dialog is shown every frame in its window, and what its body asks for is carried out.
// The body, its loads and the save dialog come in through ports.

#include "quillhaven/armor_common/model_export/model_export.hpp"
#include "quillhaven/armor_viewer/tab/pane_viewer.hpp"

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace quillhaven::state::tab_state {
class TabState;
}

namespace quillhaven::armor_viewer::export_window {

// What the dialog's body asks for this frame.
struct ExportDialogKeepOpen {};
struct ExportDialogReload {};
struct ExportDialogExport {
  armor_common::armor_viewer_state::ShipModelOptions settings;
  // Its queue is the dialog's `export_job`.
  util::ui_channel::UiSender<armor_common::armor_viewer_state::ExportFinished> finished;
};
struct ExportDialogClose {};
using ExportDialogAction =
    std::variant<ExportDialogKeepOpen, ExportDialogReload, ExportDialogExport, ExportDialogClose>;

// Draws the open dialog in the current window, taking up what its jobs reported, and says what to do.
using ExportDialogBody = std::function<ExportDialogAction(armor_common::armor_viewer_state::ExportDialog&)>;

struct ExportWindowPorts {
  ExportDialogBody body;                        // none: a body that says the dialog is not available
  armor_common::model_export::ExportDialogLoader load;  // none: export_dialog_load_thread
  armor_common::model_export::SaveFileDialog save_dialog;
  armor_common::model_export::ShipModelWriter writer;
};

// The body's Export: a new finished channel whose receiving end becomes the dialog's `export_job`.
[[nodiscard]] ExportDialogAction export_action(armor_common::armor_viewer_state::ExportDialog& dialog,
                                               armor_common::armor_viewer_state::ShipModelOptions settings);

// The body of a window without one: the not-available text and a Cancel button.
ExportDialogAction export_dialog_not_available(armor_common::armor_viewer_state::ExportDialog& dialog);

// Opens the dialog for the request with the stored export defaults (read from the database when the tab
// has it and its runtime), replacing an idle one; while an export runs, only an information toast.
void handle_export_request(state::tab_state::TabState& state,
                           armor_common::armor_viewer_state::ArmorViewerState& viewer,
                           const tab::ShipExportRequest& request,
                           const armor_common::armor_viewer_state::SharedShipAssets& assets,
                           const ExportWindowPorts& ports);

// Every frame while a dialog is open: takes up the end of its export, shows the window "Export Ship Model"
// (at most 0.8 of the screen's height) with the body, and carries out the body's action.
void show_export_window(state::tab_state::TabState& state, armor_common::armor_viewer_state::ArmorViewerState& viewer,
                        const armor_common::armor_viewer_state::SharedShipAssets& assets,
                        const ExportWindowPorts& ports);

// The save dialog of an export thread through the program's own picker, which only the GUI thread may
// show: the thread posts its question and waits; the GUI thread hands each question to the picker.
class SaveDialogHandoff : public std::enable_shared_from_this<SaveDialogHandoff> {
 public:
  // Asks the picker with the question; `answer` runs with the chosen path, never for a cancel.
  using Ask = std::function<void(const armor_common::model_export::SaveFileQuestion&,
                                 std::function<void(const std::filesystem::path&)> answer)>;

  explicit SaveDialogHandoff(util::ui_channel::GuiHandle wake = nullptr) : wake_(std::move(wake)) {}
  void set_wake(util::ui_channel::GuiHandle wake);

  // For the export thread: waits until the question is answered; none when it was cancelled, or when it is
  // dropped unasked.
  [[nodiscard]] armor_common::model_export::SaveFileDialog port();

  // GUI thread, every frame: asks each waiting question. A question the picker drops unanswered counts as
  // cancelled.
  void drain(const Ask& ask);
  [[nodiscard]] std::size_t waiting() const;

 private:
  struct Question;
  mutable std::mutex mutex_;
  std::deque<std::shared_ptr<Question>> questions_;
  util::ui_channel::GuiHandle wake_;
};

}  // namespace quillhaven::armor_viewer::export_window
