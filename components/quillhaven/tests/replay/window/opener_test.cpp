/*
 * Checks how replay and session windows are opened, and the picture and option conversions they
 * rely on. A replay window receives its shared state and passes the other end of its command
 * channel to a playback starter; a session window has no playback source and fills its assets from
 * the host's picture and the local build. The fixture replaces the playback thread with a starter
 * that stores its inputs, so a test can look at both ends. Picture tests cover decoding bytes from
 * a peer as well as encoding the map for a session header.
 */
#include "quillhaven/replay/window/opener.hpp"

#include "krev_minimap_renderer/assets/image.hpp"
#include "quillhaven/state/render_options/minimap_options.hpp"
#include "quillhaven/util/threads/wakeup.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <optional>
#include <string>
#include <vector>

namespace quillhaven::replay::window {
namespace {

// Made with Python's zlib and struct: a 2 x 2 RGBA picture (red, half-transparent green, blue, clear).
const Bytes kPythonPng = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                          0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00,
                          0x00, 0x72, 0xB6, 0x0D, 0x24, 0x00, 0x00, 0x00, 0x17, 0x49, 0x44, 0x41, 0x54, 0x78,
                          0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x08, 0x1B, 0x18, 0x80, 0xF4, 0x7F, 0x2E,
                          0x11, 0x39, 0x06, 0x00, 0x3B, 0x7C, 0x05, 0xB8, 0x43, 0xCC, 0xA5, 0x25, 0x00, 0x00,
                          0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
// The last pixel has alpha 0 but keeps its colour 10, 20, 30, so a decoder that premultiplies or
// blanks clear pixels would not match.
const std::vector<std::uint8_t> kPythonPngPixels = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 10, 20, 30, 0};

// A valid PNG header that claims 100000 x 100000 pixels (40 GB decoded) over a tiny body.
const Bytes kHugeClaimPng = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                             0x44, 0x52, 0x00, 0x01, 0x86, 0xA0, 0x00, 0x01, 0x86, 0xA0, 0x08, 0x06, 0x00, 0x00,
                             0x00, 0xA8, 0x52, 0x0B, 0xC8, 0x00, 0x00, 0x00, 0x0B, 0x49, 0x44, 0x41, 0x54, 0x78,
                             0x9C, 0x63, 0x60, 0x80, 0x01, 0x00, 0x00, 0x0A, 0x00, 0x01, 0x7F, 0x80, 0x74, 0x5E,
                             0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// The opener only hands the build's data on; a token stands for it.
std::shared_ptr<data::game_data::SharedBuild> build_token() {
  // Being static, the variable gives every call the same address, which lets tests compare the
  // pointers.
  static int token = 0;
  // The aliasing constructor pairs an empty owner with a non-null address. The pointer tests as
  // true and frees nothing, but it must never be dereferenced, as no build lives there.
  return {std::shared_ptr<int>(), reinterpret_cast<data::game_data::SharedBuild*>(&token)};
}

// The stats panel is on and the rosters are off, the reverse of what merge replays force, so that
// override shows up in a test. The export settings are likewise filled in, so a session window
// that copied them would be noticed.
state::render_options::SavedRenderOptions saved_options() {
  state::render_options::SavedRenderOptions options;
  options.show_buildings = true;
  options.show_stats_panel = true;
  options.show_team_rosters = false;
  options.show_dead_ships = false;
  options.prefer_cpu_encoder = true;
  options.video_codec = krev_minimap_renderer::encoder::VideoCodec{};
  options.include_pre_battle = true;
  options.speed_multiplier = 8.0;
  return options;
}

LocalReplay local_replay(bool merged) {
  LocalReplay replay;
  replay.meta_json = {'{', '}'};
  replay.packet_data = {1, 2, 3};
  if (merged) replay.merge_replays.push_back({{'{', '}'}, {4, 5}});
  replay.map_name = {'s', 'p', 'a', 'c', 'e', 's', '/', '1', '6', '_', 'O', 'C', 'E', 'A', 'N'};
  replay.replay_name = "Tester - Ocean";
  replay.timestamp = "2026-01-02_03-04-05";
  replay.duration_hint = 1140.0F;
  return replay;
}

// Every handles() call gives out the same flag and wakeup, so tests can check that a window holds
// these very objects. The starter captures this and must not be called after the fixture is gone.
class Opening : public ::testing::Test {
 protected:
  WindowHandles handles() {
    WindowHandles h;
    h.app_flag = app_flag;
    h.save_notify = save_notify;
    h.debug_mode = true;
    return h;
  }
  Flag app_flag = make_flag(false);
  std::shared_ptr<util::threads::Wakeup> save_notify = std::make_shared<util::threads::Wakeup>();
  std::optional<PlaybackInputs> started;
  // Moving the inputs into the fixture keeps the receiving end of the channel alive, and the test
  // can then read commands as the playback thread would.
  PlaybackStarter starter = [this](PlaybackInputs inputs) { started.emplace(std::move(inputs)); };
};

TEST_F(Opening, ALocalWindowStartsItsPlaybackWithTheSavedSettings) {
  auto window = open_replay_playback(local_replay(false), saved_options(), handles(), starter);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->title, "Replay Renderer - Tester - Ocean");
  EXPECT_TRUE(window->open->load());
  EXPECT_EQ(window->app_flag, app_flag);
  EXPECT_EQ(window->save_notify, save_notify);
  EXPECT_TRUE(window->prefer_cpu_encoder->load());
  EXPECT_TRUE(window->include_pre_battle->load());
  EXPECT_TRUE(window->video_codec->copy().has_value());
  EXPECT_EQ(window->speed_multiplier->copy(), 8.0);
  EXPECT_EQ(window->map_transform->copy().zoom, 1.0F);

  // This is a snapshot: later changes to the window's shared state do not show in it.
  const RendererSharedState shared = window->shared->copy();
  EXPECT_TRUE(shared.load_status.loading());
  // The live playback speed is 20 here, separate from the saved export multiplier of 8.0 checked
  // above.
  EXPECT_EQ(shared.speed, 20.0F);
  EXPECT_FALSE(shared.show_dead_ships);
  EXPECT_TRUE(shared.debug_mode);
  EXPECT_EQ(shared.replay_name, "Tester - Ocean");
  // The replay holds the map name as raw bytes; the shared state holds it as text.
  EXPECT_EQ(shared.map_name, "spaces/16_OCEAN");
  EXPECT_FALSE(shared.frame.has_value());
  EXPECT_FALSE(shared.assets.has_value());
  // Without merge replays the saved panel choice stands.
  EXPECT_TRUE(shared.render_options.show_stats_panel);
  EXPECT_FALSE(shared.render_options.show_team_rosters);

  ASSERT_TRUE(window->source);
  EXPECT_EQ(window->source->timestamp, "2026-01-02_03-04-05");
  EXPECT_EQ(window->source->packet_data, (Bytes{1, 2, 3}));
  EXPECT_EQ(window->source->duration_hint, 1140.0F);

  // The thread got the other end of the window's command channel and the same shared records.
  ASSERT_TRUE(started.has_value());
  // These compare pointers, not contents: with equal copies, a change by the thread would never
  // reach the window.
  EXPECT_EQ(started->shared, window->shared);
  EXPECT_EQ(started->open, window->open);
  EXPECT_EQ(started->meta_json, (Bytes{'{', '}'}));
  EXPECT_EQ(started->duration_hint, 1140.0F);
  send_command(window->command_tx, PlaybackCommand::seek(30.0F));
  EXPECT_EQ(started->command_rx.try_recv(), PlaybackCommand::seek(30.0F));
}

TEST_F(Opening, MergeReplaysShowTheRostersWhateverTheSavedOptionsSay) {
  auto window = open_replay_playback(local_replay(true), saved_options(), handles(), starter);
  const RendererSharedState shared = window->shared->copy();
  EXPECT_FALSE(shared.render_options.show_stats_panel);
  // Both flags are flipped from the saved values: the stats panel goes off as the rosters come on.
  EXPECT_TRUE(shared.render_options.show_team_rosters);
  // The window's own copy keeps what was saved.
  EXPECT_TRUE(window->saved_options.show_stats_panel);
  EXPECT_FALSE(window->saved_options.show_team_rosters);
  ASSERT_EQ(started->merge_replays.size(), 1U);
}

TEST_F(Opening, WithoutAPlaybackThreadTheWindowSaysSoInsteadOfLoadingForEver) {
  // A null starter is a supported input. It must end in a failed status with a message, because
  // nothing would ever finish the loading.
  auto window = open_replay_playback(local_replay(false), saved_options(), handles(), nullptr);
  const RendererSharedState shared = window->shared->copy();
  ASSERT_NE(shared.load_status.failed(), nullptr);
  EXPECT_FALSE(shared.load_status.failed()->empty());
}

TEST_F(Opening, ASessionWindowStartsAtNormalSpeedWithEmptyExportSettings) {
  // The null build is the case under test: the asset source must not be asked at all, which the
  // counter proves.
  auto game_data = std::shared_ptr<data::game_data::SharedBuild>();
  int asked = 0;
  SessionAssetSource assets = [&](const std::shared_ptr<data::game_data::SharedBuild>&, std::string_view) {
    ++asked;
    return SessionAssets{};
  };
  auto window =
      open_session_renderer({"Host - Ocean", kPythonPng, "0,13,5,0", game_data, ""}, saved_options(), handles(), assets);
  EXPECT_EQ(window->title, "Collab Viewer - Host - Ocean");
  // The saved options passed in set all four of these, so the empty values show that a session
  // window does not take them over.
  EXPECT_FALSE(window->prefer_cpu_encoder->load());
  EXPECT_FALSE(window->include_pre_battle->load());
  EXPECT_FALSE(window->video_codec->copy().has_value());
  EXPECT_FALSE(window->speed_multiplier->copy().has_value());
  EXPECT_FALSE(window->source);
  EXPECT_EQ(asked, 0);  // no game data: empty icon sets and no fonts

  const RendererSharedState shared = window->shared->copy();
  EXPECT_TRUE(shared.load_status.loading());
  EXPECT_EQ(shared.speed, 1.0F);
  EXPECT_EQ(shared.game_version, "0,13,5,0");
  EXPECT_FALSE(shared.replay_name.has_value());
  EXPECT_FALSE(shared.game_fonts);
  // The assets exist even without a build, because the host's picture alone supplies the map
  // image.
  ASSERT_TRUE(shared.assets.has_value());
  EXPECT_FALSE(shared.assets->ships);
  ASSERT_TRUE(shared.assets->map_image);
  EXPECT_EQ(shared.assets->map_image->width, 2U);
  EXPECT_EQ(shared.assets->map_image->height, 2U);
  EXPECT_EQ(shared.assets->map_image->data, kPythonPngPixels);
}

TEST_F(Opening, ASessionWindowWithGameDataTakesTheBuildsAssets) {
  auto game_data = build_token();
  auto ships = std::make_shared<const IconSet>(IconSet{{"Destroyer", RgbaImage{1, 1, {1, 2, 3, 4}}}});
  SessionAssetSource assets = [&](const std::shared_ptr<data::game_data::SharedBuild>& build, std::string_view map) {
    // Checks inside the callback run only if it is called; the ships comparison further down
    // proves that it was.
    EXPECT_EQ(build, game_data);
    EXPECT_EQ(map, "");
    SessionAssets loaded;
    loaded.icons.ships = ships;
    return loaded;
  };
  auto window = open_session_renderer({"Host - Ocean", {}, "0,13,5,0", game_data, ""}, saved_options(), handles(), assets);
  const RendererSharedState shared = window->shared->copy();
  ASSERT_TRUE(shared.assets.has_value());
  // Pointer equality shows that the window shares the build's icon set and does not copy it.
  EXPECT_EQ(shared.assets->ships, ships);
  EXPECT_FALSE(shared.assets->map_image);  // empty picture bytes: no map image
  EXPECT_FALSE(shared.map_extent);
}

// The announced map's size in this build makes the window's measurements read in km; the host's picture
// stays what the window draws on, this build's own only when the host's is missing or broken.
TEST_F(Opening, ASessionWindowTakesTheAnnouncedMapsSizeFromTheBuild) {
  // One pixel wide against the host's two, so the width alone tells which picture was chosen.
  auto own_picture = std::make_shared<const RgbaImage>(RgbaImage{1, 1, {9, 9, 9, 255}});
  SessionAssetSource assets = [&](const std::shared_ptr<data::game_data::SharedBuild>&, std::string_view map) {
    SessionAssets loaded;
    // Any other map name returns neither picture nor extent, as for a map this build does not
    // have.
    if (map == "spaces/16_OCEAN") {
      loaded.icons.map_image = own_picture;
      loaded.map_extent = MapInfo{1200};
    }
    return loaded;
  };
  struct Case {
    Bytes peer_png;
    std::string map_name;
    std::optional<MapInfo> extent;
    std::uint32_t picture_width;  // 0: no picture
  };
  // The extent follows the map name alone, whatever happens to the picture. With a known map, an
  // empty or oversized host picture falls back to width 1; with an unknown map and no host picture
  // nothing is left, hence 0.
  const Case cases[] = {
      {kPythonPng, "spaces/16_OCEAN", MapInfo{1200}, 2},
      {{}, "spaces/16_OCEAN", MapInfo{1200}, 1},
      {kHugeClaimPng, "spaces/16_OCEAN", MapInfo{1200}, 1},
      {kPythonPng, "spaces/99_ELSEWHERE", std::nullopt, 2},
      {{}, "spaces/99_ELSEWHERE", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    auto window = open_session_renderer({"Host - Ocean", c.peer_png, "0,13,5,0", build_token(), c.map_name},
                                        saved_options(), handles(), assets);
    const RendererSharedState shared = window->shared->copy();
    EXPECT_EQ(shared.map_extent, c.extent) << c.map_name;
    ASSERT_TRUE(shared.assets.has_value());
    EXPECT_EQ(shared.assets->map_image ? shared.assets->map_image->width : 0U, c.picture_width)
        << c.map_name << " " << c.peer_png.size();
  }
}

TEST(PeerMapImage, OnlyAnIntactPngOfSaneSizeIsDecoded) {
  EXPECT_TRUE(decode_peer_map_image(kPythonPng));
  // A PNG's signature takes 8 bytes and its header chunk 25, so a cut at 40 leaves the size
  // readable but no pixels.
  Bytes truncated(kPythonPng.begin(), kPythonPng.begin() + 40);
  Bytes corrupted = kPythonPng;
  // The length stays that of the intact file, so only checking the contents can reveal the damage.
  corrupted[45] ^= 0xFF;  // inside the compressed pixels
  const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00};
  for (const Bytes& bytes : {Bytes{}, truncated, corrupted, jpeg, kHugeClaimPng}) {
    EXPECT_FALSE(decode_peer_map_image(bytes)) << bytes.size();
  }
}

// A grey PNG made by libpng, every pixel 90.
Bytes grey_png(std::uint32_t width, std::uint32_t height) {
  // Grey needs one byte per pixel. Widening width first makes the product a size_t instead of a
  // 32-bit value that could wrap.
  const std::vector<std::uint8_t> pixels(std::size_t{width} * height, 90);
  png_image image{};
  // libpng's simplified API refuses an image whose version field is not set.
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_GRAY;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only reports the size needed; the second call writes into a buffer
  // of that size. The row stride of 0 means tightly packed rows.
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
  Bytes out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
  // The second call updates size to the bytes really written, so the buffer is trimmed to match.
  out.resize(size);
  return out;
}

TEST(PeerMapImage, DecodesUnderTheGamePicturesCap) {
  // Wider than 4096: a game picture of this size loads, so a peer's does too.
  const Bytes png = grey_png(4100, 4096);
  // The game's own decoder goes first: if it refused this size, the comparison with the peer
  // decoder would mean nothing.
  ASSERT_TRUE(krev_minimap_renderer::assets::decode_image(png));
  const auto image = decode_peer_map_image(png);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 4100U);
  EXPECT_EQ(image->height, 4096U);
  // Four bytes per pixel make 4 * 4099 the red byte of the first row's last pixel. Grey 90 is
  // spread to the colour channels, and alpha, which the source lacks, becomes 255.
  EXPECT_EQ(image->data[4 * 4099], 90);
  EXPECT_EQ(image->data[4 * 4099 + 3], 255);
}

TEST(SavedToRendererOptions, BuildingsFeedBothBuildingFlagsAndTheRangeCallbackShowsAllSix) {
  state::render_options::SavedRenderOptions saved;
  saved.show_buildings = true;
  auto on = state::render_options::export_render_options(saved);
  EXPECT_TRUE(on.show_buildings);
  // Weather zones have no setting of their own in this test; they follow show_buildings both on
  // and off.
  EXPECT_TRUE(on.show_weather_zones);
  saved.show_buildings = false;
  saved.show_chat = true;
  saved.show_kill_feed = false;
  auto off = state::render_options::export_render_options(saved);
  EXPECT_FALSE(off.show_buildings);
  EXPECT_FALSE(off.show_weather_zones);
  EXPECT_TRUE(off.show_chat);
  EXPECT_FALSE(off.show_kill_feed);
  // An assertion, so an empty filter ends the test before it is dereferenced below.
  ASSERT_TRUE(off.range_filter);
  EXPECT_EQ((*off.range_filter)(EntityId(123)),
            (krev_minimap_renderer::RangeVisibility{true, true, true, true, true, true}));
}

TEST(SelfRangeOverride, EmptyWhenAllSixAreOffAndAllSixValuesOtherwise) {
  state::render_options::SavedRenderOptions saved;
  // Default options have all six self ranges off, which gives an empty result and not six false
  // values.
  EXPECT_FALSE(pending_self_ranges(saved).has_value());
  saved.show_self_radar_range = true;
  // One range switched on is enough to return all six, the others as explicit false. The order is
  // positional, with radar fifth.
  EXPECT_EQ(pending_self_ranges(saved), (SelfRanges{false, false, false, false, true, false}));

  WindowHandles handles;
  auto window = open_replay_playback(local_replay(false), saved, handles, [](PlaybackInputs) {});
  // Opening the window already queues the override in its annotations.
  EXPECT_EQ(window->annotations->copy().pending_range_flags, (RangeFlags{.radar = true}));
}

TEST(ViewportIds, EqualTitlesGetDistinctIdsWhileBothAreOpen) {
  WindowHandles handles;
  // The starter does nothing but is not null, so these windows are not marked as failed for lack
  // of a playback thread.
  auto first = open_replay_playback(local_replay(false), {}, handles, [](PlaybackInputs) {});
  auto second = open_replay_playback(local_replay(false), {}, handles, [](PlaybackInputs) {});
  EXPECT_EQ(first->title, second->title);
  EXPECT_NE(first->viewport_id, second->viewport_id);
  EXPECT_NE(first->viewport_id, 0U);

  // A closed window's id is free again.
  const std::uint64_t freed = second->viewport_id;
  // Clearing the open flag is what frees the id: second still holds its window here, so
  // destruction plays no part. The first window stays open and keeps its own id.
  second->open->store(false);
  auto third = open_replay_playback(local_replay(false), {}, handles, [](PlaybackInputs) {});
  EXPECT_EQ(third->viewport_id, freed);
  EXPECT_NE(third->viewport_id, first->viewport_id);
}

TEST(SessionHeader, CarriesTheStateAndAReadableMapPicture) {
  RendererSharedState shared;
  shared.replay_name = "Tester - Ocean";
  shared.game_version = "0,13,5,0";
  shared.map_name = "spaces/16_OCEAN";
  shared.assets = RendererAssets{};
  shared.assets->map_image = std::make_shared<const RgbaImage>(RgbaImage{2, 2, kPythonPngPixels});
  // The id and display name come from the arguments, the other fields from the shared state.
  session_steps::ReplayInfo header = session_replay_info(shared, 9, "Ocean");
  EXPECT_EQ(header.replay_id, 9U);
  EXPECT_EQ(header.replay_name, "Tester - Ocean");
  EXPECT_EQ(header.game_version, "0,13,5,0");
  EXPECT_EQ(header.map_name, "spaces/16_OCEAN");
  EXPECT_EQ(header.display_name, "Ocean");
  auto decoded = krev_minimap_renderer::assets::decode_image(header.map_image_png);
  ASSERT_TRUE(decoded.has_value());
  // Equal pixels after encoding and decoding prove the trip lossless, even for the colour under
  // the clear pixel.
  EXPECT_EQ(decoded->data, kPythonPngPixels);

  // A pixel buffer shorter than width x height x 4 gives no picture at all.
  shared.assets->map_image = std::make_shared<const RgbaImage>(RgbaImage{2, 2, {1, 2, 3}});
  EXPECT_TRUE(session_replay_info(shared, 9, "Ocean").map_image_png.empty());
  // Without any assets only the picture is lost; the names still go out.
  shared.assets.reset();
  header = session_replay_info(shared, 9, "Ocean");
  EXPECT_TRUE(header.map_image_png.empty());
  EXPECT_EQ(header.replay_name, "Tester - Ocean");
}

TEST(PngEncoding, RefusesSizesThatWouldWrapOrOverrunTheBuffer) {
  // A zero side has no pixels to encode, so the result is empty.
  EXPECT_TRUE(encode_png_rgba(0, 5, {}).empty());
  // In 32-bit arithmetic this width x height x 4 wraps round to 4, which the 16 bytes given would
  // seem to cover.
  EXPECT_TRUE(encode_png_rgba(0xFFFFFFFFU, 0xFFFFFFFFU, kPythonPngPixels).empty());
  // A 3 x 2 picture needs 24 bytes and only 16 are given; the 2 x 2 below needs exactly 16 and
  // passes.
  EXPECT_TRUE(encode_png_rgba(3, 2, kPythonPngPixels).empty());
  EXPECT_FALSE(encode_png_rgba(2, 2, kPythonPngPixels).empty());
}

}  // namespace
}  // namespace quillhaven::replay::window
