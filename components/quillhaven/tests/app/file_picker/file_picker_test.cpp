/*
 * Tests a file picker at three levels: the model that lists a folder and decides what may be
 * chosen, the host that holds one open question with its callback, and the window drawn headless.
 * The tests on disk share a small tree of folders, files and links that the PickerFolder fixture
 * builds in a temporary folder. For the window tests an item sink records where each reported item
 * was drawn, and a click is aimed at that recorded position. A frame must therefore run before an
 * item can be clicked, and its effect is read after further frames.
 */
#include "quillhaven/app/file_picker/file_picker.hpp"

#include "../../../src/app/menus/widgets.hpp"
#include "../../support/headless_imgui.hpp"
#include "krev_core/temp_dir.hpp"
#include "quillhaven/app/file_picker/folder_picker.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <fstream>
#include <map>

namespace quillhaven::app::file_picker {
namespace {
namespace fs = std::filesystem;

// The stream is a temporary, so the file is written and closed by the end of the statement. An
// existing file is overwritten with the one character.
void touch(const fs::path& path) { std::ofstream(path) << "x"; }

// Flattens the listing into strings that keep its order and its flags: "/" marks a folder and "@"
// a link. A link to a folder reads "link_dir/@", a link without a target "dangling.krevreplay@".
std::vector<std::string> names(const PickerModel& model) {
  std::vector<std::string> out;
  for (const auto& entry : model.entries())
    out.push_back(entry.name + (entry.is_folder ? "/" : "") + (entry.is_link ? "@" : ""));
  return out;
}

// Compares names exactly, including case, and returns the first match. The position belongs to the
// current listing, so look it up again after the model enters another folder or changes its
// filter. Most callers dereference the result directly and so need the name to be listed.
std::optional<std::size_t> index_of(const PickerModel& model, std::string_view name) {
  for (std::size_t i = 0; i < model.entries().size(); ++i) {
    if (model.entries()[i].name == name) return i;
  }
  return std::nullopt;
}

// GoogleTest makes a new fixture object for each test, so every test starts with its own tree and
// may add to it freely.
class PickerFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests compare English messages, and the locale is global to the process, so it is set
    // before each test.
    quillhaven_i18n::set_current_locale("en");
    root = dir.path();
    fs::create_directory(root / "beta");
    fs::create_directory(root / "Alpha");
    fs::create_directory(root / ".hidden_dir");
    touch(root / "b.krevreplay");
    // The extension is in capitals while the filter says "krevreplay", so listing this file shows
    // that the filter ignores case.
    touch(root / "A.KREVREPLAY");
    touch(root / "notes.txt");
    touch(root / ".secret.krevreplay");
    touch(root / "beta" / "inner.krevreplay");
    // The target exists and is a folder, so the link has to appear among the folders and can be
    // entered.
    fs::create_directory_symlink(root / "beta", root / "link_dir");
    // Nothing named "nowhere" is created, so this link has no target. It is still listed, as a
    // file, because its own name passes the filter.
    fs::create_symlink(root / "nowhere", root / "dangling.krevreplay");
  }

  // The third and fourth values are the filter's name and its extensions, the fifth is the
  // proposed file name and the last the folder to start in.
  PickOptions replays() const { return {PickMode::OpenFile, {}, "Krev Replays", {"krevreplay"}, {}, root}; }

  krev_core::TempDir dir;
  fs::path root;
};

TEST_F(PickerFolder, ListsFoldersFirstThenFilteredFilesByNameIgnoringCase) {
  PickerModel model(replays(), {});
  EXPECT_EQ(model.folder(), root);
  EXPECT_TRUE(model.error().empty());
  // notes.txt is left out by the extension filter and the two dot names because hidden entries are
  // off at first.
  EXPECT_EQ(names(model), (std::vector<std::string>{"Alpha/", "beta/", "link_dir/@", "A.KREVREPLAY", "b.krevreplay",
                                                    "dangling.krevreplay@"}));
  model.set_show_hidden(true);
  EXPECT_EQ(names(model),
            (std::vector<std::string>{".hidden_dir/", "Alpha/", "beta/", "link_dir/@", ".secret.krevreplay",
                                      "A.KREVREPLAY", "b.krevreplay", "dangling.krevreplay@"}));

  PickerModel folders({PickMode::Folder, {}, {}, {}, {}, root}, {});
  // In folder mode no file is listed, with or without a filter.
  EXPECT_EQ(names(folders), (std::vector<std::string>{"Alpha/", "beta/", "link_dir/@"}));
  PickerModel everything({PickMode::OpenFile, {}, {}, {}, {}, root}, {});
  // Seven are the three folders Alpha, beta and link_dir plus the four files A.KREVREPLAY,
  // b.krevreplay, dangling.krevreplay and notes.txt. The hidden folder and the hidden file stay
  // out.
  EXPECT_EQ(everything.entries().size(), 7u);
}

TEST(PickerRules, FilterAndFileNames) {
  // The extensions themselves may be written in any case: "JSON5" has to accept "a.json5".
  const std::vector<std::string> json{"json", "JSON5"};
  // The extension is what follows a dot after a non-empty stem. So "json" and "ajson" have none,
  // ".json" is a hidden name without one, and "a.jsonx" must not pass as a longer "json".
  const struct {
    std::string_view name;
    bool matches;
  } filter_cases[] = {{"constants.json", true}, {"CONSTANTS.JSON", true}, {"a.json5", true}, {"json", false},
                      {".json", false},         {"a.jsonx", false},       {"a.txt", false},  {"ajson", false}};
  for (const auto& c : filter_cases) EXPECT_EQ(matches_filter(c.name, json), c.matches) << c.name;
  EXPECT_TRUE(matches_filter("anything", {}));

  // The last name is given with its length of 3. Built from the literal alone it would end at the
  // zero character and be the plain name "a".
  const struct {
    std::string_view name;
    bool plain;
  } name_cases[] = {{"clip.mp4", true}, {".hidden", true}, {"", false},     {".", false},
                    {"..", false},      {"a/b", false},    {"/abs", false}, {std::string_view("a\0b", 3), false}};
  for (const auto& c : name_cases) EXPECT_EQ(is_plain_file_name(c.name), c.plain) << c.name;
}

TEST_F(PickerFolder, NavigatesDownUpAndByTypedPaths) {
  PickerModel model(replays(), {});
  // False means that the entry was entered rather than chosen; activating a file returns true.
  EXPECT_FALSE(model.activate(*index_of(model, "beta")));
  EXPECT_EQ(model.folder(), root / "beta");
  EXPECT_EQ(names(model), std::vector<std::string>{"inner.krevreplay"});
  model.go_up();
  EXPECT_EQ(model.folder(), root);

  // Through the link the folder is entered under the link's own path.
  model.activate(*index_of(model, "link_dir"));
  EXPECT_EQ(model.folder(), root / "link_dir");
  // A relative path counts from the folder shown: root/link_dir/../Alpha comes out as root/Alpha.
  EXPECT_TRUE(model.go_to_typed("../Alpha"));
  EXPECT_EQ(model.folder(), root / "Alpha");

  // An existing file outside the filter can still be typed and chosen.
  EXPECT_TRUE(model.go_to_typed((root / "notes.txt").string()));
  // Typing a file moves to the folder that holds it and selects the file there, so choice() can
  // return it.
  EXPECT_EQ(model.folder(), root);
  ASSERT_TRUE(model.choice());
  EXPECT_EQ(model.choice()->path, root / "notes.txt");

  // A path that names nothing leaves the folder as it was and only sets the error.
  EXPECT_FALSE(model.go_to_typed((root / "missing").string()));
  EXPECT_NE(model.error().find("There is no folder or file at"), std::string::npos) << model.error();
  EXPECT_EQ(model.folder(), root);

  PickerModel top({PickMode::Folder, {}, {}, {}, {}, "/"}, {});
  // The root has no parent, so going up from it stays there.
  top.go_up();
  EXPECT_EQ(top.folder(), fs::path("/"));
}

TEST_F(PickerFolder, FolderThatCannotBeListedShowsTheReasonAndStaysUsable) {
  PickerModel model(replays(), {});
  // A file, and a folder that is gone: the same path for the user, an error and an empty list.
  for (const fs::path& bad : {root / "notes.txt", root / "gone"}) {
    model.enter(bad);
    // The model moves to the path even though it cannot be listed. That is why go_up() then leads
    // to its parent and clears the error.
    EXPECT_EQ(model.folder(), bad);
    EXPECT_TRUE(model.entries().empty());
    EXPECT_TRUE(model.error().starts_with("This folder cannot be read: ")) << model.error();
    EXPECT_FALSE(model.choice());
    model.go_up();
    EXPECT_EQ(model.folder(), root);
    EXPECT_TRUE(model.error().empty());
  }
  // A start folder that does not exist falls back, then to the root.
  EXPECT_EQ(PickerModel({PickMode::Folder, {}, {}, {}, {}, root / "gone"}, root / "beta").folder(), root / "beta");
  EXPECT_EQ(PickerModel({PickMode::Folder, {}, {}, {}, {}, root / "gone"}, root / "gone").folder(), fs::path("/"));
}

TEST_F(PickerFolder, ChoicePerMode) {
  PickerModel open(replays(), {});
  EXPECT_EQ(open.choice().error(), "Choose a file from the list first.");
  // A folder can be selected while opening a file, but it does not count as a choice.
  open.select(*index_of(open, "Alpha"));
  EXPECT_FALSE(open.choice());
  EXPECT_TRUE(open.activate(*index_of(open, "b.krevreplay")));
  EXPECT_EQ(open.choice()->path, root / "b.krevreplay");

  PickerModel folder({PickMode::Folder, {}, {}, {}, {}, root}, {});
  // With nothing selected, folder mode chooses the folder being shown; a selected subfolder takes
  // precedence over it.
  EXPECT_EQ(folder.choice()->path, root);
  folder.select(*index_of(folder, "beta"));
  EXPECT_EQ(folder.choice()->path, root / "beta");

  PickerModel save({PickMode::SaveFile, {}, "Krev Replays", {"krevreplay"}, "battle", root}, {});
  // A name without the extension gets it, so "battle" becomes battle.krevreplay, while
  // "B.KrevReplay" already has it in another case and is kept. The third row expects a file system
  // that tells case apart, since b.krevreplay exists.
  const struct {
    std::string typed;
    std::optional<std::string> file;  // none: refused
    bool replaces;
  } cases[] = {{"battle", "battle.krevreplay", false},
               {"b.krevreplay", "b.krevreplay", true},
               {"B.KrevReplay", "B.KrevReplay", false},
               {"dangling", "dangling.krevreplay", true},  // a broken link is still something to replace
               {"a/b", std::nullopt, false},
               {"..", std::nullopt, false},
               {"", std::nullopt, false}};
  for (const auto& c : cases) {
    save.file_name = c.typed;
    const auto choice = save.choice();
    ASSERT_EQ(choice.has_value(), c.file.has_value()) << c.typed;
    // A refused name has no path to compare.
    if (!choice) continue;
    EXPECT_EQ(choice->path, root / *c.file) << c.typed;
    EXPECT_EQ(choice->replaces_existing, c.replaces) << c.typed;
  }
  // The save model was listed before this folder existed and is not refreshed until after the
  // check, so the refusal cannot come from its list.
  fs::create_directory(root / "Alpha.krevreplay");
  save.file_name = "Alpha";
  // The message names the completed file name, so the extension is added before the check for a
  // folder.
  EXPECT_EQ(save.choice().error(), "Alpha.krevreplay is a folder; type a file name.");
  // Selecting a file proposes its name.
  save.refresh();
  save.select(*index_of(save, "b.krevreplay"));
  EXPECT_EQ(save.file_name, "b.krevreplay");
}

TEST_F(PickerFolder, HostAnswersOnceAndOnlyForAChoice) {
  PickerHost host;
  std::vector<fs::path> answers;
  // The callback holds a reference to the local vector and appends to it, so the order and the
  // number of answers can both be checked.
  auto record = [&](const fs::path& path) { answers.push_back(path); };

  host.ask({PickMode::Folder, {}, {}, {}, {}, root}, record);
  ASSERT_TRUE(host.is_open());
  host.cancel();
  EXPECT_FALSE(host.is_open());
  EXPECT_TRUE(answers.empty());

  // A new question replaces an open one, whose answer never comes.
  host.ask({PickMode::Folder, {}, {}, {}, {}, root}, [&](const fs::path&) { answers.push_back("first"); });
  host.ask({PickMode::OpenFile, {}, {}, {"krevreplay"}, {}, root}, record);
  // A refused accept() keeps the question open; the steps below go on with the same model.
  EXPECT_FALSE(host.accept());  // no file selected yet
  host.model()->activate(*index_of(*host.model(), "beta"));
  // After entering beta the only entry is inner.krevreplay, at position 0.
  host.model()->select(0);
  EXPECT_TRUE(host.accept());
  EXPECT_EQ(answers, std::vector<fs::path>{root / "beta" / "inner.krevreplay"});
  // The first accept() closed the question, so a second one has nothing to answer and must not
  // call the callback again.
  EXPECT_FALSE(host.accept());

  // The next question without a folder starts where the last ended; an answer may ask again.
  host.ask({PickMode::Folder, {}, {}, {}, {}, {}}, [&](const fs::path& path) {
    answers.push_back(path);
    // Asking from inside the callback only works if the host has let go of the answered question
    // before it calls back. Otherwise closing the old question would also close this new one.
    host.ask({PickMode::Folder, {}, {}, {}, {}, {}}, record);
  });
  EXPECT_EQ(host.model()->folder(), root / "beta");
  EXPECT_TRUE(host.accept());
  EXPECT_TRUE(host.is_open());
  // The last answer comes from the outer question. The one asked inside the callback is still open
  // and has recorded nothing.
  EXPECT_EQ(answers.back(), root / "beta");
}

TEST_F(PickerFolder, FolderPickerPortGivesTheChoiceOnce) {
  auto host = std::make_shared<PickerHost>();
  // A question that gives no folder starts here as long as the host has no earlier folder to
  // return to.
  host->fallback_folder = root;
  HostFolderPicker picker(host);
  EXPECT_FALSE(picker.take_choice());
  picker.ask({});
  ASSERT_TRUE(host->is_open());
  EXPECT_EQ(host->model()->options().mode, PickMode::Folder);
  EXPECT_FALSE(picker.take_choice());
  host->model()->select(*index_of(*host->model(), "Alpha"));
  ASSERT_TRUE(host->accept());
  // Taking the choice also clears it, so the next call returns nothing and a caller that polls
  // every frame acts on it once.
  EXPECT_EQ(picker.take_choice(), (root / "Alpha").string());
  EXPECT_FALSE(picker.take_choice());
  picker.ask(root / "beta");
  EXPECT_EQ(host->model()->folder(), root / "beta");
  host->cancel();
  EXPECT_FALSE(picker.take_choice());
}

// The window drawn headless: rows, double clicks, the file name, the replace question and Escape.
class PickerWindow : public PickerFolder {
 protected:
  // The base fixture runs first because it builds the folder tree and sets root.
  void SetUp() override {
    PickerFolder::SetUp();
    // The sink is shared by the whole process and captures this fixture, so TearDown has to remove
    // it before the fixture is destroyed.
    menus::detail::set_item_sink([this](std::string_view id, ImVec2 min, ImVec2 max) {
      items[std::string(id)] = {(min.x + max.x) / 2, (min.y + max.y) / 2};
      bottoms[std::string(id)] = max.y;
    });
  }
  void TearDown() override { menus::detail::set_item_sink({}); }

  // Positions are dropped before drawing, so an id found in items was drawn in the latest frame.
  // The bottoms map is not cleared: check items first, then read the bottom edge.
  void frame() {
    items.clear();
    gui.frame([&] { host.draw(); });
  }
  void click(const std::string& id, bool twice = false) {
    ASSERT_TRUE(items.contains(id)) << id;
    // Copied because frame() clears the map. A failed check above leaves only this helper, and the
    // test itself goes on.
    const ImVec2 at = items[id];
    // The pointer arrives one frame before the button goes down, so that ImGui already sees the
    // item as hovered.
    gui.move_mouse(at.x, at.y);
    frame();
    for (int i = 0; i < (twice ? 2 : 1); ++i) {
      gui.click(at.x, at.y);
      frame();
      frame();
    }
    // What the click changed shows from this frame on.
    frame();
  }

  qh_test::HeadlessImGui gui{1024, 768};
  PickerHost host;
  // The bottom of the picker's window, inside its border.
  float window_bottom() const {
    // ImGui takes a window's identity from "###" onwards, so the suffix finds the window whatever
    // title stands before it. Active leaves out windows that ImGui remembers but did not draw.
    for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
      if (std::string_view(window->Name).ends_with("###file_picker") && window->Active)
        return window->Pos.y + window->Size.y - window->WindowBorderSize;
    }
    return 0.0F;
  }

  std::map<std::string, ImVec2> items;
  std::map<std::string, float> bottoms;
  std::vector<fs::path> answers;
};

TEST_F(PickerWindow, DoubleClicksEnterAFolderAndChooseAFile) {
  host.ask(replays(), [&](const fs::path& path) { answers.push_back(path); });
  frame();
  // The second frame gives positions after ImGui has measured the new window's content.
  frame();
  ASSERT_TRUE(items.contains("row_1"));
  click("row_1", true);  // beta/
  EXPECT_EQ(host.model()->folder(), root / "beta");
  click("ok");
  EXPECT_TRUE(host.is_open());  // nothing selected
  // Rows count from 0 in the folder shown, so row_0 is now inner.krevreplay and no longer Alpha.
  click("row_0", true);
  EXPECT_EQ(answers, std::vector<fs::path>{root / "beta" / "inner.krevreplay"});
  EXPECT_FALSE(host.is_open());
}

TEST_F(PickerWindow, SavingOverAFileAsksFirst) {
  // The proposed name "b" becomes b.krevreplay, which the fixture has created, so OK has to ask
  // about replacing it.
  host.ask({PickMode::SaveFile, {}, "Krev Replays", {"krevreplay"}, "b", root},
           [&](const fs::path& path) { answers.push_back(path); });
  frame();
  frame();
  const float window_before = window_bottom();
  click("ok");
  EXPECT_TRUE(answers.empty());
  ASSERT_TRUE(items.contains("replace"));
  // The question's line makes the window taller, so its buttons show whole.
  for (const char* button : {"replace", "keep"}) EXPECT_LE(bottoms.at(button), window_bottom()) << button;
  EXPECT_GT(window_bottom(), window_before);
  click("keep");
  // Half a pixel of tolerance allows for rounding in the layout.
  EXPECT_NEAR(window_bottom(), window_before, 0.5F) << "and shrinks back once it is answered";
  EXPECT_FALSE(items.contains("replace"));
  // Keeping the file did not close the picker, so OK asks the same question again and this time it
  // is answered with replace.
  click("ok");
  click("replace");
  EXPECT_EQ(answers, std::vector<fs::path>{root / "b.krevreplay"});
}

// The path row counts as it reads when OK is pressed, without Enter: the file lands in the typed folder.
TEST_F(PickerWindow, TypedPathCountsWithoutEnter) {
  // Each row types a path over the one shown. A typed folder is combined with the proposed name,
  // and a typed file path also replaces that name.
  struct Case {
    PickOptions options;
    fs::path typed;
    fs::path chosen;
  };
  const Case cases[] = {
      {{PickMode::SaveFile, {}, "MP4 Video", {"mp4"}, "clip", root}, root / "beta", root / "beta" / "clip.mp4"},
      {{PickMode::SaveFile, {}, "MP4 Video", {"mp4"}, "clip", root},
       root / "Alpha" / "named.mp4",
       root / "Alpha" / "named.mp4"},
      {replays(), root / "beta" / "inner.krevreplay", root / "beta" / "inner.krevreplay"},
      {{PickMode::Folder, {}, {}, {}, {}, root}, root / "Alpha", root / "Alpha"},
  };
  for (const Case& c : cases) {
    answers.clear();
    host.ask(c.options, [&](const fs::path& path) { answers.push_back(path); });
    frame();
    frame();
    click("path");
    // Ctrl+A selects the path already in the field, so the typed text replaces it rather than
    // being added to it.
    gui.frame([&] { host.draw(); }, qh_test::HeldKeys{.ctrl = true, .down = {ImGuiKey_A}});
    gui.type(c.typed.string());
    frame();
    frame();
    click("ok");
    // The assertion also guards answers[0] below. The save rows use names that do not exist yet,
    // since the replace question would otherwise hold the answer back.
    ASSERT_EQ(answers, std::vector<fs::path>{c.chosen}) << c.typed;
    if (c.options.mode == PickMode::SaveFile) {
      touch(answers[0]);
      EXPECT_TRUE(fs::exists(c.chosen));
    }
  }
  // A typed path that names nothing chooses nothing and says why.
  host.ask({PickMode::SaveFile, {}, {}, {}, "clip", root}, [&](const fs::path& path) { answers.push_back(path); });
  answers.clear();
  frame();
  frame();
  click("path");
  gui.frame([&] { host.draw(); }, qh_test::HeldKeys{.ctrl = true, .down = {ImGuiKey_A}});
  gui.type((root / "missing" / "deeper").string());
  frame();
  click("ok");
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(host.is_open());
  EXPECT_FALSE(host.model()->error().empty());
}

TEST_F(PickerFolder, ExportsStartWhereTheLastExportWentOthersWhereTheyAreAsked) {
  const char* saved_home = std::getenv("HOME");
  // Copied at once, because a later setenv may invalidate the pointer that getenv returned.
  const std::string home_before = saved_home != nullptr ? saved_home : "";
  ::setenv("HOME", (root / "Alpha").c_str(), 1);
  PickerHost host;
  // The fallback differs from HOME, so the first check shows which of the two an export without a
  // folder uses.
  host.fallback_folder = root;
  const auto ignore = [](const fs::path&) {};
  host.ask({PickMode::SaveFile, {}, {}, {}, "first", {}}, ignore);
  EXPECT_EQ(host.model()->folder(), root / "Alpha") << "the first export starts in the home folder";
  // Moving to beta before accepting makes the folder where the export ended differ from the one
  // where it started; the former is remembered.
  host.model()->enter(root / "beta");
  ASSERT_TRUE(host.accept());
  EXPECT_EQ(host.last_export_folder, root / "beta");

  host.ask({PickMode::OpenFile, {}, {}, {}, {}, root / "link_dir"}, ignore);
  EXPECT_EQ(host.model()->folder(), root / "link_dir") << "the folder the question gives";
  host.cancel();
  host.ask({PickMode::SaveFile, {}, {}, {}, "second", {}}, ignore);
  EXPECT_EQ(host.model()->folder(), root / "beta") << "an open in between does not move it";
  host.cancel();

  PickOptions output_folder{PickMode::Folder, {}, {}, {}, {}, {}};
  // This flag makes a folder question count as an export, so it starts in the last export folder
  // and updates it when accepted.
  output_folder.export_target = true;
  host.ask(output_folder, ignore);
  EXPECT_EQ(host.model()->folder(), root / "beta");
  host.model()->enter(root);
  ASSERT_TRUE(host.accept());
  EXPECT_EQ(host.last_export_folder, root);
  host.ask({PickMode::SaveFile, {}, {}, {}, "third", {}}, ignore);
  EXPECT_EQ(host.model()->folder(), root);
  host.cancel();
  ::setenv("HOME", home_before.c_str(), 1);
}

TEST_F(PickerWindow, EscapeAndCancelAnswerNothing) {
  for (const bool escape : {true, false}) {
    host.ask(replays(), [&](const fs::path& path) { answers.push_back(path); });
    frame();
    frame();
    if (escape) {
      gui.press(static_cast<ImGuiKey>(ImGuiKey_Escape));
      frame();
    } else {
      click("cancel");
    }
    frame();
    EXPECT_FALSE(host.is_open()) << escape;
  }
  // Checked after both rounds: neither Escape nor the cancel button may call the callback.
  EXPECT_TRUE(answers.empty());
}

}  // namespace
}  // namespace quillhaven::app::file_picker
