// Journeys through the real program (the fixture is in journey.hpp).

#include "journey.hpp"

#include "qh_test_http/fake_router.hpp"
#include "qh_test_x11/clipboard_requester.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <expected>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qh_journey;

namespace {

TEST_F(Journey, ExportsTheSortedResultsInThreeForms) {
  std::string steps =
      first_start() + open_replay(kClanReplayRow) + "click \"Base XP\"\nframes 5\nshot \"sorted.png\"\n";
  for (const auto& [item, file] : {std::pair("Results: JSON", "results.json"),
                                   {"Results: CBOR", "results.cbor"},
                                   {"Results: CSV", "results.csv"}}) {
    steps += "click \"Actions\" first\nclick " + in_quotes(item) + "\n" + saved_as(exports_ / file);
  }
  steps += "shot \"exported.png\"\n" + quit();
  expect_finished(play("exports", steps), "exports");
  // Each ship with its own player, in the order the table showed (highest base XP first).
  std::ofstream(exports_ / "cases.txt") << "results\t" << (game_ / "replays" / kClanReplay).string()
                                        << "\tPetrel,Skua,Gannet,Rook\n";
  const auto source = qh_test_paths::source_dir();
  const auto checked = python(source / "components/quillhaven/tests/integrations/clan_export/check_roster.py",
                              {exports_.string(), (source / "tools/sample-data").string()});
  EXPECT_EQ(checked.exit_code, 0) << checked.out << checked.err;
}

constexpr const char* kRendererTitle = "Replay Renderer - ";

TEST_F(Journey, RenderFromTheListingRowMenu) {
  const std::string steps = first_start() + "click \"Replay Inspector\"\nwait " + in_quotes(kClanReplayRow) +
                            " 60\nright-click " + in_quotes(kClanReplayRow) +
                            "\nclick \"Render Replay\"\n"
                            "wait-window " +
                            in_quotes(kRendererTitle) + " 60\nframes 30\nshot \"renderer.png\"\n" + quit();
  expect_finished(play("row-menu", steps), "row-menu");
}

TEST_F(Journey, RenderFromTheBattleHeader) {
  const std::string steps = first_start() + open_replay(kClanReplayRow) + "click \"Render\"\nwait-window " +
                            in_quotes(kRendererTitle) + " 60\nframes 30\nshot \"renderer.png\"\n" + quit();
  expect_finished(play("header", steps), "header");
}

// The keys step through the battle ten seconds at a time from where the playback is, both ways, as the
// controls' buttons do; the elapsed time of the controls shows where it went.
TEST_F(Journey, TheArrowKeysStepThePlaybackTenSeconds) {
  std::string steps = first_start() + "click \"Replay Inspector\"\nwait " + in_quotes(kClanReplayRow) +
                      " 60\nright-click " + in_quotes(kClanReplayRow) + "\nclick \"Render Replay\"\nwait-window " +
                      in_quotes(kRendererTitle) + " 60\nclick " + in_quotes(kRendererTitle) +
                      "\nmove 600 400\nframes 2\nmove 640 440\nwait \"00:00\" 60\n";
  // The pointer moves after each key so that the controls stay shown.
  for (const auto& [key, shown] :
       {std::pair("right", "00:10"), {"right", "00:20"}, {"left", "00:10"}, {"left", "00:00"}}) {
    steps += "key " + std::string(key) + "\nmove 600 400\nframes 2\nmove 640 440\nwait " + in_quotes(shown) + " 10\n";
    if (std::string_view(shown) == "00:20") steps += "shot \"twenty-seconds.png\"\n";
  }
  steps += "shot \"back-to-start.png\"\n" + quit();
  expect_finished(play("keys", steps), "keys");
}

// A screenshot's pixels, RGBA; empty when it cannot be read.
struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};
Picture read_png(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
  image.format = PNG_FORMAT_RGBA;
  Picture picture{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr) == 0) return {};
  return picture;
}

struct Box {
  int left, top, right, bottom;
};
// The pixels of the drawing colour (the layer's default yellow) inside `box`.
std::size_t yellow_pixels(const Picture& picture, Box box) {
  std::size_t count = 0;
  for (int y = std::max(box.top, 0); y < std::min<int>(box.bottom, static_cast<int>(picture.height)); ++y) {
    for (int x = std::max(box.left, 0); x < std::min<int>(box.right, static_cast<int>(picture.width)); ++x) {
      const std::uint8_t* p = &picture.rgba[(static_cast<std::size_t>(y) * picture.width + x) * 4];
      if (p[0] > 220 && p[1] > 220 && p[2] < 60) ++count;
    }
  }
  return count;
}

// The pixels of exactly one colour in the whole picture.
std::size_t pixels_of(const Picture& picture, std::array<std::uint8_t, 3> colour) {
  std::size_t count = 0;
  for (std::size_t at = 0; at + 3 < picture.rgba.size(); at += 4) {
    if (std::equal(colour.begin(), colour.end(), picture.rgba.begin() + static_cast<std::ptrdiff_t>(at))) ++count;
  }
  return count;
}

// The renderer toolbar's tools, picked by their glyphs.
constexpr const char* kSelect = "\uE1DC";
constexpr const char* kArrow = "\uE026";
constexpr const char* kFreehand = "\uE6F0";
constexpr const char* kCircle = "\uE18A";
constexpr const char* kMeasurement = "\uE6B8";
constexpr const char* kEraser = "\uE21E";
constexpr const char* kUndo = "\uE038";
constexpr const char* kClearAll = "\uE4A6";
std::string pick(const char* glyph) { return "click " + in_quotes(glyph) + "\nframes 3\n"; }
// A drag on the map, then the pointer parked off it.
std::string drag(int x0, int y0, int x1, int y1) {
  return "drag " + std::to_string(x0) + " " + std::to_string(y0) + " to " + std::to_string(x1) + " " +
         std::to_string(y1) + "\nframes 5\nmove 1200 780\nframes 3\n";
}
// The pixels that differ between two pictures of one size inside `box`.
std::size_t changed_pixels(const Picture& a, const Picture& b, Box box) {
  if (a.width != b.width || a.height != b.height) return 0;
  std::size_t count = 0;
  for (int y = std::max(box.top, 0); y < std::min<int>(box.bottom, static_cast<int>(a.height)); ++y) {
    for (int x = std::max(box.left, 0); x < std::min<int>(box.right, static_cast<int>(a.width)); ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * a.width + x) * 4;
      int difference = 0;
      for (int c = 0; c < 3; ++c) difference += std::abs(int{a.rgba[at + c]} - int{b.rgba[at + c]});
      if (difference > 60) ++count;
    }
  }
  return count;
}

// Annotations on a paused replay, drawn with tools picked from the renderer's toolbar (by their glyphs): an
// arrow, a circle and a measurement dragged out, the circle moved, the arrow erased, the erasure undone, and
// then all of them cleared. The screenshots show each step; their yellow pixels say what is on the map.
TEST_F(Journey, DrawsMovesAndErasesAnnotationsOnTheRenderersMap) {
  const std::string steps =
      first_start() + "click \"Replay Inspector\"\nwait " + in_quotes(kClanReplayRow) + " 60\nright-click " +
      in_quotes(kClanReplayRow) + "\nclick \"Render Replay\"\nwait-window " + in_quotes(kRendererTitle) + " 60\nwait " +
      in_quotes(kSelect) + " 60\nframes 30\nmove 1200 780\nframes 3\nshot \"start.png\"\n" + pick(kArrow) +
      drag(500, 350, 650, 400) + "shot \"arrow.png\"\n" + pick(kCircle) + drag(700, 300, 740, 300) +
      "shot \"circle.png\"\n" + pick(kMeasurement) + drag(500, 500, 650, 520) + "shot \"measurement.png\"\n" +
      pick(kSelect) + "click 740 300\nframes 3\n" + drag(740, 300, 740, 450) + "shot \"moved.png\"\n" + pick(kEraser) +
      "click 575 375\nframes 3\nmove 1200 780\nframes 3\nshot \"erased.png\"\n" + pick(kUndo) +
      "move 1200 780\nframes 3\nshot \"undone.png\"\n" + pick(kClearAll) +
      "move 1200 780\nframes 3\nshot \"cleared.png\"\n" + quit();
  expect_finished(play("annotations", steps), "annotations");

  const Box map{192, 114, 848, 730};  // the map square under its header, above the controls
  std::map<std::string, std::size_t> yellow;
  for (const char* name : {"start", "arrow", "circle", "measurement", "moved", "erased", "undone", "cleared"}) {
    const Picture picture = read_png(out_ / (std::string(name) + ".png"));
    ASSERT_FALSE(picture.rgba.empty()) << name;
    yellow[name] = yellow_pixels(picture, map);
  }
  const std::size_t base = yellow["start"];
  EXPECT_GT(yellow["arrow"], base + 100);
  EXPECT_GT(yellow["circle"], yellow["arrow"] + 100);
  EXPECT_GT(yellow["measurement"], yellow["circle"] + 100);
  EXPECT_LT(yellow["erased"] + 100, yellow["moved"]) << "the arrow went";
  EXPECT_GT(yellow["undone"], yellow["erased"] + 100) << "Undo brought it back";
  EXPECT_LT(yellow["cleared"], base + 50) << "Clear All left marks";
  // The circle left its first place for the one it was dragged to.
  const Picture circle = read_png(out_ / "circle.png");
  const Picture moved = read_png(out_ / "moved.png");
  const Box first{650, 250, 750, 350};
  const Box second{650, 400, 750, 500};
  EXPECT_LT(yellow_pixels(moved, first) + 100, yellow_pixels(circle, first));
  EXPECT_GT(yellow_pixels(moved, second), yellow_pixels(circle, second) + 100);
}

// "Show Realtime Armor" on a ship of the paused renderer's map opens the realtime armor viewer beside it:
// the ship's armor with its toolbar and compass, and the salvo that hit it in the battle. The salvo and then
// one of its shells are picked in the list. The screenshots show each step.
TEST_F(Journey, ShowsTheRealtimeArmorOfAShipFromTheMapsMenu) {
  const std::string steps =
      first_start() + "click \"Replay Inspector\"\nwait " + in_quotes(kClanReplayRow) + " 60\nright-click " +
      in_quotes(kClanReplayRow) + "\nclick \"Render Replay\"\nwait-window " + in_quotes(kRendererTitle) + " 60\nwait " +
      in_quotes(kSelect) + " 60\nframes 30\nshot \"map.png\"\n" +
      // The ship's part of the map menu reaches below 800 points: the menu moves up to stay on screen.
      "right-click 587 510\nframes 5\nshot \"menu.png\"\n" +
      "click \"Show Realtime Armor\"\nwait-window \"Armor Viewer\" 60\nwait \"Roll\" 120\nframes 30\n" +
      "shot \"armor.png\"\n"
      // The ship's one salvo as a whole, then its group opened by its arrow and a shell of it.
      "click \"Select All\"\nwait \"Deselect\" 10\nframes 20\nshot \"salvo.png\"\nclick 91 365\nwait \"Shell #1\" 10\n"
      "click \"Shell #1\"\nframes 20\nshot \"shell.png\"\n" +
      quit();
  expect_finished(play("realtime-armor", steps), "realtime-armor");
}

// Popups stay on an 800-point screen and Escape closes the topmost one: the Session popover, the Actions menu,
// the timeline's filter popup and a ship's map menu, whose last entry is on screen.
TEST_F(Journey, PopupsStayOnScreenAndEscapeClosesThem) {
  const std::string steps =
      first_start() + "click \"Replay Inspector\"\nwait " + in_quotes(kClanReplayRow) + " 60\n" +
      "click \"Session\" alone\nwait \"Your name...\" 10\nframes 3\nshot \"session.png\"\nkey escape\n"
      "wait-gone \"Your name...\" 5\n" +
      open_replay(kClanReplayRow) +
      "click \"Actions\" first\nwait \"Match Timeline\" 10\nclick \"Match Timeline\"\nwait \"Filter\" 30\n"
      "click \"Filter\" alone\nwait \"Cap Contested\" 10\nframes 3\nshot \"filter.png\"\nkey escape\n"
      "wait-gone \"Cap Contested\" 5\nshot \"filter-closed.png\"\n"
      // The timeline window's close button, at the right end of its title bar.
      "click \"Match Timeline\" alone 372 0\nwait-gone \"Save To File\" 5\n"
      "click \"Replay Inspector\"\nwait " +
      in_quotes(kClanReplayRow) + " 60\nright-click " + in_quotes(kClanReplayRow) +
      " first\nclick \"Render Replay\"\nwait-window " + in_quotes(kRendererTitle) + " 60\nwait " + in_quotes(kSelect) +
      " 60\nframes 30\nright-click 587 510\nwait \"Show Realtime Armor\" 10\nframes 5\nshot \"menu.png\"\n"
      "move \"Show Realtime Armor\"\nframes 3\nkey escape\nwait-gone \"Show Realtime Armor\" 5\nframes 3\n"
      "shot \"menu-closed.png\"\n" +
      quit();
  expect_finished(play("popups", steps), "popups");
}

// A small window keeps every toolbar entry in reach: at 800 by 560 and at the least size, 400 by 300, the
// inspector's toolbar wraps, so its Column Filters, Session and Tactics Board open as a user clicks them; the
// other tabs are shown at that size too, and at the least size the dock's tab list reaches those past its end.
// Back at 800 by 560 the inspector and the stats are shown in German and Russian, whose notices wrap, and the
// renderer's playback strip wraps.
TEST_F(Journey, ASmallWindowKeepsEveryToolbarEntryInReach) {
  const std::string steps =
      // The dock's tab titles are shortened to fit ("Replay In..."), each still whole enough to be clicked.
      first_start() + "size 800 560\nframes 10\nclick \"Replay In\"\nwait " + in_quotes(kClanReplayRow) +
      " 60\nframes 5\nshot \"inspector-800.png\"\n"
      "click \"Column Filters\"\nwait \"Raw XP\" 10\nframes 3\nshot \"filters-800.png\"\nkey escape\n"
      "wait-gone \"Raw XP\" 5\n"
      "click \"Session\" alone\nwait \"Your name...\" 10\nframes 3\nshot \"session-800.png\"\nkey escape\n"
      "wait-gone \"Your name...\" 5\n"
      "click \"Stats\" alone\nframes 10\nshot \"stats-800.png\"\n"
      "click \"Player Tr\"\nframes 10\nshot \"tracker-800.png\"\n"
      "click \"Settings\" alone\nframes 10\nshot \"settings-800.png\"\n"
      "click \"Replay In\"\nwait " +
      in_quotes(kClanReplayRow) +
      // At the least size the menu bar's Discord menu is whole too: its link buttons keep their glyphs alone.
      " 10\nsize 400 300\nframes 10\nwait \"Tactics Board\" 30\nwait \"Discord: OFF\" 5\nframes 5\n"
      "shot \"inspector-400.png\"\n"
      "click \"Session\" alone\nwait \"Your name...\" 10\nframes 3\nshot \"session-400.png\"\nkey escape\n"
      "wait-gone \"Your name...\" 5\n"
      // The tabs past the row's end are in the list at its end.
      "click 389 57\nwait \"Resource Unpacker\" 10\nframes 3\nshot \"tab-list-400.png\"\n"
      "click \"Settings\" alone\nwait \"Application Settings\" 10\nframes 5\nshot \"settings-400.png\"\n"
      "size 800 560\nframes 10\nclick \"Replay In\"\nwait " +
      in_quotes(kClanReplayRow) +
      " 10\nclick \"Tactics Board\"\nwait-window \"Tactics Board\" 30\n"
      "wait \"Populate Caps from Replays\" 10\nframes 10\nshot \"board-800.png\"\n"
      // The board fills the small window, its menu bar too: its title bar's close button shuts it.
      "click 783 12\nwait-gone \"Load Preset\" 10\n"
      // In longer languages the notices of the empty dock and of the empty stats wrap within their panes too.
      "click \"Settings\" alone\nwait \"English\" 10\nclick \"English\"\nwait \"Deutsch\" 5\nclick \"Deutsch\"\n"
      // The row names the map as the sample's German texts do.
      "frames 10\nclick \"Replay-I\"\nwait \"Gale - Archipel\" 10\nframes 5\nshot \"inspector-800-de.png\"\nclick \"Statistik\"\nframes 10\nshot \"stats-800-de.png\"\n"
      // The language list scrolls: its scroll bar dragged to the end shows Russian.
      "click \"Einstell\"\nwait \"Deutsch\" 10\nclick \"Deutsch\"\nframes 3\ndrag 589 230 to 589 400\nframes 3\n"
      "wait \"\u0420\u0443\u0441\u0441\u043a\u0438\u0439\" 5\n"
      "click \"\u0420\u0443\u0441\u0441\u043a\u0438\u0439\"\nframes 10\nclick "
      "\"\u0418\u043d\u0441\u043f\u0435\u043a\"\n"
      "wait \"Gale - \u0410\u0440\u0445\u0438\u043f\u0435\u043b\u0430\u0433\" 10\nframes 5\nshot \"inspector-800-ru.png\"\nmove 400 300\nframes 5\nclick "
      "\"\u0421\u0442\u0430\u0442\u0438\"\nframes 10\n"
      "shot \"stats-800-ru.png\"\nclick \"\u041d\u0430\u0441\u0442\u0440\u043e\"\n"
      "wait \"\u0420\u0443\u0441\u0441\u043a\u0438\u0439\" 10\nclick \"\u0420\u0443\u0441\u0441\u043a\u0438\u0439\"\n"
      "wait \"English\" 5\nclick \"English\"\nframes 10\n"
      // The renderer at this size: its playback strip wraps, each line beginning and ending with a control.
      "click \"Replay In\"\nwait " +
      in_quotes(kClanReplayRow) + " 10\nright-click " + in_quotes(kClanReplayRow) +
      "\nclick \"Render Replay\"\nwait-window " + in_quotes(kRendererTitle) + " 60\nwait " + in_quotes(kSelect) +
      " 60\nmove 400 300\nframes 2\nmove 420 320\nframes 30\nshot \"renderer-800.png\"\n"
      // Thirty seconds in, with the chat turned on, the battle's chat shows beside the map.
      "click " +
      in_quotes(kRendererTitle) +
      "\nkey right\nmove 400 300\nframes 2\nmove 420 320\nwait \"00:10\" 10\nkey right\nmove 400 300\nframes 2\n"
      "move 420 320\nwait \"00:20\" 10\nkey right\nmove 400 300\nframes 2\nmove 420 320\nwait \"00:30\" 10\n"
      "frames 10\nshot \"renderer-30s-800.png\"\n"
      // The chat is off by default: the display settings' list, scrolled by its scroll bar to the HUD rows, turns
      // it on.
      "click \"\uE87C\"\nwait \"Ship Settings\" 10\nframes 3\ndrag 760 195 to 760 322\nframes 3\nshot "
      "\"renderer-settings-scrolled-800.png\"\nwait \"Chat\" 10\n"
      "click \"Chat\"\nframes 3\nshot \"renderer-settings-800.png\"\nkey escape\nmove 400 300\nframes 2\nmove 420 320\n"
      "frames 20\nshot \"renderer-chat-800.png\"\n"
      // Its title bar's close button shuts it, uncovering the menu bar.
      "click 767 22\nwait-gone " +
      in_quotes(kRendererTitle) + " 10\n" + quit();
  expect_finished(play("small-window", steps), "small-window");
}

TEST_F(Journey, ExportsAVideoFromTheRenderer) {
  const fs::path video = exports_ / "battle.mp4";
  const std::string steps =
      first_start() + "click \"Replay Inspector\"\nwait " + in_quotes(kClanReplayRow) + " 60\nright-click " +
      in_quotes(kClanReplayRow) + "\nclick \"Render Replay\"\nwait-window " + in_quotes(kRendererTitle) +
      " 60\n"
      // The controls fade after a few idle seconds, which a loaded machine can spend before the first frames:
      // moving over the map shows them again.
      "move 600 400\nframes 2\nmove 640 440\n"
      // The toolbar's save button (its icon), named by its tooltip.
      "wait \"\uE248\" 60\nframes 10\nmove \"\uE248\"\nwait \"Save as Video\"\nclick \"\uE248\"\n" +
      save_as(video) +
      // No GPU encoder here: the program asks before it encodes on the CPU.
      "wait \"GPU Video Encoder Unavailable\"\nclick \"Ok\" alone\n"
      "wait \"Video saved\" 180\nwait-file " +
      in_quotes(video.string()) + "\nshot \"video-saved.png\"\n" + quit();
  expect_finished(play("video", steps, 420s), "video");
  const auto report = qh_test::probe(video);
  ASSERT_FALSE(report.empty()) << "ffprobe read nothing from " << video;
  const std::string codec = report.at("codec_name");
  EXPECT_TRUE(codec == "h264" || codec == "hevc" || codec == "av1") << codec;
  EXPECT_GT(std::stoi(report.at("nb_read_frames")), 10);
  // The 768-point minimap under its header, with the roster panel beside it.
  EXPECT_GE(std::stoi(report.at("height")), 768);
  EXPECT_GE(std::stoi(report.at("width")), std::stoi(report.at("height")));
}

// The renderer's Render Video to Clipboard: the toast says the video was copied, and while the program runs
// another program's paste (a second X connection, as a file manager's) gets the video as a file: its address in
// text/uri-list and in the file managers' own list, and the same address as text. The file is a video ffprobe
// reads.
TEST_F(Journey, RendersAVideoToTheClipboardAsAFileToPaste) {
  const fs::path pasted_mark = out_ / "pasted";
  const std::string steps =
      first_start() + "click \"Replay Inspector\"\nwait " + in_quotes(kClanReplayRow) + " 60\nright-click " +
      in_quotes(kClanReplayRow) + "\nclick \"Render Replay\"\nwait-window " + in_quotes(kRendererTitle) +
      " 60\n"
      "move 600 400\nframes 2\nmove 640 440\n"
      // The toolbar's copy button (its icon), named by its tooltip.
      "wait \"\uE196\" 60\nframes 10\nmove \"\uE196\"\nwait \"Render Video to Clipboard\"\nclick \"\uE196\"\n"
      "wait \"Video copied to clipboard\" 180\nshot \"copied.png\"\nwait-file " +
      in_quotes(pasted_mark.string()) + " 60\n" + quit();
  std::map<std::string, std::expected<qh_test_x11::Pasted, std::string>> pasted;
  const auto run = play("copy", steps, 420s, "copied.png", [&] {
    qh_test_x11::ClipboardRequester other;
    for (const char* target : {"TARGETS", "text/uri-list", "x-special/gnome-copied-files", "UTF8_STRING"}) {
      pasted.emplace(target, other.ok() ? other.paste(target) : std::unexpected(std::string("no display")));
    }
    std::ofstream(pasted_mark) << "done";
  });
  expect_finished(run, "copy");

  for (const auto& [target, answer] : pasted) ASSERT_TRUE(answer) << target << ": " << answer.error();
  const std::string targets = pasted.at("TARGETS")->bytes;
  for (const char* target : {"text/uri-list", "x-special/gnome-copied-files", "UTF8_STRING", "STRING"}) {
    EXPECT_NE(targets.find(target), std::string::npos) << target << " is not offered: " << targets;
  }
  const std::string uri_list = pasted.at("text/uri-list")->bytes;
  ASSERT_TRUE(uri_list.starts_with("file:///") && uri_list.ends_with(".mp4\r\n")) << uri_list;
  const std::string uri = uri_list.substr(0, uri_list.size() - 2);
  EXPECT_EQ(uri.find_first_of("\r\n"), std::string::npos) << "one file: " << uri_list;
  EXPECT_EQ(pasted.at("x-special/gnome-copied-files")->bytes, "copy\n" + uri);
  EXPECT_EQ(pasted.at("UTF8_STRING")->bytes, uri_list);

  // The program's temporary folder keeps the video for pasting, at the address read back as a file manager does.
  std::string path;
  for (std::size_t i = std::string("file://").size(); i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size()) {
      path.push_back(static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      path.push_back(uri[i]);
    }
  }
  const fs::path video = path;
  ASSERT_TRUE(fs::is_regular_file(video)) << video;
  const auto report = qh_test::probe(video);
  EXPECT_FALSE(report.empty()) << "ffprobe read nothing from " << video;
  if (!report.empty()) {
    EXPECT_GT(std::stoi(report.at("nb_read_frames")), 10);
  }
  const fs::path folder = video.parent_path();
  if (folder.parent_path() == fs::temp_directory_path() &&
      folder.filename().string().starts_with("quillhaven-video-")) {
    fs::remove_all(folder);
  }
}

TEST_F(Journey, ASplitDockComesBackAtTheNextStart) {
  // Settings dragged onto the bottom edge of the dock: its page and the listing then show one above the other,
  // from the first frame after the drop.
  const std::string split = first_start() + "click \"Replay Inspector\"\nwait " + in_quotes(kClanReplayRow) +
                            " 60\ndrag \"Settings\" alone to 640 780\nshot \"split-at-once.png\"\n"
                            "wait \"Application Settings\"\n"
                            "click \"Replay Inspector\" alone\nwait " +
                            in_quotes(kClanReplayRow) + "\nshot \"split.png\"\n" + quit();
  expect_finished(play("split", split), "split");
  const std::string again = "size 1280 800\nwait " + in_quotes(kClanReplayRow) +
                            " 60\nwait \"Application Settings\" 10\nshot \"restored.png\"\n" + quit();
  expect_finished(play("restored", again), "restored");
}

TEST_F(Journey, ACorruptDatabaseIsReportedAndKept) {
  fs::create_directories(data_);
  std::string garbage(64 * 1024, '\0');
  std::mt19937 bits(7);
  for (char& c : garbage) c = static_cast<char>(bits());
  const fs::path database = data_ / "quillhaven.db";
  std::ofstream(database, std::ios::binary) << garbage;
  const std::string steps =
      "size 1280 800\nwait-window \"Error\" 60\nwait \"could not be opened\"\n"
      "shot \"database-error.png\"\nclose\n";
  expect_finished(play("corrupt", steps), "corrupt");
  EXPECT_TRUE(read_file(database) == garbage) << "the database file is kept byte for byte";
}

// The same start, answered as a person would: the error first and the first-run question only once it is closed.
TEST_F(Journey, TheDatabaseErrorComesBeforeTheFirstRunQuestion) {
  fs::create_directories(data_);
  std::ofstream(data_ / "quillhaven.db", std::ios::binary) << std::string(64 * 1024, 'x');
  const std::string steps =
      "size 1280 800\nwait \"could not be opened\" 60\nframes 5\nwait-gone \"Don't Send Anything\" 1\n"
      "shot \"error-alone.png\"\n"
      // The error window's close button, at the right end of its title bar.
      "click \"Error\" alone 519 0\nwait-gone \"An error occurred\" 5\nwait \"Don't Send Anything\" 10\n"
      "shot \"consent-after-error.png\"\nclose\n";
  expect_finished(play("error-first", steps), "error-first");
}

// The mod manager has no tab at start; the palette's go-to entry opens one, and with no catalogue stored it
// says that none is downloaded.
TEST_F(Journey, OpensTheModManagerFromThePalette) {
  const std::string steps = first_start() +
                            "wait-gone \"Mod Home Page\"\nkey ctrl+k\nwait \"Search players...\"\n"
                            "type \"mod manager\"\nwait \"Go to: Mod manager\"\nclick \"Go to: Mod manager\"\n"
                            "wait \"Mod Manager\"\nwait \"Category Filters\"\nwait \"No mods to show.\"\n"
                            "shot \"mod-manager.png\"\n" +
                            quit();
  expect_finished(play("mod-manager", steps), "mod-manager");
}

// A replay cut short, put into the watched replays folder while the program runs: it is reported as soon as
// when it is opened by hand.
TEST_F(Journey, ACutShortReplayInTheWatchedFolderIsReportedAtOnce) {
  const std::string whole = read_file(game_ / "replays" / kClanReplay);
  const std::string steps = first_start() + "click \"Replay Inspector\"\nwait " + in_quotes(kClanReplayRow) +
                            " 60\nframes 30\nshot \"ready.png\"\n"
                            "wait \"cut short at byte\" 10\nshot \"cut-short-watched.png\"\n" +
                            quit();
  const auto run = play("watched-cut-short", steps, 240s, "ready.png", [&] {
    std::ofstream(game_ / "replays" / "20260406_120000_cut_Skua.krevreplay", std::ios::binary)
        << whole.substr(0, whole.size() / 2);
  });
  expect_finished(run, "watched-cut-short");
}

// A replay cut short, opened by hand: the program says so at once, with its name, and the toast stays.
TEST_F(Journey, ACutShortReplaySaysWhatIsWrongAtOnce) {
  const std::string whole = read_file(game_ / "replays" / kClanReplay);
  std::ofstream(exports_ / "cut.krevreplay", std::ios::binary) << whole.substr(0, whole.size() / 2);
  const std::string steps = first_start() + "click \"Replay Inspector\"\nclick \"Manually Open Replay File...\"\n" +
                            type_folder(exports_) + "double-click \"cut.krevreplay\"\n" +
                            "wait \"cut short at byte\" 10\nframes 300\n"
                            "wait \"cut short at byte\" 1\nshot \"cut-short.png\"\n" +
                            quit();
  expect_finished(play("cut-short", steps), "cut-short");
}

// The game-data cache section before and after the start's dump: the box ticked at the first start, the
// build dumped at the next one and listed beside an older build left from an earlier game version, validated
// against the published data repository (served here), and the older build deleted.
TEST_F(Journey, TheStartsDumpFillsTheCacheSection) {
  qh_test::PythonServer repository(qh_test_paths::source_dir() / "tools/test-support/repo_server.py",
                                   {"--root", (qh_test_paths::sample_dir() / "repos/data").string()});
  {
    auto pool = quillhaven_config::db::open_database_and_migrate(data_ / "quillhaven.db");
    ASSERT_TRUE(pool) << pool.error().to_string();
    for (const auto& [key, path] : {std::pair("data_repo_api_url", "/api"), {"data_repo_raw_url", "/raw"}}) {
      ASSERT_TRUE(quillhaven_config::db::set_setting(*pool, key, repository.url(path)));
    }
  }
  // A game that has been played names its version in preferences.xml; without it nothing is dumped.
  std::ofstream(game_ / "preferences.xml")
      << "<root><last_server_version>14,3,0,8123456</last_server_version></root>\n";
  const fs::path cache = data_ / "game_data";
  const fs::path dumped = cache / "14.3.0_8123456";
  const fs::path older = cache / "14.2.0_8000000";
  constexpr const char* kAutoDump = "Cache game data for old replay compatibility";

  const std::string tick = first_start() + "wait " + in_quotes(kAutoDump) +
                           " 60\nwait \"Game data cache: no builds cached yet\"\nclick " + in_quotes(kAutoDump) +
                           "\nframes 5\nshot \"ticked.png\"\n" + quit();
  expect_finished(play("tick", tick), "tick");
  EXPECT_FALSE(fs::exists(dumped)) << "the box was ticked after this start's load";

  fs::create_directories(older);
  std::ofstream(older / "metadata.toml") << "version = \"14.2.0\"\nbuild = 8000000\nmaterialized = false\n";
  const std::string restart =
      "size 1280 800\nwait-file " + in_quotes((dumped / "metadata.toml").string()) +
      " 120\n"
      // The section measures the cache when the tab comes into view.
      "click \"Replay Inspector\" alone\nframes 3\nclick \"Settings\" alone\n"
      "wait \"across 2 version(s)\" 20\nshot \"listed.png\"\n"
      // Of a build's derived files the sample repository publishes only the catalogue, to which a local dump adds
      // its compressed copy: the validation finds the tables apart and offers the repair.
      "click \"Validate Cache\"\nwait \"1 cached build(s) are out of date or corrupt\" 120\nwait \"Repair\"\n"
      "shot \"validated.png\"\n"
      "click \"Delete Old Versions\"\nwait \"across 1 version(s)\"\nwait-gone \"Delete Old Versions\"\n"
      "shot \"deleted.png\"\n" +
      quit();
  expect_finished(play("restart", restart), "restart");
  EXPECT_FALSE(fs::exists(older));
  // The dump as Python's tomllib reads it: the installed build, recorded in the index.
  const fs::path check = out_ / "check.py";
  std::ofstream(check) << "import sys, tomllib, pathlib\n"
                          "meta = tomllib.loads(pathlib.Path(sys.argv[1], 'metadata.toml').read_text())\n"
                          "assert meta['version'] == '14.3.0' and meta['build'] == 8123456, meta\n"
                          "assert 'scripts/entities.xml' in meta['files'], sorted(meta['files'])\n"
                          "index = tomllib.loads(pathlib.Path(sys.argv[2], 'builds.toml').read_text())\n"
                          "assert [b['dir'] for b in index['builds']] == ['14.3.0_8123456'], index\n";
  const auto checked = python(check, {dumped.string(), cache.string()});
  EXPECT_EQ(checked.exit_code, 0) << checked.out << checked.err;
}

// A tactics board on the sample installation: the replay tab's Tactics Board button opens it; a map and a
// mode are chosen, a stroke is drawn on the map, the board is saved as a preset and loaded back after the map
// was changed (its capture point and stroke come back), and the replays folder is scanned for capture-point
// layouts, which the mode list then offers.
TEST_F(Journey, PlansOnATacticsBoard) {
  // The board's map square, in window points, as the board opens in a 1280 by 800 window.
  const Box map{340, 100, 936, 696};
  const std::string steps =
      first_start() + "click \"Replay Inspector\"\nwait " + in_quotes(kClanReplayRow) +
      " 60\nclick \"Tactics Board\"\nwait-window \"Tactics Board\" 30\nframes 10\nshot \"board-opened.png\"\n"
      // The map, then the layouts the sample replays hold, then one of them as the mode.
      "click \"Select map\"\nwait \"Narrow Strait\" 10\nframes 3\nshot \"board-maps.png\"\nclick \"Narrow Strait\"\n"
      "wait \"Tactics Board \u2014 Narrow Strait\" 10\nframes 10\nmove 1200 780\nframes 3\n"
      "shot \"board-map.png\"\n"
      "click \"Populate Caps from Replays\"\nwait-gone \"Scanning\" 120\nframes 5\nshot \"board-scanned.png\"\n"
      "click \"Blank\"\nwait \" caps\" 10\nframes 3\nshot \"board-modes.png\"\nclick \" caps\"\nframes 10\n"
      "move 1200 780\nframes 3\nshot \"board-mode.png\"\n" +
      // A stroke drawn with the toolbar's freehand tool.
      pick(kFreehand) + drag(480, 300, 700, 460) + "frames 5\nshot \"board-painted.png\"\n" +
      // Saved as a preset; another map chosen; the preset loaded back.
      "click \"name\u2026\"\ntype \"Strait plan\"\nframes 2\nclick \"Save\"\nframes 5\nshot \"board-saved.png\"\n"
      // The map and preset lists by their places beside their labels: the listing shows the same names.
      "click \"Map:\" 100 0\nwait \"Sample Bay\" 10\nclick \"Archipelago\"\n"
      "wait \"Tactics Board \u2014 Archipelago\" 10\nframes 10\nmove 1200 780\nframes 3\n"
      "shot \"board-other-map.png\"\n"
      "click \"Delete\" -95 0\nframes 3\nshot \"board-presets.png\"\nclick \"Strait plan\"\n"
      "wait \"Tactics Board \u2014 Narrow Strait\" 10\nframes 10\nmove 1200 780\nframes 3\n"
      "shot \"board-reloaded.png\"\nkey escape\nframes 2\n" +
      quit();
  expect_finished(play("board", steps), "board");

  const auto pixels = [&](const char* name) { return read_png(out_ / name); };
  const Picture opened = pixels("board-opened.png");
  const Picture chosen = pixels("board-map.png");
  const Picture painted = pixels("board-painted.png");
  const Picture reloaded = pixels("board-reloaded.png");
  const Picture other = pixels("board-other-map.png");
  ASSERT_FALSE(opened.rgba.empty());
  ASSERT_FALSE(painted.rgba.empty());
  ASSERT_FALSE(reloaded.rgba.empty());
  EXPECT_GT(changed_pixels(opened, chosen, map), 20000u) << "the map's picture shows";
  EXPECT_GT(yellow_pixels(painted, map), yellow_pixels(chosen, map) + 100) << "the stroke";
  EXPECT_GT(changed_pixels(painted, other, map), 20000u) << "another map's picture";
  EXPECT_GT(yellow_pixels(reloaded, map), yellow_pixels(chosen, map) + 100) << "the preset brings the stroke back";

  // The preset file, as Python's json reads it: the map and the stroke.
  const fs::path preset = data_ / "tactics_presets" / "Strait plan.json";
  const fs::path check = out_ / "check_preset.py";
  std::ofstream(check) << "import json, sys\n"
                          "doc = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                          "assert doc['name'] == 'Strait plan', doc['name']\n"
                          "assert doc['map_name'].endswith('strait'), doc['map_name']\n"
                          "assert len(doc['annotations']) == 1, doc['annotations']\n"
                          "assert len(doc['cap_points']) > 0, 'no capture points'\n";
  const auto checked = python(check, {preset.string()});
  EXPECT_EQ(checked.exit_code, 0) << preset << "\n" << checked.out << checked.err;
  // The scan stored the sample replays' layouts, as the sqlite3 shell reads them.
  const auto layouts = qh_test::run_program(
      "/usr/bin/sqlite3", {(data_ / "quillhaven.db").string(), "SELECT COUNT(*) FROM cap_layouts;"}, {});
  EXPECT_EQ(layouts.exit_code, 0) << layouts.err;
  EXPECT_GT(std::atoi(layouts.out.c_str()), 0) << layouts.out;
}

// Two programs on 127.0.0.1 share a tactics board. The host hosts (the network warning answered), opens a
// board, picks a map and a mode with its capture point and draws a stroke; the joiner, which opens no shared
// window by itself, joins with the host's token; the host opens the board for everyone from its session
// popover, and the joiner's board shows the map, the capture point and the stroke. The joiner closes its
// window (the board stays shared) and opens it again from its Shared Windows list.
TEST_F(Journey, TwoProgramsShareATacticsBoard) {
  const fs::path joiner_appdata = temp_.path() / "joiner-appdata";
  const fs::path joiner_home = temp_.path() / "joiner-home";
  const fs::path joiner_data = joiner_appdata / "Quillhaven" / "data";
  qh_test::point_services_at(joiner_data / "quillhaven.db");
  for (const auto& [database, name, joiner] : {std::tuple(data_ / "quillhaven.db", std::string("Harbour"), false),
                                               {joiner_data / "quillhaven.db", std::string("Tern"), true}}) {
    auto pool = quillhaven_config::db::open_database_and_migrate(database);
    ASSERT_TRUE(pool) << pool.error().to_string();
    ASSERT_TRUE(quillhaven_config::db::set_setting(*pool, "collab_display_name", name));
    ASSERT_TRUE(quillhaven_config::db::set_setting(*pool, "suppress_p2p_ip_warning", joiner));
    ASSERT_TRUE(quillhaven_config::db::set_setting(*pool, "disable_auto_open_session_windows", joiner));
  }
  const fs::path host_token = temp_.path() / "host-token";
  const fs::path join_token = temp_.path() / "join-token";
  auto shot = [&](std::string_view name) { return in_quotes((out_ / name).string()); };
  const Box map{340, 100, 936, 696};

  const std::string host =
      "size 1280 800\nwait \"Network Warning\" 60\nclick \"Continue\"\nwait \"Session started\" 30\n" + first_start() +
      "click \"Replay Inspector\"\nwait " + in_quotes(kClanReplayRow) +
      " 60\nclick \"Tactics Board\"\nwait-window \"Tactics Board\" 30\nframes 5\n"
      "click \"Select map\"\nwait \"Narrow Strait\" 10\nclick \"Narrow Strait\"\n"
      "wait \"Tactics Board \u2014 Narrow Strait\" 10\n"
      "click \"Populate Caps from Replays\"\nwait-gone \"Scanning\" 120\nframes 5\n"
      "click \"Blank\"\nwait \" caps\" 10\nclick \" caps\"\nframes 10\n" +
      pick(kFreehand) + drag(480, 300, 700, 460) +
      "frames 5\nshot \"host-board.png\"\n"
      // The member's arrival settles (its toast, the board's first relay) before the popover opens.
      "wait \"Tern joined\" 120\nwait-gone \"Tern joined\" 30\nframes 10\n"
      "click \"Session\" alone\nwait \"Session Active\" 10\nwait \"Open for everyone\" 20\nframes 3\n"
      "shot \"host-shared.png\"\n"
      "click \"Open for everyone\"\nframes 5\nkey escape\nwait-file " +
      shot("joiner-reopened.png") + " 120\nframes 5\nclose\n";
  const std::string joiner = first_start() + "click \"Replay Inspector\"\nwait " + in_quotes(kClanReplayRow) +
                             " 60\nshot \"joiner-ready.png\"\n"
                             "wait \"Connected to session\" 60\nframes 30\nshot \"joiner-connected.png\"\n"
                             // Opened for everyone by the host.
                             "wait-window \"Tactics Board\" 120\nwait \"Tactics Board \u2014 Narrow Strait\" 30\n"
                             "frames 30\nmove 1200 780\nframes 3\nshot \"joiner-board.png\"\n"
                             // Closed here only, then opened again from the Shared Windows list, where its row
                             // names its map and its owner.
                             "click 1032 12\nwait-gone \"Tactics Board \u2014 Narrow Strait\" 10\nframes 10\n"
                             "click \"Session\" alone\nwait \"Shared Windows\" 30\n"
                             "wait \"Open\" 30\nframes 5\n"
                             "shot \"joiner-shared.png\"\nclick \"Open\" alone\nframes 5\nkey escape\n"
                             "wait \"Tactics Board \u2014 Narrow Strait\" 30\nframes 30\nmove 1200 780\nframes 3\n"
                             "shot \"joiner-reopened.png\"\n" +
                             quit();
  const auto runs = play_together(
      {{"host",
        host,
        appdata_,
        home_,
        {{"QUILLHAVEN_SESSION_HOST_TOKEN_FILE", host_token.string()}, {"QUILLHAVEN_SESSION_LOOPBACK_ONLY", "1"}}},
       {"joiner", joiner, joiner_appdata, joiner_home, {{"QUILLHAVEN_SESSION_JOIN_TOKEN_FILE", join_token.string()}}}},
      300s, {"host-board.png", "joiner-ready.png"}, [&] {
        ASSERT_TRUE(fs::exists(host_token)) << "the host wrote no token";
        fs::copy_file(host_token, temp_.path() / "join-token.part");
        fs::rename(temp_.path() / "join-token.part", join_token);
      });
  expect_finished(runs[0], "host");
  expect_finished(runs[1], "joiner");

  // The joiner's session state holds the board with its capture point and the stroke.
  EXPECT_NE(runs[1].err.find("with 1 capture point(s) and 1 annotation(s)"), std::string::npos) << runs[1].err;
  const Picture connected = read_png(out_ / "joiner-ready.png");
  const Picture board = read_png(out_ / "joiner-board.png");
  ASSERT_FALSE(board.rgba.empty());
  EXPECT_GT(changed_pixels(connected, board, map), 20000u) << "the board's map opened on the joiner";
  EXPECT_GT(yellow_pixels(board, map), 100u) << "the host's stroke";
  const Picture reopened = read_png(out_ / "joiner-reopened.png");
  ASSERT_FALSE(reopened.rgba.empty());
  EXPECT_GT(yellow_pixels(reopened, map), 100u) << "the board came back whole";
  EXPECT_EQ(runs[0].err.find("session state: board spaces/20_strait with 0 capture point(s) and 0 annotation(s)",
                             runs[0].err.find("with 1 capture point(s) and 1 annotation(s)")),
            std::string::npos)
      << "the joiner's close cleared the host's board";
}

// A member (the command-line peer) holds the three board places a member may; the host's first board takes
// the last place and is shared, the host's second cannot be, and the host's window says so by itself.
TEST_F(Journey, AHostIsToldWhenItsBoardCannotBeShared) {
  {
    auto pool = quillhaven_config::db::open_database_and_migrate(data_ / "quillhaven.db");
    ASSERT_TRUE(pool) << pool.error().to_string();
    ASSERT_TRUE(quillhaven_config::db::set_setting(*pool, "collab_display_name", std::string("Harbour")));
  }
  const fs::path host_token = temp_.path() / "host-token";
  const fs::path commands = temp_.path() / "member-commands";
  const fs::path member_out = out_ / "member.out.log";
  const std::string pick_map =
      "wait-window \"Tactics Board\" 30\nframes 5\nclick \"Select map\"\nwait \"Narrow Strait\" 10\n"
      "click \"Narrow Strait\"\nwait \"Tactics Board \u2014 Narrow Strait\" 10\nframes 10\n";
  const std::string host =
      "size 1280 800\nwait \"Network Warning\" 60\nclick \"Continue\"\nwait \"Session started\" 30\n" + first_start() +
      "click \"Replay Inspector\"\nwait " + in_quotes(kClanReplayRow) +
      " 60\nframes 5\nshot \"host-hosting.png\"\n"
      // The member's three boards are listed in the session popover, the last one named "Third".
      "wait \"Tern joined\" 120\nwait-gone \"Tern joined\" 30\nframes 10\nclick \"Session\" alone\n"
      "wait \"Shared Windows\" 30\nwait \"Third\" 60\nframes 3\n"
      "shot \"host-member-boards.png\"\nkey escape\nframes 3\n"
      "click \"Tactics Board\" first\n" +
      pick_map + "click \"Tactics Board\" first\n" + pick_map +
      "wait \"Board not shared\" 30\nframes 5\nshot \"host-not-shared.png\"\n" + quit();
  ASSERT_EQ(::mkfifo(commands.c_str(), 0600), 0);
  // Held open for writing while the member runs, so that its input stays open until the test closes it.
  const int to_member = ::open(commands.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(to_member, 0);
  std::unique_ptr<qh_test::Program> member;
  std::string member_failure;
  const auto run = play(
      "host", host, 300s, "host-hosting.png", [&] {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!fs::exists(host_token) && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(100ms);
        }
        if (!fs::exists(host_token)) {
          member_failure = "the host wrote no token";
          return;
        }
        member = std::make_unique<qh_test::Program>(
            "/bin/sh",
            std::vector<std::string>{"-c", "exec \"$0\" --join \"$(cat \"$1\")\" --name Tern < \"$2\" > \"$3\"",
                                     QH_COLLAB_PEER, host_token.string(), commands.string(), member_out.string()},
            std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}, {"ASAN_OPTIONS", "detect_leaks=0"}});
        while (read_file(member_out).find("SessionInfoReceived") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(100ms);
        }
        if (read_file(member_out).find("SessionInfoReceived") == std::string::npos) {
          member_failure = "the member did not join: " + read_file(member_out);
          return;
        }
        const std::string lines = "{\"cmd\":\"board\",\"id\":11,\"title\":\"First\"}\n"
                                  "{\"cmd\":\"board\",\"id\":12,\"title\":\"Second\"}\n"
                                  "{\"cmd\":\"board\",\"id\":13,\"title\":\"Third\"}\n";
        ASSERT_EQ(::write(to_member, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
      },
      {{"QUILLHAVEN_SESSION_HOST_TOKEN_FILE", host_token.string()}, {"QUILLHAVEN_SESSION_LOOPBACK_ONLY", "1"}});
  ::close(to_member);
  if (member) member->wait_for(15s);
  EXPECT_EQ(member_failure, "");
  expect_finished(run, "host");
  // The member held its three boards and the host's first, never the host's second, until the session ended.
  const std::string held = read_file(member_out);
  const auto last = held.rfind("\"event\":\"Boards\"", held.find("\"event\":\"Ended\""));
  ASSERT_NE(last, std::string::npos) << held;
  const std::string ids = held.substr(last, held.find('\n', last) - last);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), ','), 4) << ids;
}

// Two programs on the sample installation hold a session over the loopback address. The host starts hosting
// (the network warning answered), shares a replay's renderer window, and sees the joiner arrive; the joiner,
// given the host's token once both are ready, connects and its viewer plays the host's frames. Each side then
// sends a ping and an annotation, which reach the other's session state; the host closes its replay and the
// joiner is told and its viewer goes. The scripts wait for each other through the screenshots they take.
TEST_F(Journey, TwoProgramsHoldASessionOverLoopback) {
  const fs::path joiner_appdata = temp_.path() / "joiner-appdata";
  const fs::path joiner_home = temp_.path() / "joiner-home";
  const fs::path joiner_data = joiner_appdata / "Quillhaven" / "data";
  qh_test::point_services_at(joiner_data / "quillhaven.db");
  for (const auto& [database, name, suppress_warning] :
       {std::tuple(data_ / "quillhaven.db", std::string("Harbour"), false),
        {joiner_data / "quillhaven.db", std::string("Tern"), true}}) {
    auto pool = quillhaven_config::db::open_database_and_migrate(database);
    ASSERT_TRUE(pool) << pool.error().to_string();
    ASSERT_TRUE(quillhaven_config::db::set_setting(*pool, "collab_display_name", name));
    ASSERT_TRUE(quillhaven_config::db::set_setting(*pool, "suppress_p2p_ip_warning", suppress_warning));
  }
  // The host writes its token here once online; the test hands it to the joiner, as a person would paste it.
  const fs::path host_token = temp_.path() / "host-token";
  const fs::path join_token = temp_.path() / "join-token";
  auto shot = [&](std::string_view name) { return in_quotes((out_ / name).string()); };

  // Hosting asks first, unless the warning was switched off; the first-run questions wait behind it.
  const std::string host =
      "size 1280 800\nwait \"Network Warning\" 60\nshot \"host-warning.png\"\nclick \"Continue\"\n"
      "wait \"Session started\" 30\nshot \"host-online.png\"\n" +
      first_start() + "click \"Replay Inspector\"\nwait " + in_quotes(kClanReplayRow) + " 60\nright-click " +
      in_quotes(kClanReplayRow) + "\nclick \"Render Replay\"\nwait-window " + in_quotes(kRendererTitle) +
      " 60\nframes 10\nshot \"host-sharing.png\"\n"
      "wait \"Tern joined\" 60\nshot \"host-joined.png\"\n"
      // Playing, so that the joiner's viewer follows the host's frames.
      "click " +
      in_quotes(kRendererTitle) +
      "\nkey space\nframes 10\n"
      // The joiner's marks, then the host's own.
      "wait-file " +
      shot("joiner-marked.png") +
      " 60\nframes 10\nshot \"host-marking.png\"\nframes 30\nshot \"host-marked.png\"\n"
      "wait-file " +
      shot("joiner-received.png") +
      " 60\n"
      // The renderer window's close button, at the right end of its title bar.
      "click 1103 32\nwait-gone " +
      in_quotes(kRendererTitle) + " 10\nshot \"host-closed.png\"\nwait-file " + shot("joiner-host-closed.png") +
      " 60\n" + quit();
  const std::string joiner = first_start() + "click \"Replay Inspector\"\nwait " + in_quotes(kClanReplayRow) +
                             " 60\nshot \"joiner-ready.png\"\n"
                             "wait \"Connected to session\" 60\nwait-window \"Collab Viewer - \" 60\n"
                             // The host's frames take the place of the loading notice.
                             "wait-gone \"Loading replay data...\" 60\nframes 30\nshot \"joiner-viewer.png\"\n"
                             "shot \"joiner-marking.png\"\nframes 30\nshot \"joiner-marked.png\"\n"
                             "wait-file " +
                             shot("host-marked.png") +
                             " 60\nframes 30\nshot \"joiner-received.png\"\n"
                             "wait \"Host closed a replay\" 30\nwait-gone \"Collab Viewer - \" 10\n"
                             "shot \"joiner-host-closed.png\"\n" +
                             quit();
  const auto runs = play_together({{"host",
                                    host,
                                    appdata_,
                                    home_,
                                    {{"QUILLHAVEN_SESSION_HOST_TOKEN_FILE", host_token.string()},
                                     {"QUILLHAVEN_SESSION_LOOPBACK_ONLY", "1"},
                                     {"QUILLHAVEN_SESSION_MARKS_FILE", (out_ / "host-marking.png").string()}}},
                                   {"joiner",
                                    joiner,
                                    joiner_appdata,
                                    joiner_home,
                                    {{"QUILLHAVEN_SESSION_JOIN_TOKEN_FILE", join_token.string()},
                                     {"QUILLHAVEN_SESSION_MARKS_FILE", (out_ / "joiner-marking.png").string()}}}},
                                  300s, {"host-sharing.png", "joiner-ready.png"}, [&] {
                                    ASSERT_TRUE(fs::exists(host_token)) << "the host wrote no token";
                                    EXPECT_EQ(fs::status(host_token).permissions() & fs::perms::all,
                                              fs::perms::owner_read | fs::perms::owner_write);
                                    fs::copy_file(host_token, temp_.path() / "join-token.part");
                                    fs::rename(temp_.path() / "join-token.part", join_token);
                                  });
  expect_finished(runs[0], "host");
  expect_finished(runs[1], "joiner");

  // What each side's session state received, as the programs report it; never the token.
  const std::string token = read_file(host_token);
  ASSERT_FALSE(token.empty());
  for (const auto& run : runs) {
    EXPECT_EQ(run.err.find(token), std::string::npos) << "the token was printed";
    EXPECT_EQ(run.out.find(token), std::string::npos) << "the token was printed";
  }
  // The host listened on the loopback address only: its token, as Python's base64 and zlib read it, lists no
  // other address.
  const fs::path check = out_ / "check_token.py";
  std::ofstream(check) << "import base64, pathlib, sys, zlib\n"
                          "text = pathlib.Path(sys.argv[1]).read_text().strip()\n"
                          "assert text.startswith('quillhaven-'), 'prefix'\n"
                          "body = text[len('quillhaven-'):]\n"
                          "content = zlib.decompress(base64.urlsafe_b64decode(body + '=' * (-len(body) % 4)))\n"
                          "rest = content[32:]\n"
                          "assert len(rest) == 7 and rest[0] == 4, f'addresses: {rest.hex()}'\n"
                          "assert rest[1:5] == bytes([127, 0, 0, 1]), f'address: {rest[1:5].hex()}'\n"
                          "assert int.from_bytes(rest[5:7], 'little') != 0, 'port 0'\n";
  const auto checked = python(check, {host_token.string()});
  EXPECT_EQ(checked.exit_code, 0) << checked.out << checked.err;
  // Nor logged: the log files lie beside the executable.
  for (const auto& entry : fs::directory_iterator(kProgram.parent_path())) {
    if (!entry.path().filename().string().starts_with("quillhaven.log.")) continue;
    EXPECT_EQ(read_file(entry.path()).find(token), std::string::npos) << "the token was logged in " << entry.path();
  }
  // The ship card's silhouette, whose part past the ship's health is drawn in this grey: the joiner's viewer
  // shows the one the host's frames carry.
  for (const char* name : {"host-marked.png", "joiner-received.png"}) {
    EXPECT_GT(pixels_of(read_png(out_ / name), {55, 55, 60}), 100u) << "no silhouette in " << name;
  }
  EXPECT_NE(runs[0].err.find("session state: ping from Tern"), std::string::npos) << runs[0].err;
  EXPECT_NE(runs[1].err.find("session state: ping from Harbour"), std::string::npos) << runs[1].err;
  for (const auto& run : runs) {
    const auto first = run.err.find("session state: 1 replay annotation(s)");
    EXPECT_NE(first, std::string::npos) << run.err;
    EXPECT_NE(run.err.find("session state: 2 replay annotation(s)", first), std::string::npos) << run.err;
  }
}

// The same two programs start their session through the Session popover. The host types its name, starts the
// session (the network warning answered) and copies the join token; the joiner, on the same display, pastes
// it from the clipboard and joins. The host locks annotations, shares a replay, whose viewer opens on the
// joiner, and draws an arrow and a circle that the joiner sees; the joiner's cursor shows on the host's map;
// the joiner's tools are locked; its viewer closed, the popover's Shared Windows list opens it again.
TEST_F(Journey, TwoProgramsStartASessionThroughTheSessionWindow) {
  const fs::path joiner_appdata = temp_.path() / "joiner-appdata";
  const fs::path joiner_home = temp_.path() / "joiner-home";
  const fs::path joiner_data = joiner_appdata / "Quillhaven" / "data";
  qh_test::point_services_at(joiner_data / "quillhaven.db");
  {
    auto pool = quillhaven_config::db::open_database_and_migrate(joiner_data / "quillhaven.db");
    ASSERT_TRUE(pool) << pool.error().to_string();
    ASSERT_TRUE(quillhaven_config::db::set_setting(*pool, "collab_display_name", std::string("Tern")));
    ASSERT_TRUE(quillhaven_config::db::set_setting(*pool, "suppress_p2p_ip_warning", true));
  }
  auto shot = [&](std::string_view name) { return in_quotes((out_ / name).string()); };
  const std::string host =
      first_start() + "click \"Replay Inspector\"\nwait " + in_quotes(kClanReplayRow) +
      " 60\n"
      "click \"Session\" alone\nwait \"Your name...\" 10\nclick \"Your name...\"\ntype \"Harbour\"\n"
      "click \"Start Session\"\nwait \"Network Warning\" 30\nshot \"host-warning.png\"\nclick \"Continue\"\n"
      "wait \"Session started\" 30\nkey escape\nshot \"host-started.png\"\nwait-gone \"Session started\" 10\n"
      "click \"Session\" alone\nwait \"Session Active\" 10\nwait \"Session Token:\" 30\nframes 5\n"
      "shot \"host-popover.png\"\n"
      // The copy button: the third item of the row under the label.
      "click \"Session Token:\" " +
      kTokenCopyOffset +
      "\nwait \"Token copied to clipboard\" 10\nshot \"host-copied.png\"\nkey escape\n"
      // Once the joiner is in, annotations are locked for the members and the replay is shared, so its viewer
      // opens from the session's announcement; the host draws an arrow and a circle on it.
      "wait \"Tern joined\" 120\nshot \"host-joined.png\"\nclick \"Session\" alone\n"
      "wait \"Lock Annotations\" 10\nclick \"Lock Annotations\"\nframes 3\nshot \"host-locked.png\"\nkey escape\n"
      "right-click " +
      in_quotes(kClanReplayRow) + "\nclick \"Render Replay\"\nwait-window " + in_quotes(kRendererTitle) + " 60\nwait " +
      in_quotes(kSelect) + " 60\nframes 10\nmove 1200 780\nframes 3\nshot \"host-sharing.png\"\n" + pick(kArrow) +
      drag(500, 350, 650, 400) + pick(kCircle) + drag(700, 300, 740, 300) + "frames 10\n" +
      "shot \"host-marks.png\"\n"
      // The joiner points at its map: its cursor shows here with its name.
      "wait-file " +
      shot("joiner-pointing.png") + " 120\nframes 30\nshot \"host-cursor.png\"\nwait-file " +
      shot("joiner-reopened.png") + " 180\nwait \"Tern left\" 60\n" + quit();
  const std::string joiner =
      first_start() + "click \"Replay Inspector\"\nwait " + in_quotes(kClanReplayRow) +
      " 60\nshot \"joiner-ready.png\"\n"
      "wait-file " +
      shot("host-copied.png") +
      " 240\n"
      "click \"Session\" alone\nwait \"Paste token & join\" 10\nclick \"Paste token & join\"\n"
      "wait \"Connected to session\" 60\nkey escape\nwait-window \"Collab Viewer - \" 120\n"
      "wait-gone \"Loading replay data...\" 60\nframes 30\nmove 1200 780\nframes 3\nshot \"joiner-viewer.png\"\n"
      "wait-file " +
      shot("host-marks.png") +
      " 120\nframes 60\nshot \"joiner-marks.png\"\n"
      // The pointer rests on an empty part of the map until the host has seen it.
      "move 300 640\nframes 30\nshot \"joiner-pointing.png\"\nwait-file " +
      shot("host-cursor.png") +
      " 120\n"
      // Annotations are locked: the tools do nothing, a stroke leaves no mark.
      "move 1200 780\nframes 3\n" +
      pick(kFreehand) + drag(300, 500, 400, 560) + "frames 10\nshot \"joiner-locked.png\"\n" +
      // The viewer closed, the Shared Windows list opens the host's replay again.
      "click 1103 32\nframes 10\nclick \"Session\" alone\nwait \"Shared Windows\" 10\n"
      "wait \"Skua - Archipelago\" 10\nframes 5\nshot \"joiner-shared.png\"\nclick \"Open\"\n"
      "wait-window \"Collab Viewer - \" 60\nwait-gone \"Loading replay data...\" 60\nframes 30\n"
      "shot \"joiner-reopened.png\"\n" +
      quit();
  const auto runs = play_together({{"host", host, appdata_, home_, {{"QUILLHAVEN_SESSION_LOOPBACK_ONLY", "1"}}},
                                   {"joiner", joiner, joiner_appdata, joiner_home, {}}},
                                  300s);
  expect_finished(runs[0], "host");
  expect_finished(runs[1], "joiner");
  const Box map{192, 114, 848, 730};
  const auto pixels = [&](const char* name) { return read_png(out_ / name); };
  const Picture viewer = pixels("joiner-viewer.png");
  const Picture marks = pixels("joiner-marks.png");
  const Picture locked = pixels("joiner-locked.png");
  ASSERT_FALSE(viewer.rgba.empty());
  ASSERT_FALSE(marks.rgba.empty());
  ASSERT_FALSE(locked.rgba.empty());
  EXPECT_GT(yellow_pixels(marks, map), yellow_pixels(viewer, map) + 200) << "the host's arrow and circle";
  EXPECT_LT(yellow_pixels(locked, map), yellow_pixels(marks, map) + 30) << "a locked member drew";
  const Picture before = pixels("host-marks.png");
  const Picture cursor = pixels("host-cursor.png");
  ASSERT_FALSE(cursor.rgba.empty());
  EXPECT_GT(changed_pixels(before, cursor, Box{298, 638, 350, 660}), 20U) << "the joiner's cursor and name";
  // The token went from one program to the other only through the clipboard: neither printed one.
  // A token is the prefix and at least 40 characters of URL-safe base64 (the key alone takes 43).
  const auto holds_token = [](std::string_view text) {
    for (auto at = text.find("quillhaven-"); at != std::string_view::npos; at = text.find("quillhaven-", at + 1)) {
      std::size_t run = 0;
      for (std::size_t i = at + 11; i < text.size(); ++i, ++run) {
        const char c = text[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') break;
      }
      if (run >= 40) return true;
    }
    return false;
  };
  for (const auto& run : runs) {
    EXPECT_FALSE(holds_token(run.err)) << run.err;
    EXPECT_FALSE(holds_token(run.out)) << run.out;
  }
}

// A host whose settings name a "router" on its own loopback (the fake router of the library's tests, which the
// program never follows): no port is asked for, the Session window says the host is reachable on this network
// only and why, and a joiner on the same machine still gets in through the token's direct addresses.
TEST_F(Journey, AHostIsToldWhyNoPortWasMappedAndIsStillJoinedOnItsNetwork) {
  qh_test::FakeIgd igd;
  igd.add_error = 718;  // the router picks the public port: the forward's
  const std::uint16_t host_port = qh_test::free_udp_port();
  qh_test::UdpForward forward({127, 0, 0, 2}, host_port);
  igd.any_port = forward.port();
  {
    auto pool = quillhaven_config::db::open_database_and_migrate(data_ / "quillhaven.db");
    ASSERT_TRUE(pool) << pool.error().to_string();
    ASSERT_TRUE(quillhaven_config::db::set_setting(*pool, "collab_igd_url", igd.url()));
    ASSERT_TRUE(quillhaven_config::db::set_setting(*pool, "collab_natpmp_gateway", std::string("127.0.0.1")));
    ASSERT_TRUE(quillhaven_config::db::set_setting(*pool, "collab_port", std::uint64_t{host_port}));
    ASSERT_TRUE(quillhaven_config::db::set_setting(*pool, "collab_display_name", std::string("Harbour")));
  }
  const fs::path joiner_appdata = temp_.path() / "joiner-appdata";
  const fs::path joiner_home = temp_.path() / "joiner-home";
  const fs::path joiner_data = joiner_appdata / "Quillhaven" / "data";
  qh_test::point_services_at(joiner_data / "quillhaven.db");
  {
    auto pool = quillhaven_config::db::open_database_and_migrate(joiner_data / "quillhaven.db");
    ASSERT_TRUE(pool) << pool.error().to_string();
    ASSERT_TRUE(quillhaven_config::db::set_setting(*pool, "collab_display_name", std::string("Tern")));
    ASSERT_TRUE(quillhaven_config::db::set_setting(*pool, "suppress_p2p_ip_warning", true));
  }
  auto shot = [&](std::string_view name) { return in_quotes((out_ / name).string()); };
  const std::string host =
      first_start() + "click \"Replay Inspector\"\nwait " + in_quotes(kClanReplayRow) +
      " 60\n"
      "click \"Session\" alone\nwait \"Start Session\" 10\nclick \"Start Session\"\nwait \"Network Warning\" 30\n"
      "click \"Continue\"\nwait \"Session started\" 30\nkey escape\nwait-gone \"Session started\" 10\n"
      "click \"Session\" alone\nwait \"Session Token:\" 30\n"
      "wait \"Reachable on this network only\" 30\n"
      "wait \"What answered is not a router\" 10\nframes 5\nshot \"host-reachable.png\"\n"
      "click \"Session Token:\" " +
      kTokenCopyOffset +
      "\nwait \"Token copied to clipboard\" 10\nshot \"host-copied.png\"\nkey escape\n"
      "wait \"Tern joined\" 120\nshot \"host-joined.png\"\nwait-file " +
      shot("joiner-connected.png") + " 120\n" + quit();
  const std::string joiner = first_start() + "click \"Replay Inspector\"\nwait " + in_quotes(kClanReplayRow) +
                             " 60\nwait-file " + shot("host-copied.png") +
                             " 240\n"
                             "click \"Session\" alone\nwait \"Paste token & join\" 10\nclick \"Paste token & join\"\n"
                             "wait \"Connected to session\" 60\nframes 5\nshot \"joiner-connected.png\"\nkey escape\n" +
                             quit();
  const auto runs =
      play_together({{"host", host, appdata_, home_, {}}, {"joiner", joiner, joiner_appdata, joiner_home, {}}}, 300s);
  expect_finished(runs[0], "host");
  expect_finished(runs[1], "joiner");
  EXPECT_EQ(forward.forwarded(), 0u) << "the joiner came in directly, not through the fake router's port";
  EXPECT_TRUE(igd.calls().empty()) << "a router on the host's own loopback is never asked for a mapping";
  EXPECT_FALSE(fs::exists(data_ / "port_mapping.json"));
}

// A host whose session port the system picked (the setting is 0) is not told to forward that port, which the
// next session will not have: the Session window asks for a fixed port in the settings first.
TEST_F(Journey, AHostOnAPickedPortIsToldToSetAFixedOneBeforeForwarding) {
  {
    auto pool = quillhaven_config::db::open_database_and_migrate(data_ / "quillhaven.db");
    ASSERT_TRUE(pool) << pool.error().to_string();
    // Routers on the host's own loopback, which the program never follows: no port is mapped, quickly.
    ASSERT_TRUE(quillhaven_config::db::set_setting(*pool, "collab_igd_url", std::string("http://127.0.0.1:1/rootDesc.xml")));
    ASSERT_TRUE(quillhaven_config::db::set_setting(*pool, "collab_natpmp_gateway", std::string("127.0.0.1")));
    ASSERT_TRUE(quillhaven_config::db::set_setting(*pool, "collab_display_name", std::string("Harbour")));
    ASSERT_TRUE(quillhaven_config::db::set_setting(*pool, "suppress_p2p_ip_warning", true));
  }
  const std::string steps = first_start() + "click \"Replay Inspector\"\nwait " + in_quotes(kClanReplayRow) +
                            " 60\n"
                            "click \"Session\" alone\nwait \"Start Session\" 10\nclick \"Start Session\"\n"
                            "wait \"Session started\" 30\nkey escape\nwait-gone \"Session started\" 10\n"
                            "click \"Session\" alone\nwait \"Reachable on this network only\" 30\n"
                            "wait \"set a fixed session\" 10\nframes 5\nshot \"host-any-port.png\"\nkey escape\n" +
                            quit();
  expect_finished(play("any-port", steps), "any-port");
}

// The sample's battles as the player tracker keeps them: the Historical sub-tab lists the players met over all
// time with their clan, a note written on one of them is there after a restart (and in the database, as the
// sqlite3 shell reads it), and its "Find matches" brings up the Search tab with that player's one battle.
TEST_F(Journey, TheTrackerKeepsANoteAcrossARestartAndFindsAPlayersMatches) {
  // The player filter leaves one row, so its find button is the only one drawn.
  const std::string tracker = "click \"Player Tracker\" alone\nwait \"Historical\" 30\n";
  std::string steps = first_start() + "click \"Replay Inspector\"\nwait " + in_quotes(kClanReplayRow) + " 60\n" +
                      tracker +
                      "wait \"Past 24 Hours\" 30\nclick \"Past 24 Hours\"\nclick \"All Time\"\n"
                      // Wren recorded the first battle beside Rook: one of the user's accounts, not listed.
                      "wait \"Gannet\" 60\nwait \"SEA\" 10\nwait-gone \"Wren\" 10\nframes 10\n"
                      "shot \"historical.png\"\n"
                      "click \"Player Filter\" 120 0\ntype \"Gannet\"\nwait-gone \"Petrel\" 10\nframes 5\n"
                      // The arrow left of the name opens the row's details with its notes.
                      "click \"Gannet\" -43 0\nwait \"Notes on this player\" 10\nframes 10\n"
                      "click \"Notes on this player\" 0 30\ntype \"aims for the bow\"\nframes 5\n"
                      "shot \"note.png\"\n"
                      "click \"\xee\x8c\x8c\"\nwait \"1 match(es)\" 60\nwait \"Archipelago\" 10\nframes 30\nshot "
                      "\"find-matches.png\"\n" +
                      quit();
  expect_finished(play("note", steps), "note");

  const auto notes = qh_test::run_program(
      "/usr/bin/sqlite3",
      {(data_ / "quillhaven.db").string(), "SELECT last_name || ':' || notes FROM tracked_player WHERE notes <> '';"},
      {{"PATH", "/usr/bin:/bin"}});
  EXPECT_EQ(notes.out, "Gannet:aims for the bow\n") << notes.err;
  // Everyone the recordings met, each recording's own player left out of it; Tern and the second Gannet, met only
  // in the recorder's division, are kept though the table hides division mates.
  const auto names =
      qh_test::run_program("/usr/bin/sqlite3",
                           {(data_ / "quillhaven.db").string(),
                            "SELECT last_name || ' ' || count(*) FROM tracked_player GROUP BY last_name ORDER BY 1;"},
                           {{"PATH", "/usr/bin:/bin"}});
  EXPECT_EQ(names.out, "Gannet 2\nPetrel 2\nRook 2\nSkua 2\nTern 1\nWren 1\n") << names.err;

  const std::string again = "size 1280 800\n" + tracker +
                            "wait \"Gannet\" 60\nwait-gone \"Petrel\" 10\nclick \"Gannet\" -43 0\n"
                            "wait \"aims for the bow\" 10\nframes 10\nshot \"note-after-restart.png\"\n" +
                            quit();
  expect_finished(play("note-again", again), "note-again");
}

// The Clans sub-tab lists the sample's clan SEA and, opened, its members; Current Match shows both teams of the
// sample's battle in progress.
TEST_F(Journey, TheTrackerShowsTheSamplesClanAndItsLiveBattle) {
  const std::string steps = first_start() + "click \"Replay Inspector\"\nwait " + in_quotes(kClanReplayRow) +
                            " 60\nclick \"Player Tracker\" alone\nwait \"Historical\" 30\n"
                            "click \"Clans\" alone\nwait \"SEA\" 60\nframes 10\nshot \"clans.png\"\n"
                            "click \"SEA\" -30 0\nwait \"Gannet\" 10\nframes 20\nshot \"clan-members.png\"\n"
                            "click \"Current Match\" alone\nwait \"Tern\" 60\nwait \"Gannet\" 10\nframes 20\n"
                            "shot \"current-match.png\"\n" +
                            quit();
  expect_finished(play("clans", steps), "clans");
}

}  // namespace

// The Stats tab on the sample installation: the four sample replays added to the session statistics from the
// listing's menu (one battle recorded by two players counts twice), the Overview with its summary, filters
// and ship sections, a second chart tab added and switched from lines to bars with labels in its Settings
// menu, the chart copied as an image with a toast that says so (read back with `xclip -o`: exactly a part of
// the frame that showed it), and everything found again after a restart. The sqlite3 shell reads the stored
// games and charts.
TEST_F(Journey, FillsTheStatsTabFromTheListingAndKeepsItsCharts) {
  ASSERT_TRUE(fs::exists("/usr/bin/xclip")) << "xclip is one of the packages the tests need";
  // The sample build's own constants, stored as an earlier fetch or an import leaves them: the results are read
  // at that build's positions, so the games bring their frags and the achievement.
  fs::copy_file(qh_test_paths::sample_dir() / "repos" / "constants" / "data" / "versions" / "8123456.json",
                data_ / "constants_8123456.json");
  const std::string steps =
      first_start() +
      "click \"Replay Inspector\"\nwait \"Gale - Archipelago\" 60\n"
      "click \"Aster - Sample Bay\"\nctrl-click \"Osprey - Sample Bay\"\nctrl-click \"Osprey - Narrow Strait\"\n"
      "ctrl-click \"Gale - Archipelago\"\nright-click \"Gale - Archipelago\"\n"
      "wait \"Add to Session Stats (4 replays)\"\nshot \"listing-menu.png\"\n"
      "click \"Add to Session Stats (4 replays)\"\n"
      "click \"Stats\" alone\nwait \"Clan Battle\" 60\nwait \"Osprey\" 30\nwait \"2 Frags\" 30\n"
      "wait \"First Blood\" 30\nframes 10\nshot \"overview.png\"\n"
      // The add button after the chart's header (drawn before the chart's own "Damage"): a second chart of
      // damage lines like the first.
      "click \"Damage\" first 72 0\nframes 10\nshot \"second-chart.png\"\n"
      "click \"Settings\"\nwait \"Chart Type\"\nclick \"Bar\"\nclick \"Labels\"\nframes 5\n"
      "shot \"settings-menu.png\"\nclick 200 600\nwait-gone \"Chart Type\"\nwait \"Avg Damage\"\nframes 10\n"
      // The toast's running time bar would make the frames differ.
      "wait-gone \"Successfully loaded game\" 60\nframes 5\nclick \"Copy as Image\"\nframes 10\n"
      // The copy says so; the picture compared with the clipboard's is taken once that toast has gone.
      "wait \"Image copied to the clipboard\" 10\nshot \"copied-toast.png\"\n"
      // The offline note about the data mapping goes by itself, as every note that blocks nothing.
      "wait-gone \"Failed to fetch updated replay\" 30\nwait-gone \"Image copied to the clipboard\" 30\nframes 5\n"
      "shot \"copied.png\"\n" +
      quit();
  expect_finished(play("stats", steps), "stats");

  // The clipboard still holds the chart: xclip keeps serving it after the program has gone.
  const auto copied = qh_test::run_program("/usr/bin/xclip", {"-o", "-selection", "clipboard", "-t", "image/png"},
                                           {{"DISPLAY", std::getenv("DISPLAY")}, {"PATH", "/usr/bin:/bin"}});
  ASSERT_EQ(copied.exit_code, 0) << copied.err;
  std::ofstream(out_ / "clipboard.png", std::ios::binary) << copied.out;
  const auto checker = qh_test_paths::source_dir() / "components/quillhaven/tests/app/clipboard/png_equals_raw.py";
  const auto inside = python(checker, {"inside", (out_ / "clipboard.png").string(), (out_ / "copied.png").string()});
  EXPECT_EQ(inside.exit_code, 0) << inside.out << inside.err;

  const auto db = data_ / "quillhaven.db";
  const auto shell = [&](const std::string& sql) {
    return qh_test::run_program("/usr/bin/sqlite3", {db.string(), sql}, {{"PATH", "/usr/bin:/bin"}}).out;
  };
  EXPECT_EQ(shell("SELECT COUNT(*) FROM session_stats;"), "4\n");
  // Two of the games brought a frag and the achievement.
  EXPECT_EQ(shell("SELECT SUM(frags), SUM(achievements != '[]') FROM session_stats;"), "2|2\n");
  EXPECT_NE(shell("SELECT * FROM chart_configs;").find("Bar"), std::string::npos)
      << shell("SELECT * FROM chart_configs;");

  const std::string again =
      "size 1280 800\nwait \"Replay Inspector\" 60\nclick \"Stats\" alone\n"
      "wait \"Clan Battle\" 30\nwait \"Avg Damage\" 30\nwait \"Osprey\"\n"
      "frames 10\nshot \"restored.png\"\n" +
      quit();
  expect_finished(play("restored", again), "restored");
}

// The Search tab on the sample installation: every indexed battle at first (three battles, the first one recorded
// twice), then the "map:" suggestions shown, a map term typed and edited, a sort by a header, a result opened in
// the inspector, and the query found again after a restart.
// Shift-click in the listing selects the rows between, as in a file list: from the last row up to the first, the
// four sample replays, whose menu then adds all four to the session statistics.
TEST_F(Journey, ShiftClickSelectsTheListingsRowsBetween) {
  const std::string steps =
      first_start() +
      "click \"Replay Inspector\"\nwait \"Gale - Archipelago\" 60\n"
      "click \"Aster - Sample Bay\"\nshift-click \"Gale - Archipelago\"\nframes 5\nshot \"shift-selected.png\"\n"
      "right-click \"Osprey - Narrow Strait\"\nwait \"Add to Session Stats (4 replays)\"\nframes 5\n"
      "shot \"shift-menu.png\"\nkey escape\nframes 3\n"
      // A plain click afterwards selects its row alone.
      "click \"Osprey - Sample Bay\"\nright-click \"Osprey - Sample Bay\"\n"
      "wait \"Add to Session Stats (1 replay)\"\nframes 5\nshot \"single-menu.png\"\nkey escape\nframes 3\n" +
      quit();
  expect_finished(play("shift-click", steps), "shift-click");
}

TEST_F(Journey, SearchesTheSampleBattles) {
  const std::string steps =
      first_start() +
      "click \"Search\" alone\nwait \"3 match(es)\" 60\nwait \"Archipelago\"\nframes 10\nshot \"search-all.png\"\n"
      // Typed and picked: the maps the index holds.
      "click \"Filter replays\"\ntype \"map:\"\nframes 3\nshot \"map-suggestions.png\"\n"
      // The maps come most played first, equally played ones by name: Archipelago, Narrow Strait, Sample Bay.
      // The row clicked becomes the pill, and the typing goes on in the bar.
      "click \"Narrow Strait\"\nwait \"1 match(es)\"\nframes 10\nshot \"map-picked.png\"\nkey escape\n"
      // Edited: the pill negated from its menu.
      "right-click \"Narrow Strait\" first\nwait \"Negate\"\nclick \"Negate\"\nwait \"2 match(es)\"\nframes 10\n"
      "shot \"negated.png\"\n"
      // Sorted by map, ascending and then descending.
      "click \"Map\" alone\nframes 30\nshot \"sorted-by-map.png\"\nclick \"Map\" alone\nframes 30\n"
      "shot \"sorted-by-map-descending.png\"\n"
      // The first row opened in the inspector: the battle in Sample Bay.
      "click \"Open\" first\nwait \"Actions\" 60\nwait \"Osprey - Sample Bay\"\nframes 10\nshot \"opened.png\"\n" +
      quit();
  expect_finished(play("search", steps), "search");
  const std::string again =
      "size 1280 800\nwait \"Replay Inspector\" 60\nclick \"Search\" alone\n"
      "wait \"2 match(es)\" 60\nwait \"Narrow Strait\"\nframes 10\nshot \"restored.png\"\n"
      // Down twice highlights the second map, Narrow Strait, and Enter picks it: beside its negation, no match.
      "click \"Narrow Strait\" first 300 0\ntype \"map:\"\nkey down\nkey down\nframes 5\n"
      "shot \"map-highlighted.png\"\nkey enter\nwait \"0 match(es)\"\nframes 10\nshot \"map-picked-by-keys.png\"\n"
      // Text that does not parse is not searched: the list says whose results it still shows.
      "type \"damage>2000\"\nwait \"Unknown field damage\"\nwait \"Not searched: the typed text does not parse.\"\n"
      "frames 10\nshot \"not-searched.png\"\n" +
      quit();
  expect_finished(play("restored", again), "restored");
}

// A member's rectangle and ping reach the host's shared map by the host's own wake-ups: while the member draws,
// the host's script sends nothing and asks for no frames, and what the host draws meanwhile is saved. One of
// those frames shows the rectangle and the ping, which fades within a second of its arrival.
TEST_F(Journey, AMembersMarksShowOnTheIdleHostsMap) {
  const fs::path joiner_appdata = temp_.path() / "joiner-appdata";
  const fs::path joiner_home = temp_.path() / "joiner-home";
  const fs::path joiner_data = joiner_appdata / "Quillhaven" / "data";
  qh_test::point_services_at(joiner_data / "quillhaven.db");
  for (const auto& [database, name, suppress_warning] :
       {std::tuple(data_ / "quillhaven.db", std::string("Harbour"), false),
        {joiner_data / "quillhaven.db", std::string("Tern"), true}}) {
    auto pool = quillhaven_config::db::open_database_and_migrate(database);
    ASSERT_TRUE(pool) << pool.error().to_string();
    ASSERT_TRUE(quillhaven_config::db::set_setting(*pool, "collab_display_name", name));
    ASSERT_TRUE(quillhaven_config::db::set_setting(*pool, "suppress_p2p_ip_warning", suppress_warning));
  }
  const fs::path host_token = temp_.path() / "host-token";
  const fs::path join_token = temp_.path() / "join-token";
  auto shot = [&](std::string_view name) { return in_quotes((out_ / name).string()); };
  constexpr int kPingX = 320;
  constexpr int kPingY = 600;
  const std::string host =
      "size 1280 800\nwait \"Network Warning\" 60\nclick \"Continue\"\nwait \"Session started\" 30\n" + first_start() +
      "click \"Replay Inspector\"\nwait " + in_quotes(kClanReplayRow) + " 60\nright-click " +
      in_quotes(kClanReplayRow) + "\nclick \"Render Replay\"\nwait-window " + in_quotes(kRendererTitle) + " 60\nwait " +
      in_quotes(kSelect) +
      " 60\nframes 10\nshot \"host-sharing.png\"\n"
      "wait \"Tern joined\" 120\nwait-gone \"Tern joined\" 30\nmove 1200 780\nframes 10\nwait-file " +
      shot("joiner-viewer.png") +
      " 120\nframes 5\nshot \"host-before.png\"\n"
      "idle 20000 \"host-idle\"\n"
      "shot \"host-after.png\"\nwait-file " +
      shot("joiner-marked.png") + " 60\n" + quit();
  const std::string joiner =
      first_start() + "click \"Replay Inspector\"\nwait " + in_quotes(kClanReplayRow) +
      " 60\nshot \"joiner-ready.png\"\n"
      "wait \"Connected to session\" 60\nwait-window \"Collab Viewer - \" 120\n"
      "wait-gone \"Loading replay data...\" 60\nframes 30\nmove 1200 780\nframes 3\nshot \"joiner-viewer.png\"\n"
      "wait-file " +
      shot("host-before.png") + " 120\nframes 30\nclick " + in_quotes("\uE45E") + "\nframes 3\n" +
      drag(480, 300, 640, 420) + pick(kSelect) + "click " + std::to_string(kPingX) + " " + std::to_string(kPingY) +
      "\nframes 3\nshot \"joiner-marked.png\"\nwait-file " + shot("host-after.png") + " 60\n" + quit();
  const auto runs = play_together(
      {{"host",
        host,
        appdata_,
        home_,
        {{"QUILLHAVEN_SESSION_HOST_TOKEN_FILE", host_token.string()}, {"QUILLHAVEN_SESSION_LOOPBACK_ONLY", "1"}}},
       {"joiner", joiner, joiner_appdata, joiner_home, {{"QUILLHAVEN_SESSION_JOIN_TOKEN_FILE", join_token.string()}}}},
      300s, {"host-sharing.png", "joiner-ready.png"}, [&] {
        ASSERT_TRUE(fs::exists(host_token)) << "the host wrote no token";
        fs::copy_file(host_token, temp_.path() / "join-token.part");
        fs::rename(temp_.path() / "join-token.part", join_token);
      });
  expect_finished(runs[0], "host");
  expect_finished(runs[1], "joiner");

  const Box map{192, 114, 848, 730};
  // The left half of the ping's rings: the member's cursor lies right of the point it clicked.
  const Box ping{kPingX - 44, kPingY - 44, kPingX - 3, kPingY + 44};
  const Picture before = read_png(out_ / "host-before.png");
  ASSERT_FALSE(before.rgba.empty());
  const std::size_t yellow_before = yellow_pixels(before, map);
  int with_rectangle = 0;
  int with_both = 0;
  for (int n = 1; fs::exists(out_ / ("host-idle-" + std::to_string(n) + ".png")); ++n) {
    const Picture drawn = read_png(out_ / ("host-idle-" + std::to_string(n) + ".png"));
    ASSERT_FALSE(drawn.rgba.empty()) << n;
    const bool rectangle = yellow_pixels(drawn, map) > yellow_before + 100;
    with_rectangle += rectangle ? 1 : 0;
    with_both += rectangle && changed_pixels(before, drawn, ping) > 20 ? 1 : 0;
  }
  EXPECT_GT(with_rectangle, 0) << "the idle host never drew the member's rectangle";
  EXPECT_GT(with_both, 0) << "the idle host never drew the member's ping";
}

// The video save dialog typed into as a hand types, fifty characters a second: a folder of sixty characters, then
// at once a click on the file name field and the name. Both fields show all that was typed into them, and the
// video is saved under that name in that folder.
TEST_F(Journey, TypingIntoTheVideoSaveDialogKeepsEachFieldsCharacters) {
  const std::string base = (exports_ / "v").string();
  ASSERT_LT(base.size(), 59U) << base;
  const fs::path folder = base + std::string(60 - base.size(), 'a');
  ASSERT_EQ(folder.string().size(), 60U);
  fs::create_directories(folder);
  const std::string name = "typed-at-pace.mp4";
  const std::string steps =
      first_start() + "click \"Replay Inspector\"\nwait " + in_quotes(kClanReplayRow) + " 60\nright-click " +
      in_quotes(kClanReplayRow) + "\nclick \"Render Replay\"\nwait-window " + in_quotes(kRendererTitle) +
      " 60\nmove 600 400\nframes 2\nmove 640 440\n"
      "wait \"\uE248\" 60\nframes 10\nmove \"\uE248\"\nwait \"Save as Video\"\nclick \"\uE248\"\n"
      "wait \"Up\"\nclick \"Up\" 200 0\nkey ctrl+a\ntype " +
      in_quotes(folder.string()) +
      " 50\n"
      "click \"File name:\" 200 0\nkey ctrl+a\ntype " +
      in_quotes(name) + " 50\nwait " + in_quotes(folder.string()) + " 5\nwait " + in_quotes(name) +
      " 5\nshot \"typed.png\"\nkey enter\n"
      "wait \"GPU Video Encoder Unavailable\"\nclick \"Ok\" alone\n"
      "wait \"Video saved\" 180\nwait-file " +
      in_quotes((folder / name).string()) + "\nshot \"video-saved.png\"\n" + quit();
  expect_finished(play("typed", steps, 420s), "typed");
  EXPECT_TRUE(fs::exists(folder / name));
  std::vector<std::string> saved;
  for (const auto& entry : fs::directory_iterator(folder)) saved.push_back(entry.path().filename().string());
  EXPECT_EQ(saved, std::vector<std::string>{name}) << "the only file in the typed folder";
  EXPECT_FALSE(qh_test::probe(folder / name).empty()) << "ffprobe read nothing";
}

// A paused renderer draws nothing by itself: mid-battle, at the battle's end, and with the realtime armor window of
// a ship open beside it. The script idles after each, saving what the program draws meanwhile; a few frames may
// finish a fade, more would be a loop that redraws the same picture.
TEST_F(Journey, APausedRendererDrawsNothingByItself) {
  const std::string settle = "move 1200 780\nidle 6000\n";
  const std::string steps =
      first_start() + "click \"Replay Inspector\"\nwait " + in_quotes(kClanReplayRow) + " 60\nright-click " +
      in_quotes(kClanReplayRow) + "\nclick \"Render Replay\"\nwait-window " + in_quotes(kRendererTitle) + " 60\nwait " +
      in_quotes(kSelect) + " 60\nframes 30\n" + settle + "idle 4000 \"start\"\n" +
      // The controls' last button goes to the battle's end.
      "move 600 400\nframes 2\nmove 640 440\nframes 5\nclick 409 751\nframes 30\nshot \"end.png\"\n" + settle +
      "idle 4000 \"end\"\n"
      // Back at the start, where the ship is.
      "move 600 400\nframes 2\nmove 640 440\nframes 5\nclick 199 751\nframes 30\n"
      "size 1280 1200\nframes 5\nright-click 587 510\nframes 5\nclick \"Show Realtime Armor\"\n"
      "wait-window \"Armor Viewer\" 60\nwait \"Roll\" 120\nframes 30\nshot \"armor.png\"\n" +
      settle + "idle 4000 \"armor\"\n" + quit();
  const auto run = play("paused", steps);
  expect_finished(run, "paused");
  for (const char* name : {"start", "end", "armor"}) {
    int drawn = 0;
    while (fs::exists(out_ / (std::string(name) + "-" + std::to_string(drawn + 1) + ".png"))) ++drawn;
    EXPECT_LE(drawn, 3) << name << ": frames drawn in four idle seconds";
  }
}

// Playing at 1x in a 1600 by 1000 window, the window draws at the playback's pace by itself, not as fast as the
// machine allows. The frames drawn and the processor time over four seconds are printed (scripts/measure-window.sh
// gives the release program's, pinned to two cores).
TEST_F(Journey, APlayingRendererDrawsAtThePlaybacksPace) {
  const std::string steps =
      first_start() + "size 1600 1000\nframes 5\nclick \"Replay Inspector\"\nwait " + in_quotes(kClanReplayRow) + " 60\nright-click " +
      in_quotes(kClanReplayRow) + "\nclick \"Render Replay\"\nwait-window " + in_quotes(kRendererTitle) +
      " 60\nwait " + in_quotes(kSelect) + " 60\nframes 30\nclick " + in_quotes(kRendererTitle) +
      "\nmove 600 400\nframes 2\nmove 640 440\nframes 5\n"
      // Down three times: 20x, 10x, 5x, 1x.
      "key down\nframes 3\nkey down\nframes 3\nkey down\nframes 3\nkey space\nmove 1560 980\nidle 4000\n"
      "measure 4000 \"playing\"\nshot \"playing.png\"\nkey space\nframes 5\n" +
      quit();
  const auto run = play("playing", steps);
  expect_finished(run, "playing");
  std::ifstream in(out_ / "playing.txt");
  std::string key;
  long frames = 0, ms = 0;
  double processor = 0;
  in >> key >> frames >> key >> ms >> key >> processor;
  ASSERT_GT(ms, 0) << "no figures written";
  std::printf("playing at 1x: %ld frames in %ld ms (%.1f a second), %.0f%% of a core\n", frames, ms,
              static_cast<double>(frames) * 1000.0 / static_cast<double>(ms),
              processor * 100000.0 / static_cast<double>(ms));
  EXPECT_GE(frames, 10) << "the playing window did not draw by itself";
  // The playback publishes about 30 frames a second at 1x; a loop drawing flat out makes more than 50.
  EXPECT_LE(frames, 160);
}
