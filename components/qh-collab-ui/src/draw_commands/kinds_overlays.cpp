#include "kinds.hpp"

namespace qh_collab_ui::kinds {

void paint(const Cmd::ScoreBar& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}
void paint(const Cmd::TeamAdvantage& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}
void paint(const Cmd::Timer& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}
void paint(const Cmd::PreBattleCountdown& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}
void paint(const Cmd::KillFeed& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}
void paint(const Cmd::ChatPanel& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}
void paint(const Cmd::BattleResult& /*c*/, const PaintInputs& /*in*/, ShapeList& /*out*/) {}

}  // namespace qh_collab_ui::kinds
