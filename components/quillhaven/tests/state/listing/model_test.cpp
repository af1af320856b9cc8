/*
 * Checks the logic behind the replay listing without drawing anything: which workspace tab has the
 * focus, which replays a batch render receives, when the CPU encodes, and what the progress and
 * preview lines say. Tab tests drive a dock tree directly and compare replay handles by address.
 * Batch tests go from selected node ids through the node maps to replay keys. Text tests switch
 * the global locale to English and put the earlier one back at the end. The preview clock is fed
 * explicit times, so nothing here waits.
 */
#include "quillhaven/state/listing/batch_inputs.hpp"
#include "quillhaven/state/listing/preview_status.hpp"
#include "quillhaven/state/listing/progress_line.hpp"
#include "quillhaven/state/listing/workspace_tabs.hpp"

#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven::state::listing;
using quillhaven::state::dock::NodeIndex;
using quillhaven::state::dock::SurfaceIndex;

// The handle aliases an empty owner, so it frees nothing and must not be dereferenced. The anchors
// are static, which keeps the address for one n the same across calls and lets two handles for the
// same n compare equal. Valid n are 0 to 7.
std::shared_ptr<quillhaven::task::replay_parser::Replay> fake_replay(int n) {
  // The look-ups only hand the handle on, so any distinct pointer serves.
  static int anchors[8];
  return std::shared_ptr<quillhaven::task::replay_parser::Replay>(
      std::shared_ptr<int>(), reinterpret_cast<quillhaven::task::replay_parser::Replay*>(&anchors[n]));
}

TEST(WorkspaceTabs, FocusedTabIsTheActiveTabOfTheFocusedLeafElseTheFirstTab) {
  WorkspaceDock dock;
  std::uint64_t next = 0;
  EXPECT_FALSE(focused_workspace_tab(dock));
  EXPECT_FALSE(focused_tab_listing_key(dock));

  // Each opened tab becomes the active one and takes the next number from the counter, so the
  // second call leaves tab 1 in front and the counter at 2.
  open_replay_tab(dock, next, fake_replay(0), ReplayKey{"r/a", 1});
  open_replay_tab(dock, next, fake_replay(1), std::nullopt);
  EXPECT_EQ(next, 2U);
  EXPECT_EQ(dock.surfaces[0].tree.nodes[0].leaf.tabs[1].tab_number, 1U) << "consecutive tab numbers";
  EXPECT_EQ(focused_workspace_tab(dock), fake_replay(1));
  EXPECT_FALSE(focused_tab_listing_key(dock)) << "the focused tab has no key, the other tab's is not used";

  // Moving the leaf's active index is enough to change the answer; the key is looked up afresh on
  // each call.
  dock.surfaces[0].tree.nodes[0].leaf.active = {0};
  EXPECT_EQ(focused_tab_listing_key(dock), (ReplayKey{"r/a", 1}));

  // A focus on a split node falls back to the first tab of the first leaf holding one.
  WorkspaceDock split;
  split.surfaces.resize(1);
  split.surfaces[0].kind = quillhaven::state::dock::Surface<WorkspaceTab>::Kind::Main;
  auto& nodes = split.surfaces[0].tree.nodes;
  // Node 0 is the split and nodes 1 and 2 are its leaves. Node 1 is left without tabs, so the
  // fallback has to skip an empty leaf.
  nodes.resize(3);
  nodes[0].kind = quillhaven::state::dock::Node<WorkspaceTab>::Kind::Vertical;
  nodes[1].kind = nodes[2].kind = quillhaven::state::dock::Node<WorkspaceTab>::Kind::Leaf;
  nodes[2].leaf.tabs = {WorkspaceTab{ReplayKey{"r/c", 0}, fake_replay(2), 0}, WorkspaceTab{{}, fake_replay(3), 1}};
  // The second tab is active here, so getting replay 2 below shows that the fallback takes the
  // leaf's first tab and ignores its active one.
  nodes[2].leaf.active = {1};
  split.focused_surface = SurfaceIndex{0};
  split.surfaces[0].tree.focused_node = NodeIndex{0};
  EXPECT_EQ(focused_workspace_tab(split), fake_replay(2));
  // The dock has a single surface, so index 5 is out of range and must lead to the same fallback
  // instead of an invalid access.
  split.focused_surface = SurfaceIndex{5};
  EXPECT_EQ(focused_tab_listing_key(split), (ReplayKey{"r/c", 0}));
}

// A double click shows its replay in the focused tab; only an empty dock gets a new tab for it.
TEST(WorkspaceTabs, OpeningInTheFocusedTabReplacesItsReplay) {
  WorkspaceDock dock;
  std::uint64_t next = 0;
  open_in_focused_tab(dock, next, fake_replay(0), ReplayKey{"r/a", 1});
  ASSERT_EQ(dock.surfaces[0].tree.nodes[0].leaf.tabs.size(), 1U);
  open_replay_tab(dock, next, fake_replay(1), std::nullopt);
  // Opening the second tab made it active; going back to index 0 makes the replacement hit a tab
  // that is not the newest.
  dock.surfaces[0].tree.nodes[0].leaf.active = {0};
  open_in_focused_tab(dock, next, fake_replay(2), ReplayKey{"r/c", 3});
  const auto& tabs = dock.surfaces[0].tree.nodes[0].leaf.tabs;
  ASSERT_EQ(tabs.size(), 2U);
  EXPECT_EQ(tabs[0].replay, fake_replay(2));
  EXPECT_EQ(tabs[0].listing_key, (ReplayKey{"r/c", 3}));
  EXPECT_EQ(tabs[0].tab_number, 0U) << "the tab keeps its number";
  EXPECT_EQ(tabs[1].replay, fake_replay(1));
  // Replacing a replay uses up no tab number, so the counter still stands at 2 after three
  // openings.
  EXPECT_EQ(next, 2U);
}

TEST(BatchInputs, SelectionKeepsFirstOccurrences) {
  ListingNodeMaps maps;
  maps.entries = std::make_shared<const std::vector<ListingEntry>>(
      std::vector<ListingEntry>{{"r/a", 0, nullptr}, {"r/b", 2, nullptr}, {"r/c", 0, nullptr}});
  // Leaf node ids map to positions in entries, and group ids map to lists of leaf ids: group 1
  // leads to nodes 10 and 11, and so to r/a and r/b.
  maps.leaf_replays = {{10, 0}, {11, 1}, {12, 2}};
  maps.group_children = {{1, {10, 11}}, {2, {12}}};
  // A leaf picked before its own group, and the group picked twice.
  const auto replays = collect_selected_replays({11, 1, 99, 2, 1}, maps);
  EXPECT_EQ(replays, (std::vector<ReplayKey>{{"r/b", 2}, {"r/a", 0}, {"r/c", 0}}));

  // No input is produced when either the replays or the game data are missing. The game data type
  // is a template parameter, so a plain int serves for it.
  EXPECT_FALSE(batch_render_input<int>({}, 1));
  EXPECT_FALSE(batch_render_input<int>({{"r/a", 0}}, std::nullopt));
  // Paths are compared in normalised form: r//a is the same replay as r/a, so two of the three
  // remain.
  const auto input = batch_render_input<int>({{"r/a", 0}, {"r//a", 0}, {"r/b", 0}}, 7);
  ASSERT_TRUE(input);
  EXPECT_EQ(input->replays.size(), 2U);
  EXPECT_EQ(input->game_data, 7);
}

TEST(BatchInputs, CpuEncoderRule) {
  using C = VideoCodec;
  struct Case {
    bool prefer;
    EncoderProbe probe;
    std::optional<C> chosen;
    bool cpu;
  };
  // A preference for the CPU wins over the probe. Otherwise a chosen codec needs a true entry of
  // its own in the probe, and a missing entry counts like a false one. With no codec chosen, one
  // true entry is enough to stay off the CPU.
  const Case cases[] = {
      {true, {{C::H264, true}}, C::H264, true},
      {false, {}, std::nullopt, true},
      {false, {{C::H264, false}}, std::nullopt, true},
      {false, {{C::H264, true}}, std::nullopt, false},
      {false, {{C::H264, true}}, C::Av1, true},
      {false, {{C::H264, true}, {C::Av1, false}}, C::Av1, true},
      {false, {{C::H264, true}}, C::H264, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(use_cpu_encoder(c.prefer, c.probe, c.chosen), c.cpu) << i;
  }
  quillhaven::state::render_options::SavedRenderOptions saved;
  saved.prefer_cpu_encoder = true;
  saved.speed_multiplier = 4.0;
  const auto config = batch_render_config<int>(saved, {}, {{{"r/a", 0}}, 1});
  EXPECT_TRUE(config.use_cpu_encoder);
  EXPECT_EQ(config.speed_multiplier, 4.0);
}

TEST(ProgressLine, TextsAndBars) {
  const auto saved = *quillhaven_i18n::current_locale();
  quillhaven_i18n::set_current_locale("en");
  using P = ListingProgress;
  const auto reading_dir = progress_line(std::nullopt);
  EXPECT_EQ(reading_dir.text, "Reading replay directory...");
  EXPECT_FALSE(reading_dir.fraction);

  // A total of zero gives an empty bar instead of a division by zero, and 12 of 10 is capped at a
  // full one.
  EXPECT_EQ(progress_line(P{P::Scanning{3, 0}}).fraction, 0.0F);
  EXPECT_EQ(progress_line(P{P::Reading{12, 10}}).fraction, 1.0F);
  EXPECT_EQ(progress_line(P{P::Downloading{1, 4}}).fraction, 0.25F);
  // The first three numbers are the version. The fourth is a position counted from zero, so 0 of 2
  // reads as "1 of 2".
  const auto loading = progress_line(P{P::LoadingGameData{0, 13, 2, 0, 2}});
  EXPECT_FALSE(loading.fraction);
  EXPECT_EQ(loading.text, "Loading game data for 0.13.2 (1 of 2)...");
  EXPECT_EQ(progress_line(P{P::Downloading{1, 4}}).text, "Downloading game data, 1 of 4 files...");

  using S = quillhaven::state::task::ListingState;
  // A waiting listing has no progress of its own, and progress_line turns that absence into the
  // directory text checked above.
  EXPECT_FALSE(listing_progress_of(S{S::Waiting{}}));
  const auto scanning = listing_progress_of(S{S::Progress{2, 5}});
  ASSERT_TRUE(scanning);
  EXPECT_EQ(progress_line(scanning).text, "Scanning 2 of 5...");
  quillhaven_i18n::set_current_locale(saved);
}

}  // namespace

namespace {

using namespace quillhaven::state::listing;

TEST(PreviewStatus, TextsSpinnerAndRepaintPerState) {
  const auto saved = *quillhaven_i18n::current_locale();
  quillhaven_i18n::set_current_locale("en");
  using S = PreviewState;
  // The text shows three parts of the client version; the fourth, 1, is left out.
  const auto no_data = preview_status(S{S::NoGameData{{0, 13, 2, 1}}});
  EXPECT_EQ(no_data.text, "No game data for client version 0.13.2");
  const auto empty = preview_status(S{S::Ready{0}});
  EXPECT_TRUE(empty.text);
  EXPECT_FALSE(empty.repaint_after) << "a preview without frames asks for no repaint";
  const auto animating = preview_status(S{S::Ready{10}});
  EXPECT_FALSE(animating.text);
  // About a fifteenth of a second, one frame at the rate that preview_frame_index plays.
  EXPECT_EQ(animating.repaint_after, std::chrono::nanoseconds(66'666'670));
  for (const auto& busy : {preview_status(S{S::Building{}}), preview_status(S{S::Waiting{}})}) {
    EXPECT_TRUE(busy.spinner);
    EXPECT_EQ(busy.repaint_after, std::chrono::milliseconds(100));
  }
  EXPECT_EQ(preview_status(S{S::NoMap{"Ocean"}}).text, "No map data for Ocean");
  EXPECT_EQ(preview_status(S{S::Cancelled{}}).text, "Preview was superseded");
  EXPECT_EQ(empty.text, "No movement to show");
  quillhaven_i18n::set_current_locale(saved);
}

TEST(PreviewStatus, FrameIndexLoopsAtFifteenPerSecondAndRestarts) {
  PreviewClock clock;
  const PreviewKey key{{"r/a", 0}, 5};
  int preview = 0;
  double now = 100.0;
  EXPECT_EQ(preview_frame_index(clock, key, &preview, now, 10), 0U);
  // Steps of 0.2 s stay below the 0.25 s gap that restarts the loop, so time keeps counting from
  // 100.0.
  for (; now < 101.05; now += 0.2) (void)preview_frame_index(clock, key, &preview, now, 10);
  // 1.05 s at 15 frames per second is 15.75, cut to 15, and 15 modulo 10 is 5.
  EXPECT_EQ(preview_frame_index(clock, key, &preview, 101.05, 10), 5U) << "15 frames at 1.05 s, modulo 10";
  EXPECT_EQ(preview_frame_index(clock, key, &preview, 101.5, 10), 0U) << "a gap over 0.25 s restarts";
  // Just 0.1 s has passed since the restart, which would give frame 1 for the old key; frame 0
  // shows that a new key restarts the loop.
  EXPECT_EQ(preview_frame_index(clock, PreviewKey{{"r/b", 0}, 5}, &preview, 101.6, 10), 0U);
  // No frames must give index 0, since a modulo by zero would be undefined.
  EXPECT_EQ(preview_frame_index(clock, key, &preview, 101.7, 0), 0U);
}

}  // namespace
