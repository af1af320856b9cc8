// The update window's views and buttons in a headless ImGui frame.
#include "quillhaven/ui/update_window/update_window.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/fake_gui.hpp"
#include "../../support/headless_imgui.hpp"

#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

namespace quillhaven::ui::update_window {
namespace {

using State = self_update::UpdateState;
using Action = UpdateView::Action;

// The notes hold printf conversions on purpose: passed to ImGui as a format string, %s and %n
// would read or write through arguments that do not exist.
const self_update::Manifest kManifest{"1.0.7", "maj.zip", "ab", "cd", "Corrections :\n- le tir %s%n reste juste"};

// Compares whole views, with no frame drawn. In the tables the first flag is set only for a
// failure, the second only while installing, and the one after the button's text for Idle,
// Checking and Installing, the states that offer no button.
TEST(UpdateWindowView, EachStateShowsItsTextAndButton) {
  quillhaven_i18n::set_current_locale("fr");
  struct Case {
    State state;
    UpdateView view;
  };
  // Some rows cover edge cases. The version " 1.0.8" keeps its leading space, hence the two spaces
  // in its label, while notes made only of white space become empty. 1572864 of 6291456 bytes
  // reads as 1.5 of 6.0 MiB and a fraction of 0.25; with a total of 0 there is neither a
  // percentage nor a fraction.
  const Case cases[] = {
      {{State::Idle{}},
       {"Recherche de la mise à jour sur le serveur du clan...", false, false, "", Action::None, "", true}},
      {{State::Checking{}},
       {"Recherche de la mise à jour sur le serveur du clan...", false, false, "", Action::None, "", true}},
      {{State::UpToDate{}},
       {"Tu as déjà la dernière version (1.0.6).", false, false, "", Action::Retry, "Vérifier à nouveau", false}},
      {{State::Available{kManifest}},
       {"Nouvelle version disponible : 1.0.7", false, false, kManifest.notes, Action::Install, "Installer", false}},
      {{State::Available{{" 1.0.8", "z.zip", "", "", " \n \r\n\t"}}},
       {"Nouvelle version disponible :  1.0.8", false, false, "", Action::Install, "Installer", false}},
      {{State::Installing{"ui.update.progress_extracting"}},
       {"Installation : extraction...", false, true, "", Action::None, "", true}},
      {{State::Installing{"ui.update.progress_downloading", 1572864, 6291456}},
       {"Installation : téléchargement de l'archive...", false, true, "", Action::None, "", true,
        "1.5 sur 6.0 Mo (25 %)", 0.25F}},
      {{State::Installing{"ui.update.progress_downloading", 3 << 20, 0}},
       {"Installation : téléchargement de l'archive...", false, true, "", Action::None, "", true,
        "3.0 Mo téléchargés"}},
      {{State::Installed{"1.0.7", "/opt/q/quillhaven.exe.old"}},
       {"Version 1.0.7 installée. Tes réglages sont conservés. Elle sera utilisée au prochain démarrage du "
        "Quillhaven.",
        false, false, "", Action::Restart, "Redémarrer maintenant", false}},
      {{State::Failed{"le serveur du clan a répondu HTTP 404"}},
       {"Erreur : le serveur du clan a répondu HTTP 404", true, false, "", Action::Retry, "Réessayer", false}},
  };
  for (const auto& c : cases) {
    // 1.0.6 stands for the running version; of these texts, only the up-to-date one shows it.
    EXPECT_EQ(update_view(c.state, "1.0.6"), c.view) << c.view.label;
  }

  // The installing state holds a translation key, not a finished text, which is why the row that
  // read "extraction..." in French now reads "extracting...".
  quillhaven_i18n::set_current_locale("en");
  const Case english[] = {
      {{State::UpToDate{}},
       {"You already have the latest version (1.0.6).", false, false, "", Action::Retry, "Check again", false}},
      {{State::Available{kManifest}},
       {"New version available: 1.0.7", false, false, kManifest.notes, Action::Install, "Install", false}},
      {{State::Installed{"1.0.7", "/opt/q/quillhaven.exe.old"}},
       {"Version 1.0.7 installed. Your settings are kept. It will be used the next time Quillhaven starts.", false,
        false, "", Action::Restart, "Restart now", false}},
      {{State::Failed{"x"}}, {"Error: x", true, false, "", Action::Retry, "Retry", false}},
      // The step stays on screen while it lasts: the same state reads in the language shown now.
      {{State::Installing{"ui.update.progress_extracting"}},
       {"Installing: extracting...", false, true, "", Action::None, "", true}},
  };
  for (const auto& c : english) EXPECT_EQ(update_view(c.state, "1.0.6"), c.view) << c.view.label;
}

TEST(UpdateWindowView, DownloadProgressInTheUsersLanguage) {
  struct Case {
    const char* locale;
    std::uint64_t received, total;
    const char* text;
  };
  // Sizes are counted in units of 1 << 20 bytes, so 419430400 gives 400.0 and 1000 bytes give 0.0.
  // The percentage is worked out from the bytes, not from the rounded sizes: 999 of 1000 is 99
  // although both sizes read 0.0. A total of 0 means the size is unknown, so only the received
  // amount is shown.
  const Case cases[] = {
      {"en", 0, 1000, "0.0 of 0.0 MB (0%)"},
      {"en", 999, 1000, "0.0 of 0.0 MB (99%)"},  // rounded down: 100 only when all is there
      {"en", 1000, 1000, "0.0 of 0.0 MB (100%)"},
      {"en", 5 << 20, 4 << 20, "5.0 of 4.0 MB (100%)"},  // more than announced stays at 100
      {"en", 419430400, 419430400, "400.0 of 400.0 MB (100%)"},
      {"fr", 1 << 20, 4 << 20, "1.0 sur 4.0 Mo (25 %)"},
      {"fr", 1 << 20, 0, "1.0 Mo téléchargés"},
  };
  for (const Case& c : cases) {
    quillhaven_i18n::set_current_locale(c.locale);
    EXPECT_EQ(download_progress_text(c.received, c.total), c.text) << c.received << " / " << c.total;
  }
  // The locale is shared by the whole process, and the frame tests below look for English labels
  // without setting it themselves.
  quillhaven_i18n::set_current_locale("en");
}

// Stands in for the update job: the window reads `state` and its buttons write to `calls`. The
// ports hold a pointer to this object, so it has to outlive them and stay where it is.
struct Recorder {
  State state;
  // Kept in call order, so a test can check the sequence as well as the calls themselves.
  std::vector<std::string> calls;
  std::shared_ptr<qh_test::FakeGui> gui = std::make_shared<qh_test::FakeGui>();
  UpdateWindowPorts ports() {
    UpdateWindowPorts p;
    // Returns a copy, so a test can replace the state between frames and the next frame sees the
    // new one.
    p.state = [this] { return state; };
    p.install = [this](const self_update::Manifest& m) { calls.push_back("install " + m.version); };
    p.restart = [this](const std::filesystem::path& path) { calls.push_back("restart " + path.string()); };
    p.check = [this] { calls.push_back("check"); };
    // Unlike the other operations, this one also changes the state, so what the window reads after
    // a reset is Idle, as it would be with a real job.
    p.reset_to_idle = [this] {
      calls.push_back("idle");
      state.value = State::Idle{};
    };
    p.remove_old = [this] { calls.push_back("remove old"); };
    p.gui = gui;
    return p;
  }
};

// Draws the window, then presses `button` where the frame drew it.
// `skip` passes over earlier drawings of the same text ("Install" in "Installed version").
void press(qh_test::HeadlessImGui& imgui, const UpdateWindowPorts& ports, std::string_view button,
           std::size_t skip = 0) {
  // cleaned is true so that no "remove old" slips into the calls the tests compare.
  bool cleaned = true, open = true;
  // A new window is laid out in its first frame and drawn from the second.
  imgui.frame([&] { show_update_notice(ports, cleaned, open); });
  imgui.frame([&] { show_update_notice(ports, cleaned, open); });
  // The place is taken from what the last frame drew, so the button has to be visible by then and
  // must not move before the press.
  const auto at = qh_test::drawn_text_centre(button, skip);
  // A failed ASSERT leaves only this helper, not the test that called it; the missing call then
  // shows up in that test's own comparison.
  ASSERT_TRUE(at) << button;
  // Press and release are separate frames at the same point, which together make a full click on
  // an ImGui button.
  imgui.frame([&] { show_update_notice(ports, cleaned, open); }, *at, true);
  imgui.frame([&] { show_update_notice(ports, cleaned, open); }, *at, false);
}

// Four presses give six calls, because Retry and Check again each reset to idle before they start
// a new check. The install call must carry the offered manifest, and the restart call the path
// stored in the installed state.
TEST(UpdateWindowFrame, ButtonsCallTheirOperationsWithTheStatesValues) {
  qh_test::HeadlessImGui imgui;
  Recorder recorder;
  const auto ports = recorder.ports();

  recorder.state.value = State::Available{kManifest};
  press(imgui, ports, "Install", 1);
  // The state is set by hand: the recorder's install only notes the call and does not move on to
  // Installed.
  recorder.state.value = State::Installed{"1.0.7", "/opt/q/quillhaven.exe.old"};
  press(imgui, ports, "Restart now");
  recorder.state.value = State::Failed{"fichier trop lourd, téléchargement abandonné"};
  press(imgui, ports, "Retry");
  recorder.state.value = State::UpToDate{};
  press(imgui, ports, "Check again");
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"install 1.0.7", "restart /opt/q/quillhaven.exe.old", "idle",
                                                      "check", "idle", "check"}));
}

TEST(UpdateWindowFrame, NotesAsPlainTextErrorInRedAndRepaintOnlyWhileBusy) {
  qh_test::HeadlessImGui imgui;
  Recorder recorder;
  const auto ports = recorder.ports();
  // Both flags live with the caller and are passed by reference, so the window can remember across
  // frames that the removal was already asked for. Here cleaned starts false to let that happen
  // once.
  bool cleaned = false, open = true;

  recorder.state.value = State::Available{kManifest};
  imgui.frame([&] { show_update_notice(ports, cleaned, open); });
  imgui.frame([&] { show_update_notice(ports, cleaned, open); });
  EXPECT_TRUE(qh_test::drawn_text_start("Installed version: 1.0.6"));
  EXPECT_TRUE(qh_test::drawn_text_start("- le tir %s%n reste juste")) << "notes drawn as they stand";
  // The count stands for repaint requests. A state that changes only by a click needs none, so an
  // idle window does not keep the program drawing.
  EXPECT_EQ(recorder.gui->count(), 0U);

  recorder.state.value = State::Failed{"le serveur du clan a répondu HTTP 404"};
  imgui.frame([&] { show_update_notice(ports, cleaned, open); });
  // The colour is looked up by the complete line, prefix included, so the whole message has to be
  // drawn in red.
  EXPECT_EQ(qh_test::drawn_text_colour("Error: le serveur du clan a répondu HTTP 404"), IM_COL32(220, 80, 80, 255));
  EXPECT_EQ(recorder.gui->count(), 0U);

  for (State busy : {State{State::Checking{}}, State{State::Installing{"ui.update.progress_downloading"}}}) {
    recorder.state = busy;
    // Taken anew for each state, since the count keeps growing: Checking moves it from 0 to 1 and
    // Installing from 1 to 2, one request per drawn frame.
    const auto before = recorder.gui->count();
    imgui.frame([&] { show_update_notice(ports, cleaned, open); });
    EXPECT_EQ(recorder.gui->count(), before + 1);
  }
  // The window fits the longer line from the next frame on.
  imgui.frame([&] { show_update_notice(ports, cleaned, open); });
  EXPECT_TRUE(qh_test::drawn_text_start("Installing: downloading the archive..."));
  // Six frames were drawn with the same flag, yet the removal was asked for once.
  EXPECT_EQ(std::ranges::count(recorder.calls, "remove old"), 1) << "once per process, at the first frame";
}

TEST(UpdateWindowFrame, HiddenUntilOpenedButTheOldProgramGoesAtTheFirstFrame) {
  qh_test::HeadlessImGui imgui;
  Recorder recorder;
  const auto ports = recorder.ports();
  // The two flags are independent: the window starts hidden, but the removal is still due.
  bool cleaned = false, open = false;
  recorder.state.value = State::UpToDate{};
  imgui.frame([&] { show_update_notice(ports, cleaned, open); });
  imgui.frame([&] { show_update_notice(ports, cleaned, open); });
  EXPECT_FALSE(qh_test::drawn_text_start("You already have the latest version (1.0.6)."));
  // Comparing the whole list also shows that a hidden window calls none of the other operations.
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"remove old"});
  open = true;
  // Two frames again, since the window is new to ImGui until it is first opened.
  imgui.frame([&] { show_update_notice(ports, cleaned, open); });
  imgui.frame([&] { show_update_notice(ports, cleaned, open); });
  EXPECT_TRUE(qh_test::drawn_text_start("You already have the latest version (1.0.6)."));
}

// The title bar's close button hides the window and changes nothing else: the job's outcome waits in the state.
TEST(UpdateWindowFrame, ClosingHidesTheWindowAndTheOutcomeShowsWhenReopened) {
  qh_test::HeadlessImGui imgui;
  Recorder recorder;
  const auto ports = recorder.ports();
  bool cleaned = true, open = true;
  // A running job is the interesting state to close on, as closing must not stop or reset it.
  recorder.state.value = State::Installing{"ui.update.progress_downloading"};
  imgui.frame([&] { show_update_notice(ports, cleaned, open); });
  imgui.frame([&] { show_update_notice(ports, cleaned, open); });
  const ImGuiWindow* window = ImGui::FindWindowByName(window_title().c_str());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(qh_test::drawn_text_start("Quillhaven update V.Q_R_V"));
  // The centre of the close button, worked out from ImGui's layout: one frame padding and half a
  // font size in from the right edge, halfway down the title bar. With the window at x = 0, 300
  // wide, a padding of 4 and a font of 13, that is 300 - 4 - 6.5 = 289.5.
  const ImVec2 close(window->Pos.x + window->Size.x - ImGui::GetStyle().FramePadding.x - ImGui::GetFontSize() * 0.5F,
                     window->Pos.y + window->TitleBarHeight() * 0.5F);
  imgui.frame([&] { show_update_notice(ports, cleaned, open); }, close, true);
  imgui.frame([&] { show_update_notice(ports, cleaned, open); }, close, false);
  // The window clears the caller's flag itself, and the empty call list below shows that nothing
  // was cancelled or reset on the way.
  EXPECT_FALSE(open);
  EXPECT_TRUE(recorder.calls.empty());

  // The job finishes while the window is hidden. The new state alone must not bring the window
  // back; only the caller setting open does.
  recorder.state.value = State::Installed{"1.0.7", "/opt/q/quillhaven.exe.old"};
  imgui.frame([&] { show_update_notice(ports, cleaned, open); });
  EXPECT_FALSE(qh_test::drawn_text_start("Restart now"));
  open = true;
  imgui.frame([&] { show_update_notice(ports, cleaned, open); });
  imgui.frame([&] { show_update_notice(ports, cleaned, open); });
  EXPECT_TRUE(qh_test::drawn_text_start("Restart now"));

  // Another language retitles the same window.
  quillhaven_i18n::set_current_locale("fr");
  imgui.frame([&] { show_update_notice(ports, cleaned, open); });
  // ImGui finds a window by an ID hashed from its name. Getting the same pointer for the French
  // title means that the ID does not depend on the language; otherwise a change of language would
  // create a second window and lose the first one's position.
  EXPECT_EQ(ImGui::FindWindowByName(window_title().c_str()), window);
  EXPECT_TRUE(qh_test::drawn_text_start("Mise à jour Quillhaven V.Q_R_V"));
  // Puts the shared locale back to English for whatever runs next in this process.
  quillhaven_i18n::set_current_locale("en");
}

}  // namespace
}  // namespace quillhaven::ui::update_window
