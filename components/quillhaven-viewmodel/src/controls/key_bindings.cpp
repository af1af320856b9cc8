/*
 * Reads key bindings from an XML document and groups them into titled sections for display.
 * parse_replay_key_bindings repairs the text, parses it, finds the command elements, and sorts
 * each one into a section by its context attribute. slot_label turns a key with its modifiers into
 * readable text, and display_name does the same for the command tag. Input that cannot be parsed
 * gives an empty list rather than an error.
 */
#include "quillhaven_viewmodel/controls/key_bindings.hpp"

#include "krev_core/unicode.hpp"
#include "krev_core/utf8.hpp"

#include <array>
#include <utility>

#include <pugixml.hpp>

namespace quillhaven_viewmodel::controls {
namespace {

// Pairs a context value with its section title. The order here is also the order of the sections
// in the result, and the positions index the per-section lists.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kSections = {{
    {"replay", "Replay Controls"},
    {"dead", "Spectator / Dead"},
    {"freeCam", "Free Camera"},
    {"battle", "Battle / HUD"},
    {"default", "General"},
}};
// Must stay equal to the position of the battle entry in kSections.
constexpr std::size_t kBattleSection = 3;

// These contexts have no section of their own; the camera commands listed below are placed under
// battle when they appear in one of them, and other commands there are dropped.
constexpr std::array<std::string_view, 4> kCameraContexts = {"alive", "cursor", "ship", "sound"};
constexpr std::array<std::string_view, 4> kCameraCommands = {"CMD_ART_CAMERA", "CMD_FREE_CURSOR", "CMD_SWITCH_CAMERA",
                                                             "CMD_OBSERVE_CAMERA"};
constexpr std::array<std::string_view, 5> kLeftOut = {"CMD_VOICE_CHAT_TALK", "CMD_ENABLE_BATTLE_CHAT",
                                                      "CMD_QUICK_COMMANDS_WINDOW", "CMD_DIVISION_INVITATION_ACCEPT",
                                                      "CMD_DIVISION_INVITATION_DECLINE"};

// Left and right variants share one label, because a modifier is shown without its side. A
// modifier key bound by itself is looked up in kKeyNames instead.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kModifiers = {{
    {"KEY_LCONTROL", "Ctrl"},
    {"KEY_RCONTROL", "Ctrl"},
    {"KEY_LSHIFT", "Shift"},
    {"KEY_RSHIFT", "Shift"},
    {"KEY_LALT", "Alt"},
    {"KEY_RALT", "Alt"},
}};

// Holds only keys whose label differs from what prefix stripping in slot_label would give; a key
// such as KEY_F1 needs no entry.
constexpr std::array<std::pair<std::string_view, std::string_view>, 32> kKeyNames = {{
    {"KEY_TAB", "Tab"},          {"KEY_END", "End"},
    {"KEY_HOME", "Home"},        {"KEY_PGUP", "PgUp"},
    {"KEY_PGDN", "PgDn"},        {"KEY_INSERT", "Ins"},
    {"KEY_DELETE", "Del"},       {"KEY_BACKSPACE", "Backspace"},
    {"KEY_RETURN", "Enter"},     {"KEY_NUMPADENTER", "Numpad Enter"},
    {"KEY_ESCAPE", "Esc"},       {"KEY_SPACE", "Space"},
    {"KEY_LSHIFT", "LShift"},    {"KEY_LCONTROL", "LCtrl"},
    {"KEY_LALT", "LAlt"},        {"KEY_LBRACKET", "["},
    {"KEY_UPARROW", "Up"},       {"KEY_DOWNARROW", "Down"},
    {"KEY_LEFTARROW", "Left"},   {"KEY_RIGHTARROW", "Right"},
    {"KEY_LEFTMOUSE", "LMB"},    {"KEY_RIGHTMOUSE", "RMB"},
    {"KEY_MIDDLEMOUSE", "MMB"},  {"KEY_ADD", "Num +"},
    {"KEY_NUMPADMINUS", "Num -"}, {"KEY_NUMPADPERIOD", "Num ."},
    {"KEY_COMMA", ","},          {"KEY_PERIOD", "."},
    {"KEY_MINUS", "-"},          {"KEY_EQUALS", "="},
    {"KEY_GRAVE", "`"},          {"KEY_RBRACKET", "]"},
}};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& list, std::string_view value) {
  for (const auto item : list)
    if (item == value) return true;
  return false;
}

template <std::size_t N>
std::optional<std::string_view> look_up(const std::array<std::pair<std::string_view, std::string_view>, N>& table,
                                        std::string_view key) {
  for (const auto& [k, v] : table)
    if (k == key) return v;
  return std::nullopt;
}

// Treats a missing or empty element as KEY_NULL, the same as an explicit unbound key. The view
// points into the parsed document and is valid only while that lives.
std::string_view child_text(const pugi::xml_node& slot, const char* name) {
  const pugi::xml_node element = slot.child(name);
  const char* text = element.text().get();
  if (!element || *text == '\0') return "KEY_NULL";
  return text;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Builds a label such as Ctrl + Num 5 from the key KEY_NUMPAD5 and the modifier KEY_LCONTROL. An
// unbound key gives an empty label even if modifiers are present.
std::string slot_label(const pugi::xml_node& slot) {
  const std::string_view key = child_text(slot, "KEY");
  const std::string_view mods = child_text(slot, "MODS");
  if (key.empty() || key == "KEY_NULL") return {};

  std::string label;
  for (std::size_t pos = 0; pos < mods.size();) {
    while (pos < mods.size() && is_space(mods[pos])) ++pos;
    std::size_t end = pos;
    while (end < mods.size() && !is_space(mods[end])) ++end;
    if (end > pos) {
      // Modifiers are separated by whitespace; names not in the table are left out of the label.
      if (auto modifier = look_up(kModifiers, mods.substr(pos, end - pos))) {
        label += *modifier;
        label += " + ";
      }
    }
    pos = end;
  }

  // The table must be tried before the generic NUMPAD rule, or KEY_NUMPADMINUS would read Num
  // MINUS instead of Num -.
  if (auto named = look_up(kKeyNames, key)) {
    label += *named;
  } else {
    std::string_view rest = key;
    if (rest.starts_with("KEY_")) rest.remove_prefix(4);
    if (rest.size() >= 6 && rest.starts_with("NUMPAD")) {
      label += "Num ";
      label += rest.substr(6);
    } else {
      label += rest;
    }
  }
  return label;
}

// Strips a known prefix and turns the underscore-separated rest into capitalised words:
// CMD_REPLAY_SPEED_UP becomes Speed Up.
std::string display_name(std::string_view tag) {
  // The longer prefixes must be tested before plain CMD_, which would match as well and leave
  // Replay in the name.
  if (tag.size() >= 11 && tag.starts_with("CMD_REPLAY_")) {
    tag.remove_prefix(11);
  } else if (tag.size() >= 16 && tag.starts_with("CMD_FREE_CAMERA_")) {
    tag.remove_prefix(16);
  } else if (tag.size() > 3 && (tag.starts_with("CMD_") || tag.starts_with("MAP_"))) {
    tag.remove_prefix(4);
  }
  std::string name;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(tag.find('_', start), tag.size());
    const std::string_view word = tag.substr(start, end - start);
    if (start != 0) name += ' ';
    if (!word.empty()) {
      // The first character may take several bytes, so it is measured and upper-cased as a whole;
      // the rest is lower-cased for ASCII letters only.
      const std::size_t first = krev_core::decode_utf8(word, 0).length;
      name += krev_core::to_upper_unicode(word.substr(0, first));
      for (const char c : word.substr(first)) name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (end == tag.size()) break;
    start = end + 1;
  }
  return name;
}

}  // namespace

std::vector<KeyBindingSection> parse_replay_key_bindings(std::string_view bytes) {
  // Invalid byte sequences are replaced first, so the parser can be told firmly that the input is
  // UTF-8.
  const std::string text = krev_core::utf8_lossy(bytes);
  pugi::xml_document document;
  // Parsing document type declarations lets one be seen and refused instead of silently skipped.
  const auto parsed = document.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_doctype,
                                           pugi::encoding_utf8);
  if (!parsed) return {};
  for (const pugi::xml_node node : document.children()) {
    if (node.type() == pugi::node_doctype) return {};
  }

  std::array<std::vector<KeyBinding>, kSections.size()> lists;
  pugi::xml_node container = document.find_node([](const pugi::xml_node& n) {
    return n.type() == pugi::node_element && std::string_view(n.name()) == "commands";
  });
  // Without a commands element, the top-level elements are themselves taken as the commands.
  if (!container) container = document;

  for (const pugi::xml_node command : container.children()) {
    if (command.type() != pugi::node_element) continue;
    const pugi::xml_attribute context_attribute = command.attribute("context");
    if (!context_attribute) continue;
    const std::string_view tag = command.name();
    const std::string_view context = context_attribute.value();
    // The first test matches anywhere in the tag, while kLeftOut needs the exact name.
    if (tag.find("REPLAY_UTILS") != std::string_view::npos || one_of(kLeftOut, tag)) continue;

    std::optional<std::size_t> section;
    for (std::size_t i = 0; i < kSections.size(); ++i) {
      if (kSections[i].first == context) section = i;
    }
    // An exact context match wins; the camera rule is only a fallback.
    if (!section && one_of(kCameraContexts, context) && one_of(kCameraCommands, tag)) section = kBattleSection;
    if (!section) continue;

    std::string first;
    std::string second;
    for (const pugi::xml_node slot : command.children()) {
      if (slot.type() != pugi::node_element) continue;
      const std::string_view slot_name = slot.name();
      if (slot_name == "VALUE1") {
        first = slot_label(slot);
      } else if (slot_name == "VALUE2") {
        second = slot_label(slot);
      }
    }
    // A command with neither slot bound is not listed.
    if (first.empty() && second.empty()) continue;
    // The first slot is preferred, and a binding found only in the second is promoted to primary.
    // The context is copied because the document is destroyed on return.
    KeyBinding binding{display_name(tag), std::string(context), first.empty() ? second : first, std::nullopt};
    // Two slots with the same label are shown once; a promoted second slot is also caught here, as
    // it equals the primary.
    if (!second.empty() && second != binding.primary) binding.secondary = second;
    lists[*section].push_back(std::move(binding));
  }

  std::vector<KeyBindingSection> sections;
  for (std::size_t i = 0; i < kSections.size(); ++i) {
    // Sections without bindings are left out.
    if (!lists[i].empty()) sections.push_back({std::move(lists[i]), kSections[i].second});
  }
  return sections;
}

std::vector<KeyBindingSection> parse_replay_key_bindings(std::span<const std::byte> bytes) {
  return parse_replay_key_bindings(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace quillhaven_viewmodel::controls
