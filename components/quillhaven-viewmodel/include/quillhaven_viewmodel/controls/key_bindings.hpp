#pragma once
// The game's key bindings for watching replays, read from its command scheme
// (system/data/commands.scheme.xml) into titled sections with labels such as "Ctrl + Shift + Space".

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillhaven_viewmodel::controls {

struct KeyBinding {
  std::string name;     // from the command's tag: CMD_FREE_CURSOR gives "Free Cursor"
  std::string context;  // the command's "context" attribute
  std::string primary;  // never empty
  std::optional<std::string> secondary;
  friend bool operator==(const KeyBinding&, const KeyBinding&) = default;
};

struct KeyBindingSection {
  std::vector<KeyBinding> bindings;  // in document order
  std::string_view title;            // "Replay Controls", "Spectator / Dead", ...
};

// Sections in a fixed order, empty ones left out. Never fails: bytes that are not UTF-8 are read
// lossily, and a document that does not parse (or declares a document type) gives no sections.
std::vector<KeyBindingSection> parse_replay_key_bindings(std::span<const std::byte> bytes);
std::vector<KeyBindingSection> parse_replay_key_bindings(std::string_view bytes);

}  // namespace quillhaven_viewmodel::controls
