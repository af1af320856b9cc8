/*
 * Runs show_renderer_window in a headless ImGui context and checks what a show takes from the
 * window's shared state and what it passes to the ports. The first fixture covers fonts, frames,
 * load status and requests for another show; the one derived from it links the window to a fake
 * session, whose publications a show copies in and whose callbacks log what goes out. State moves
 * on from show to show: fonts go in during one and the window can turn Ready in a later one, which
 * is why many tests show a window twice. A few tests need no window and work directly on the real
 * session ports or on an annotation layer.
 */
#include "quillhaven/replay/window/show.hpp"

#include "krev_minimap_renderer/canvas/fonts.hpp"
#include "qh_collab_ui/interaction/interaction.hpp"
#include "quillhaven/app/gui_setup/gui_context.hpp"
#include "quillhaven/replay/window/opener.hpp"
#include "quillhaven/replay/window/textures.hpp"
#include "quillhaven/util/threads/wakeup.hpp"
#include "quillhaven_config/settings/store.hpp"
#include "quillhaven_config/settings/types.hpp"
#include "quillhaven_i18n/translations.hpp"

#include "../../support/fake_gui.hpp"
#include "../../support/headless_imgui.hpp"
#include "../../support/imgui_windows.hpp"
#include "qh_test_log/capture.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>

namespace quillhaven::replay::window {
namespace {

namespace cfg = quillhaven_config::settings;

DrawCommands dots(std::size_t count) { return DrawCommands(count, DrawCommand(DrawCommand::TorpedoDot{})); }

DrawCommand ship(std::uint32_t entity, bool is_self) {
  DrawCommand::ShipIcon icon;
  icon.entity_id = entity;
  icon.is_self = is_self;
  return DrawCommand(icon);
}

// The frame index and the clock keep their defaults; tests that tell frames apart by time use
// deliver instead.
RendererFrame frame_with(DrawCommands commands) {
  RendererFrame frame;
  frame.commands = std::move(commands);
  frame.total_frames = 100;
  return frame;
}

// Records every upload by name and hands out distinct ids.
class CountingUploader : public app::textures::TextureUploader {
 public:
  app::textures::Texture upload(std::string_view name, const RgbaImage& image) override {
    names.emplace_back(name);
    // The name is stored first and the new count serves as the handle, so the first texture gets 1
    // and a null handle cannot occur. The pointer is just a number and must not be dereferenced.
    return std::make_shared<const app::textures::GpuTexture>(reinterpret_cast<void*>(names.size()), image.width,
                                                             image.height, nullptr);
  }
  std::vector<std::string> names;
};

// Four bytes make one RGBA pixel, so a side of 2 gives 2 * 2 * 4 = 16 bytes.
RgbaImage opaque(std::uint32_t side) { return RgbaImage{side, side, std::vector<std::uint8_t>(side * side * 4, 255)}; }

class Showing : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests compare titles as English text, so the locale is set before a window is opened.
    quillhaven_i18n::set_current_locale("en");
    ports.gui = gui;
    ports.install_game_fonts = [this](std::shared_ptr<const GameFonts> fonts) { font_installs.push_back(fonts); };
    // The uploader is looked up when the port is called, not copied here.
    ports.texture_uploader = [this] { return uploader; };
  }
  std::shared_ptr<ReplayRendererWindow> local(std::string name, WindowHandles handles = {}) {
    LocalReplay replay;
    replay.replay_name = std::move(name);
    // In place of starting a playback, the starter keeps the receiving end of the command channel,
    // where a test can read what the window sent. Receivers are stored in the order in which the
    // windows were opened.
    return open_replay_playback(std::move(replay), {}, handles,
                                [this](PlaybackInputs inputs) { receivers.push_back(std::move(inputs.command_rx)); });
  }
  std::shared_ptr<ReplayRendererWindow> session_window() {
    auto window = open_session_renderer({"Host - Ocean", {}, "0,13,5,0", nullptr, ""}, {}, {}, nullptr);
    // The channel has room for four frames. deliver does not wait for space, so queueing a fifth
    // without a show in between would fail the test.
    auto [sender, receiver] = qh_collab_client::make_channel<SessionFrame>(4);
    // The fixture owns the sender, which keeps the channel open for the whole test. Opening
    // another session window replaces it, and deliver then feeds the newer one.
    frames.emplace(std::move(sender));
    window->shared->with([&](RendererSharedState& s) {
      s.frame_rx = std::make_shared<qh_collab_client::Receiver<SessionFrame>>(std::move(receiver));
    });
    return window;
  }
  void deliver(float clock) {
    // session_window has to run first, because frames is empty until then. The frame index is the
    // same for each delivery, so tests recognize a frame by its clock.
    ASSERT_TRUE(frames->try_send(SessionFrame{.replay_id = 3,
                                              .commands = dots(1),
                                              .clock = clock,
                                              .frame_index = 1,
                                              .total_frames = 100,
                                              .game_duration = 600.0F}));
  }
  void show(ReplayRendererWindow& window) {
    imgui.frame([&] { show_renderer_window(window, ports); });
  }
  // Presses and releases the close button of the shown window.
  void click_close(ReplayRendererWindow& window, const ImGuiWindow& shown) {
    // ImGui reports a click when the button is released over the item it was pressed on. The
    // pointer therefore moves there in one show, presses in the next and releases in the third,
    // and it is the third that closes the window.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = qh_test::close_button_centre(shown);
    show(window);
    io.MouseDown[0] = true;
    show(window);
    io.MouseDown[0] = false;
    show(window);
  }
  // Two shows: the fonts go in, then a window with a frame turns Ready.
  void make_ready(ReplayRendererWindow& window) {
    // A frame that is already there stays, so a test can put in its own before calling this.
    window.shared->with([](RendererSharedState& s) {
      if (!s.frame) s.frame = frame_with({});
    });
    show(window);
    show(window);
  }

  // Declared first, so the ImGui context is created before the other members and destroyed after
  // them, including those of derived fixtures.
  qh_test::HeadlessImGui imgui;
  std::shared_ptr<qh_test::FakeGui> gui = qh_test::make_fake_gui();
  std::shared_ptr<CountingUploader> uploader = std::make_shared<CountingUploader>();
  std::vector<std::shared_ptr<const GameFonts>> font_installs;
  ShowPorts ports;
  std::vector<CommandReceiver> receivers;
  std::optional<qh_collab_client::Sender<SessionFrame>> frames;
};

TEST_F(Showing, EqualTitlesAreTwoWindowsAndHashesCannotMergeThem) {
  auto first = local("Same - Ocean");
  auto second = local("Same - Ocean");
  // In an ImGui label the text after ### is the window's whole identity. Passed on as it is, this
  // name could claim the id of another renderer window.
  auto hashes = local("x###replay_renderer_1");
  imgui.frame([&] {
    for (auto& w : {first, second, hashes}) show_renderer_window(*w, ports);
  });
  const auto titles = qh_test::shown_window_titles();
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "Replay Renderer - Same - Ocean"), 2);
  EXPECT_EQ(titles.size(), 3U);
  // A space goes between neighbouring hashes, so a##b is shown in full as a# #b. A hash at the end
  // gets a space too; otherwise end# and the ### after it would run together.
  EXPECT_EQ(window_label("a##b", 5), "a# #b###replay_renderer_5");
  EXPECT_EQ(window_label("end#", 5), "end# ###replay_renderer_5");
}

TEST_F(Showing, TheFirstShowLetsThePlaybackWakeTheGui) {
  auto window = local("A - Ocean");
  EXPECT_FALSE(window->shared->copy().repaint_context);
  show(*window);
  auto repaint = window->shared->copy().repaint_context;
  ASSERT_TRUE(repaint);
  // Empties the requests made by the show, so the single one counted below comes from the repaint
  // call.
  gui->take();
  repaint();
  EXPECT_EQ(gui->take().size(), 1U);
}

TEST_F(Showing, FontsGoInOnceAndReadinessWaitsForTheNextShow) {
  // The capture has to exist before the first show, or a message logged there would be missed.
  qh_test::LogCapture log({"quillhaven::replay::renderer"});
  auto window = session_window();
  auto fonts = std::make_shared<const GameFonts>();
  window->shared->with([&](RendererSharedState& s) { s.game_fonts = fonts; });
  deliver(10.0F);
  show(*window);
  ASSERT_EQ(font_installs.size(), 1U);
  EXPECT_EQ(font_installs[0], fonts);
  RendererSharedState shared = window->shared->copy();
  EXPECT_TRUE(shared.fonts_installed);
  EXPECT_TRUE(shared.load_status.loading()) << "the new fonts only work from the next frame";
  EXPECT_TRUE(shared.frame.has_value());

  // The first of these shows turns the window Ready. The second proves that neither the font
  // install nor the log message is repeated.
  show(*window);
  show(*window);
  EXPECT_EQ(font_installs.size(), 1U);
  EXPECT_TRUE(window->shared->copy().load_status.ready());
  const auto messages = log.messages();
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "Renderer: Loading->Ready (fonts effective, frame available)"),
            1);
}

// 33 ms between shows is about 30 shows a second.
constexpr std::chrono::milliseconds kAnimationFrame{33};

TEST_F(Showing, OnlyTheNewestOfSeveralFramesStaysAndMovesTheWindow) {
  auto window = session_window();
  // Nothing has been delivered yet, so the window is still loading and each of the two shows asks
  // for one more.
  show(*window);
  show(*window);
  EXPECT_EQ(gui->take(), (std::vector<qh_test::FakeGui::Request>{kAnimationFrame, kAnimationFrame}))
      << "a loading window polls at an animation's rate";
  // All three fit in the channel's four places. One show empties the channel and keeps the last,
  // so the clock goes straight to 12 and the frames at 10 and 11 are not stepped through.
  deliver(10.0F);
  deliver(11.0F);
  deliver(12.0F);
  show(*window);
  const RendererSharedState shared = window->shared->copy();
  ASSERT_TRUE(shared.frame.has_value());
  EXPECT_EQ(shared.frame->clock, 12.0F);
  EXPECT_TRUE(shared.load_status.ready());
  EXPECT_TRUE(gui->take().empty()) << "the show that takes a new frame draws it; no other is asked for";
  show(*window);
  EXPECT_TRUE(gui->take().empty()) << "an idle window waits";
  window->shared->with([](RendererSharedState& s) { s.playing = true; });
  show(*window);
  EXPECT_TRUE(gui->take().empty()) << "a playing window waits for the playback's next frame, which wakes it";
}

TEST_F(Showing, ACollapsedWindowTakesInNothing) {
  auto window = session_window();
  // ImGui finds a window to collapse by its name, so the window has to be shown once before.
  show(*window);
  ImGui::SetWindowCollapsed(window_label(window->title, window->viewport_id).c_str(), true);
  // Drops the request of the show made while the window was still open; the later check is about
  // the collapsed shows.
  gui->take();
  deliver(10.0F);
  show(*window);
  show(*window);
  const RendererSharedState shared = window->shared->copy();
  EXPECT_FALSE(shared.frame.has_value());
  EXPECT_TRUE(shared.load_status.loading());
  EXPECT_TRUE(gui->take().empty());

  // The frame has been waiting in the channel all this time, so opening the window again is enough
  // to take it in without another delivery.
  ImGui::SetWindowCollapsed(window_label(window->title, window->viewport_id).c_str(), false);
  show(*window);
  EXPECT_TRUE(window->shared->copy().frame.has_value());
}

TEST_F(Showing, TheSavedSelfRangesGoToTheRecordingShipOnce) {
  auto window = local("A - Ocean");
  const RangeFlags ranges{.detection = true, .torpedo = true};
  window->annotations->with([&](Annotations& a) { a.pending_range_flags = ranges; });
  window->shared->with([](RendererSharedState& s) {
    // Switched off beforehand, so that finding it on later shows that handing over the ranges
    // turned it on.
    s.render_options.show_ship_config = false;
    s.frame = frame_with({ship(7, false), dots(1)[0]});
  });
  show(*window);
  EXPECT_TRUE(window->annotations->copy().pending_range_flags.has_value()) << "no ship is flagged as self";

  window->shared->with([](RendererSharedState& s) {
    // Two ships are flagged as self here. The first in drawing order, 9, gets the ranges and
    // becomes the self entity; 11 gets nothing.
    s.frame = frame_with({ship(7, false), ship(9, true), ship(11, true)});
  });
  show(*window);
  Annotations annotations = window->annotations->copy();
  EXPECT_FALSE(annotations.pending_range_flags.has_value());
  EXPECT_EQ(annotations.range_overrides, (RangeOverrides{{9, ranges}}));
  EXPECT_EQ(window->shared->copy().self_entity_id, 9U);
  EXPECT_TRUE(window->shared->copy().render_options.show_ship_config);

  // Later changes to the overrides are the user's; the saved ranges do not come back.
  window->annotations->with([](Annotations& a) { a.range_overrides.clear(); });
  show(*window);
  EXPECT_TRUE(window->annotations->copy().range_overrides.empty());
}

// A session that publishes whatever the test puts in `published`.
struct FakeSession {
  // The fake returns this on each show, whatever counters the window passes in, so it is up to the
  // show to decide what is new.
  SessionPublications published;
  bool locked = false;
  std::vector<std::uint64_t> removed;
  std::vector<std::string> sent;
};

// Links a local window to the fake session. Tests set what fake publishes, call show, then look at
// the window or at the log in fake.sent, where the order of the entries is the order of the calls.
class Mirroring : public Showing {
 protected:
  void SetUp() override {
    Showing::SetUp();
    // The lambdas read fake when they are called, so a test can change the publications or the
    // lock between two shows.
    ports.session.published = [this](const session_steps::SessionState&, const std::array<std::uint64_t, 4>&) {
      return fake.published;
    };
    ports.session.annotations_locked = [this](const session_steps::SessionState&) { return fake.locked; };
    ports.session.remove_open_replay = [this](session_steps::SessionState&, std::uint64_t id) {
      fake.removed.push_back(id);
    };
    ports.session.send_self_silhouette = [this](const auto&, const Silhouette& s) {
      fake.sent.push_back(fmt::format("silhouette {}x{}", s.width, s.height));
    };
    ports.session.send_clear_annotations = [this](const auto&) { fake.sent.emplace_back("clear"); };
    ports.session.send_annotation_sync = [this](const auto&, const Annotations& a) {
      fake.sent.push_back(fmt::format("sync {}", a.annotations.size()));
    };
    window = local("A - Ocean");
    window->shared->with([&](RendererSharedState& s) {
      s.session = state;
      // The show needs these senders to reach the session, but the fake ports ignore them and
      // write to fake.sent. Nothing has to be read from the queues.
      s.session_header_tx = commands.first;
      s.session_action_tx = actions.first;
    });
  }
  std::pair<session_steps::Sender<session_steps::SessionCommand>, session_steps::Receiver<session_steps::SessionCommand>>
      commands = qh_collab_client::make_channel<session_steps::SessionCommand>();
  std::pair<session_steps::Sender<session_steps::SessionAction>, session_steps::Receiver<session_steps::SessionAction>>
      actions = qh_collab_client::make_channel<session_steps::SessionAction>();
  FakeSession fake;
  std::shared_ptr<session_steps::SessionState> state = std::make_shared<session_steps::SessionState>();
  std::shared_ptr<ReplayRendererWindow> window;
};

// The program's ports read the session state by its revision counters and send on the session's queues.
TEST(SessionPortsOnTheState, PublishMovedItemsLockOnlyMembersAndSendOnTheQueues) {
  namespace ss = session_steps;
  const SessionPorts ports = session_ports();
  ss::SessionState state;
  ss::peer::DisplayFlags flags{};
  // All flags are on except two that lie far apart. A mapping that is off by one place would put a
  // wrong value in one of the fields checked below.
  flags.fill(true);
  flags[0] = false;   // hp bars
  flags[25] = false;  // score timer
  state.display_options = flags;
  state.display_options_revision = 2;
  ss::Annotation circle = qh_collab_client::proto::annotation::Circle{};
  // The set lists the owners before the ids: 7 is the owner and 5 the id. Both are lists of plain
  // numbers, so the compiler would not notice if they were swapped on the way to the window.
  state.replay_annotations = ss::AnnotationSet{{circle}, {7}, {5}};
  state.replay_annotations_revision = 3;
  ss::peer::ShipRangeOverride range;
  range.entity_id = 9;
  range.filter.detection = true;
  range.filter.hydro = true;
  state.range_overrides = std::vector{range};
  state.range_overrides_revision = 1;
  state.trail_overrides = std::vector<std::string>{"x"};
  state.trail_overrides_revision = 4;

  // The empty array is four zeros, which stands for a window that has seen nothing. Each counter
  // set above is past zero, so all four items are handed out.
  const SessionPublications all = ports.published(state, {});
  // The counters stand in the order display options, annotations, ranges, trails. Their values all
  // differ, so a swapped pair would show.
  EXPECT_EQ(all.versions, (std::array<std::uint64_t, 4>{2, 3, 1, 4}));
  ASSERT_TRUE(all.display_options);
  EXPECT_FALSE(all.display_options->show_hp_bars);
  EXPECT_TRUE(all.display_options->show_tracers);
  EXPECT_TRUE(all.display_options->show_chat);
  EXPECT_FALSE(all.display_options->show_score_timer);
  ASSERT_TRUE(all.annotations);
  EXPECT_EQ(*all.annotations, std::vector<ss::Annotation>{circle});
  EXPECT_EQ(all.annotation_ids, std::vector<std::uint64_t>{5});
  EXPECT_EQ(all.annotation_owners, std::vector<std::uint64_t>{7});
  ASSERT_TRUE(all.range_overrides);
  EXPECT_EQ(*all.range_overrides,
            (std::vector<std::pair<std::uint32_t, RangeFlags>>{{9, RangeFlags{.detection = true, .hydro = true}}}));
  EXPECT_EQ(all.trail_overrides, std::vector<std::string>{"x"});
  // Passing back the versions just received is what a window does on its next show.
  const SessionPublications none = ports.published(state, all.versions);
  EXPECT_FALSE(none.display_options || none.annotations || none.range_overrides || none.trail_overrides)
      << "nothing moved past what the window has seen";

  // The flag stays set through the loop, so what changes the answer is the role: a plain peer is
  // locked out, while the host and a co-host are not.
  state.annotations_locked = true;
  struct Case {
    ss::PeerRole role;
    bool locked;
  };
  for (const Case c : {Case{ss::PeerRole::Peer, true}, Case{ss::PeerRole::CoHost, false}, Case{ss::PeerRole::Host, false}}) {
    state.role = c.role;
    EXPECT_EQ(ports.annotations_locked(state), c.locked) << static_cast<int>(c.role);
  }

  ss::ReplayInfo first;
  first.replay_id = 1;
  ss::ReplayInfo second;
  second.replay_id = 2;
  state.open_replays = {first, second};
  ports.remove_open_replay(state, 1);
  EXPECT_EQ(state.open_replays, std::vector<ss::ReplayInfo>{second});

  auto [actions, actions_rx] = qh_collab_client::make_channel<ss::SessionAction>();
  // A picture of 2 by 1 pixels takes 8 bytes of RGBA, which is the size of the list.
  ports.send_self_silhouette(actions, Silhouette{2, 1, std::vector<std::uint8_t>(8, 3)});
  // This one has no pixels. It is sent between a real picture and a clear, so if the second
  // message in the queue is the clear, nothing was queued for it.
  ports.send_self_silhouette(actions, Silhouette{2, 1, std::nullopt});
  ports.send_clear_annotations(actions);
  const auto silhouette = actions_rx.try_recv();
  ASSERT_TRUE(silhouette);
  const auto* picture = std::get_if<ss::action::SelfSilhouette>(&*silhouette);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width, 2U);
  EXPECT_EQ(picture->height, 1U);
  EXPECT_EQ(picture->data, std::vector<std::uint8_t>(8, 3));
  const auto clear = actions_rx.try_recv();
  ASSERT_TRUE(clear) << "a silhouette without pixels is not sent";
  const auto* edit = std::get_if<ss::action::Annotation>(&*clear);
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(std::holds_alternative<ss::annotation_op::Clear>(edit->op));

  auto [commands, commands_rx] = qh_collab_client::make_channel<ss::SessionCommand>();
  Annotations layer;
  layer.annotations = {circle};
  layer.ids = {5};
  layer.owners = {7};
  // The whole layer travels on the command queue, while the silhouette and the clear went out on
  // the action queue.
  ports.send_annotation_sync(commands, layer);
  const auto sync = commands_rx.try_recv();
  ASSERT_TRUE(sync);
  const auto* whole = std::get_if<ss::command::SyncAnnotations>(&*sync);
  ASSERT_NE(whole, nullptr);
  EXPECT_FALSE(whole->board_id) << "the window's own layer";
  EXPECT_EQ(whole->annotations.ids, std::vector<std::uint64_t>{5});
}

// Through the show: a window linked to the state takes the session's layer with its ids and owners.
TEST_F(Showing, TheProgramsPortsMirrorTheSessionsLayerIntoTheWindow) {
  ports.session = session_ports();
  auto state = std::make_shared<session_steps::SessionState>();
  session_steps::Annotation circle = qh_collab_client::proto::annotation::Circle{};
  // The two circles are equal, so the ids and owners are what shows that each entry kept its
  // place.
  state->replay_annotations = session_steps::AnnotationSet{{circle, circle}, {7, 8}, {5, 6}};
  // A window starts with its counters at 0. Left at 0 here, the layer would count as already seen
  // and would not be copied.
  state->replay_annotations_revision = 1;
  auto window = local("A - Ocean");
  window->shared->with([&](RendererSharedState& s) { s.session = state; });
  show(*window);
  const Annotations mirrored = window->annotations->copy();
  EXPECT_EQ(mirrored.annotations.size(), 2U);
  EXPECT_EQ(mirrored.ids, (std::vector<std::uint64_t>{5, 6}));
  EXPECT_EQ(mirrored.owners, (std::vector<std::uint64_t>{7, 8}));
}

TEST_F(Mirroring, ACounterThatMovesWithoutItsItemOnlyMovesTheWindowsCounter) {
  window->shared->with([](RendererSharedState& s) { s.render_options.show_hp_bars = true; });
  // The counter for the display options is at 3, but no options come with it. The window has to
  // store the 3 and leave its own options alone.
  fake.published.versions = {3, 0, 0, 0};
  show(*window);
  RendererSharedState shared = window->shared->copy();
  EXPECT_EQ(shared.session_versions, (std::array<std::uint64_t, 4>{3, 0, 0, 0}));
  EXPECT_TRUE(shared.render_options.show_hp_bars);

  // Each publication is applied once: an item whose counter has not moved again is left alone.
  SessionDisplayOptions options;
  options.show_hp_bars = false;
  options.show_buildings = false;
  options.show_dead_ships = false;
  // The options are there now, but the counter is still the 3 that the window has stored, so the
  // next show must not apply them.
  fake.published.display_options = options;
  show(*window);
  EXPECT_TRUE(window->shared->copy().render_options.show_hp_bars);

  window->shared->with([](RendererSharedState& s) { s.render_options.show_weather_zones = true; });
  // With 4 against the stored 3, the options that were held back before are now applied.
  fake.published.versions = {4, 0, 0, 0};
  show(*window);
  shared = window->shared->copy();
  EXPECT_FALSE(shared.render_options.show_hp_bars);
  EXPECT_FALSE(shared.render_options.show_buildings);
  EXPECT_TRUE(shared.render_options.show_weather_zones) << "the building icons keep their own flag";
  EXPECT_FALSE(shared.show_dead_ships);
  EXPECT_EQ(shared.session_versions[0], 4U);
}

// A published list takes the place of the local one, even when it is empty. Only a list with
// entries turns on the option that belongs to it; an empty one leaves the option as it was.
TEST_F(Mirroring, OverridesReplaceTheLocalOnesAndSwitchTheirOptionOnWhenNotEmpty) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, RangeFlags>> ranges;
    std::vector<std::string> trails;
    bool ship_config_after;
    bool trails_after;
  };
  const RangeFlags all{true, true, true, true, true, true};
  const std::vector<Case> cases{
      {"empty lists clear and switch nothing", {}, {}, false, false},
      {"ranges only", {{5, all}}, {}, true, false},
      {"trails only", {}, {"Alice"}, false, true},
  };
  std::uint64_t version = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with old entries that no published list contains, so a merge in place of a
    // replacement would leave them behind.
    window->annotations->with([](Annotations& a) {
      a.range_overrides = {{99, RangeFlags{}}};
      a.trail_names = {"Old"};
    });
    window->shared->with([](RendererSharedState& s) {
      s.render_options.show_ship_config = false;
      s.render_options.show_trails = false;
    });
    // The window remembers the counters it has applied. With the same number again, the second
    // case would count as seen and its lists would be ignored.
    ++version;
    fake.published.versions = {0, 0, version, version};
    fake.published.range_overrides = c.ranges;
    fake.published.trail_overrides = c.trails;
    show(*window);
    const Annotations annotations = window->annotations->copy();
    EXPECT_EQ(annotations.range_overrides, (RangeOverrides(c.ranges.begin(), c.ranges.end())));
    EXPECT_EQ(annotations.trail_names, (std::set<std::string, std::less<>>(c.trails.begin(), c.trails.end())));
    const RendererSharedState shared = window->shared->copy();
    EXPECT_EQ(shared.render_options.show_ship_config, c.ship_config_after);
    EXPECT_EQ(shared.render_options.show_trails, c.trails_after);
  }
}

TEST_F(Mirroring, TheSessionsAnnotationsReplaceTheLayer) {
  const auto circle = [](float radius) {
    return session_steps::Annotation{qh_collab_client::proto::annotation::Circle{.radius = radius}};
  };
  window->annotations->with([&](Annotations& a) {
    a.annotations = {circle(1), circle(2)};
    a.ids = {1, 2};
    a.owners = {0, 0};
    // Saves one undo step before the session's layer arrives. The history must still have exactly
    // one step afterwards: the replacement neither adds to it nor clears it.
    push_annotation_undo(a);
    a.tool = qh_collab_ui::tool::Circle{qh_collab_ui::MapPoint{4, 4}};
    // This member is dragging its second annotation when a peer's layer arrives.
    a.selection = {1};
    a.rotating = true;
    a.dragging_endpoint = 0;
  });
  fake.published.versions = {0, 2, 0, 0};
  fake.published.annotations = std::vector{circle(7), circle(8)};
  fake.published.annotation_ids = {70, 80};
  fake.published.annotation_owners = {3, 4};
  show(*window);
  const Annotations after = window->annotations->copy();
  EXPECT_EQ(after.annotations, (std::vector{circle(7), circle(8)}));
  EXPECT_EQ(after.ids, (std::vector<std::uint64_t>{70, 80}));
  EXPECT_EQ(after.owners, (std::vector<std::uint64_t>{3, 4}));
  // Index 1 now names a peer's annotation: nothing stays selected or dragged, so nothing of theirs moves.
  EXPECT_TRUE(after.selection.empty());
  EXPECT_FALSE(after.rotating);
  EXPECT_FALSE(after.dragging_endpoint);
  EXPECT_EQ(after.history.size(), 1U) << "an undo still restores the local layer";
  // The chosen tool does not refer to an annotation by index, so it outlives the replacement,
  // unlike the selection and the drag.
  EXPECT_EQ(after.tool, (qh_collab_ui::AnnotationTool{qh_collab_ui::tool::Circle{qh_collab_ui::MapPoint{4, 4}}}));
}

// The drag that was moving this member's annotation goes on after a peer's layer arrived: through the canvas's
// own interaction it moves nothing, so nothing of the peer's is changed or sent.
TEST(SessionAnnotations, ADragUnderWayAfterASyncMovesNoPeersAnnotation) {
  const auto circle = [](float x) {
    return session_steps::Annotation{qh_collab_client::proto::annotation::Circle{.center = {x, 100}, .radius = 10}};
  };
  Annotations layer;
  layer.annotations = {circle(50), circle(300)};
  layer.ids = {1, 2};
  layer.owners = {0, 0};
  // The selection holds positions in the list, not ids: 1 is the circle at 300 now and would be
  // the peer's circle at 600 after the sync.
  layer.selection = {1};
  qh_collab_ui::PointerResponse drag;
  drag.hover = qh_collab_ui::Point{400, 400};
  drag.dragged = true;
  drag.down[static_cast<std::size_t>(qh_collab_ui::PointerButton::Primary)] = true;
  drag.drag_delta = {30, 0};
  const qh_collab_ui::MapTransform transform;
  // This first run shows that the drag does move something. Without it, the empty result after the
  // sync would prove nothing.
  ASSERT_EQ(qh_collab_ui::handle_annotation_interaction(layer, drag, transform).changed, std::vector<std::size_t>{1})
      << "before the sync the drag moves the selection";

  // The new layer has two entries as well, so position 1 stays valid. A selection that survived
  // would let the same drag move circle(600); replacing the layer has to clear it.
  replace_session_annotations(layer, {circle(500), circle(600)}, {70, 80}, {3, 4});
  const auto outcome = qh_collab_ui::handle_annotation_interaction(layer, drag, transform);
  EXPECT_TRUE(outcome.changed.empty());
  EXPECT_EQ(layer.annotations, (std::vector{circle(500), circle(600)}));
}

TEST(SessionAnnotations, ListsOutOfStepAreFittedToTheAnnotations) {
  const auto circle = session_steps::Annotation{qh_collab_client::proto::annotation::Circle{.radius = 3}};
  struct Case {
    const char* name;
    std::vector<std::uint64_t> ids, owners, ids_after, owners_after;
  };
  const Case cases[] = {
      {"short lists get zeros", {9}, {}, {9, 0}, {0, 0}},
      {"long lists are cut", {9, 8, 7}, {1, 2, 3}, {9, 8}, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Annotations layer;
    // The number of annotations, two here, sets the length of both lists: {9} grows to {9, 0} and
    // {9, 8, 7} is cut to {9, 8}. With equal lengths, an index into the annotations is valid in
    // the ids and owners too.
    replace_session_annotations(layer, {circle, circle}, c.ids, c.owners);
    EXPECT_EQ(layer.annotations.size(), 2U);
    EXPECT_EQ(layer.ids, c.ids_after);
    EXPECT_EQ(layer.owners, c.owners_after);
  }
}

TEST_F(Mirroring, TheToolbarShowsTheHostsLockAndPassesItsChangesOn) {
  std::vector<bool> locked_seen;
  // The lambda captures this by reference, so a value set between two shows is returned by the
  // next one. At its defaults it makes the show send nothing.
  ToolPaletteResult answer;
  ports.tool_palette = [&](Annotations&, const app::textures::TextureMap*, bool locked) {
    locked_seen.push_back(locked);
    return answer;
  };
  fake.locked = true;
  make_ready(*window);
  ASSERT_FALSE(locked_seen.empty()) << "the toolbar shows once the window is no longer loading";
  EXPECT_TRUE(locked_seen.back());

  // With both flags set, the clear has to go out before the sync, or the session would lose the
  // layer it had just received. The layer is empty here, hence the 0.
  answer = {true, true};
  show(*window);
  EXPECT_EQ(fake.sent, (std::vector<std::string>{"clear", "sync 0"}));
}

TEST_F(Mirroring, TexturesAreBuiltOnceAndALateSilhouetteIsAddedAndAnnouncedOnce) {
  RendererAssets assets;
  assets.map_image = std::make_shared<const RgbaImage>(opaque(4));
  // One ship icon leads to two uploads, the picture itself and an outline made from it. Together
  // with the map that makes three.
  assets.ships = std::make_shared<const IconSet>(IconSet{{"cruiser", opaque(2)}});
  window->shared->with([&](RendererSharedState& s) { s.assets = assets; });
  show(*window);
  show(*window);
  EXPECT_EQ(uploader->names, (std::vector<std::string>{"replay_map", "ship_cruiser", "ship_outline_cruiser"}));
  auto textures = window->textures->copy();
  ASSERT_TRUE(textures);
  EXPECT_TRUE(textures->map);
  EXPECT_FALSE(textures->self_silhouette);
  EXPECT_EQ(textures->icons->ships.size(), 1U);
  EXPECT_TRUE(fake.sent.empty());

  // The silhouette arrives after the textures were built. It has to be added to them without
  // uploading the map and the icons again, so the list of names grows from three to four.
  window->shared->with([&](RendererSharedState& s) {
    s.self_silhouette = Silhouette{3, 2, std::vector<std::uint8_t>(3 * 2 * 4, 255)};
  });
  show(*window);
  show(*window);
  EXPECT_EQ(uploader->names.back(), "stats_silhouette");
  EXPECT_EQ(uploader->names.size(), 4U);
  EXPECT_TRUE(window->textures->copy()->self_silhouette);
  // Two shows followed the arrival, but the session hears of the silhouette once.
  EXPECT_EQ(fake.sent, (std::vector<std::string>{"silhouette 3x2"}));
}

// The host's frames carry its silhouette in the ship card; a viewer shows it and sends nothing back.
TEST_F(Mirroring, AViewerTakesTheSilhouetteOfTheHostsShipCardAndAnnouncesNothing) {
  // This takes the place of the local window from SetUp, so the session, its replay id and the
  // action queue have to be set again on the new one.
  window = session_window();
  RendererAssets assets;
  assets.map_image = std::make_shared<const RgbaImage>(opaque(4));
  window->shared->with([&](RendererSharedState& s) {
    s.assets = assets;
    s.session = state;
    s.session_replay_id = 3;
    s.session_action_tx = actions.first;
  });
  auto send = [&](DrawCommands drawn) {
    ASSERT_TRUE(frames->try_send(SessionFrame{.replay_id = 3,
                                              .commands = std::move(drawn),
                                              .clock = 1.0F,
                                              .frame_index = 1,
                                              .total_frames = 100,
                                              .game_duration = 600.0F}));
  };
  DrawCommand::ShipCard short_picture;
  // A picture of 3 by 2 pixels needs 3 * 2 * 4 = 24 bytes, so 5 bytes cannot be a whole one. The
  // frame also carries a card with no picture at all.
  short_picture.silhouette = RgbaImage{3, 2, std::vector<std::uint8_t>(5, 255)};
  send({DrawCommand(DrawCommand::ShipCard{}), DrawCommand(short_picture)});
  show(*window);
  show(*window);
  EXPECT_FALSE(window->shared->copy().self_silhouette.rgba) << "a card without a whole picture gives none";
  ASSERT_TRUE(window->textures->copy());
  EXPECT_FALSE(window->textures->copy()->self_silhouette);

  DrawCommand::ShipCard card;
  card.silhouette = RgbaImage{3, 2, std::vector<std::uint8_t>(3 * 2 * 4, 255)};
  // The dot in front shows that the card is found behind other commands and does not have to be
  // the first one.
  send({dots(1).front(), DrawCommand(card)});
  show(*window);
  show(*window);
  EXPECT_EQ(window->shared->copy().self_silhouette.width, 3U);
  EXPECT_TRUE(window->textures->copy()->self_silhouette);
  // The two shows after the picture's arrival lead to a single upload.
  EXPECT_EQ(std::ranges::count(uploader->names, "stats_silhouette"), 1);
  EXPECT_TRUE(fake.sent.empty()) << "the host's own silhouette is not sent back to it";
}

// Closing acts on several places at once: the saved sizes, the wakeup for saving them, the
// playback's command channel and the session's list of open replays. The window must also stay
// closed afterwards.
TEST_F(Mirroring, ClosingSavesTheGeometryStopsThePlaybackAndLeavesTheSession) {
  auto sizes = std::make_shared<cfg::Guarded<cfg::WindowSizes>>();
  auto save = std::make_shared<util::threads::Wakeup>();
  WindowHandles handles;
  handles.window_sizes = sizes;
  handles.save_notify = save;
  window = local("B - Ocean", handles);
  window->shared->with([&](RendererSharedState& s) {
    s.session = state;
    s.session_replay_id = 41;
  });
  const ImGuiStyle before = ImGui::GetStyle();
  ImGui::GetStyle().Colors[ImGuiCol_WindowBg] = ImVec4(0.9F, 0.9F, 0.9F, 1.0F);  // the user's light theme
  const ImVec4 users_background = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];

  imgui.frame([&] {
    // A known position is needed to compare with the saved one; it is set for the first show and
    // ImGui keeps it for the clicks that follow.
    ImGui::SetNextWindowPos(ImVec2(30, 40));
    show_renderer_window(*window, ports);
  });
  ImGuiWindow* shown = qh_test::shown_window("Replay Renderer - B - Ocean");
  ASSERT_NE(shown, nullptr);
  // Read while the window is still shown, so that it can be compared with what closing stores.
  const ImVec2 size = shown->Size;
  click_close(*window, *shown);

  EXPECT_FALSE(window->open->load());
  // SetUp opened a window of its own, so the receiver of this one is the last in the list. Stop is
  // the first message in it, which means that nothing was sent before.
  EXPECT_EQ(receivers.back().try_recv(), PlaybackCommand::stop());
  EXPECT_EQ(fake.removed, (std::vector<std::uint64_t>{41}));
  EXPECT_TRUE(save->try_take());
  const cfg::WindowSizes saved = sizes->copy();
  ASSERT_EQ(saved.count(cfg::WindowKind::ReplayRenderer), 1U);
  const cfg::WindowSettings& settings = saved.at(cfg::WindowKind::ReplayRenderer);
  EXPECT_EQ(settings.inner_size_points, (std::array<float, 2>{size.x, size.y}));
  EXPECT_EQ(settings.outer_position_pixels, (std::array<float, 2>{30.0F, 40.0F}));
  EXPECT_FALSE(settings.fullscreen);
  EXPECT_FALSE(settings.maximized);

  const ImVec4 after = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  EXPECT_EQ(after.x, users_background.x) << "the main window keeps the user's theme";
  // Showing a closed window again draws nothing, and it must not take the replay out of the
  // session a second time.
  show(*window);
  EXPECT_TRUE(qh_test::shown_window_titles().empty());
  EXPECT_EQ(fake.removed.size(), 1U);
  ImGui::GetStyle() = before;
}

TEST_F(Mirroring, ClosingAJoinedViewerKeepsTheHostsReplayShared) {
  window = local("C - Ocean");
  window->shared->with([&](RendererSharedState& s) {
    s.session = state;
    s.session_replay_id = 42;
    // The frame receiver is what makes this window a viewer of somebody else's replay; apart from
    // it, the session links are like those in the test before, where closing does remove the
    // replay. The sending end is dropped at once, since no frame is needed.
    s.frame_rx =
        std::make_shared<session_steps::Receiver<SessionFrame>>(qh_collab_client::make_channel<SessionFrame>().second);
  });
  imgui.frame([&] { show_renderer_window(*window, ports); });
  ImGuiWindow* shown = qh_test::shown_window("Replay Renderer - C - Ocean");
  ASSERT_NE(shown, nullptr);
  click_close(*window, *shown);
  EXPECT_FALSE(window->open->load());
  EXPECT_TRUE(fake.removed.empty()) << "the Shared Windows list opens it again";
}

TEST_F(Mirroring, TheWindowIsDrawnDark) {
  ImGui::StyleColorsLight();
  // Filled in from inside the toolbar callback, because the dark style is in force only during the
  // show. It stays empty if the toolbar is not drawn, and the assertion below then ends the test
  // before it is read.
  std::optional<ImVec4> inside;
  ports.tool_palette = [&](Annotations&, const app::textures::TextureMap*, bool) {
    inside = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    return ToolPaletteResult{};
  };
  // The toolbar is not drawn while the window is loading, so the window has to be made ready for
  // the callback to run.
  make_ready(*window);
  ASSERT_TRUE(inside.has_value());
  const ImVec4 dark = app::gui_setup::dark_style().Colors[ImGuiCol_WindowBg];
  EXPECT_EQ(inside->x, dark.x);
  // The light style must be back after the show, or the rest of the program's windows would turn
  // dark too.
  EXPECT_NE(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x, dark.x);
}

}  // namespace
}  // namespace quillhaven::replay::window
