#pragma once
// The settings rows' folder picker on the program's own picker.

#include "quillhaven/app/file_picker/file_picker.hpp"
#include "quillhaven/app/menus/menus.hpp"

#include <memory>
#include <optional>
#include <string>

namespace quillhaven::app::file_picker {

class HostFolderPicker final : public menus::FolderPicker {
 public:
  // `title` empty: the folder mode's own title.
  explicit HostFolderPicker(std::shared_ptr<PickerHost> host, std::string title = {});
  void ask(const std::filesystem::path& start_folder) override;
  std::optional<std::string> take_choice() override;

 private:
  std::shared_ptr<PickerHost> host_;
  std::string title_;
  // Shared with the answer, which may run after this picker is gone.
  std::shared_ptr<std::optional<std::string>> choice_ = std::make_shared<std::optional<std::string>>();
};

}  // namespace quillhaven::app::file_picker
