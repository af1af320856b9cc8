/*
 * Checks the texts made from chat messages and what the chat view puts on the clipboard. Two forms
 * run through the tests: the stored line from chat_line, which keeps HTML references as they are
 * and ends in a newline, and the shown entry from shown_chat_entry, which decodes them and has no
 * newline. The first tests call the text functions directly on messages built by the helpers
 * below, or on a parsed sample battle. The last one draws the view in a headless ImGui and clicks
 * its buttons, so it also covers which form each button copies.
 */
#include "quillhaven/ui/inspector/panels/chat_view.hpp"

#include "../../../support/headless_imgui.hpp"
#include "../../../task/replay_parser/sample_build.hpp"
#include "quillhaven_i18n/translations.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

namespace quillhaven::ui::inspector::panels {
namespace {

// The username is fixed because the expected lines never contain it: the name in a line comes from
// the message's sender_name, and the player adds only the clan tag.
krev_battle_world::SharedPlayer player(std::string clan, bool bot = false) {
  krev_replays::analyzer::PlayerStateData state;
  state.username = "someone";
  state.clan = std::move(clan);
  state.is_bot = bot;
  return std::make_shared<krev_replays::analyzer::ReplayPlayer>(state, nullptr, 1);
}

ChatMessage message(std::string name, ChatChannel channel, std::string text, std::optional<std::uint32_t> relation,
                    krev_battle_world::SharedPlayer sender = nullptr) {
  ChatMessage m;
  m.sender_name = std::move(name);
  m.channel = std::move(channel);
  m.text = std::move(text);
  m.sender_relation = relation;
  m.sender_player = std::move(sender);
  return m;
}

TEST(ChatLines, StoredTextsWithTagAndChannel) {
  const std::pair<ChatMessage, std::string_view> cases[] = {
      {message("Ann", ChatChannel::Kind::Team, "go B", 1, player("ABC")), "[ABC] Ann (Team): go B\n"},
      {message("Ann", ChatChannel::Kind::Team, "go B", 1, player("")), "Ann (Team): go B\n"},
      {message("Bob", ChatChannel::Kind::Division, "x", 0), "Bob (Division): x\n"},
      {message("Sys", ChatChannel::Kind::System, "&lt;kept&gt;", std::nullopt), "Sys (System): &lt;kept&gt;\n"},
      {message("Cy", ChatChannel::unknown("clan"), "hi", 2), "Cy (Unknown(\"clan\")): hi\n"},
      {message("Cy", ChatChannel::unknown("a\"b\\\nc\x01\t\x7F\u0085\u00e9"), "hi", 2),
       "Cy (Unknown(\"a\\\"b\\\\\\nc\\u{1}\\t\\u{7f}\\u{85}\u00e9\")): hi\n"},
      {message("Cy", ChatChannel::unknown(""), "hi", 2), "Cy (Unknown(\"\")): hi\n"},
  };
  std::string all;
  std::vector<ChatMessage> messages;
  for (const auto& [m, line] : cases) {
    EXPECT_EQ(chat_line(m), line);
    all += line;
    messages.push_back(m);
  }
  // The lines are joined with no separator, since each one already carries its newline.
  EXPECT_EQ(chat_text(messages), all) << "Copy All and Save To File keep every stored line in order";
  EXPECT_EQ(chat_text({}), "");
}

// The sample battle sends one message on a channel whose name is not text: its line still says the channel
// is an unknown one.
TEST(ChatLines, TheSampleBattlesNamelessChannelIsWrittenAsUnknown) {
  auto replay = task::replay_parser::testing::open_sample(0);
  task::replay_parser::testing::FakeSession session;
  ASSERT_TRUE(
      task::replay_parser::parse_and_build_report(*replay, task::replay_parser::testing::sample_build_text(), session));
  const std::string text = chat_text(replay->battle_report->game_chat);
  // The leading newline in the searched text ties the match to the start of a line and means
  // another line must come before it.
  EXPECT_NE(text.find("\nWren (Unknown(\"\")): bad channel\n"), std::string::npos) << text;
}

TEST(ChatLines, ShownTextsDecodeReferencesLikeHtmlUnescape) {
  // Expected texts from CPython's html.unescape; a malformed reference keeps the stored text.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a &lt;b&gt; c", "a <b> c"}, {"&amp;amp;", "&amp;"},           {"&#60;3 &#x3C;3", "<3 <3"},
      {"&bogus; x", "&bogus; x"},   {"fish & chips", "fish & chips"},
  };
  // Decoding runs once, so "&amp;amp;" becomes "&amp;" and not "&". Only the message text is
  // decoded; the sender's name keeps its reference in both forms.
  for (const auto& [stored, shown] : cases) {
    const auto m = message("P&amp;Q", ChatChannel::Kind::Global, std::string(stored), 1, player("TAG"));
    const auto entry = shown_chat_entry(m, nullptr);
    EXPECT_EQ(entry.text, shown) << stored;
    EXPECT_EQ(entry.name, "P&amp;Q") << "names are never decoded";
    EXPECT_EQ(entry.copy_text, "[TAG] P&amp;Q (Global): " + std::string(shown));
    EXPECT_EQ(chat_line(m), "[TAG] P&amp;Q (Global): " + std::string(stored) + "\n");
  }
}

TEST(ChatLines, DefaultFileNameIsTypeScenarioMap) {
  BattleReport report;
  report.game_type = dovuzeruro::rpc::GameType::from_str("RandomBattle");
  report.scenario_name = "Domination";
  report.map_name = "Ocean";
  EXPECT_EQ(chat_file_name(report), "RandomBattle Domination Ocean - Game Chat.txt");
  // A map name may hold path separators. They may pass through chat_file_name, but the name that
  // save_request proposes must have none.
  report.map_name = "../x/../Ocean";
  const auto proposed = replay::timeline_view::save_request(chat_file_name(report)).proposed_name;
  EXPECT_EQ(proposed.find('/'), std::string::npos) << proposed;
}

TEST(ChatView, CopyAllPutsStoredLinesOnTheClipboardAndToasts) {
  quillhaven_i18n::set_current_locale("en");
  qh_test::HeadlessImGui gui(800, 600);
  auto report = std::make_shared<BattleReport>();
  report->game_chat = {message("Ann", ChatChannel::Kind::Team, "a &amp; b", 1, player("ABC")),
                       message("Bob", ChatChannel::Kind::Global, "hi", 2)};
  replay::timeline_view::Toasts toasts;
  std::vector<replay::timeline_view::FileRequest> asked;
  // Records each file request without ever answering it, so the test can show that copying opens
  // no file dialog.
  replay::timeline_view::AskFile ask = [&](replay::timeline_view::FileRequest request,
                                           replay::timeline_view::FileChosen) { asked.push_back(std::move(request)); };
  const std::shared_ptr<const BattleReport> shared = report;
  const auto draw = [&] { qh_test::in_plain_window([&] { game_chat_view(shared, toasts, nullptr, ask); }); };
  gui.click(draw, ImVec2(20, 17));  // Copy All, the first button of the tool row
  EXPECT_EQ(std::string(ImGui::GetClipboardText()), "[ABC] Ann (Team): a &amp; b\nBob (Global): hi\n");
  ASSERT_EQ(toasts.copy().size(), 1U);
  EXPECT_EQ(toasts.copy()[0].text, "Chat copied");
  EXPECT_TRUE(asked.empty());

  // The first entry's own copy button, shown while the pointer is over the entry, copies its shown text.
  ImGuiWindow* scroll = nullptr;
  // ImGui builds a child window's full name from its parent's name and an id, so the scroll area
  // is found by a part of its name.
  for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
    if (std::string_view(window->Name).find("game_chat_window_scroll") != std::string_view::npos) scroll = window;
  }
  ASSERT_NE(scroll, nullptr);
  // ContentRegionRect is in screen coordinates, so this is the right edge of the content on
  // screen.
  const float right = scroll->Pos.x + scroll->ContentRegionRect.Max.x - scroll->Pos.x;
  // The point lies 20 pixels left of that edge and 6 below the top of the scroll area, which is
  // over the first entry's copy button.
  gui.click(draw, ImVec2(right - 8.0F - 12.0F, scroll->Pos.y + 6.0F));
  // The shown form replaces the stored lines on the clipboard: "&amp;" is now "&" and there is no
  // trailing newline.
  EXPECT_EQ(std::string(ImGui::GetClipboardText()), "[ABC] Ann (Team): a & b");
  EXPECT_EQ(toasts.copy().size(), 1U) << "no toast for one message";
}

}  // namespace
}  // namespace quillhaven::ui::inspector::panels
