/*
 * Keeps at most one picker question open and passes the chosen path to the asker's callback. ask()
 * builds the view, draw() runs it, and draw(), accept() and cancel() close it through finish(),
 * which remembers folders for later questions. HostFolderPicker turns the callback into polling:
 * the answer lands in a slot that take_choice() empties.
 */
#include "quillhaven/app/file_picker/file_picker.hpp"
#include "quillhaven/app/file_picker/folder_picker.hpp"

namespace quillhaven::app::file_picker {

void PickerHost::ask(PickOptions options, Answer answer) {
  if (fallback_folder.empty()) fallback_folder = home_folder();
  // An export that names no folder goes where the last export went, the first one to the home folder.
  if (options.mode == PickMode::SaveFile) options.export_target = true;
  if (options.export_target && options.start_folder.empty()) {
    options.start_folder = last_export_folder.empty() ? home_folder() : last_export_folder;
  }
  // A question still open is replaced here, and its callback is overwritten uncalled.
  view_.emplace(PickerModel(std::move(options), fallback_folder));
  answer_ = std::move(answer);
}

void PickerHost::draw() {
  if (!view_) return;
  switch (draw_picker(*view_)) {
    case PickerOutcome::Open: break;
    case PickerOutcome::Chosen: finish(std::move(view_->chosen)); break;
    case PickerOutcome::Cancelled: finish(std::nullopt); break;
  }
}

bool PickerHost::accept() {
  if (!view_) return false;
  auto choice = view_->model.choice();
  if (!choice) return false;
  finish(std::move(choice->path));
  return true;
}

void PickerHost::cancel() { finish(std::nullopt); }

void PickerHost::finish(std::optional<std::filesystem::path> chosen) {
  if (!view_) return;
  // The next question starts where this one ended.
  fallback_folder = view_->model.folder();
  if (chosen && view_->model.options().export_target) {
    // Saving /a/b.txt remembers /a, while an export into a folder remembers that folder itself.
    last_export_folder = view_->model.options().mode == PickMode::SaveFile ? chosen->parent_path() : *chosen;
  }
  view_.reset();
  // The answer may ask again, which must find the host idle.
  Answer answer = std::move(answer_);
  answer_ = nullptr;
  // A cancelled question ends without a call, so the asker hears nothing.
  if (chosen && answer) answer(*chosen);
}

HostFolderPicker::HostFolderPicker(std::shared_ptr<PickerHost> host, std::string title)
    : host_(std::move(host)), title_(std::move(title)) {}

void HostFolderPicker::ask(const std::filesystem::path& start_folder) {
  if (!host_) return;
  PickOptions options;
  options.mode = PickMode::Folder;
  options.title = title_;
  options.start_folder = start_folder;
  // The callback captures the slot rather than `this`, so it does not depend on this object when
  // the answer comes.
  host_->ask(std::move(options), [slot = choice_](const std::filesystem::path& folder) { *slot = folder.string(); });
}

std::optional<std::string> HostFolderPicker::take_choice() {
  auto taken = std::move(*choice_);
  // A moved-from optional still holds a value; without the reset a second call would report a
  // choice again.
  choice_->reset();
  return taken;
}

}  // namespace quillhaven::app::file_picker
