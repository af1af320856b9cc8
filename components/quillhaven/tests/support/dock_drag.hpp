#pragma once
// Where the main dock drew each tab header, and a header dragged onto another area's edge as a user does.

#include "quillhaven/app/dock/widget.hpp"
#include "quillhaven/state/tabs/app_tab.hpp"

#include <imgui.h>

#include <map>
#include <memory>

namespace qh_test {

// The application's own viewer, keeping where each header was drawn, by tab kind.
class RecordingViewer final : public quillhaven::app::dock::ForwardingViewer<quillhaven::state::tabs::AppTab> {
 public:
  using AppTab = quillhaven::state::tabs::AppTab;
  explicit RecordingViewer(std::unique_ptr<quillhaven::app::dock::TabViewer<AppTab>> inner)
      : ForwardingViewer(*inner), owned_(std::move(inner)) {}
  void header_drawn(const AppTab& tab, const quillhaven::state::dock::Rect& rect) override {
    inner_.header_drawn(tab, rect);
    headers[static_cast<int>(tab.kind)] = rect;
  }
  std::map<int, quillhaven::state::dock::Rect> headers;

 private:
  std::unique_ptr<quillhaven::app::dock::TabViewer<AppTab>> owned_;
};

// Presses on the middle of `header` and moves in four frames to 20 px inside the right edge of `area`, the
// button held; `frame(pointer, button_down)` runs one frame. Returns where the pointer stopped, not yet
// released.
template <class Frame>
ImVec2 drag_onto_right_edge(const quillhaven::state::dock::Rect& header, const quillhaven::state::dock::Rect& area,
                            Frame&& frame) {
  const ImVec2 grab{(header.min.x + header.max.x) / 2, (header.min.y + header.max.y) / 2};
  const ImVec2 edge{area.max.x - 20, (area.min.y + area.max.y) / 2};
  frame(grab, false);
  frame(grab, true);
  for (int step = 1; step <= 4; ++step) {
    frame(ImVec2{grab.x + (edge.x - grab.x) * step / 4, grab.y + (edge.y - grab.y) * step / 4}, true);
  }
  return edge;
}

}  // namespace qh_test
