// The model export dialog's body, headless: what it does with its jobs' messages in scripted orders, its
// controls and its cached size estimate.
#include "quillhaven/armor_viewer/export_dialog/export_dialog.hpp"

#include "quillhaven_i18n/translations.hpp"

#include "../../support/drawn_text.hpp"
#include "../../support/headless_imgui.hpp"
#include "blank_ship_model.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace quillhaven;
using namespace quillhaven::armor_viewer::export_dialog;
using namespace quillhaven::armor_viewer::export_window;
using namespace quillhaven::armor_viewer::tab;
namespace av = quillhaven::armor_common::armor_viewer_state;
namespace me = dovuzeruro::model_export;
namespace ui = quillhaven::util::ui_channel;
using av::CamoSchemeId;

av::CamoEntry camo(std::uint64_t id, std::string name, std::uint8_t group = 0, std::string other = {}) {
  av::CamoEntry entry;
  entry.id = CamoSchemeId{id};
  // Set before `name` is moved from on the next line. `other` gives a scheme an internal name that
  // differs from the shown one; without it both are the same.
  entry.camo_name = other.empty() ? name : std::move(other);
  entry.display_name = std::move(name);
  entry.group = group;
  return entry;
}

// A ship model without parts over `vfs`, built without textures.
std::shared_ptr<const me::ShipModel> blank_model(
    dovuzeruro::data::GamePath vfs = dovuzeruro::data::VirtualPath(nullptr)) {
  auto model = blank_ship::model(std::move(vfs));
  model.textures = false;
  return std::make_shared<const me::ShipModel>(std::move(model));
}

// One mesh part of 100 vertices and 60 indices at its one level, armor of 10 and 12, and one 64 x 64 base
// texture.
me::ExportSizeModel size_model() { return me::ExportSizeModel({{{100, 60}}}, {{"base.dds", {{64, 64}}}}, 10, 12); }

// A pricing job started by the dialog: the schemes it was asked for and the end it would send on.
struct StartedPricing {
  std::set<CamoSchemeId> schemes;
  ui::UiSender<av::SchemePrices> sender;
};

// A measuring job started by the dialog: the options and choice it was asked for and the end it would send on.
struct StartedMeasuring {
  me::ShipModelOptions options;
  av::SizeEstimateKey key;
  // Optional so that a test can drop the sending end and so finish the job without an answer.
  std::optional<ui::UiSender<av::MeasuredSize>> sender;
};

// The dialog holds the receiving end of each channel and the tests hold the sending end, so
// messages arrive exactly when a test sends them and are taken in by a later `frame`. The fake
// pricer and measurer run nothing: they record what the dialog asked for and leave the answer to
// the test.
class ExportDialogBody : public ::testing::Test {
 protected:
  void SetUp() override {
    quillhaven_i18n::set_current_locale("en");
    dialog.param_index = "PASB001";
    dialog.ship_name = "Sample";
    auto [load_tx, load_rx] = ui::ui_channel<av::ExportLoadResult>();
    auto [size_tx, size_rx] = ui::ui_channel<av::ExportSizeResult>();
    load_sender.emplace(std::move(load_tx));
    size_sender.emplace(std::move(size_tx));
    // The dialog starts out waiting for both the ship and its size model, and the two can be
    // answered in either order.
    dialog.load = av::ExportLoading{std::move(load_rx)};
    dialog.size_model = av::SizeModelPending{std::move(size_rx)};
    pricer = [this](std::shared_ptr<const me::ShipModel>, const std::set<CamoSchemeId>& schemes) {
      auto [sender, receiver] = ui::ui_channel<av::SchemePrices>();
      started.push_back({schemes, std::move(sender)});
      // The job carries the set it was started for, which lets the dialog tell whether a running
      // job still matches what is missing.
      return av::SchemePricingJob{std::move(receiver), schemes};
    };
    measurer = [this](std::shared_ptr<const me::ShipModel>, me::ShipModelOptions options, av::SizeEstimateKey key) {
      auto [sender, receiver] = ui::ui_channel<av::MeasuredSize>();
      // The key is copied here and moved into the returned job afterwards. Turning these two lines
      // round would record an emptied key.
      measuring.push_back({std::move(options), key, std::move(sender)});
      return av::SizeMeasuringJob{std::move(receiver), std::move(key)};
    };
  }

  ExportDialogAction frame() {
    ExportDialogAction action = ExportDialogKeepOpen{};
    imgui.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({700, 780});
      ImGui::Begin("dialog");
      action = export_dialog_body(dialog, pricer, measurer);
      ImGui::End();
    });
    return action;
  }
  // A click on the first place the last frame drew `text`; the action of the frame that saw it.
  ExportDialogAction click(std::string_view text, std::size_t skip = 0) {
    // Unlike `frame`, this reads what is already on screen, so a frame with the text must have
    // been drawn before. It then draws two frames itself, and `drawn` called afterwards sees the
    // second.
    const auto at = qh_test::drawn_text_centre(text, skip);
    EXPECT_TRUE(at) << text;
    if (!at) return ExportDialogKeepOpen{};
    ExportDialogAction action = ExportDialogKeepOpen{};
    imgui.frame(
        [&] {
          ImGui::SetNextWindowPos({0, 0});
          ImGui::SetNextWindowSize({700, 780});
          ImGui::Begin("dialog");
          action = export_dialog_body(dialog, pricer, measurer);
          ImGui::End();
        },
        *at, true);
    imgui.frame(
        [&] {
          ImGui::SetNextWindowPos({0, 0});
          ImGui::SetNextWindowSize({700, 780});
          ImGui::Begin("dialog");
          const auto released = export_dialog_body(dialog, pricer, measurer);
          // An action from the press frame is kept; only if that frame asked for nothing does the
          // release frame's action count. Without this check, the later frame would overwrite a
          // close or export request.
          if (std::holds_alternative<ExportDialogKeepOpen>(action)) action = released;
          ImGui::End();
        },
        *at, false);
    return action;
  }
  void load(std::vector<av::CamoEntry> camos, std::uint64_t lod_count = 3) {
    // This only queues the message. The dialog doesn't know the ship until the next frame is
    // drawn.
    ASSERT_TRUE(load_sender->send(av::LoadedExportShip{std::move(camos), blank_model(), lod_count}));
  }
  static bool drawn(std::string_view text) { return qh_test::drawn_text_centre(text).has_value(); }
  // Works the estimate out afresh from the dialog's present model and choices, without looking at
  // its cache. The result can therefore differ from what is on screen, which the tests of caching
  // and measuring use. It is empty when there is no model or no estimate.
  std::string shown_estimate() const {
    const auto* model = std::get_if<me::ExportSizeModel>(&dialog.size_model);
    if (model == nullptr) return {};
    const auto estimate = model->estimate(armor_common::model_export::export_options_from_choices(dialog.choices));
    if (!estimate) return {};
    return "Estimated file size: " +
           armor_common::model_export::format_size(estimate->geometry_bytes + estimate->texture_bytes);
  }

  qh_test::HeadlessImGui imgui{1280, 800};
  av::ExportDialog dialog;
  std::optional<ui::UiSender<av::ExportLoadResult>> load_sender;
  std::optional<ui::UiSender<av::ExportSizeResult>> size_sender;
  std::vector<StartedPricing> started;
  armor_common::model_export::SchemePricer pricer;
  std::vector<StartedMeasuring> measuring;
  armor_common::model_export::SizeMeasurer measurer;
};

TEST_F(ExportDialogBody, TheLastLoadResultWinsAndChoosesTheDefaultSchemeAndADetailLevelItHas) {
  // Both choices fit nothing the ship will bring: it has one detail level and no scheme 7. The
  // load has to replace them.
  dialog.choices.lod = 4;
  dialog.choices.camos = {CamoSchemeId{7}};
  frame();
  EXPECT_TRUE(drawn("Loading...")) << "while the ship loads";
  EXPECT_FALSE(drawn("Hull")) << "a vehicle without hull options has no Hull row";

  // The failure and the good load are both queued before the next frame, so the dialog meets two
  // messages at once.
  ASSERT_TRUE(load_sender->send(av::ExportLoadResult(std::unexpected(std::string("stale")))));
  load({camo(0, "Alpha"), camo(1, "Type 59", 0, "DEFAULT")}, 1);
  frame();
  ASSERT_TRUE(std::holds_alternative<av::LoadedExportShip>(dialog.load)) << "only the last message counts";
  // The second scheme is picked by its internal name "DEFAULT", although it is shown as "Type 59"
  // and isn't first in the list.
  EXPECT_EQ(dialog.choices.camos, (std::set{CamoSchemeId{1}}));
  // Level 4 is brought down to the only level there is, 0.
  EXPECT_EQ(dialog.choices.lod, 0U);
  frame();
  EXPECT_FALSE(drawn("Mesh detail")) << "one detail level: no slider";
  EXPECT_TRUE(drawn("Camouflages"));
  EXPECT_TRUE(drawn("Type 59"));
}

TEST_F(ExportDialogBody, AFailedLoadShowsOnlyItsErrorAndCanBeCancelled) {
  ASSERT_TRUE(load_sender->send(av::ExportLoadResult(std::unexpected(std::string("Vehicle not found")))));
  frame();
  frame();
  EXPECT_TRUE(drawn("Failed to load ship data: Vehicle not found"));
  EXPECT_FALSE(drawn("Contents"));
  // The button is still drawn after a failed load, but pressing it has no effect.
  EXPECT_TRUE(std::holds_alternative<ExportDialogKeepOpen>(click("Export"))) << "nothing to export";
  EXPECT_TRUE(std::holds_alternative<ExportDialogClose>(click("Cancel")));
}

TEST_F(ExportDialogBody, TheSliderFollowsTheDetailLevelsAndArmorDisablesTheTextureChoices) {
  load({camo(0, "Alpha")}, 3);
  ASSERT_TRUE(size_sender->send(size_model()));
  frame();
  frame();
  EXPECT_TRUE(drawn("Mesh detail"));
  EXPECT_TRUE(drawn(shown_estimate())) << shown_estimate();

  // Changing a setting is no action for the caller: it goes into `choices` and the dialog stays
  // open.
  ASSERT_TRUE(std::holds_alternative<ExportDialogKeepOpen>(click("Armor")));
  EXPECT_EQ(dialog.choices.contents, av::ExportContents::Armor);
  frame();
  ASSERT_TRUE(dialog.estimate_cache);
  EXPECT_EQ(dialog.estimate_cache->texture_bytes, 0U);
  // 10 times 40 plus 12 times 4 gives 448 bytes. The mesh part's 100 vertices and 60 indices are
  // left out, and so is the texture.
  EXPECT_EQ(dialog.estimate_cache->geometry_bytes, 10U * 40 + 12U * 4) << "the armor alone";
  // A disabled row takes no input: the texture combo does not open.
  (void)click("Full");
  frame();
  EXPECT_FALSE(drawn("512 px"));

  (void)click("Mesh and armor");
  (void)click("Full");
  frame();  // a new pop-up shows from its second frame
  EXPECT_TRUE(drawn("512 px")) << "the list opens";
  (void)click("512 px");
  EXPECT_EQ(dialog.choices.texture_res, av::TextureResolution::Px512);
}

TEST_F(ExportDialogBody, TheHullComboMarksTheFirstOptionAndAnotherChoiceReloads) {
  // The first label contains "##", so finding it whole also shows that it isn't cut. No hull is
  // chosen yet, and the combo then shows the first option.
  dialog.upgrade_options = {{"PASH001_A", "Hull One##1", {}}, {"PASH002_B", "Hull Two (Main Battery)", {}}};
  frame();
  (void)click("Hull One##1");
  frame();
  EXPECT_FALSE(drawn("Hull Two (Main Battery)")) << "the combo waits for the load";
  load({});
  frame();
  frame();
  EXPECT_FALSE(drawn("Camouflages")) << "a ship without camouflages shows no section";
  (void)click("Hull One##1");
  frame();
  EXPECT_TRUE(drawn("Hull Two (Main Battery)"));
  // The first match is the combo's own text, the second the entry in the open list.
  EXPECT_TRUE(std::holds_alternative<ExportDialogKeepOpen>(click("Hull One##1", 1)))
      << "the current option changes nothing";
  // Picking the option already shown stores nothing, so an empty choice goes on standing for the
  // first option.
  EXPECT_FALSE(dialog.choices.hull);
  frame();
  EXPECT_FALSE(drawn("Hull Two (Main Battery)")) << "a click in the list closes it";
  (void)click("Hull One##1");
  frame();
  EXPECT_TRUE(drawn("Hull Two (Main Battery)"));
  EXPECT_TRUE(std::holds_alternative<ExportDialogReload>(click("Hull Two (Main Battery)")));
  // The option's index is stored, not its label, and it is already in place when the reload is
  // requested.
  EXPECT_EQ(dialog.choices.hull, "PASH002_B");
}

TEST_F(ExportDialogBody, NamesAreShownAsTheyAreInNameOrderAndDuplicatesKeepTheirOrder) {
  load({camo(0, "zulu %s %n"), camo(1, "Alpha##x"), camo(2, "alpha"), camo(3, "Éclair"), camo(4, "Alpha##x"),
        camo(5, "Winter", 1)});
  frame();
  frame();
  // Each group holds positions in the camouflage list. Lower-cased, "alpha" comes before
  // "alpha##x", which it begins, then "zulu". "Éclair" comes last because its first UTF-8 byte is
  // greater than that of "z". Schemes 1 and 4 share a name and keep their loaded order.
  EXPECT_EQ(dialog.camo_rows[0], (std::vector<std::size_t>{2, 1, 4, 0, 3})) << "lower-cased, byte order, stable";
  EXPECT_EQ(dialog.camo_rows[1], (std::vector<std::size_t>{5}));
  EXPECT_TRUE(drawn("zulu %s %n"));
  EXPECT_TRUE(drawn("Alpha##x"));
  EXPECT_TRUE(qh_test::drawn_text_centre("Alpha##x", 1)) << "both schemes of one name are listed";
  EXPECT_TRUE(drawn("Universal camos"));
  EXPECT_FALSE(drawn("Winter")) << "the group is closed at first";

  // Ticking the second of the two names chooses it alone.
  const auto second = qh_test::drawn_text_centre("Alpha##x", 1);
  const auto second_start = qh_test::drawn_text_start("Alpha##x", 1);
  ASSERT_TRUE(second && second_start);
  dialog.choices.camos.clear();
  // The box sits left of its name, one item spacing away.
  const float box_x = second_start->first->VtxBuffer[second_start->second].pos.x - ImGui::GetStyle().ItemSpacing.x -
                      ImGui::GetFrameHeight() / 2 - 1;
  // `click` aims at text, while this box has to be hit beside it, at a computed point.
  const auto frame_at = [&](ImVec2 at, bool down) {
    imgui.frame(
        [&] {
          ImGui::SetNextWindowPos({0, 0});
          ImGui::SetNextWindowSize({700, 780});
          ImGui::Begin("dialog");
          export_dialog_body(dialog, pricer, measurer);
          ImGui::End();
        },
        at, down);
  };
  frame_at({box_x, second->y}, true);
  frame_at({box_x, second->y}, false);
  // Scheme 4 and not 1: rows of the same name must have separate ImGui identities, or the click
  // would reach the wrong one.
  EXPECT_EQ(dialog.choices.camos, (std::set{CamoSchemeId{4}}));

  (void)click("Select none");
  EXPECT_TRUE(dialog.choices.camos.empty());
  (void)click("Reset to default");
  EXPECT_TRUE(dialog.choices.camos.empty()) << "no scheme is named default";
}

TEST_F(ExportDialogBody, PricesOnlyTheMissingSetAndKeepsLateLadders) {
  load({camo(0, "A"), camo(1, "B"), camo(2, "C")});
  ASSERT_TRUE(size_sender->send(size_model()));
  frame();
  // The choice is written straight into the dialog, as if three boxes had been ticked, and the
  // next frame has to notice it.
  dialog.choices.camos = {CamoSchemeId{0}, CamoSchemeId{1}, CamoSchemeId{2}};
  frame();
  ASSERT_EQ(started.size(), 1U);
  EXPECT_EQ(started[0].schemes, (std::set{CamoSchemeId{0}, CamoSchemeId{1}, CamoSchemeId{2}}));
  frame();
  EXPECT_EQ(started.size(), 1U) << "an unchanged missing set keeps its job";
  EXPECT_TRUE(drawn("Loading..."));

  // The missing set shrinks from three schemes to two, so the running job no longer matches and a
  // new one takes its place.
  dialog.choices.camos.erase(CamoSchemeId{2});
  frame();
  ASSERT_EQ(started.size(), 2U);
  EXPECT_EQ(started[1].schemes, (std::set{CamoSchemeId{0}, CamoSchemeId{1}}));
  // Sending fails because the dialog dropped the receiving end together with the old job.
  EXPECT_FALSE(started[0].sender.send({})) << "the replaced job's channel is closed";

  // One scheme needs no ladder: the estimate shows at once, and the running job is left to finish.
  dialog.choices.camos.erase(CamoSchemeId{1});
  frame();
  frame();
  EXPECT_EQ(started.size(), 2U);
  EXPECT_TRUE(drawn(shown_estimate()));
  // The answer covers both schemes although only scheme 0 is still chosen. Keeping both ladders is
  // what spares a third job when scheme 1 comes back.
  ASSERT_TRUE(started[1].sender.send({{CamoSchemeId{0}, av::SchemeLadder{{"a.dds", {{128, 128}}}}},
                                      {CamoSchemeId{1}, av::SchemeLadder{{"b.dds", {{256, 256}}}}}}));
  frame();
  // The finished job is cleared away, which leaves room for a later one.
  EXPECT_FALSE(dialog.price_task);
  const auto& model = std::get<me::ExportSizeModel>(dialog.size_model);
  EXPECT_EQ(model.scheme_textures().size(), 2U) << "its ladders are recorded";
  dialog.choices.camos = {CamoSchemeId{0}, CamoSchemeId{1}};
  frame();
  frame();
  EXPECT_EQ(started.size(), 2U) << "priced schemes are not priced again";
  EXPECT_TRUE(drawn(shown_estimate())) << shown_estimate();
}

TEST_F(ExportDialogBody, AFailedSchemeIsCountedAndRetriedAndAJobThatThrowsIsNotLoadingForEver) {
  load({camo(0, "A"), camo(1, "B")});
  ASSERT_TRUE(size_sender->send(size_model()));
  frame();
  dialog.choices.camos = {CamoSchemeId{0}, CamoSchemeId{1}};
  frame();
  ASSERT_EQ(started.size(), 1U);
  // A scheme without a value in the answer is one that couldn't be priced, while the other's
  // ladder is kept.
  ASSERT_TRUE(started[0].sender.send(
      {{CamoSchemeId{0}, av::SchemeLadder{{"a.dds", {{128, 128}}}}}, {CamoSchemeId{1}, std::nullopt}}));
  frame();
  frame();
  EXPECT_TRUE(drawn("Could not price 1 camo(s); size may be incomplete"));
  EXPECT_FALSE(drawn("Estimated file size:"));
  EXPECT_EQ(started.size(), 1U) << "a failed scheme waits for Retry";
  (void)click("Retry");
  frame();
  ASSERT_EQ(started.size(), 2U);
  // The retry asks for the failed scheme alone, as scheme 0 already has its ladder.
  EXPECT_EQ(started[1].schemes, (std::set{CamoSchemeId{1}}));

  // The real pricing job with a listing that throws still answers, with the scheme not priced.
  auto [sender, receiver] = ui::ui_channel<av::SchemePrices>();
  // Puts a hand-made job in place of the dialog's own, so that the real pricing function can
  // answer on its channel.
  dialog.price_task = av::SchemePricingJob{std::move(receiver), {CamoSchemeId{1}}};
  // Called directly, not on a thread of its own, so its answer is already waiting when the next
  // frame is drawn. An exception that got out of it would end the test here.
  armor_common::model_export::export_dialog_scheme_ladders_thread(
      {{CamoSchemeId{1}},
       blank_model(),
       sender,
       [](const me::ShipModel&, std::span<const CamoSchemeId>)
           -> std::expected<std::vector<std::pair<CamoSchemeId, av::SchemeLadder>>, std::string> {
         throw std::runtime_error("broken");
       }});
  frame();
  frame();
  EXPECT_TRUE(drawn("Could not price 1 camo(s); size may be incomplete"));
}

TEST_F(ExportDialogBody, TheEstimateIsCachedUntilItsKeyOrTheSizeModelChanges) {
  load({});
  frame();
  ASSERT_TRUE(size_sender->send(size_model()));
  frame();
  ASSERT_TRUE(dialog.estimate_cache);
  // Taken before the size model is swapped, since `shown_estimate` would then follow the new one.
  const std::string first = shown_estimate();
  // A changed size model behind the cache does not change what shows until the cache is emptied.
  std::get<me::ExportSizeModel>(dialog.size_model) =
      me::ExportSizeModel({{{100000, 60000}, {50000, 30000}}}, {}, 10, 12);
  frame();
  EXPECT_TRUE(drawn(first));
  // The replacement model has two levels for its part, so level 1 exists in it.
  dialog.choices.lod = 1;  // a new key
  frame();
  frame();
  EXPECT_FALSE(drawn(first));
  EXPECT_TRUE(drawn(shown_estimate()));
  // The load generation is part of the cache key, so raising it makes the estimate count as out of
  // date even when no choice has changed.
  dialog.load_generation = 1;
  frame();
  EXPECT_EQ(dialog.estimate_cache->key.generation, 1U);
}

// Once measured, the size shown is what the export of the choice writes, a camouflage's textures included.
// Each choice is measured once, one job at a time; the estimate stands in until then, and for good when the
// measurement fails.
TEST_F(ExportDialogBody, TheMeasuredSizeReplacesTheEstimateForItsChoice) {
  load({camo(0, "A"), camo(1, "B")});
  ASSERT_TRUE(size_sender->send(size_model()));
  frame();
  ASSERT_EQ(measuring.size(), 1U);
  // No scheme is chosen, so the job is asked to measure the export without any camouflage.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(measuring[0].options.camo));
  EXPECT_EQ(measuring[0].key.camos.size(), 0U);
  EXPECT_TRUE(drawn(shown_estimate())) << "the estimate stands in";
  ASSERT_TRUE(measuring[0].sender->send(me::SizeEstimate{161000, 560}));
  frame();
  // The size shown is the sum of both numbers in the answer: 161000 and 560 make 161560.
  EXPECT_TRUE(drawn("Estimated file size: " + armor_common::model_export::format_size(161560)));
  EXPECT_FALSE(drawn(shown_estimate()));

  dialog.choices.camos = {CamoSchemeId{1}};
  frame();
  ASSERT_EQ(measuring.size(), 2U);
  const auto* baked = std::get_if<CamoSchemeId>(&measuring[1].options.camo);
  ASSERT_TRUE(baked);
  EXPECT_EQ(*baked, CamoSchemeId{1});
  // The choice moves on while the job for scheme 1 is still running. Its answer must be filed
  // under the choice it was started for, not under the present one.
  dialog.choices.camos = {CamoSchemeId{0}, CamoSchemeId{1}};
  frame();
  EXPECT_EQ(measuring.size(), 2U) << "one job at a time";
  // 161000 and 91560 make 252560, the size expected when this choice returns at the end of the
  // test.
  ASSERT_TRUE(measuring[1].sender->send(me::SizeEstimate{161000, 91560}));
  frame();
  ASSERT_EQ(measuring.size(), 3U) << "the waiting choice is measured next";
  EXPECT_EQ(measuring[2].key.camos.size(), 2U);
  // Dropping the sender closes the channel. The dialog must remember this choice as failed, or it
  // would start a new job on each frame.
  measuring[2].sender.reset();  // a job that ends without a size
  frame();
  frame();
  EXPECT_EQ(measuring.size(), 3U) << "a failed choice is not measured again";
  EXPECT_FALSE(drawn("Estimated file size: " + armor_common::model_export::format_size(161560)));

  // Goes back to two choices already measured. Both sizes must come from what the dialog stored,
  // with the count of jobs still at three.
  dialog.choices.camos = {CamoSchemeId{1}};
  frame();
  EXPECT_TRUE(drawn("Estimated file size: " + armor_common::model_export::format_size(252560)));
  dialog.choices.camos.clear();
  frame();
  EXPECT_TRUE(drawn("Estimated file size: " + armor_common::model_export::format_size(161560)));
  EXPECT_EQ(measuring.size(), 3U) << "measured choices are not measured again";
}

TEST_F(ExportDialogBody, ExportStartsOnceAndTheDialogWaitsGreyed) {
  load({camo(0, "A")});
  // An empty result means that no size model could be made, which is a state of its own and not an
  // endless wait.
  ASSERT_TRUE(size_sender->send(std::nullopt));
  frame();
  frame();
  EXPECT_TRUE(std::holds_alternative<av::SizeModelUnavailable>(dialog.size_model));
  EXPECT_FALSE(drawn("Estimated file size:")) << "no size model: no estimate";
  EXPECT_TRUE(drawn("These 3D models and textures are IP of Halvorn and any usage of these models should be in"));

  dialog.choices.texture_res = av::TextureResolution::Px1024;
  dialog.choices.camos = {CamoSchemeId{0}};
  dialog.ship_name = "Sample %{ship}";  // filled once: a name that looks like a placeholder stays as it is
  const auto action = click("Export");
  const auto* exported = std::get_if<ExportDialogExport>(&action);
  ASSERT_TRUE(exported);
  // The chosen resolution and the single scheme must arrive in the settings handed to the caller,
  // here as a largest side of 1024 and that scheme's ID.
  EXPECT_EQ(exported->settings.texture_request, me::TextureRequest::max_dimension(1024));
  EXPECT_EQ(exported->settings.camo, me::CamoChoice(CamoSchemeId{0}));
  // The dialog notes the running export within the same click, so the very next frame is already
  // greyed.
  ASSERT_TRUE(dialog.export_job);
  frame();
  EXPECT_TRUE(drawn("Exporting Sample %{ship}..."));
  EXPECT_TRUE(drawn("Close"));
  EXPECT_FALSE(drawn("Cancel"));
  EXPECT_TRUE(std::holds_alternative<ExportDialogKeepOpen>(click("Export"))) << "Export twice is impossible";
  EXPECT_TRUE(std::holds_alternative<ExportDialogKeepOpen>(click("Mesh"))) << "the controls take no input";
  EXPECT_EQ(dialog.choices.contents, av::ExportContents::MeshAndArmor);
  // Closing stays possible while the export runs, and the button now reads "Close" instead of
  // "Cancel".
  EXPECT_TRUE(std::holds_alternative<ExportDialogClose>(click("Close")));
}

}  // namespace
