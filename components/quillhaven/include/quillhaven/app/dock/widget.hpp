#pragma once
// The dock widget: draws a `DockLayout` inside the current ImGui region as tab bars in split areas.
// Tabs can be re-ordered and dragged onto another area or an area's edge (which splits it); splitters
// resize. The widget is a template over the tab type; its drawing code lives in widget_impl.hpp, which
// only the few files that show a dock include (it pulls in ImGui).

#include "quillhaven/state/dock/layout.hpp"

#include <cstdint>
#include <string>

namespace quillhaven::app::dock {

// What the dock asks of the tabs it shows. Called on the GUI thread while the dock draws.
template <class Tab>
class TabViewer {
 public:
  virtual ~TabViewer() = default;
  // The header text (an icon glyph, a blank and the text, or just a text). Must be stable across frames
  // for the same tab apart from its wording; the widget keys headers by the tab's position and `id`.
  virtual std::string title(Tab& tab) = 0;
  // A value that tells tabs apart when titles repeat; by default 0.
  virtual std::uint64_t id(const Tab&) { return 0; }
  // Names the state ImGui keeps for a tab's body (its scroll, table column widths): a tab keeps it when it
  // moves to another area, so the first frame after a split already draws at the measured sizes. Tabs with
  // equal keys are told apart by their order; by default `id`.
  virtual std::uint64_t body_key(const Tab& tab) { return id(tab); }
  // Draws the body of the active tab of an area.
  virtual void ui(Tab& tab) = 0;
  // Closeable tabs show a close button and close on a middle click.
  virtual bool closeable(const Tab&) { return true; }
  // Asked before a closeable tab leaves; false keeps it.
  virtual bool on_close(Tab&) { return true; }
  // Draws the header's context menu (right click); a viewer that draws nothing shows none.
  virtual void context_menu(Tab&) {}
  // Told the rectangle of every header drawn this frame, in drawing order, before any body is drawn.
  virtual void header_drawn(const Tab&, const state::dock::Rect&) {}
  // Colours pushed around one header (ImGuiCol values and RGBA); none by default.
  struct HeaderStyle {
    struct Colour {
      int slot = 0;            // an ImGuiCol value
      std::uint32_t rgba = 0;  // IM_COL32 packing
    };
    Colour colours[8]{};
    int count = 0;
  };
  virtual HeaderStyle header_style(const Tab&) { return {}; }
  // The add button at the end of an area's headers was pressed (with `DockOptions::show_add_buttons`).
  // The viewer adds what it wants after the pass, so the layout does not change while it is drawn.
  virtual void on_add(state::dock::SurfaceIndex, state::dock::NodeIndex) {}
};

// A viewer that hands every call to another one; derive from it to change one or two answers.
template <class Tab>
class ForwardingViewer : public TabViewer<Tab> {
 public:
  using typename TabViewer<Tab>::HeaderStyle;
  explicit ForwardingViewer(TabViewer<Tab>& inner) : inner_(inner) {}
  std::string title(Tab& tab) override { return inner_.title(tab); }
  std::uint64_t id(const Tab& tab) override { return inner_.id(tab); }
  std::uint64_t body_key(const Tab& tab) override { return inner_.body_key(tab); }
  void ui(Tab& tab) override { inner_.ui(tab); }
  bool closeable(const Tab& tab) override { return inner_.closeable(tab); }
  bool on_close(Tab& tab) override { return inner_.on_close(tab); }
  void context_menu(Tab& tab) override { inner_.context_menu(tab); }
  void header_drawn(const Tab& tab, const state::dock::Rect& rect) override { inner_.header_drawn(tab, rect); }
  HeaderStyle header_style(const Tab& tab) override { return inner_.header_style(tab); }
  void on_add(state::dock::SurfaceIndex surface, state::dock::NodeIndex node) override { inner_.on_add(surface, node); }

 protected:
  TabViewer<Tab>& inner_;
};

struct DockOptions {
  const char* id = "dock";         // ImGui id of the dock; two docks in one window need distinct ids
  bool show_close_buttons = true;  // off: no tab closes, neither by a button nor by a middle click
  bool draggable_tabs = true;      // re-order within a bar and drag onto another area or an edge
  bool allow_splits = true;        // edges of an area accept a dragged tab
  bool show_add_buttons = false;   // a "+" after each area's headers (`TabViewer::on_add`)
};

// What happened in one pass.
struct DockResult {
  bool layout_changed = false;  // order, split, fraction, active tab or a close
  bool tab_closed = false;
};

// Draws `layout`'s main surface in the rest of the current window's content region (other surfaces are
// not drawn). A layout that is not consistent or has unreachable nodes (`is_connected`) is not drawn and
// `layout_changed` stays false; the caller repairs it (`repair` in ops.hpp).
template <class Tab>
DockResult show_dock(state::dock::DockLayout<Tab>& layout, TabViewer<Tab>& viewer, const DockOptions& options = {});

}  // namespace quillhaven::app::dock
