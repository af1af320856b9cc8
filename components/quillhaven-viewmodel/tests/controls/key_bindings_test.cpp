/*
 * Feeds small XML scheme documents to the key binding parser and checks the sections that come
 * back. The helpers nest into each other: slots go into a command, commands into a scheme, and
 * only_binding parses the result when a single binding is expected. Between them the tests cover
 * which commands are kept, how keys and modifiers become labels, how tags become names, the order
 * of sections and the treatment of broken documents. The last test reads a scheme from disk.
 */
#include "quillhaven_viewmodel/controls/key_bindings.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "qh_test_paths/paths.hpp"

namespace quillhaven_viewmodel::controls {
namespace {

// One command of `context` with the given slots, inside a scheme document.
std::string scheme(std::string_view commands) {
  return "<?xml version=\"1.0\"?>\n<scheme><commands>" + std::string(commands) + "</commands></scheme>";
}

std::string slot(std::string_view name, std::string_view key, std::string_view mods = "") {
  std::string out = "<" + std::string(name) + "><KEY>" + std::string(key) + "</KEY>";
  // Without modifiers the MODS element is left out entirely, which is a different input from a
  // MODS element holding KEY_NULL.
  if (!mods.empty()) out += "<MODS>" + std::string(mods) + "</MODS>";
  return out + "</" + std::string(name) + ">";
}

std::string command(std::string_view tag, std::string_view context, std::string_view slots) {
  return "<" + std::string(tag) + " context=\"" + std::string(context) + "\">" + std::string(slots) + "</" +
         std::string(tag) + ">";
}

// The one binding of a scheme with one command, or none.
std::optional<KeyBinding> only_binding(const std::string& xml) {
  const auto sections = parse_replay_key_bindings(xml);
  if (sections.empty()) return std::nullopt;
  EXPECT_EQ(sections.size(), 1U);
  EXPECT_EQ(sections[0].bindings.size(), 1U);
  return sections[0].bindings[0];
}

TEST(KeyBindings, CameraCommandOfAnotherContextGoesToBattle) {
  const auto sections = parse_replay_key_bindings(
      scheme(command("CMD_FREE_CURSOR", "ship", slot("VALUE1", "KEY_LEFTMOUSE", "KEY_LCONTROL"))));
  ASSERT_EQ(sections.size(), 1U);
  EXPECT_EQ(sections[0].title, "Battle / HUD");
  EXPECT_EQ(sections[0].bindings,
            (std::vector<KeyBinding>{{"Free Cursor", "ship", "Ctrl + LMB", std::nullopt}}));
  // The same command under "map" is dropped, so the exception for camera commands does not cover
  // every context. The next two are dropped because of their tags, although "battle" and "replay"
  // are contexts that do get sections.
  EXPECT_FALSE(only_binding(scheme(command("CMD_FREE_CURSOR", "map", slot("VALUE1", "KEY_W")))));
  EXPECT_FALSE(only_binding(scheme(command("CMD_ENABLE_BATTLE_CHAT", "battle", slot("VALUE1", "KEY_W")))));
  EXPECT_FALSE(only_binding(scheme(command("CMD_REPLAY_UTILS_X", "replay", slot("VALUE1", "KEY_W")))));
  EXPECT_FALSE(only_binding(scheme("<CMD_X><VALUE1><KEY>KEY_W</KEY></VALUE1></CMD_X>")));  // no context
}

TEST(KeyBindings, PrimaryAndSecondaryLabels) {
  struct Case {
    std::string slots;
    // No primary label means that no binding at all is expected for the slots.
    std::optional<std::string> primary;
    std::optional<std::string> secondary;
  };
  // An unbound first slot lets the second become primary, and a second slot with the same label as
  // the first is not repeated. Left and right Alt share one label, so both together read "Alt +
  // Alt", and the double blank between them adds no empty modifier. A key without a label of its
  // own, such as KEY_RSHIFT, just loses its prefix; with a leading blank the prefix is not
  // recognised and the text stays whole.
  const std::vector<Case> cases{
      {slot("VALUE1", "KEY_NULL") + slot("VALUE2", "KEY_F"), "F", std::nullopt},
      {slot("VALUE1", "KEY_P") + slot("VALUE2", "KEY_P"), "P", std::nullopt},
      {slot("VALUE1", "KEY_P") + slot("VALUE2", "KEY_Q"), "P", "Q"},
      {slot("VALUE1", "KEY_NULL") + slot("VALUE2", "KEY_NULL"), std::nullopt, std::nullopt},
      {"<VALUE1><MODS>KEY_LALT</MODS></VALUE1>", std::nullopt, std::nullopt},
      {slot("VALUE1", "KEY_SPACE", "KEY_LCONTROL KEY_LSHIFT"), "Ctrl + Shift + Space", std::nullopt},
      {slot("VALUE1", "KEY_1", "KEY_RALT  KEY_LALT"), "Alt + Alt + 1", std::nullopt},
      {slot("VALUE1", "KEY_W", "KEY_NULL"), "W", std::nullopt},
      {slot("VALUE1", "KEY_NUMPAD5"), "Num 5", std::nullopt},
      {slot("VALUE1", "KEY_NUMPADENTER"), "Numpad Enter", std::nullopt},
      {slot("VALUE1", "KEY_RSHIFT"), "RSHIFT", std::nullopt},
      {slot("VALUE1", "F1"), "F1", std::nullopt},
      {slot("VALUE1", " KEY_W"), " KEY_W", std::nullopt},
      {slot("VALUE1", "KEY_GRAVE"), "`", std::nullopt},
      {slot("VALUE1", "KEY_A") + slot("VALUE1", "KEY_B"), "B", std::nullopt},  // the later slot counts
  };
  for (const Case& c : cases) {
    const auto binding = only_binding(scheme(command("CMD_X", "default", c.slots)));
    EXPECT_EQ(binding.has_value(), c.primary.has_value()) << c.slots;
    // A mismatch was already reported by the line above; this only avoids reading an empty
    // optional.
    if (!binding || !c.primary) continue;
    EXPECT_EQ(binding->primary, *c.primary) << c.slots;
    EXPECT_EQ(binding->secondary, c.secondary) << c.slots;
  }
}

TEST(KeyBindings, NamesDropThePrefixAndCapitaliseWords) {
  // The longest fitting prefix goes: CMD_REPLAY_NEXT_FRAME loses CMD_REPLAY_ and not just CMD_.
  // The empty word in CMD_A__B survives as a second blank, and CMD without an underscore is no
  // prefix, so it stays as the name.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"CMD_ART_CAMERA", "Art Camera"},     {"CMD_REPLAY_NEXT_FRAME", "Next Frame"},
      {"MAP_ZOOM_IN", "Zoom In"},           {"CMD_FREE_CAMERA_MOVE_UP", "Move Up"},
      {"CMD_A__B", "A  B"},                 {"CMD", "Cmd"}};
  for (const auto& [tag, name] : cases) {
    const auto binding = only_binding(scheme(command(tag, "default", slot("VALUE1", "KEY_W"))));
    ASSERT_TRUE(binding) << tag;
    EXPECT_EQ(binding->name, name) << tag;
  }
}

TEST(KeyBindings, SectionsInFixedOrder) {
  // The commands are written in exactly the reverse of the expected order, so sections that merely
  // followed the document would fail.
  const auto sections = parse_replay_key_bindings(scheme(command("CMD_G", "default", slot("VALUE1", "KEY_G")) +
                                                         command("CMD_B", "battle", slot("VALUE1", "KEY_B")) +
                                                         command("CMD_F", "freeCam", slot("VALUE1", "KEY_F")) +
                                                         command("CMD_D", "dead", slot("VALUE1", "KEY_D")) +
                                                         command("CMD_R", "replay", slot("VALUE1", "KEY_R"))));
  std::vector<std::string_view> titles;
  for (const auto& section : sections) titles.push_back(section.title);
  EXPECT_EQ(titles, (std::vector<std::string_view>{"Replay Controls", "Spectator / Dead", "Free Camera",
                                                   "Battle / HUD", "General"}));
}

TEST(KeyBindings, MalformedOrDoctypeDocumentsGiveNothing) {
  EXPECT_TRUE(parse_replay_key_bindings("<commands><CMD_X context=\"default\">").empty());
  // The command inside is well formed and would give a binding; the DOCTYPE alone makes the parser
  // refuse the document.
  EXPECT_TRUE(parse_replay_key_bindings("<!DOCTYPE commands><commands>" +
                                        command("CMD_X", "default", slot("VALUE1", "KEY_W")) + "</commands>")
                  .empty());
  // Without a commands element only the top-level element itself can be a command.
  EXPECT_TRUE(parse_replay_key_bindings("<scheme>" + command("CMD_X", "default", slot("VALUE1", "KEY_W")) +
                                        "</scheme>")
                  .empty());
  // Here the command is itself the top-level element, so it is found without a commands element
  // around it.
  EXPECT_TRUE(only_binding(command("CMD_X", "default", slot("VALUE1", "KEY_W"))));
  // Invalid UTF-8 is read lossily.
  const auto lossy = only_binding(scheme(command("CMD_X", "default", slot("VALUE1", "KEY_\xff"))));
  ASSERT_TRUE(lossy);
  // These three bytes are U+FFFD in UTF-8, the replacement for the invalid \xff, left after KEY_
  // is removed.
  EXPECT_EQ(lossy->primary, "\xEF\xBF\xBD");
}

TEST(KeyBindings, ReadsTheCorpusScheme) {
  std::ifstream file(qh_test_paths::source_dir() /
                     "components/quillhaven-viewmodel/fuzz/corpus/replay-key-bindings/scheme.xml");
  std::stringstream text;
  text << file.rdbuf();
  const auto sections = parse_replay_key_bindings(text.str());
  // This has to be an ASSERT: if the file could not be read, the text would be empty and the
  // indexing below would run past the end.
  ASSERT_EQ(sections.size(), 2U);
  EXPECT_EQ(sections[0].bindings[0], (KeyBinding{"Next Frame", "replay", "Shift + Right", std::nullopt}));
  EXPECT_EQ(sections[1].bindings[0], (KeyBinding{"Free Cursor", "ship", "Ctrl + LMB", "Num 5"}));
}

}  // namespace
}  // namespace quillhaven_viewmodel::controls
