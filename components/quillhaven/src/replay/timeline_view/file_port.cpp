/*
 * Prepares save requests with a cleaned file name and writes files, reporting a failed write to
 * both the log and the user.
 */
#include "quillhaven/replay/timeline_view/file_port.hpp"

#include "krev_core/file_name.hpp"
#include "krev_core/logging.hpp"
#include "krev_core/replace_file.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <spdlog/spdlog.h>

namespace quillhaven::replay::timeline_view {

FileRequest save_request(std::string_view name) {
  FileRequest request;
  request.kind = FileRequest::Kind::SaveFile;
  // The name is reduced to a single file name component, so it cannot propose a folder.
  request.proposed_name = krev_core::file_name_component(name);
  return request;
}

// Returns true once the contents are in place. On failure `what` labels the log entry, and an
// error toast is added.
bool save_file(const std::filesystem::path& target, std::string_view contents, std::string_view what, Toasts& toasts) {
  auto written = krev_core::replace_file(target, contents, krev_core::ReplaceFlush::Durable);
  if (written) return true;
  const std::string error = written.error().to_string();
  krev_core::logging::get("quillhaven::ui::replay_parser")->error("{}: {}", what, error);
  // The toast shows only the file name, not its folder.
  const std::string path = target.filename().string();
  std::string text =
      quillhaven_i18n::fill_placeholders(quillhaven_i18n::text("ui.messages.file_save_failed"),
                                         {{"path", std::string_view(path)}, {"error", std::string_view(error)}});
  toasts.with([&](auto& list) {
    // The finished text is moved into the toast, so it must not be used after this.
    list.push_back(state::tab_state::Toast::make(state::tab_state::Toast::Level::Error, std::move(text)));
  });
  return false;
}

}  // namespace quillhaven::replay::timeline_view
