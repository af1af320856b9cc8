#pragma once
// Puts the replay inspector tab into the program: its body in the main dock, its file questions through the
// program's picker, its re-queue through the background parser's channel and its tactics boards through the
// session steps.

#include "quillhaven/ui/inspector/listing/listing_view.hpp"
#include "quillhaven/ui/inspector/replay_tab/replay_tab.hpp"

#include <memory>

namespace quillhaven::app::shell {
class App;
}
namespace quillhaven::replay::session_steps {
struct SessionSteps;
}

namespace quillhaven::ui::inspector::replay_tab {

// Fills `app.main_tabs.bodies.replay_workspace` and returns the ports it uses, so that later wiring (the
// battle view of an opened replay, `details_view`) can be added to them.
std::shared_ptr<ReplayTabPorts> install_replay_tab(app::shell::App& app,
                                                   std::shared_ptr<replay::session_steps::SessionSteps> session,
                                                   listing::ListingViewPorts listing_ports);

}  // namespace quillhaven::ui::inspector::replay_tab
