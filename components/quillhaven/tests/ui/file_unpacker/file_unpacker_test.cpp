/*
 * Checks the unpacker piece by piece without the whole program: its texts and icons, the extract
 * queue, dock requests, search polling, and then the drawn tab over files held in memory. The
 * fixture and the tests replace the ports that would start threads, ask for a file name or load a
 * build, so a test decides when such work happens. In the tab tests drawing moves things along: a
 * field is changed, a frame is drawn, and what the pane made of it is read. GameParams samples are
 * produced by running Python.
 */
#include "quillhaven/ui/file_unpacker/file_unpacker.hpp"

#include "../../app/main_tabs/main_tabs_support.hpp"
#include "../../support/drawn_text.hpp"
#include "../../support/reachable.hpp"
#include "../../support/run_program.hpp"
#include "krev_core/temp_dir.hpp"
#include "krev_core/utf8.hpp"
#include "quillhaven_i18n/translations.hpp"
#include "quillhaven/app/gui_setup/gui_context.hpp"
#include "quillhaven/state/dock/ops.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <fstream>
#include <iterator>
#include <map>

namespace {

using namespace quillhaven;
using namespace quillhaven::ui::file_unpacker;
using dovuzeruro::data::MemoryFs;
using task::game_files::SearchEvent;

// Builds a file tree from path and content pairs and returns its root. Folders need no entry of
// their own: the key "a/b.txt" is enough for "a" to be found.
VirtualPath files(std::map<std::string, std::vector<std::uint8_t>> contents) {
  return VirtualPath(std::make_shared<MemoryFs>(contents));
}

TEST(UnpackerTexts, SizesOffsetsAndPaths) {
  // Whole multiples print without decimals, other values with two. The unit follows the byte count
  // before rounding: 1048575 is one byte short of a MiB, so it stays in KiB and reads 1024.00. For
  // 10000000 the sum is 10000000 / 1048576 = 9.54. The largest value is one byte short of 16 EiB
  // and still prints as a whole number.
  const std::pair<std::uint64_t, std::string_view> sizes[] = {
      {0, "0 B"},         {1023, "1023 B"},       {1024, "1 KiB"},
      {1025, "1.00 KiB"}, {1536, "1.50 KiB"},     {1048575, "1024.00 KiB"},
      {1048576, "1 MiB"}, {10000000, "9.54 MiB"}, {~std::uint64_t{0}, "16 EiB"}};
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(size_text(bytes), text) << bytes;
  EXPECT_EQ(offset_text(0), "0x0");
  EXPECT_EQ(offset_text(255), "0xFF");
  EXPECT_EQ(offset_text(4096), "0x1000");
  EXPECT_EQ(resource_path_text("/gui/fla/x.png"), "res/gui/fla/x.png");
  // All leading slashes are dropped before "res/" goes in front, so a doubled one does not show.
  EXPECT_EQ(resource_path_text("//a"), "res/a");
  EXPECT_EQ(resource_path_text(""), "res/");
}

// A hit in a binary file: what the font has no picture for shows as dots, never as boxes.
TEST(UnpackerTexts, SearchContextShowsControlBytesAsDots) {
  // The explicit length 3 keeps the zero byte, where a plain literal would end at it. A tab
  // becomes one space. Control characters give one dot per character even when they take two
  // bytes, as U+0085 does, while bytes that are no valid UTF-8 give one dot each. The replacement
  // character is a dot too; other letters pass unchanged.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain text", "plain text"}, {std::string_view("a\0b", 3), "a.b"},
      {"x\x01\x1F\x7F", "x..."},    {"tab\there", "tab here"},
      {"\u0085\u009F", ".."},       {"\xEF\xBF\xBD", "."},
      {"\xFF\xC3", ".."},           {"\u00E9t\u00E9 \u8239", "\u00E9t\u00E9 \u8239"},
  };
  for (const auto& [context, shown] : cases) EXPECT_EQ(context_display_text(context), shown) << context;
}

TEST(UnpackerTexts, LongPathsAreCutInTheMiddle) {
  // One unit per character, so the widths are easy to follow.
  const auto characters = [](std::string_view text) {
    float width = 0;
    // Steps by the decoded length, so an accented letter of two bytes still counts as one unit.
    for (std::size_t at = 0; at < text.size(); at += krev_core::decode_utf8(text, at).length) width += 1;
    return width;
  };
  struct Case {
    std::string_view text;
    float width;
    std::string_view shown;
  };
  // The dots take 3 units and the rest is shared, with an odd unit going to the front. Width 12
  // leaves 9: "res/c" in front and ".xml" behind. Width 13 leaves 10, five on each side, so the
  // end becomes "a.xml". Seven accented letters in width 6 leave 3, two in front and one behind.
  // With width 2 the dots alone do not fit, yet they are returned.
  const Case cases[] = {
      {"res/gui/a.xml", 13, "res/gui/a.xml"},
      {"res/gui/a.xml", 40, "res/gui/a.xml"},
      {"res/content/gameplay/ships/a.xml", 12, "res/c....xml"},
      {"res/content/gameplay/ships/a.xml", 13, "res/c...a.xml"},
      {"\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9", 6, "\u00E9\u00E9...\u00E9"},
      {"abcdef", 2, "..."},
  };
  for (const Case& c : cases) {
    const std::string shown = elide_middle(c.text, c.width, characters);
    EXPECT_EQ(shown, c.shown) << c.text << " in " << c.width;
    // A cut inside a character of several bytes would leave broken text, so the result must still
    // decode.
    EXPECT_TRUE(krev_core::is_valid_utf8(shown)) << shown;
  }
}

TEST(UnpackerTexts, ButtonLabelsIconsAndMenus) {
  // No count is shown for an empty selection, and one item takes the singular.
  EXPECT_EQ(extract_button_label(0), "\uE20C Extract");
  EXPECT_EQ(extract_button_label(1), "\uE20C Extract 1 Item");
  EXPECT_EQ(extract_button_label(2), "\uE20C Extract 2 Items");
  EXPECT_EQ(queue_button_label(0), "\uE896 Queue");
  EXPECT_EQ(queue_button_label(2), "\uE896 2 queued");

  EXPECT_EQ(file_type_icon("gui", true), "\uE24A");
  EXPECT_EQ(file_type_icon("t.dds", false), "\uE2CA");
  EXPECT_EQ(file_type_icon("b.json", false), "\uE23A");
  EXPECT_EQ(file_type_icon("s.wem", false), "\uE33C");
  // A name without a dot and one with an ending that has no icon of its own share the same general
  // icon.
  EXPECT_EQ(file_type_icon("ab", false), "\uE230");
  EXPECT_EQ(file_type_icon("data.bin", false), "\uE230");

  // The second argument says that the file comes from assets.bin, where the choice is between the
  // prototype menu and none.
  for (std::string_view name : {"ship.visual", "hull.model", "paint.mfm"})
    EXPECT_EQ(file_menu_for(name, true), FileMenu::Prototype) << name;
  for (std::string_view name : {"ship.skeleton_extender", "fx.effect", "readme"})
    EXPECT_EQ(file_menu_for(name, true), FileMenu::None) << name;
  for (std::string_view name : {"a.xml", "a.json", "a.txt", "a.jpg", "a.png", "a.svg"})
    EXPECT_EQ(file_menu_for(name, false), FileMenu::File) << name;
  // The ending is compared with its case, so "a.XML" gets no menu, and it needs its dot, so a file
  // named just "json" gets none either.
  for (std::string_view name : {"a.dds", "a.XML", "json"})
    EXPECT_EQ(file_menu_for(name, false), FileMenu::None) << name;

  EXPECT_EQ(folder_of("/gui/fla/x.png"), "/gui/fla");
  // A file directly below the root keeps "/" as its folder. Without any slash there is no folder
  // to name, and the result is empty instead of "/".
  EXPECT_EQ(folder_of("/x.png"), "/");
  EXPECT_EQ(folder_of("gui/flags/x.png"), "gui/flags");
  EXPECT_EQ(folder_of("x.png"), std::nullopt);
  const std::uint32_t builds[] = {12345, 12500, 12400};
  EXPECT_EQ(builds_newest_first(builds), (std::vector<std::uint32_t>{12500, 12400, 12345}));
}

TEST(UnpackerPanes, TitlesIdsAndClosing) {
  // Titles go through the translations, so the language is fixed before they are compared.
  quillhaven_i18n::set_current_locale("en");
  UnpackerState unpacker;
  // A new state starts with one leaf that holds both browsers, packages first. Other tests here
  // count on these positions.
  const auto& tabs = unpacker.dock.surfaces[0].tree.nodes[0].leaf.tabs;
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_EQ(pane_title(tabs[0]), "\uE00C PKG");
  EXPECT_EQ(pane_title(tabs[1]), "\uE1DE Assets.bin");
  EXPECT_FALSE(pane_closeable(tabs[0]));
  UnpackerSearchTab search;
  search.query = "foo";
  auto [sender, receiver] = util::ui_channel::ui_channel<SearchEvent>();
  // Holding a receiver is what makes a search count as running. The title ends in dots while it is
  // there and loses them once it is reset below.
  search.events.emplace(std::move(receiver));
  UnpackerPane running{std::move(search)};
  EXPECT_EQ(pane_title(running), "\uE30C foo ...");
  EXPECT_TRUE(pane_closeable(running));
  std::get<UnpackerSearchTab>(running.value).events.reset();
  EXPECT_EQ(pane_title(running), "\uE30C foo");
  UnpackerSearchTab second;
  second.search_id = 1;
  EXPECT_NE(pane_id(running), pane_id(UnpackerPane{std::move(second)}));
  EXPECT_NE(pane_id(tabs[0]), pane_id(tabs[1]));
}

TEST(UnpackerQueue, UniqueByPathText) {
  ExtractQueue queue;
  const VirtualPath root = files({{"a/b.txt", {1}}});
  EXPECT_TRUE(push_unique_by_name(queue, root.join("a").value()));
  EXPECT_FALSE(push_unique_by_name(queue, root.join("a").value()));
  // A folder and a file inside it may both be queued: entries are compared by the text of their
  // path, and one path containing another does not matter.
  EXPECT_TRUE(push_unique_by_name(queue, root.join("a/b.txt").value()));
  // Paths are kept with a leading slash, so "a" joined to the root is removed as "/a".
  remove_by_name(queue, "/a");
  ASSERT_EQ(queue.entries.size(), 1u);
  EXPECT_EQ(queue.entries[0].fs_path(), "/a/b.txt");
  // Removing a path that is not queued changes nothing.
  remove_by_name(queue, "/missing");
  EXPECT_EQ(copy_queue(queue).size(), 1u);
}

// Notes the search text and returns a search that will deliver nothing, since its sender is gone
// as soon as this function returns.
task::game_files::VfsSearch fake_search(std::vector<std::string>& started, std::string text) {
  started.push_back(std::move(text));
  auto [sender, receiver] = util::ui_channel::ui_channel<SearchEvent>();
  return {std::move(receiver), std::make_shared<std::atomic<bool>>(false)};
}

TEST(UnpackerRequests, SearchesOpenBelowTheBrowsersThenJoinTheirArea) {
  UnpackerState unpacker;
  auto& browser = std::get<UnpackerBrowserTab>(unpacker.dock.surfaces[0].tree.nodes[0].leaf.tabs[0].value);
  std::vector<std::string> started;
  // Takes the place of the real search start and passes on the text alone; the listing and the
  // window handle are not needed to count starts.
  const SearchStarter starter = [&](std::string text, std::string, std::shared_ptr<const FileListing>,
                                    util::ui_channel::GuiHandle) { return fake_search(started, std::move(text)); };

  // No listing, or an empty query: nothing starts and the counter stays.
  DockRequests requests;
  // The value false selects the browser of the package files. At this point it has a query but no
  // listing.
  requests.search = false;
  browser.search_query = "needle";
  apply_dock_requests(unpacker, requests, nullptr, starter);
  EXPECT_TRUE(started.empty());
  const VirtualPath root = files({{"a.txt", {'n'}}});
  browser.file_listing = std::make_shared<const FileListing>(FileListing::build(root));
  browser.search_query.clear();
  requests.search = false;
  apply_dock_requests(unpacker, requests, nullptr, starter);
  EXPECT_TRUE(started.empty());
  // The counter gives each search pane its id, so a request that starts nothing must not use one
  // up.
  EXPECT_EQ(unpacker.search_counter, 0u);

  browser.search_query = "needle";
  requests.search = false;
  apply_dock_requests(unpacker, requests, nullptr, starter);
  ASSERT_EQ(started, (std::vector<std::string>{"needle"}));
  auto& tree = unpacker.dock.surfaces[0].tree;
  // The first search turns the root into a split. Its halves are nodes 1 and 2: the former area
  // moves to 1 with both browsers, and the results open in 2.
  ASSERT_EQ(tree.nodes[0].kind, state::dock::Node<UnpackerPane>::Kind::Horizontal);
  EXPECT_FLOAT_EQ(tree.nodes[0].split.fraction, 0.6F);
  EXPECT_EQ(tree.nodes[1].leaf.tabs.size(), 2u) << "the browsers keep their area";
  ASSERT_EQ(tree.nodes[2].leaf.tabs.size(), 1u);

  // The split moved the browser to another node, so it is looked up again; the reference taken at
  // the start belonged to the old place.
  auto& moved = std::get<UnpackerBrowserTab>(tree.nodes[1].leaf.tabs[0].value);
  requests.search = false;
  apply_dock_requests(unpacker, requests, nullptr, starter);
  ASSERT_EQ(tree.nodes[2].leaf.tabs.size(), 2u) << "a later search joins the search area";
  // The new pane is put in front of the one it joins. Ids count from 0, so the second search has
  // id 1 and the counter stands at 2.
  EXPECT_EQ(tree.nodes[2].leaf.active.value, 1u);
  EXPECT_EQ(std::get<UnpackerSearchTab>(tree.nodes[2].leaf.tabs[1].value).search_id, 1u);
  EXPECT_EQ(unpacker.search_counter, 2u);

  // Navigate then reset: the browser shows the folder with its filter emptied.
  moved.filter_text = "abc";
  moved.applied_filter = "abc";
  // The pair holds the browser, false for the packages, and the folder to show. Both requests are
  // applied in one call, and the folder must survive the reset, which empties the filter only.
  requests.navigate = std::pair{false, std::string("/gui")};
  requests.reset = false;
  apply_dock_requests(unpacker, requests, nullptr, starter);
  EXPECT_EQ(moved.current_folder, "/gui");
  EXPECT_TRUE(moved.filter_text.empty());
  // The text typed and the text last applied are kept apart. Both have to go, or the pane would
  // still take the old filter as applied.
  EXPECT_FALSE(moved.applied_filter);
}

TEST(UnpackerSearch, HitsStopAtTheLimitAndTheEndClosesTheQueue) {
  auto [sender, receiver] = util::ui_channel::ui_channel<SearchEvent>();
  UnpackerSearchTab tab;
  tab.events.emplace(std::move(receiver));
  const auto queue = tab.events->queue();
  // The results are already at the limit, so the next match is one too many: it must be left out
  // and the tab marked as truncated.
  tab.results.assign(task::game_files::kSearchHitLimit, SearchEvent::Match{"/x", "", files({}), 0});
  ASSERT_TRUE(sender.send(SearchEvent{SearchEvent::Match{"/a", "", files({}), 0}}));
  ASSERT_TRUE(sender.send(SearchEvent{SearchEvent::Progress{1, 1}}));
  ASSERT_TRUE(sender.send(SearchEvent{SearchEvent::Finished{}}));
  // Still accepted, because the queue is open until the tab reads the end event. Polling then
  // stops at that event, so this progress of 9 must not replace the 1 before it.
  ASSERT_TRUE(sender.send(SearchEvent{SearchEvent::Progress{9, 9}}));
  app::main_tabs::poll_search_results(tab, nullptr);
  EXPECT_EQ(tab.results.size(), task::game_files::kSearchHitLimit);
  EXPECT_TRUE(tab.truncated);
  EXPECT_EQ(tab.progress, (SearchEvent::Progress{1, 1})) << "events after the end are dropped";
  EXPECT_FALSE(tab.running());
  // Reading the end event closes the queue, so a sender learns from the refused send that nobody
  // listens any more.
  EXPECT_FALSE(sender.send(SearchEvent{SearchEvent::Finished{}})) << "the queue is closed";
}

// Sets up the unpacker tab with build 100 loaded from memory and build 200 merely listed. The
// ports are shared with the tab's drawing code, so a port replaced by a test takes effect from the
// next frame.
class UnpackerTab_ : public testing::Test, public qh_test::MainTabsFixture {
 protected:
  UnpackerTab_() {
    state->krev_data = std::make_shared<data::game_data::GameDataRegistry>("/games/krev", "en", "");
    state->current_build = 100;
    // The file trees are members with initializers, so they exist before this constructor body
    // runs and can be used in it.
    state->krev_data->set_current(
        100, std::make_shared<data::game_data::SharedBuild>(data::game_data::BuildData(100, first)));
    state->available_builds = {100, 200};
    // The job's sender ends with the call, so the assets.bin pane gets no result and the tests
    // look at the package pane.
    tabs.unpacker.start_assets_bin_job = [](VirtualPath, util::ui_channel::GuiHandle) {
      auto [sender, receiver] = util::ui_channel::ui_channel<task::game_files::AssetsBinResult>();
      return std::move(receiver);
    };
    // Only notes the request. A test has to put the build into the registry itself, which lets it
    // look at the time in between.
    ports->resolve_build = [this](state::tab_state::TabState&, std::uint32_t build) { resolved.push_back(build); };
    install_unpacker_bodies(tabs.bodies, ports);
  }
  void draw() {
    frame([&] {
      state::tabs::AppTab tab = state::tabs::AppTab::of(state::tabs::AppTabKind::Unpacker);
      viewer.ui(tab);
    });
  }

  // The two trees have no name in common, so a listing shows at once which build it came from.
  VirtualPath first = files({{"gui/a.png", {1}}, {"gui/flags/b.png", {2}}, {"scripts/c.xml", {3}}});
  VirtualPath second = files({{"other/d.txt", {4}}});
  std::shared_ptr<UnpackerPorts> ports = std::make_shared<UnpackerPorts>();
  std::vector<std::uint32_t> resolved;
};

TEST_F(UnpackerTab_, BrowsersShowTheBuildTheirFilesCameFromAfterAPick) {
  draw();
  ASSERT_TRUE(pkg().file_system);
  EXPECT_EQ(pkg().build, 100u);
  ASSERT_TRUE(pkg().folder_tree);
  // The tree holds folders alone: "gui" and "scripts". Its paths have no leading slash, unlike
  // those of queued entries.
  ASSERT_EQ(pkg().folder_tree->size(), 2u);
  EXPECT_EQ((*pkg().folder_tree)[0].name, "gui");
  EXPECT_EQ((*pkg().folder_tree)[0].children.at(0).path, "gui/flags");

  // A pick asks for the build and drops the panes at once, but the build is not loaded yet. The
  // frames below cover the stretch until it arrives.
  pick_unpacker_build(*state, tabs.unpacker, 200, *ports);
  EXPECT_EQ(resolved, (std::vector<std::uint32_t>{200}));
  EXPECT_FALSE(pkg().file_system) << "a pick drops the panes";
  draw();
  EXPECT_EQ(pkg().build, 100u) << "until the picked build is loaded, the current one is shown";
  // The picked build arrives: the pane's files follow it, so Extract cannot take the old build's files.
  state->krev_data->insert_build(
      200, std::make_shared<data::game_data::SharedBuild>(data::game_data::BuildData(200, second)));
  draw();
  // The registry's current build is still 100 here; the pane changes because the picked build can
  // now be found.
  EXPECT_EQ(pkg().build, 200u);
  ASSERT_EQ(pkg().folder_listing.size(), 1u);
  EXPECT_EQ(pkg().folder_listing[0].name, "other");

  pick_unpacker_build(*state, tabs.unpacker, 200, *ports);
  EXPECT_EQ(resolved.size(), 1u) << "picking the shown build changes nothing";
  // Had the pick been carried out again, the pane would have lost its files until the next frame.
  EXPECT_TRUE(pkg().file_system);
}

TEST_F(UnpackerTab_, FilterRunsOncePerTextAndFolderModeReturnsBelowThreeBytes) {
  draw();
  pkg().filter_text = "png";
  draw();
  ASSERT_TRUE(pkg().filter_matches);
  // The filter looks through all folders, so it finds gui/a.png and gui/flags/b.png although
  // neither is in the folder shown.
  EXPECT_EQ(pkg().filter_matches->indexes.size(), 2u);
  // Remembers where the matches are stored. Equal content would not prove that the filter was
  // skipped, but the same storage shows that the result was kept.
  const auto* kept = pkg().filter_matches->indexes.data();
  draw();
  EXPECT_EQ(pkg().filter_matches->indexes.data(), kept) << "the same text is not filtered again";
  // A star makes the text a pattern for the name, and scripts/c.xml is the one file that fits.
  pkg().filter_text = "*.xml";
  draw();
  EXPECT_EQ(pkg().filter_matches->indexes.size(), 1u);
  // Two bytes are below the least length of three, so the matches are dropped and the pane goes
  // back to listing its folder.
  pkg().filter_text = "pn";
  draw();
  EXPECT_FALSE(pkg().filter_matches);
  pkg().current_folder = "/gui";
  draw();
  EXPECT_EQ(pkg().listing_path, "/gui");
  ASSERT_EQ(pkg().folder_listing.size(), 2u);
  // Folders come before files: by name alone "a.png" would be first.
  EXPECT_EQ(pkg().folder_listing[0].name, "flags");
}

// The folder's count reads in the language shown, with its singular.
TEST_F(UnpackerTab_, TheFolderCountReadsInTheLanguageShown) {
  struct Case {
    const char* locale;
    const char* folder;
    const char* shown;
  };
  // The folder /gui holds "flags" and "a.png", which makes two entries, and /gui/flags holds one.
  // Between them the cases cover singular and plural in more than one language.
  for (const Case& c : {Case{"en", "/gui", "2 items"}, Case{"en", "/gui/flags", "1 item"},
                        Case{"de", "/gui", "2 Elemente"}, Case{"fr", "/gui/flags", "1 élément"}}) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.folder);
    quillhaven_i18n::set_current_locale(c.locale);
    pkg().current_folder = c.folder;
    draw();
    draw();
    EXPECT_TRUE(qh_test::drawn_text_centre(c.shown));
  }
  // The locale is shared by the whole process, so it is put back for the tests that run
  // afterwards.
  quillhaven_i18n::set_current_locale("en");
}

TEST_F(UnpackerTab_, ExtractionRefusesASecondStartAndLeavesTheStopAlone) {
  quillhaven_i18n::set_current_locale("en");
  draw();
  ports->cancel = std::make_shared<std::atomic<bool>>(false);
  std::vector<std::function<void()>> jobs;
  // Keeps the job instead of running it. The extraction then counts as running until the test
  // calls the job, with no thread or timing involved.
  ports->spawn = [&](std::string name, std::function<void()> job) {
    EXPECT_EQ(name, "vfs-extract");
    jobs.push_back(std::move(job));
  };
  int watched = 0;
  // The receiver ends with this call, so the job later runs with nobody reading its progress and
  // must finish all the same.
  ports->watch_progress = [&](util::ui_channel::UiReceiver<ExtractionMessage>) { ++watched; };
  krev_core::TempDir output;
  {
    auto lock = state->settings->write();
    state->settings->value().output_dir = output.path().string();
  }
  push_unique_by_name(*tabs.unpacker.extract_queue, pkg().file_system->join("gui").value());
  start_extraction(*state, tabs.unpacker, *ports);
  ASSERT_EQ(jobs.size(), 1u);
  ports->cancel->store(true);  // Stop pressed for the running job
  start_extraction(*state, tabs.unpacker, *ports);
  EXPECT_EQ(jobs.size(), 1u) << "no second job while one runs";
  // The Stop flag is shared by all extractions. A refused start that reset it would let the
  // running job carry on after the user had stopped it.
  EXPECT_TRUE(ports->cancel->load()) << "the Stop meant for the running job stays";
  EXPECT_EQ(watched, 1);
  // Cleared by hand so that the job, run next on this thread, writes its files instead of
  // stopping.
  ports->cancel->store(false);
  jobs[0]();
  // The job itself clears the running flag at its end; if it stayed set, no later extraction could
  // start.
  EXPECT_FALSE(ports->extraction_running->load());
  EXPECT_TRUE(std::filesystem::exists(output.path() / "res/gui/flags/b.png"));
  state->toasts->with([](std::vector<state::tab_state::Toast>& list) {
    // The warning belongs to the refused second start and came first. The second toast is the
    // job's result: two files, a.png and flags/b.png.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].level, state::tab_state::Toast::Level::Warning);
    EXPECT_EQ(list[1].text, "Extracted: 2");
  });
}

TEST_F(UnpackerTab_, ViewContentsOpensTextAndPicturesOnly) {
  std::vector<replay::aux_windows::TextViewer> opened;
  ports->open_viewer = [&](replay::aux_windows::TextViewer shown) { opened.push_back(std::move(shown)); };
  const VirtualPath root = files({{"style.css", {'a'}},
                                  {"a.x", {'a'}},
                                  {"settings.XML", {'a'}},
                                  {"bad.txt", {0xFF, 0xFE}},
                                  {"gui/ok.xml", {'<', 'a', '/', '>'}},
                                  {"gui/p.png", {0x89, 'P'}}});
  // The first two names have endings that are not shown as text. The third fails on its capital
  // letters, and "bad.txt" has a good ending but bytes that are no valid UTF-8.
  for (std::string_view name : {"style.css", "a.x", "settings.XML", "bad.txt"}) {
    view_file_contents(*ports, root.join(name).value());
  }
  EXPECT_TRUE(opened.empty());
  view_file_contents(*ports, root.join("gui/ok.xml").value());
  // Two bytes are no complete picture, yet a viewer opens: the name decides that it is one, and
  // nothing is decoded before the window opens.
  view_file_contents(*ports, root.join("gui/p.png").value());
  ASSERT_EQ(opened.size(), 2u);
  // The viewer is titled with the path below res, the form in which paths are shown to the user.
  EXPECT_EQ(*opened[0].name, "res/gui/ok.xml");
  opened[0].content->with([](replay::aux_windows::TextViewerContent& content) {
    ASSERT_TRUE(std::holds_alternative<replay::aux_windows::TextFile>(content));
    EXPECT_EQ(std::get<replay::aux_windows::TextFile>(content).text, "<a/>");
    EXPECT_EQ(std::get<replay::aux_windows::TextFile>(content).kind, ".xml");
  });
  opened[1].content->with([](replay::aux_windows::TextViewerContent& content) {
    EXPECT_TRUE(std::holds_alternative<replay::aux_windows::ImageFile>(content));
  });
}

}  // namespace

namespace {

// GameParams.data as the game writes it, made by CPython: pickle protocol 2, zlib, bytes reversed.
// The GameParams menu, opened by its button, hides what lies under it in either theme: its background is the
// style's popup colour at full opacity.
TEST_F(UnpackerTab_, TheGameParamsMenuIsOpaqueInBothThemes) {
  // The style is global to ImGui, so the whole of it is kept here and put back after both themes.
  const ImGuiStyle saved = ImGui::GetStyle();
  for (const ImGuiStyle& style : {app::gui_setup::dark_style(), app::gui_setup::light_style()}) {
    ImGui::GetStyle() = style;
    const auto body = in_window([&] {
      state::tabs::AppTab tab = state::tabs::AppTab::of(state::tabs::AppTabKind::Unpacker);
      viewer.ui(tab);
    });
    // The pointer is kept outside the window, so nothing is hovered while the button's place is
    // looked up.
    gui.frame(body, ImVec2(-100, -100));
    const auto button = qh_test::drawn_text_centre("GameParams");
    ASSERT_TRUE(button);
    gui.click(body, *button);
    gui.frame(body, ImVec2(-100, -100));
    ImGuiWindow* menu = nullptr;
    // ImGui keeps windows in its list after they close, so the popup flag alone would also match
    // an old menu. It has to be active and not hidden as well.
    for (ImGuiWindow* window : GImGui->Windows) {
      if ((window->Flags & ImGuiWindowFlags_Popup) != 0 && window->Active && !window->Hidden) menu = window;
    }
    ASSERT_NE(menu, nullptr) << "the menu is open";
    ASSERT_FALSE(menu->DrawList->VtxBuffer.empty());
    // A window draws its background before its content, so the first vertex carries the background
    // colour.
    const ImU32 background = menu->DrawList->VtxBuffer[0].col;
    EXPECT_EQ(background, ImGui::GetColorU32(ImGuiCol_PopupBg));
    // Shifts the alpha byte down and compares it with 255, full opacity. Comparing with the style
    // colour alone would also pass if that colour were translucent.
    EXPECT_EQ((background >> IM_COL32_A_SHIFT) & 0xFFU, 0xFFU) << "the list under the menu shows through it";
    EXPECT_TRUE(qh_test::drawn_text_start("As CBOR")) << "the menu's items are drawn";
    // Closes the menu in a frame of its own, so that the next theme starts without an open popup.
    gui.frame([] { ImGui::ClosePopupToLevel(0, false); });
  }
  ImGui::GetStyle() = saved;
}

// Makes a GameParams.data file from a Python expression such as {'Ship': {'id': 7}}, which is
// pasted into the script as source: the value is pickled, compressed and then reversed byte by
// byte. The bytes are read before the temporary folder goes away on return. If Python fails, the
// check records it and the function still returns what it could read, which is nothing when no
// file was written.
std::vector<std::uint8_t> game_params_bytes(const std::string& python_value) {
  krev_core::TempDir folder;
  const std::filesystem::path out = folder.path() / "GameParams.data";
  const std::string script = "import pickle, zlib, sys\nvalue = " + python_value +
                             "\nopen(sys.argv[1], 'wb').write(zlib.compress(pickle.dumps(value, 2))[::-1])\n";
  const auto result = qh_test::run_program("/usr/bin/python3", {"-c", script, out.string()}, {});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::ifstream in(out, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// "Base As JSON" looks for the base entry first: a build without one is told so and never asked for a file
// name; with one, the next frame asks for the name and the export writes the base entry there.
TEST_F(UnpackerTab_, BaseAsJsonSaysThereIsNoBaseEntryBeforeAskingForAFileName) {
  quillhaven_i18n::set_current_locale("en");
  // Runs each job at once on the test's thread, so its result is ready when the request returns.
  // The name check also catches a job that should not have been started.
  ports->spawn = [](std::string name, std::function<void()> job) {
    EXPECT_TRUE(name == "check-game-params" || name == "load-game-params") << name;
    job();
  };
  std::vector<std::string> asked;
  std::function<void(const std::filesystem::path&)> chosen;
  ports->save_file = [&](std::string proposed, std::function<void(const std::filesystem::path&)> answer) {
    asked.push_back(std::move(proposed));
    // Keeps the answer function, so the test can play the user's choice of a file later.
    chosen = std::move(answer);
  };
  // Replaces build 100 with one whose single file is GameParams.data, so the next request reads
  // the new value.
  auto use_params = [&](const std::string& python_value) {
    state->krev_data->set_current(
        100, std::make_shared<data::game_data::SharedBuild>(data::game_data::BuildData(
                 100, files({{"content/GameParams.data", game_params_bytes(python_value)}}))));
  };

  use_params("{'Ship': {'id': 7}}");
  request_base_params_export(*state, tabs.unpacker, *ports);
  // The question for a file name comes while drawing, so a frame has to pass before its absence
  // means anything.
  draw();
  EXPECT_TRUE(asked.empty()) << "no file name is asked for without a base entry";
  state->toasts->with([](std::vector<state::tab_state::Toast>& list) {
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].level, state::tab_state::Toast::Level::Error);
    EXPECT_NE(list[0].text.find("Could not find base game params with empty key"), std::string::npos) << list[0].text;
    list.clear();
  });

  use_params("{'': {'k': 1}, 'Ship': {'id': 7}}");
  request_base_params_export(*state, tabs.unpacker, *ports);
  // The check has already run, so a missing base entry would have left its error here by now.
  state->toasts->with([](std::vector<state::tab_state::Toast>& list) { EXPECT_TRUE(list.empty()); });
  draw();
  draw();
  // Two frames were drawn and one name was asked for, so the pending question is cleared once it
  // has been put.
  ASSERT_EQ(asked, std::vector<std::string>{"GameParams.json"}) << "asked once, on the frame after the check";
  krev_core::TempDir output;
  // Plays the user's answer. The export runs inside this call because jobs run in place, so the
  // file can be read right after it.
  chosen(output.path() / "Base.json");
  // Python parses the file and prints the value, so the check does not depend on spacing or line
  // breaks in the JSON. The output holds the base entry alone, without 'Ship'.
  const auto result = qh_test::run_program(
      "/usr/bin/python3", {"-c", "import json, sys\nprint(json.load(open(sys.argv[1])))", (output.path() / "Base.json").string()},
      {});
  EXPECT_EQ(result.out, "{'k': 1}\n") << result.err;
}

// The extraction bar wraps and grows to the lines it takes: each entry is drawn whole inside the tab, at the
// window's least width too.
TEST_F(UnpackerTab_, TheExtractionBarKeepsEveryEntryInReachAtEachWidth) {
  const std::vector<std::string> entries{"GameParams", "Extract", "Decode prototypes as JSON",
                                         "Queue",      "Browse",  "Output directory..."};
  for (const float width : qh_test::kToolbarWidths) {
    SCOPED_TRACE(width);
    ImGui::GetIO().DisplaySize = ImVec2(width, 560);
    // The bar's height follows from the lines its entries take, so it gets a few frames to settle
    // after the width has changed.
    for (int i = 0; i < 3; ++i) draw();
    // The right limit is the edge of the content, not the window's full width, so an entry that
    // runs past the content area is caught as well.
    qh_test::expect_drawn_within(entries, ImVec2(0, 0), ImVec2(qh_test::content_right(width), 560));
  }
}
