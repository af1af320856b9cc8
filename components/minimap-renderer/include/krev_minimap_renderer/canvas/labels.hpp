#pragma once
// The built-in overlay texts of the frame canvas, replaceable by a translating provider.

#include <cstdint>
#include <string>
#include <variant>

namespace krev_minimap_renderer {

struct HudLabel {
  struct Outcome {
    std::uint8_t value = 0;  // 0 victory, 1 defeat, 2 draw
  };
  struct EndReason {
    std::variant<std::uint8_t, std::string> reason;  // a known finish reason or a free text
    friend bool operator==(const EndReason&, const EndReason&) = default;
  };
  struct BattleStartsIn {};
  struct Advantage {
    std::uint8_t level = 0;  // 0 absolute .. 3 weak
  };
  std::variant<Outcome, EndReason, BattleStartsIn, Advantage> kind;
};

// Shared between threads: implementations must be callable from any of them.
class LabelProvider {
 public:
  virtual ~LabelProvider() = default;
  virtual std::string text(const HudLabel& label) const = 0;
};

// The English texts.
class DefaultLabelProvider final : public LabelProvider {
 public:
  std::string text(const HudLabel& label) const override;
};

}  // namespace krev_minimap_renderer
