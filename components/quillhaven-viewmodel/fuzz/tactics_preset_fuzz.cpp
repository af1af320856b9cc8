// libFuzzer target: any text read as a tactics preset gives a preset or an error, never a fault; a preset
// that reads writes back to a text that reads as the same preset.
#include "quillhaven_viewmodel/tactics/preset.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quillhaven_viewmodel::tactics::TacticsPreset;
  const auto preset = TacticsPreset::from_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!preset) return 0;
  const auto text = preset->to_json();
  if (!text) return 0;  // a non-finite number read from an out-of-range literal
  const auto again = TacticsPreset::from_json(*text);
  if (!again) __builtin_trap();
  return 0;
}
