/*
 * Declares one overload set, `paint`, in which the type of the command picks the painter when the
 * call is compiled. An overload takes the command and the shared inputs as const references and
 * returns nothing, so whatever it draws goes into `out`. Where commands overlap on screen, the
 * result therefore depends on the order in which the caller runs them. A new kind needs its own
 * overload here and a definition in one of the files named below.
 */
#pragma once
// The painters of the command kinds, one function per kind group, dispatched by `paint_draw_commands`.

#include "qh_collab_ui/draw_commands/painter.hpp"

namespace qh_collab_ui::kinds {

using Cmd = DrawCommand;

// Kinds 1 to 8 (kinds_ships.cpp).
void paint(const Cmd::ShellHead& c, const PaintInputs& in, ShapeList& out);
void paint(const Cmd::ShellTracerFaded& c, const PaintInputs& in, ShapeList& out);
void paint(const Cmd::ShellHeadFaded& c, const PaintInputs& in, ShapeList& out);
void paint(const Cmd::TorpedoDot& c, const PaintInputs& in, ShapeList& out);
void paint(const Cmd::SmokePuff& c, const PaintInputs& in, ShapeList& out);
void paint(const Cmd::ShipIcon& c, const PaintInputs& in, ShapeList& out);
void paint(const Cmd::HealthBar& c, const PaintInputs& in, ShapeList& out);
void paint(const Cmd::DeadShipIcon& c, const PaintInputs& in, ShapeList& out);
// Kinds 9 to 20 (kinds_zones.cpp).
void paint(const Cmd::BuffZoneCircle& c, const PaintInputs& in, ShapeList& out);
void paint(const Cmd::CapturePointCircle& c, const PaintInputs& in, ShapeList& out);
void paint(const Cmd::DirectionLine& c, const PaintInputs& in, ShapeList& out);
void paint(const Cmd::BuildingIcon& c, const PaintInputs& in, ShapeList& out);
void paint(const Cmd::ZoneDisc& c, const PaintInputs& in, ShapeList& out);
void paint(const Cmd::PlaneIcon& c, const PaintInputs& in, ShapeList& out);
void paint(const Cmd::ConsumableRange& c, const PaintInputs& in, ShapeList& out);
void paint(const Cmd::PatrolZoneDisc& c, const PaintInputs& in, ShapeList& out);
void paint(const Cmd::ConsumableIcons& c, const PaintInputs& in, ShapeList& out);
void paint(const Cmd::RangeCircle& c, const PaintInputs& in, ShapeList& out);
void paint(const Cmd::Trail& c, const PaintInputs& in, ShapeList& out);
void paint(const Cmd::BuffPanel& c, const PaintInputs& in, ShapeList& out);
// Kinds 21 to 27 (kinds_overlays.cpp).
void paint(const Cmd::ScoreBar& c, const PaintInputs& in, ShapeList& out);
// The definition has an empty body, so this command adds no shapes; the overload still lets a call
// with this type compile.
void paint(const Cmd::TeamAdvantage& c, const PaintInputs& in, ShapeList& out);
// Leaves `out` untouched until the elapsed time is above zero.
void paint(const Cmd::Timer& c, const PaintInputs& in, ShapeList& out);
// Shares its centred title layout with the `BattleResult` painter, so a change to that layout
// shows in both.
void paint(const Cmd::PreBattleCountdown& c, const PaintInputs& in, ShapeList& out);
// Shows at most the first five entries of the command.
void paint(const Cmd::KillFeed& c, const PaintInputs& in, ShapeList& out);
// A command without lines draws nothing, not even the panel's background.
void paint(const Cmd::ChatPanel& c, const PaintInputs& in, ShapeList& out);
void paint(const Cmd::BattleResult& c, const PaintInputs& in, ShapeList& out);
// Kinds 28 to 30 (kinds_stats.cpp).
void paint(const Cmd::SidePanelBackground& c, const PaintInputs& in, ShapeList& out);
void paint(const Cmd::ShipCard& c, const PaintInputs& in, ShapeList& out);
void paint(const Cmd::DamagePanel& c, const PaintInputs& in, ShapeList& out);
// Kinds 0 and 31 to 34 (kinds_panels.cpp).
void paint(const Cmd::ShellTracer& c, const PaintInputs& in, ShapeList& out);
void paint(const Cmd::RibbonPanel& c, const PaintInputs& in, ShapeList& out);
void paint(const Cmd::EventFeed& c, const PaintInputs& in, ShapeList& out);
void paint(const Cmd::TeamRoster& c, const PaintInputs& in, ShapeList& out);
void paint(const Cmd::Shape& c, const PaintInputs& in, ShapeList& out);

}  // namespace qh_collab_ui::kinds
