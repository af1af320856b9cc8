/*
 * Checks what drawing the unpacker does to its browser tabs: they receive the current build's
 * files, and a tab waiting for assets.bin causes a background job whose result or error is picked
 * up by a later draw. The fixture replaces the job starter and keeps the sending end of each
 * channel, so a test plays the background thread and decides when, and whether, an answer arrives.
 * The last test polls search events directly, without a frame.
 */
#include "quillhaven/app/main_tabs/unpacker_body.hpp"
#include "main_tabs_support.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace quillhaven;
using namespace quillhaven::app::main_tabs;
using namespace quillhaven::state::tabs;
using dovuzeruro::data::MemoryFs;
using task::game_files::AssetsBinResult;

// Makes a file tree in memory, from path to bytes, so no game folder is needed on disk.
VirtualPath files(std::map<std::string, std::vector<std::uint8_t>> contents) {
  return VirtualPath(std::make_shared<MemoryFs>(contents));
}

class UnpackerBody : public testing::Test, public qh_test::MainTabsFixture {
 protected:
  // Makes build 8100 current both in the state and in the registry, with two files in two folders.
  UnpackerBody() {
    state->krev_data = std::make_shared<data::game_data::GameDataRegistry>("/games/krev", "en", "");
    build_root = files({{"gui/a.png", {1, 2}}, {"scripts/b.xml", {3}}});
    state->current_build = 8100;
    state->krev_data->set_current(
        8100, std::make_shared<data::game_data::SharedBuild>(data::game_data::BuildData(8100, build_root)));
    tabs.unpacker.start_assets_bin_job = [this](VirtualPath root, util::ui_channel::GuiHandle) {
      started_for.emplace_back(root.as_str());
      auto [sender, receiver] = util::ui_channel::ui_channel<AssetsBinResult>();
      // The sender has to be kept: destroying it closes the channel, and the unpacker would report
      // a lost thread on its next poll.
      senders.push_back(std::move(sender));
      // A structured binding is not moved implicitly on return, so the move is written out.
      return std::move(receiver);
    };
  }

  // Looks the tab up anew on each call, so it stays correct after the dock has been replaced. A
  // wrong index or another type of tab throws.
  UnpackerBrowserTab& browser(std::size_t index) {
    return std::get<UnpackerBrowserTab>(tabs.unpacker.dock.surfaces[0].tree.nodes[0].leaf.tabs.at(index).value);
  }
  void draw() {
    frame([&] {
      AppTab tab = AppTab::of(AppTabKind::Unpacker);
      viewer.ui(tab);
    });
  }
  // Puts a tab into the waiting state. Its file system is cleared because a tab that has one is
  // left as it is.
  void ask_for_assets_bin(std::size_t index) {
    browser(index).include_assets_bin = true;
    browser(index).assets_bin_pending = true;
    browser(index).file_system.reset();
  }

  VirtualPath build_root = files({});
  std::vector<std::string> started_for;
  std::vector<util::ui_channel::UiSender<AssetsBinResult>> senders;
};

TEST_F(UnpackerBody, BrowserTabsGetTheBuildsFilesOnce) {
  const VirtualPath other = files({{"x.txt", {1}}});
  browser(1).file_system = other;
  draw();
  ASSERT_TRUE(browser(0).file_system.has_value());
  ASSERT_TRUE(browser(0).file_listing);
  // The count is of files in the whole tree, while the folder listing below holds the two entries
  // at the top.
  EXPECT_EQ(browser(0).file_listing->count(), 2u);
  ASSERT_EQ(browser(0).folder_listing.size(), 2u);
  EXPECT_EQ(browser(0).folder_listing[0].name, "gui");
  EXPECT_TRUE(browser(1).folder_listing.empty()) << "a tab with a file system is not touched";
  EXPECT_EQ(browser(1).file_system->fs().get(), other.fs().get());
}

TEST_F(UnpackerBody, AnotherGameFolderStartsTheUnpackerOverWithTheSameJobStarter) {
  draw();
  // No test code asked for this job: the second browser tab of a fresh unpacker is already waiting
  // for assets.bin.
  ASSERT_EQ(started_for.size(), 1u);
  ASSERT_TRUE(browser(0).file_system);
  browser(0).current_folder = "/gui";
  browser(0).filter_text = "abc";
  // Shares the queue with the unpacker, so the reset has to install a new queue; emptying the old
  // one would show up here.
  const auto old_queue = tabs.unpacker.extract_queue;
  old_queue->entries.push_back(build_root);
  tabs.unpacker.search_counter = 3;
  tabs.unpacker.unpacker_build = 8000;
  tabs.unpacker.show_extract_queue = true;

  reset_unpacker(tabs.unpacker);
  EXPECT_EQ(tabs.unpacker.search_counter, 0u);
  EXPECT_EQ(tabs.unpacker.unpacker_build, 0u);
  EXPECT_FALSE(tabs.unpacker.show_extract_queue);
  ASSERT_TRUE(tabs.unpacker.extract_queue);
  EXPECT_TRUE(tabs.unpacker.extract_queue->entries.empty());
  EXPECT_EQ(old_queue->entries.size(), 1u) << "an extraction still holding the old queue keeps it";
  EXPECT_FALSE(tabs.unpacker.assets_bin_build);
  EXPECT_FALSE(tabs.unpacker.assets_bin_receiver);
  EXPECT_FALSE(browser(0).file_system);
  EXPECT_FALSE(browser(0).current_folder);
  EXPECT_TRUE(browser(0).filter_text.empty());
  EXPECT_TRUE(browser(1).assets_bin_pending);

  draw();
  EXPECT_EQ(started_for.size(), 2u) << "the fresh unpacker asks for assets.bin through the same starter";
  EXPECT_TRUE(browser(0).file_system);
}

TEST_F(UnpackerBody, AssetsBinResultGoesToTheFirstTabThatIncludesIt) {
  ask_for_assets_bin(1);
  draw();
  ASSERT_EQ(started_for.size(), 1u);
  // Only the include flag is set, and the tab already has the build's files from the first draw.
  // The result still replaces its listing.
  browser(0).include_assets_bin = true;  // asks later, but comes first
  const VirtualPath container = files({{"models/ship.geometry", {7}}});
  auto listing = std::make_shared<const FileListing>(FileListing::build(container));
  ASSERT_TRUE(senders[0].send(task::game_files::AssetsBinListing{container, listing}));
  draw();
  // Compares pointers: the tab shares the listing that was sent and does not build its own.
  EXPECT_EQ(browser(0).file_listing, listing);
  ASSERT_EQ(browser(0).folder_listing.size(), 1u);
  EXPECT_EQ(browser(0).folder_listing[0].name, "models");
  EXPECT_FALSE(tabs.unpacker.assets_bin_receiver);
  // The tab that asked first is answered from the kept result, in the same frame and without a second job.
  EXPECT_FALSE(browser(1).assets_bin_pending);
  EXPECT_EQ(browser(1).file_listing, listing);
  ask_for_assets_bin(1);
  draw();
  EXPECT_EQ(browser(1).file_listing, listing);
  EXPECT_EQ(started_for.size(), 1u) << "one job per build in a run";
}

TEST_F(UnpackerBody, FailureAndDisconnectionAreShownInTheTab) {
  ask_for_assets_bin(0);
  draw();
  ASSERT_TRUE(senders.at(0).send(std::unexpected(std::string("the build has no content/assets.bin"))));
  draw();
  EXPECT_EQ(browser(0).error, "the build has no content/assets.bin");
  EXPECT_FALSE(browser(0).assets_bin_pending);

  ask_for_assets_bin(0);
  // Cleared so that the same text below can only have been written by the next draw.
  browser(0).error.reset();
  draw();
  EXPECT_EQ(started_for.size(), 1u) << "a failed load is not retried for the same build";
  EXPECT_EQ(browser(0).error, "the build has no content/assets.bin") << "but the tab is told, not left waiting";
  EXPECT_FALSE(browser(0).assets_bin_pending);

  // Another build: a new job, whose thread ends without a word.
  state->current_build = 8200;
  // The files are the same as before; the new build number alone is enough for a new job.
  state->krev_data->set_current(
      8200, std::make_shared<data::game_data::SharedBuild>(data::game_data::BuildData(8200, build_root)));
  ask_for_assets_bin(0);
  draw();
  ASSERT_EQ(started_for.size(), 2u);
  // Destroys the sending ends without a message, which the next poll sees as a disconnection.
  senders.clear();
  draw();
  EXPECT_EQ(browser(0).error, "Background thread disconnected");
  EXPECT_FALSE(browser(0).assets_bin_pending);
}

TEST_F(UnpackerBody, WithoutGameDataOnlyTheLayoutIsDrawn) {
  // Without the registry there is no build to take files from, so neither a job nor a file system
  // may appear, while the extract bar is still drawn.
  state->krev_data.reset();
  ask_for_assets_bin(0);
  int extract_bars = 0;
  tabs.bodies.show_unpacker_extract_bar = [&](AppTabViewer&) { ++extract_bars; };
  draw();
  EXPECT_TRUE(started_for.empty());
  EXPECT_FALSE(browser(1).file_system);
  EXPECT_EQ(extract_bars, 1);
}

TEST_F(UnpackerBody, VersionBarOnlyWithTwoBuildsOrMore) {
  int bars = 0;
  int docks = 0;
  tabs.bodies.unpacker_version_bar = [&](AppTabViewer&) { ++bars; };
  tabs.bodies.unpacker_dock = [&](AppTabViewer&) { ++docks; };
  state->available_builds = {8100};
  draw();
  EXPECT_EQ(bars, 0);
  state->available_builds = {8100, 8200};
  draw();
  EXPECT_EQ(bars, 1);
  // The dock is drawn in both frames, with and without the version bar.
  EXPECT_EQ(docks, 2);
}

TEST(UnpackerSearch, ResultsProgressAndEnd) {
  auto [sender, receiver] = util::ui_channel::ui_channel<task::game_files::SearchEvent>();
  UnpackerSearchTab tab;
  tab.events.emplace(std::move(receiver));
  using E = task::game_files::SearchEvent;
  ASSERT_TRUE(sender.send(E{E::Match{"/gui/a.xml", "snippet", files({}), 3}}));
  ASSERT_TRUE(sender.send(E{E::Progress{100, 400}}));
  ASSERT_TRUE(sender.send(E{E::Progress{200, 400}}));
  // One poll takes all three waiting events, so the progress ends at the later value, 200 of 400.
  poll_search_results(tab, nullptr);
  ASSERT_EQ(tab.results.size(), 1u);
  EXPECT_EQ(tab.results[0].path, "/gui/a.xml");
  EXPECT_EQ(tab.progress, (E::Progress{200, 400}));
  ASSERT_TRUE(tab.events);
  // The sender is still alive here, so it is this event that ends the search and drops the
  // receiver, not a closed channel.
  ASSERT_TRUE(sender.send(E{E::Finished{}}));
  poll_search_results(tab, nullptr);
  EXPECT_FALSE(tab.events);
}

}  // namespace
