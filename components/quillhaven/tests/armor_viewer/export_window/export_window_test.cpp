/*
 * Drives the export window one ImGui frame at a time without a real display, with its outside
 * contacts (ship loading, dialog body, save dialog) replaced through `ExportWindowPorts`. A
 * request fills `viewer.export_dialog`, a frame draws it and carries out the action the body
 * returns, and a running export lives in the dialog's `export_job` until a later frame sees its
 * end. Results are read back from that dialog, the tab's toasts and the settings database. The
 * last test leaves the window out and checks `SaveDialogHandoff`, which carries a save question
 * from a waiting thread to the one that drains it.
 */
#include "quillhaven/armor_viewer/export_window/export_window.hpp"

#include "krev_core/temp_dir.hpp"
#include "quillhaven/state/tab_state/tab_state.hpp"
#include "quillhaven_config/db/database.hpp"
#include "quillhaven_config/db/queries.hpp"
#include "quillhaven_config/tables/blocking.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../support/answered_state.hpp"
#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <latch>
#include <thread>

namespace {

using namespace quillhaven;
using namespace quillhaven::armor_viewer::export_window;
using namespace quillhaven::armor_viewer::tab;
namespace av = quillhaven::armor_common::armor_viewer_state;
using state::tab_state::Toast;

class ExportWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    quillhaven_i18n::set_current_locale("en");
    state = qh_test::answered_state();
    // The dialog's loads do nothing here; what they would find is the body's business.
    ports.load = [](armor_common::model_export::ExportDialogLoadJob) {};
    // Captures `this`, so the body reads `body_height` and `next_action` when a frame is drawn; a
    // test can change them at any time after `SetUp`.
    ports.body = [this](av::ExportDialog& dialog) -> ExportDialogAction {
      ImGui::Dummy({200, body_height});
      // Each action is used up by the frame that returns it. Without the reset, a test that sets
      // `Export` and then draws frames until the export ends would ask for it again on every one
      // of them.
      const Next next = std::exchange(next_action, Next::KeepOpen);
      switch (next) {
        case Next::KeepOpen: return ExportDialogKeepOpen{};
        case Next::Reload: return ExportDialogReload{};
        case Next::Export: return export_action(dialog, {});
        case Next::Close: return ExportDialogClose{};
      }
      return ExportDialogKeepOpen{};
    };
  }

  void request(std::string key, std::string name = "Ship") {
    // The null passed here is where the ship assets go, so no export in these tests can find its
    // vehicle.
    handle_export_request(*state, viewer, {std::move(key), std::move(name), std::nullopt}, nullptr, ports);
  }
  void frame() {
    imgui.frame([&] { show_export_window(*state, viewer, nullptr, ports); });
  }
  std::vector<Toast> toasts() { return state->toasts->copy(); }
  // Frames until the running export has ended, at most 20 seconds.
  bool frames_until_export_ended() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A dialog that is gone also ends the loop, so true means that no dialog with a running job is
    // left, not that the export succeeded.
    while (viewer.export_dialog && viewer.export_dialog->export_job) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // Waiting alone would not do: `export_job` is cleared while a frame is shown.
      frame();
      std::this_thread::yield();
    }
    return true;
  }

  // Declared first, so it is built before the state, the viewer and the ports and destroyed after
  // them.
  qh_test::HeadlessImGui imgui{1280, 800};
  std::unique_ptr<state::tab_state::TabState> state;
  av::ArmorViewerState viewer = av::ArmorViewerState::create();
  ExportWindowPorts ports;
  enum class Next { KeepOpen, Reload, Export, Close };
  Next next_action = Next::KeepOpen;
  float body_height = 50;
};

TEST_F(ExportWindow, ARequestWhileAnExportRunsOnlyRaisesTheToast) {
  request("PASB001", "First");
  ASSERT_TRUE(viewer.export_dialog);
  EXPECT_EQ(viewer.export_dialog->choices.contents, av::ExportContents::MeshAndArmor)
      << "no database: built-in defaults";
  EXPECT_EQ(viewer.export_dialog->choices.lod, 0U);
  EXPECT_EQ(viewer.export_dialog->choices.texture_res, av::TextureResolution::Full);

  // An idle dialog is replaced.
  request("PASB002", "Second");
  EXPECT_EQ(viewer.export_dialog->param_index, "PASB002");
  EXPECT_TRUE(toasts().empty());

  // A save dialog that waits for the test keeps the export running.
  std::promise<std::optional<std::filesystem::path>> answer;
  // Shared because a plain future can only be moved, which would make the lambda below move-only,
  // and its `get` could not be called from a lambda that is not mutable.
  auto answered = answer.get_future().share();
  ports.save_dialog = [answered](const armor_common::model_export::SaveFileQuestion&) { return answered.get(); };
  next_action = Next::Export;
  frame();
  ASSERT_TRUE(viewer.export_dialog && viewer.export_dialog->export_job) << "the dialog stays open, exporting";

  request("PASB003", "Third");
  // The refused request leaves the running export's dialog as it was, so the index is still the
  // second one.
  EXPECT_EQ(viewer.export_dialog->param_index, "PASB002");
  const auto shown = toasts();
  ASSERT_EQ(shown.size(), 1U);
  EXPECT_EQ(shown[0].level, Toast::Level::Info);
  EXPECT_EQ(shown[0].text, "An export is already running");
  EXPECT_EQ(shown[0].lifetime_seconds, 3.5F);

  // The finished event ends it; a new request then opens a new dialog.
  answer.set_value(std::nullopt);
  ASSERT_TRUE(frames_until_export_ended());
  request("PASB003", "Third");
  EXPECT_EQ(viewer.export_dialog->param_index, "PASB003");
  // Still the one toast from the refusal: the cancelled save and the new dialog add none.
  EXPECT_EQ(toasts().size(), 1U);
}

TEST_F(ExportWindow, AnExportThatEndedWithoutItsEventStillEnds) {
  request("PASB001");
  // Sets up a job by hand whose sender sends nothing. A structured binding lives until the end of
  // the test, so the sender is moved into an inner scope, where it is destroyed before the next
  // frame.
  auto [sender, receiver] = util::ui_channel::ui_channel<av::ExportFinished>();
  viewer.export_dialog->export_job.emplace(std::move(receiver));
  { [[maybe_unused]] auto gone = std::move(sender); }
  frame();
  EXPECT_FALSE(viewer.export_dialog->export_job) << "the sender's end marker counts as the end";
  request("PASB002");
  EXPECT_EQ(viewer.export_dialog->param_index, "PASB002");
  EXPECT_TRUE(toasts().empty());
}

TEST_F(ExportWindow, OpensWithTheStoredDefaultsAndStoresTheChoicesOfAnExport) {
  const krev_core::TempDir dir("export-window");
  auto pool = quillhaven_config::db::open_database_and_migrate(dir.path() / "quillhaven.db");
  ASSERT_TRUE(pool);
  ASSERT_TRUE(quillhaven_config::tables::save_export_defaults(
      *pool, {av::ExportContents::Armor, 2, av::TextureResolution::Px1024}));
  // The pool alone is not enough: until a runtime is set as well, the stored row is ignored.
  state->db_pool = *pool;
  request("PASB001");
  EXPECT_EQ(viewer.export_dialog->choices.contents, av::ExportContents::MeshAndArmor)
      << "no runtime: built-in defaults";

  state->runtime = quillhaven_config::tables::Runtime::multi_thread(1);
  request("PASB001");
  EXPECT_EQ(viewer.export_dialog->choices.contents, av::ExportContents::Armor);
  EXPECT_EQ(viewer.export_dialog->choices.lod, 2U);
  EXPECT_EQ(viewer.export_dialog->choices.texture_res, av::TextureResolution::Px1024);

  ports.save_dialog = [](const armor_common::model_export::SaveFileQuestion&) {
    return std::optional<std::filesystem::path>();
  };
  // All three choices differ from the stored row (Armor, 2, Px1024), so the text read back at the
  // end can't be left over from the first save.
  viewer.export_dialog->choices.contents = av::ExportContents::Mesh;
  viewer.export_dialog->choices.lod = 1;
  viewer.export_dialog->choices.texture_res = av::TextureResolution::Px512;
  next_action = Next::Export;
  frame();
  EXPECT_TRUE(viewer.export_dialog) << "the dialog stays open";
  ASSERT_TRUE(frames_until_export_ended());
  // The single worker runs this after the save it was given first.
  quillhaven_config::tables::block_on(*state->runtime, [] { return 0; });
  EXPECT_EQ(quillhaven_config::db::read_setting_text(*pool, "model_export_defaults"),
            R"({"contents":"Mesh","lod":1,"texture_res":"Px512"})");
  EXPECT_TRUE(toasts().empty()) << "a cancelled save dialog shows nothing";
}

TEST_F(ExportWindow, ShowsTheDialogInItsWindowAndCarriesOutReloadAndClose) {
  request("PASB001");
  body_height = 2000;
  frame();
  frame();  // an auto-sized window takes its size on its second frame
  // ImGui takes a window's identity from `###` onwards, so the lookup works without the translated
  // title; `Name` still holds both.
  ImGuiWindow* window = ImGui::FindWindowByName("###armor_export_model");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(std::string(window->Name), "Export Ship Model###armor_export_model");
  // The body asks for 2000 on a screen 800 high, so the window must stop at 0.8 of it: at most
  // 640, and above 560 to show that it did grow.
  EXPECT_LE(window->Size.y, 0.8F * 800);
  EXPECT_GT(window->Size.y, 0.7F * 800);

  next_action = Next::Reload;
  frame();
  EXPECT_EQ(viewer.export_dialog->load_generation, 1U);
  // The load port does nothing, so no result can replace the loading state before this check.
  EXPECT_TRUE(std::holds_alternative<av::ExportLoading>(viewer.export_dialog->load));

  next_action = Next::Close;
  frame();
  EXPECT_FALSE(viewer.export_dialog);
}

TEST_F(ExportWindow, AnExportGoesOnAfterItsDialogIsClosed) {
  request("PASB001", "Closed Early");
  std::promise<std::optional<std::filesystem::path>> answer;
  auto answered = answer.get_future().share();
  ports.save_dialog = [answered](const armor_common::model_export::SaveFileQuestion&) { return answered.get(); };
  next_action = Next::Export;
  frame();
  // The body returns one action per frame, so exporting and closing take a frame each.
  next_action = Next::Close;
  frame();
  ASSERT_FALSE(viewer.export_dialog);
  answer.set_value(std::filesystem::path("/nowhere/ship.glb"));
  // No frame is drawn while waiting, so the toast has to come from the export itself and not from
  // the window.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (toasts().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  const auto shown = toasts();
  ASSERT_EQ(shown.size(), 1U);
  EXPECT_EQ(shown[0].level, Toast::Level::Error);
  EXPECT_EQ(shown[0].text, "Export failed: Vehicle not found") << "no assets here";
}

TEST_F(ExportWindow, AWindowWithoutABodySaysTheDialogIsNotAvailableAndCancels) {
  ports.body = nullptr;
  request("PASB001");
  frame();
  ImGuiWindow* window = ImGui::FindWindowByName("###armor_export_model");
  ASSERT_NE(window, nullptr);
  // The second frame gives the auto-sized window its size, so the texts looked up next are drawn.
  frame();
  EXPECT_TRUE(qh_test::drawn_text_centre("This feature is not available in this build yet."));
  const auto cancel = qh_test::drawn_text_centre("Cancel");
  ASSERT_TRUE(cancel);
  const ImVec2 at = *cancel;
  imgui.click([&] { show_export_window(*state, viewer, nullptr, ports); }, at);
  EXPECT_FALSE(viewer.export_dialog);
}

TEST(SaveDialogHandoff, AsksOnTheGuiThreadAndAnswersTheWaitingThread) {
  auto handoff = std::make_shared<SaveDialogHandoff>();
  const auto port = handoff->port();
  std::vector<armor_common::model_export::SaveFileQuestion> asked;
  const struct {
    const char* name;
    std::function<void(std::function<void(const std::filesystem::path&)>)> answer;
    std::optional<std::filesystem::path> expected;
  } cases[] = {
      {"chosen", [](auto answer) { answer("/tmp/x/ship.glb"); }, std::filesystem::path("/tmp/x/ship.glb")},
      {"cancelled: the picker drops the answer", [](auto) {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The port blocks its caller until an answer comes. Called on this thread, it would never
    // reach the `drain` below.
    auto reply = std::async(std::launch::async, [&] { return port({"Ship.glb", "GLB", "glb"}); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (handoff->waiting() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // The callback runs on this thread inside `drain`, so `asked` needs no lock. The wait before
    // it matters: draining an empty queue would leave `reply.get()` blocked.
    handoff->drain([&](const armor_common::model_export::SaveFileQuestion& question,
                       std::function<void(const std::filesystem::path&)> answer) {
      asked.push_back(question);
      // Moved on so that no copy stays here: in the cancelled case the answer dies unused inside
      // `c.answer`, and that is what turns into `nullopt`.
      c.answer(std::move(answer));
    });
    EXPECT_EQ(reply.get(), c.expected);
  }
  ASSERT_EQ(asked.size(), 2U);
  EXPECT_EQ(asked[0].proposed_name, "Ship.glb");
  EXPECT_EQ(asked[0].filter_name, "GLB");

  // A question nobody will ask any more is a cancel, not a thread waiting for ever.
  auto reply = std::async(std::launch::async, [&] { return port({"Ship.glb", "GLB", "glb"}); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (handoff->waiting() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  handoff.reset();
  EXPECT_EQ(reply.get(), std::nullopt);
  // The port outlives its handoff and must return at once here, since nothing is left to answer
  // it.
  EXPECT_EQ(port({"a", "b", "c"}), std::nullopt);
}

}  // namespace
