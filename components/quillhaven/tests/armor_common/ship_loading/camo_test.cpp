/*
 * Plays the camouflage worker by hand against a pane, so that every request and answer arrives at
 * a moment the test picks. ensure_camo_worker puts a request on one channel, the test reads its
 * sequence number and pushes an answer on the other, and take_camo_results applies that answer to
 * the pane and the scene. The sequence number ties the two ends together, because the pane shows
 * only the answer to its newest request. A failed decode, a worker that ended and a change of ship
 * are covered as well.
 */
#include "quillhaven/armor_common/ship_loading/camo.hpp"

#include "dovuzeruro/data/game_vfs.hpp"
#include "quillhaven/armor_common/ship_loading/ship_loading.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quillhaven::armor_common::ship_loading;
using namespace quillhaven::armor_common::armor_viewer_state;
namespace gft = quillhaven::task::game_files;
namespace mx = dovuzeruro::model_export;
namespace ui = quillhaven::util::ui_channel;

class NullGui final : public ui::GuiContext {
 public:
  void request_repaint(std::source_location) override {}
  void request_repaint_after(std::chrono::nanoseconds, std::source_location) override {}
};

// Keeps the composite pointer of each hull rebuild, so the length of the list counts the rebuilds
// and a null entry means the hull was rebuilt in its stock textures.
class HullScene final : public PaneScene {
 public:
  void build_overlay_lines(ArmorPane&, const LoadedArmorShip&) override {}
  void rebuild_hull_meshes(ArmorPane&, const LoadedArmorShip& ship) override {
    composites.push_back(ship.camo_composite);
  }
  void draw_overlays(ArmorPane&) override {}
  std::vector<std::shared_ptr<const quillhaven::armor_common::ship_loading::ComposedCamo>> composites;
};

// A pane with a worker whose two ends the test holds: requests arrive here, answers are pushed from here.
struct FakeWorker {
  gft::RequestReceiver<gft::CamoRequest> requests;
  ui::QueueHandle<gft::CamoResult> results;
  ui::UiSender<gft::CamoResult> sender;  // held as a running worker holds it
};
// The queue handle is taken before the receiver moves into the pane, because the local receiver is
// not usable afterwards. The sender is handed back too: if it were dropped here, the pane would
// take the worker for ended at its next poll.
FakeWorker attach_worker(ArmorPane& pane) {
  auto [sender, receiver] = gft::request_channel<gft::CamoRequest>();
  auto [results, results_receiver] = ui::ui_channel<gft::CamoResult>();
  auto queue = results_receiver.queue();
  pane.camo_worker.emplace(gft::CamoWorker{std::move(sender), std::move(results_receiver)});
  return {std::move(receiver), std::move(queue), std::move(results)};
}

// Both pointers are set but what they point to is empty. That is enough, since the tests check
// only whether a composite or a cache entry exists.
gft::CamoResult decoded(std::uint64_t generation, std::uint64_t scheme) {
  auto textures = std::make_shared<const quillhaven::armor_common::ship_loading::DecodedCamo>();
  auto composed = std::make_shared<const quillhaven::armor_common::ship_loading::ComposedCamo>();
  return {generation, gft::CamoResult::Composed{composed, CamoSchemeId{scheme}, textures}};
}

// Lists scheme 5 alone, so a test that selects another id takes the path for unlisted schemes. The
// camouflage source sits on an empty MemoryFs, and decoded textures come from decoded() instead.
ArmorPane pane_with_ship() {
  ArmorPane pane = ArmorPane::create(0, {});
  LoadedArmorShip ship;
  ship.name = "ship";
  const dovuzeruro::data::VirtualPath root(
      std::make_shared<dovuzeruro::data::MemoryFs>(std::map<std::string, std::vector<std::uint8_t>>{}));
  ship.camo_source = std::make_shared<const mx::CamoSource>(mx::CamoSource::create(root, {}, {}, {}, {}));
  ship.camo_scheme_infos.push_back({"Desert", "desert", {}, CamoSchemeId{5}, false, 0});
  pane.loaded = std::move(ship);
  return pane;
}

TEST(MaterialKey, LastComponentWithoutItsMaterialSuffix) {
  EXPECT_EQ(material_key("a/b/hull_01.mfm"), "hull_01");
  // A backslash ends a path component just as a slash does.
  EXPECT_EQ(material_key("c\\hull_01.mfm"), "hull_01");
  EXPECT_EQ(material_key("deck"), "deck");
  EXPECT_EQ(material_key(".mfm"), ".mfm") << "nothing left to name";
}

TEST(CamoWorker, ChoosingAThenBShowsOnlyBAndCachesBoth) {
  auto gui = std::make_shared<NullGui>();
  HullScene scene;
  ArmorPane pane = pane_with_ship();
  auto worker = attach_worker(pane);

  pane.selected_camo = CamoSchemeId{5};
  // False means the composite is not ready: scheme 5 is not in the cache, so a request went out
  // instead.
  EXPECT_FALSE(ensure_camo_worker(pane, *pane.loaded));
  const auto a = worker.requests.try_receive();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->scheme.value, 5U);
  pane.selected_camo = CamoSchemeId{6};  // not listed: identity UVs, with a warning
  EXPECT_FALSE(ensure_camo_worker(pane, *pane.loaded));
  const auto b = worker.requests.try_receive();
  ASSERT_TRUE(b);
  EXPECT_EQ(pane.pending_camo_decode, b->sequence);

  // A's answer comes after B's number became the pending one. It must not reach the hull, yet its
  // textures are kept, which is what lets the return to A further down work without a request.
  ASSERT_TRUE(worker.results->push(decoded(a->sequence, 5)));
  take_camo_results(pane, scene, gui);
  EXPECT_TRUE(scene.composites.empty()) << "A was superseded";
  EXPECT_TRUE(pane.camo_texture_cache.contains(CamoSchemeId{5}));
  EXPECT_EQ(pane.pending_camo_decode, b->sequence) << "the spinner stays";

  ASSERT_TRUE(worker.results->push(decoded(b->sequence, 6)));
  take_camo_results(pane, scene, gui);
  ASSERT_EQ(scene.composites.size(), 1U);
  EXPECT_TRUE(scene.composites[0]);
  EXPECT_FALSE(pane.pending_camo_decode);

  // Back to A: composited from the cache at once, no request and no new generation.
  const auto generation = pane.camo_generation;
  pane.selected_camo = CamoSchemeId{5};
  EXPECT_TRUE(ensure_camo_worker(pane, *pane.loaded));
  EXPECT_FALSE(worker.requests.try_receive());
  EXPECT_EQ(pane.camo_generation, generation);
  EXPECT_TRUE(pane.loaded->camo_composite);
}

TEST(CamoWorker, AFailedOrEndedWorkerFallsBackToStock) {
  auto gui = std::make_shared<NullGui>();
  {
    HullScene scene;
    ArmorPane pane = pane_with_ship();
    auto worker = attach_worker(pane);
    pane.selected_camo = CamoSchemeId{5};
    ASSERT_FALSE(ensure_camo_worker(pane, *pane.loaded));
    const auto request = worker.requests.try_receive();
    // A string in place of Composed reports a failed decode. It carries the pending number, so it
    // counts as the answer to the current choice and undoes it.
    ASSERT_TRUE(worker.results->push(gft::CamoResult{request->sequence, std::string("no camo scheme with id 5")}));
    take_camo_results(pane, scene, gui);
    EXPECT_FALSE(pane.selected_camo) << "the chooser shows Stock again";
    EXPECT_FALSE(pane.pending_camo_decode);
    ASSERT_EQ(scene.composites.size(), 1U);
    EXPECT_FALSE(scene.composites[0]) << "uploaded with the stock textures";
    EXPECT_TRUE(pane.camo_worker) << "a failed decode keeps the worker";
  }
  {
    HullScene scene;
    ArmorPane pane = pane_with_ship();
    auto worker = attach_worker(pane);
    pane.selected_camo = CamoSchemeId{5};
    ASSERT_FALSE(ensure_camo_worker(pane, *pane.loaded));
    ASSERT_TRUE(worker.results->push(ui::SenderGone{}));
    // The number 99 belongs to no request. Were this item still taken in, scheme 5 would land in
    // the cache, which the empty check below rules out.
    ASSERT_TRUE(worker.results->push(decoded(99, 5)));  // after the marker: discarded
    take_camo_results(pane, scene, gui);
    EXPECT_FALSE(pane.camo_worker);
    EXPECT_FALSE(pane.selected_camo);
    EXPECT_TRUE(pane.camo_texture_cache.empty());
    ASSERT_EQ(scene.composites.size(), 1U);
  }
}

TEST(CamoWorker, LoadingAnotherShipForgetsTheCamouflage) {
  ArmorPane pane = pane_with_ship();
  auto worker = attach_worker(pane);
  pane.selected_camo = CamoSchemeId{5};
  pane.camo_texture_cache.emplace(CamoSchemeId{5},
                                  std::make_shared<const quillhaven::armor_common::ship_loading::DecodedCamo>());
  pane.pending_camo_decode = 3;
  pane.camo_generation = 3;
  // Nothing polls for the load's result here, so the checks below cover what load_ship does before
  // it returns.
  load_ship(pane, "PXXX001", "", nullptr, 0);
  EXPECT_FALSE(pane.selected_camo);
  EXPECT_TRUE(pane.camo_texture_cache.empty());
  EXPECT_FALSE(pane.pending_camo_decode);
  EXPECT_FALSE(pane.camo_worker);
  // Because the counter is not reset, a number given out for the previous ship does not come up
  // again for the new one.
  EXPECT_EQ(pane.camo_generation, 3U) << "the counter goes on";
  EXPECT_EQ(worker.requests.receive(), std::nullopt) << "the worker's request channel is gone";
}

}  // namespace
