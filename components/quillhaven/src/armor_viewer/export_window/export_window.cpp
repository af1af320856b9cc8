/*
 * Opens the export window, draws it each frame through a body port and carries out the action that
 * the body returns. A running export is tracked by a channel whose receiver sits in the dialog and
 * whose sender travels with the action; show_export_window frees the dialog for another export
 * once a message or the end marker arrives. SaveDialogHandoff lets a worker thread ask for a file
 * path: the question is queued under a mutex, and the thread blocks until the draining side
 * answers or drops it.
 */
#include "quillhaven/armor_viewer/export_window/export_window.hpp"

#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven_config/tables/blocking.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <imgui.h>

#include <cfloat>
#include <future>
#include <utility>
#include <vector>

namespace quillhaven::armor_viewer::export_window {

namespace av = armor_common::armor_viewer_state;

namespace {

// Carries out one action. The handlers for reload and export use the dialog unchecked, which holds
// because show_export_window returns early without one.
struct ActionVisitor {
  state::tab_state::TabState& state;
  av::ArmorViewerState& viewer;
  const av::SharedShipAssets& assets;
  const ExportWindowPorts& ports;

  void operator()(ExportDialogKeepOpen&) const {}
  void operator()(ExportDialogReload&) const {
    armor_common::model_export::reload_export_dialog(*viewer.export_dialog, assets, ports.load);
  }
  void operator()(ExportDialogExport& action) const {
    av::ExportDialog& dialog = *viewer.export_dialog;
    // An export that ends before the next frame still repaints the GUI, which may be idle by then.
    if (dialog.export_job) dialog.export_job->set_wake_context(state.gui_context);
    // The task may run after the dialog is gone, so it captures copies of the pool and the
    // defaults. Without a database or runtime the export still starts and only the defaults go
    // unsaved.
    if (state.db_pool && state.runtime) {
      state.runtime->spawn(
          [pool = *state.db_pool,
           defaults = av::ExportDefaults{dialog.choices.contents, dialog.choices.lod, dialog.choices.texture_res}] {
            armor_common::model_export::save_export_defaults(pool, defaults);
          });
    }
    armor_common::model_export::start_ship_model_export(dialog.ship_name, dialog.param_index,
                                                        std::move(action.settings), assets, state.toasts,
                                                        std::move(action.finished), ports.save_dialog, ports.writer);
  }
  void operator()(ExportDialogClose&) const { viewer.export_dialog.reset(); }
};

}  // namespace

// Marks the dialog as exporting before the export has started. If the action is dropped unhandled,
// its sender goes with it, and the end marker clears the job again.
ExportDialogAction export_action(av::ExportDialog& dialog, av::ShipModelOptions settings) {
  auto [sender, receiver] = util::ui_channel::ui_channel<av::ExportFinished>();
  dialog.export_job.emplace(std::move(receiver));  // replacing an earlier one closes its queue
  return ExportDialogExport{std::move(settings), std::move(sender)};
}

// Stands in when the ports carry no body, and still offers a way to close the window.
ExportDialogAction export_dialog_not_available(av::ExportDialog&) {
  const auto text = quillhaven_i18n::text("ui.messages.feature_unavailable");
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  if (ImGui::Button(std::string(quillhaven_i18n::text("ui.buttons.cancel")).c_str())) return ExportDialogClose{};
  return ExportDialogKeepOpen{};
}

void handle_export_request(state::tab_state::TabState& state, av::ArmorViewerState& viewer,
                           const tab::ShipExportRequest& request, const av::SharedShipAssets& assets,
                           const ExportWindowPorts& ports) {
  // Opening another dialog would replace this one and lose the receiver of its running export, so
  // the request is only answered with a toast.
  if (viewer.export_dialog && viewer.export_dialog->export_job) {
    state.toasts->with([](std::vector<state::tab_state::Toast>& toasts) {
      toasts.push_back(state::tab_state::Toast::make(
          state::tab_state::Toast::Level::Info, std::string(quillhaven_i18n::text("ui.armor.export.already_running"))));
    });
    return;
  }
  // The GUI waits for the database here, as it does for every setting it reads on demand.
  const av::ExportDefaults defaults = quillhaven_config::tables::block_on_database(
      state.runtime, state.db_pool,
      [](const quillhaven_config::db::DbPool& pool) { return quillhaven_config::tables::load_export_defaults(pool); },
      [] { return av::ExportDefaults{}; });
  viewer.export_dialog = armor_common::model_export::open_export_dialog(
      request.param_index, request.ship_name, request.hull_upgrade, defaults, assets, ports.load, state.gui_context);
}

void show_export_window(state::tab_state::TabState& state, av::ArmorViewerState& viewer,
                        const av::SharedShipAssets& assets, const ExportWindowPorts& ports) {
  if (!viewer.export_dialog) return;
  av::ExportDialog& dialog = *viewer.export_dialog;
  // The finished event, or the end marker of a sender that never got to send it: either way the export ended.
  if (dialog.export_job && !dialog.export_job->drain(state.gui_context).empty()) dialog.export_job.reset();

  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos({screen.x / 2, screen.y / 2}, ImGuiCond_Appearing, {0.5F, 0.5F});
  // The same 0.8 of the screen height goes into the scroll limit of export_dialog_body, so the two
  // should change together.
  ImGui::SetNextWindowSizeConstraints({320, 0}, {FLT_MAX, 0.8F * screen.y});
  const std::string title = std::string(quillhaven_i18n::text("ui.armor.export_model")) + "###armor_export_model";
  ExportDialogAction action = ExportDialogKeepOpen{};
  if (ImGui::Begin(title.c_str(), nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    // Skipped when the window is collapsed; the action then stays at keep-open.
    action = ports.body ? ports.body(dialog) : export_dialog_not_available(dialog);
  }
  ImGui::End();
  // Runs after End because closing destroys the dialog that the body was drawing from.
  std::visit(ActionVisitor{state, viewer, assets, ports}, action);
}

// Shared by the queue and the answer callback. A promise throws when set twice, so call_once lets
// the first answer win: after a chosen path, the destructor's empty answer is ignored.
struct SaveDialogHandoff::Question {
  armor_common::model_export::SaveFileQuestion question;
  std::promise<std::optional<std::filesystem::path>> reply;
  std::once_flag answered;

  void answer(std::optional<std::filesystem::path> path) {
    std::call_once(answered, [&] { reply.set_value(std::move(path)); });
  }
  // Whoever drops the last hold on an unanswered question cancels it, so its thread never waits for ever.
  ~Question() { answer(std::nullopt); }
};

void SaveDialogHandoff::set_wake(util::ui_channel::GuiHandle wake) {
  // The worker's port reads `wake_` on another thread, so both sides take the mutex.
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

// The returned callable holds only a weak reference, so it may outlive the handoff and then
// answers with no path.
armor_common::model_export::SaveFileDialog SaveDialogHandoff::port() {
  return [weak = weak_from_this()](
             const armor_common::model_export::SaveFileQuestion& question) -> std::optional<std::filesystem::path> {
    std::future<std::optional<std::filesystem::path>> reply;
    {
      // This strong hold must end with the block, before the wait. Otherwise the waiting thread
      // would keep the handoff and its queue alive, and destroying the handoff could no longer
      // cancel the question.
      const auto handoff = weak.lock();
      if (!handoff) return std::nullopt;
      auto posted = std::make_shared<Question>();
      posted->question = question;
      reply = posted->reply.get_future();
      util::ui_channel::GuiHandle wake;
      {
        std::lock_guard lock(handoff->mutex_);
        // Moved, not copied, so the asking thread keeps no hold on the question and only the
        // future remains with it.
        handoff->questions_.push_back(std::move(posted));
        wake = handoff->wake_;
      }
      if (wake) wake->request_repaint(std::source_location::current());
    }
    // Blocks until there is an answer, so it must not run on the thread that calls drain.
    return reply.get();
  };
}

void SaveDialogHandoff::drain(const Ask& ask) {
  std::deque<std::shared_ptr<Question>> asked;
  {
    std::lock_guard lock(mutex_);
    // Swapping the queue out keeps the lock short, and `ask` runs without it, so new questions can
    // be posted meanwhile.
    asked.swap(questions_);
  }
  // Without an `ask`, the local queue is destroyed here and each question in it is answered with
  // no path.
  if (!ask) return;
  for (auto& question : asked) {
    // The callback shares the question. If it is dropped without being called, the last hold goes
    // and the waiting thread gets no path.
    ask(question->question, [question](const std::filesystem::path& path) { question->answer(path); });
  }
}

// Counts questions not yet drained; one whose dialog is open is no longer included.
std::size_t SaveDialogHandoff::waiting() const {
  std::lock_guard lock(mutex_);
  return questions_.size();
}

}  // namespace quillhaven::armor_viewer::export_window
