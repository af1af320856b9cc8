#include "quillhaven/collab/repaint/repaint_notifier.hpp"

#include <memory>
#include <utility>

namespace quillhaven::collab::repaint {

namespace {

struct Hold {
  util::ui_channel::GuiHandle gui;
  std::uint64_t viewport = 0;
  std::source_location site;
};

}  // namespace

RepaintNotifier repaint_notifier(util::ui_channel::GuiHandle gui, std::uint64_t viewport, std::source_location site) {
  // Every viewport is a window inside the one GUI window, so repainting the GUI shows `viewport`.
  auto hold = std::make_shared<const Hold>(Hold{std::move(gui), viewport, site});
  return [hold = std::move(hold)] {
    if (hold->gui) hold->gui->request_repaint(hold->site);
  };
}

}  // namespace quillhaven::collab::repaint
