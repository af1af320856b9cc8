/*
 * Turns three dock layouts (main, stats and player tracker) into stored JSON text and back. One
 * template, DockForm, does the walking for all of them and is given a pair of functions for the
 * one part that differs, the tab. Writing goes down from surfaces to tree to nodes to tabs;
 * reading parses the text into a value tree first and then descends in the same shape. Field
 * tables tie the two directions together: a reader gets a field's position in its table and picks
 * the member from that number. The first error on the way down ends the whole read, so no partly
 * filled layout is returned.
 */
#include "quillhaven/db/stored_forms/dock_layout.hpp"

#include "krev_core/try.hpp"
#include "quillhaven/db/stored_forms/session_stats.hpp"
#include "quillhaven_config/settings/codecs.hpp"
#include "quillhaven_config/settings/stored_json.hpp"

#include <array>
#include <cmath>
#include <functional>
#include <limits>

namespace quillhaven::db::stored_forms {
namespace {

namespace stored = quillhaven_config::settings::stored;
using quillhaven_config::settings::PlayerTrackerSubTab;
using Result = std::expected<void, std::string>;

// The position of a name is the numeric value of the node's Kind: the writer indexes this table
// with the kind and the reader casts the found index back. Reordering either side alone would make
// stored text load as another kind.
constexpr std::string_view NODE_KINDS[] = {"Empty", "Leaf", "Vertical", "Horizontal"};
// Tied to the surface's Kind by position, just like NODE_KINDS.
constexpr std::string_view SURFACE_KINDS[] = {"Empty", "Main", "Window"};
constexpr stored::Field POS_FIELDS[] = {{"x", true}, {"y", true}};
constexpr stored::Field RECT_FIELDS[] = {{"min", true}, {"max", true}};
// The switch in read_node uses these positions, with "collapsed" handled by the default branch. A
// field added at the end would land in that default too, so the table and the switch must change
// together.
constexpr stored::Field LEAF_FIELDS[] = {{"rect", true},   {"viewport", true}, {"tabs", true},
                                         {"active", true}, {"scroll", true},   {"collapsed", true}};
constexpr stored::Field SPLIT_FIELDS[] = {
    {"rect", true}, {"fraction", true}, {"fully_collapsed", true}, {"collapsed_leaf_count", true}};
constexpr stored::Field TREE_FIELDS[] = {
    {"nodes", true}, {"focused_node", true}, {"collapsed", true}, {"collapsed_leaf_count", true}};
// Positions 0, 2, 3 and 4 are the values that may be absent and are stored as null; read_window
// depends on this order.
constexpr stored::Field WINDOW_FIELDS[] = {{"screen_rect", true}, {"dragged", true},         {"next_position", true},
                                           {"next_size", true},   {"expanded_height", true}, {"is_new", true},
                                           {"minimized", true}};
constexpr stored::Field SURFACE_FIELDS[] = {{"tree", true}, {"window", true}};
constexpr stored::Field LAYOUT_FIELDS[] = {{"surfaces", true}, {"focused_surface", true}};

void write_pos(stored::Writer& w, float x, float y) { w.begin_object().key("x").f32(x).key("y").f32(y).end_object(); }
void write_rect(stored::Writer& w, const state::dock::Rect& r) {
  w.begin_object().key("min");
  write_pos(w, r.min.x, r.min.y);
  w.key("max");
  write_pos(w, r.max.x, r.max.y);
  w.end_object();
}
// An unset index is stored as null, which read_optional_index turns back into an empty optional.
void write_index(stored::Writer& w, const auto& index) {
  if (index) {
    w.u64(index->value);
  } else {
    w.null();
  }
}

// A float from a number, or 0 from the null that a non-finite value was written as.
[[nodiscard]] std::expected<float, std::string> read_float(const stored::Value& v, std::string_view what) {
  if (v.is_null()) return 0.0f;
  const double d = KREV_TRY(stored::read_f64(v, what));
  // The test is written as a negated "<=" so that NaN, for which every comparison is false, is
  // refused as well. It must come before the cast, because converting a double beyond float's
  // range is undefined: 1e39 is an error here, while 0.1 passes and is rounded to a float.
  if (!(std::abs(d) <= std::numeric_limits<float>::max()))
    return std::unexpected("invalid value for `" + std::string(what) + "`");
  return static_cast<float>(d);
}
// Reads at 64 bits and checks the range before narrowing, so 2147483647 is accepted and 2147483648
// is an error rather than a wrapped negative count.
[[nodiscard]] std::expected<std::int32_t, std::string> read_i32(const stored::Value& v, std::string_view what) {
  const auto n = KREV_TRY(stored::read_i64(v, what));
  if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
    return std::unexpected("invalid value for `" + std::string(what) + "`: expected i32");
  return static_cast<std::int32_t>(n);
}
// The callback gets the field's position in POS_FIELDS, so 0 is x and 1 is y. An error inside it
// leaves the callback first and then, through the outer KREV_TRY, this function.
[[nodiscard]] std::expected<state::dock::Pos2, std::string> read_pos(const stored::Value& v) {
  state::dock::Pos2 p;
  KREV_TRY(stored::read_record(v, "Pos2", POS_FIELDS, [&](std::size_t i, const stored::Value& f) -> Result {
    (i == 0 ? p.x : p.y) = KREV_TRY(read_float(f, POS_FIELDS[i].name));
    return {};
  }));
  return p;
}
[[nodiscard]] std::expected<state::dock::Rect, std::string> read_rect(const stored::Value& v) {
  state::dock::Rect r;
  KREV_TRY(stored::read_record(v, "Rect", RECT_FIELDS, [&](std::size_t i, const stored::Value& f) -> Result {
    (i == 0 ? r.min : r.max) = KREV_TRY(read_pos(f));
    return {};
  }));
  return r;
}
// The index type is a template parameter so that node and surface indices stay distinct types
// while sharing one reader.
template <class Index>
[[nodiscard]] std::expected<std::optional<Index>, std::string> read_optional_index(const stored::Value& v,
                                                                                   std::string_view what) {
  if (v.is_null()) return std::nullopt;
  return Index{KREV_TRY(stored::read_u64(v, what))};
}

// A variant that carries a record: {"Name":{...}}; a unit variant: "Name".
[[nodiscard]] std::expected<std::pair<std::size_t, const stored::Value*>, std::string> read_kind(
    const stored::Value& v, std::span<const std::string_view> names, std::string_view type) {
  // An object whose single member is null does not count as carrying a record; it goes on to
  // read_variant and, if accepted there, comes back without a body.
  if (v.is_object() && v.members.size() == 1 && !v.members.front().second.is_null()) {
    const auto index = KREV_TRY(stored::variant_from_name(v.members.front().first, names));
    return std::pair{index, &v.members.front().second};
  }
  return std::pair{KREV_TRY(stored::read_variant(v, names, type)), nullptr};
}

// Holds the stored form of a dock for one tab type. The two functions must be inverses of each
// other, and write_tab has to put exactly one value into the writer, since it is called between
// the brackets of the tabs array. The methods are const and keep no state between calls, so one
// instance serves every layout of its type.
template <class Tab>
struct DockForm {
  std::function<void(stored::Writer&, const Tab&)> write_tab;
  std::function<std::expected<Tab, std::string>(const stored::Value&)> read_tab;

  void write_tree(stored::Writer& w, const state::dock::Tree<Tab>& tree) const {
    w.begin_object().key("nodes").begin_array();
    for (const auto& node : tree.nodes) {
      using Kind = typename state::dock::Node<Tab>::Kind;
      // Empty nodes are written out rather than skipped. Dropping one would move all later nodes
      // forward, and focused_node would then point at a different entry after loading.
      if (node.kind == Kind::Empty) {
        w.string("Empty");
        continue;
      }
      // Opens two objects, the outer one with the kind's name as its single key and the inner one
      // with the fields. This is the shape read_kind recognises as a variant with a record.
      w.begin_object().key(NODE_KINDS[static_cast<std::size_t>(node.kind)]).begin_object();
      if (node.kind == Kind::Leaf) {
        const auto& leaf = node.leaf;
        w.key("rect");
        write_rect(w, leaf.rect);
        w.key("viewport");
        write_rect(w, leaf.viewport);
        w.key("tabs").begin_array();
        for (const auto& tab : leaf.tabs) write_tab(w, tab);
        w.end_array();
        w.key("active").u64(leaf.active.value);
        w.key("scroll").f32(leaf.scroll);
        w.key("collapsed").boolean(leaf.collapsed);
      } else {
        // Vertical and Horizontal nodes both use the split record; the direction is kept solely in
        // the kind's name written above.
        const auto& split = node.split;
        w.key("rect");
        write_rect(w, split.rect);
        w.key("fraction").f32(split.fraction);
        w.key("fully_collapsed").boolean(split.fully_collapsed);
        w.key("collapsed_leaf_count").i64(split.collapsed_leaf_count);
      }
      // Closes the record and then the object that names the kind.
      w.end_object().end_object();
    }
    w.end_array().key("focused_node");
    write_index(w, tree.focused_node);
    w.key("collapsed").boolean(tree.collapsed);
    w.key("collapsed_leaf_count").i64(tree.collapsed_leaf_count);
    w.end_object();
  }

  // Cannot report failure: each part of a layout has a stored form, and absent optionals become
  // null.
  std::string write(const state::dock::DockLayout<Tab>& layout) const {
    stored::Writer w;
    w.begin_object().key("surfaces").begin_array();
    for (const auto& surface : layout.surfaces) {
      using Kind = typename state::dock::Surface<Tab>::Kind;
      // Keeps the place of an empty surface in the list, for the sake of focused_surface, as
      // write_tree does for nodes.
      if (surface.kind == Kind::Empty) {
        w.string("Empty");
        continue;
      }
      w.begin_object().key(SURFACE_KINDS[static_cast<std::size_t>(surface.kind)]).begin_object().key("tree");
      write_tree(w, surface.tree);
      // The window record is written for Main surfaces as well as Window ones, so both kinds share
      // a single set of fields and the reader needs no case for them.
      const auto& win = surface.window;
      w.key("window").begin_object().key("screen_rect");
      if (win.screen_rect) {
        write_rect(w, *win.screen_rect);
      } else {
        w.null();
      }
      w.key("dragged").boolean(win.dragged).key("next_position");
      if (win.next_position) {
        write_pos(w, win.next_position->x, win.next_position->y);
      } else {
        w.null();
      }
      w.key("next_size");
      if (win.next_size) {
        write_pos(w, win.next_size->x, win.next_size->y);
      } else {
        w.null();
      }
      w.key("expanded_height");
      if (win.expanded_height) {
        w.f32(*win.expanded_height);
      } else {
        w.null();
      }
      w.key("is_new").boolean(win.is_new).key("minimized").boolean(win.minimized);
      // Three objects are open here: the window, the surface's record and the object that names
      // its kind.
      w.end_object().end_object().end_object();
    }
    w.end_array().key("focused_surface");
    write_index(w, layout.focused_surface);
    w.end_object();
    return std::move(w).text();
  }

  // Settles the kind first, since it decides which fields the body may have, then fills either the
  // leaf or the split. The other member keeps its default value.
  [[nodiscard]] std::expected<state::dock::Node<Tab>, std::string> read_node(const stored::Value& v) const {
    using Kind = typename state::dock::Node<Tab>::Kind;
    auto [index, body] = KREV_TRY(read_kind(v, NODE_KINDS, "enum Node"));
    state::dock::Node<Tab> node;
    node.kind = static_cast<Kind>(index);
    // Empty has no fields, so it must be the plain string: {"Empty":{}} is refused here, and a
    // bare "Leaf" is refused just below for the opposite reason.
    if (node.kind == Kind::Empty) {
      if (body != nullptr) return std::unexpected("invalid type: newtype variant, expected unit variant");
      return node;
    }
    if (body == nullptr) return std::unexpected("invalid type: unit variant, expected struct variant");
    if (node.kind == Kind::Leaf) {
      auto& leaf = node.leaf;
      KREV_TRY(stored::read_record(*body, "Leaf", LEAF_FIELDS, [&](std::size_t i, const stored::Value& f) -> Result {
        switch (i) {
          case 0: leaf.rect = KREV_TRY(read_rect(f)); break;
          case 1: leaf.viewport = KREV_TRY(read_rect(f)); break;
          case 2:
            if (!f.is_array()) return std::unexpected("invalid type for `tabs`: expected a sequence");
            // Tabs are appended in text order, which keeps their positions; the first tab that
            // fails to read ends the loop and the read.
            for (const auto& tab : f.items) leaf.tabs.push_back(KREV_TRY(read_tab(tab)));
            break;
          case 3: leaf.active.value = KREV_TRY(stored::read_u64(f, "active")); break;
          case 4: leaf.scroll = KREV_TRY(read_float(f, "scroll")); break;
          default: leaf.collapsed = KREV_TRY(stored::read_bool(f, "collapsed")); break;
        }
        return {};
      }));
      return node;
    }
    auto& split = node.split;
    KREV_TRY(stored::read_record(*body, "Split", SPLIT_FIELDS, [&](std::size_t i, const stored::Value& f) -> Result {
      switch (i) {
        case 0: split.rect = KREV_TRY(read_rect(f)); break;
        case 1: split.fraction = KREV_TRY(read_float(f, "fraction")); break;
        case 2: split.fully_collapsed = KREV_TRY(stored::read_bool(f, "fully_collapsed")); break;
        default: split.collapsed_leaf_count = KREV_TRY(read_i32(f, "collapsed_leaf_count")); break;
      }
      return {};
    }));
    return node;
  }

  // Nodes are appended one for one, empty ones included, so an index stored in focused_node still
  // means the same entry.
  [[nodiscard]] std::expected<state::dock::Tree<Tab>, std::string> read_tree(const stored::Value& v) const {
    state::dock::Tree<Tab> tree;
    KREV_TRY(stored::read_record(v, "Tree", TREE_FIELDS, [&](std::size_t i, const stored::Value& f) -> Result {
      switch (i) {
        case 0:
          if (!f.is_array()) return std::unexpected("invalid type for `nodes`: expected a sequence");
          for (const auto& node : f.items) tree.nodes.push_back(KREV_TRY(read_node(node)));
          break;
        case 1: tree.focused_node = KREV_TRY(read_optional_index<state::dock::NodeIndex>(f, "focused_node")); break;
        case 2: tree.collapsed = KREV_TRY(stored::read_bool(f, "collapsed")); break;
        default: tree.collapsed_leaf_count = KREV_TRY(read_i32(f, "collapsed_leaf_count")); break;
      }
      return {};
    }));
    return tree;
  }

  // Static because a window holds no tabs, so neither of the form's functions is needed. A null
  // for one of the optional values leaves the member as WindowState initialises it.
  [[nodiscard]] static std::expected<state::dock::WindowState, std::string> read_window(const stored::Value& v) {
    state::dock::WindowState win;
    KREV_TRY(stored::read_record(v, "WindowState", WINDOW_FIELDS, [&](std::size_t i, const stored::Value& f) -> Result {
      switch (i) {
        case 0:
          if (f.is_null()) break;
          win.screen_rect = KREV_TRY(read_rect(f));
          break;
        case 1: win.dragged = KREV_TRY(stored::read_bool(f, "dragged")); break;
        case 2:
          if (f.is_null()) break;
          win.next_position = KREV_TRY(read_pos(f));
          break;
        case 3: {
          if (f.is_null()) break;
          // The size is stored with the same x and y keys as a position, so read_pos reads it and
          // the result is then rebuilt as a Vec2.
          const auto size = KREV_TRY(read_pos(f));
          win.next_size = state::dock::Vec2{size.x, size.y};
          break;
        }
        case 4:
          // Null has to be caught before read_float, which would turn it into 0 and so give a
          // height of zero where none was stored.
          if (f.is_null()) break;
          win.expanded_height = KREV_TRY(read_float(f, "expanded_height"));
          break;
        case 5: win.is_new = KREV_TRY(stored::read_bool(f, "is_new")); break;
        default: win.minimized = KREV_TRY(stored::read_bool(f, "minimized")); break;
      }
      return {};
    }));
    return win;
  }

  // The callbacks and the bodies found by read_kind refer into `v`, which therefore stays alive in
  // this scope until the layout is complete.
  [[nodiscard]] std::expected<state::dock::DockLayout<Tab>, std::string> read(std::string_view text) const {
    auto v = KREV_TRY(stored::parse(text));
    state::dock::DockLayout<Tab> layout;
    KREV_TRY(stored::read_record(v, "DockState", LAYOUT_FIELDS, [&](std::size_t i, const stored::Value& f) -> Result {
      // Position 1 in LAYOUT_FIELDS is focused_surface; it returns early, which leaves the rest of
      // the callback to the surfaces array.
      if (i == 1) {
        layout.focused_surface = KREV_TRY(read_optional_index<state::dock::SurfaceIndex>(f, "focused_surface"));
        return {};
      }
      if (!f.is_array()) return std::unexpected("invalid type for `surfaces`: expected a sequence");
      for (const auto& s : f.items) {
        using Kind = typename state::dock::Surface<Tab>::Kind;
        auto [index, body] = KREV_TRY(read_kind(s, SURFACE_KINDS, "enum Surface"));
        state::dock::Surface<Tab> surface;
        surface.kind = static_cast<Kind>(index);
        // True when exactly one of the two holds, so it catches both mismatches: an Empty surface
        // that has a body, and a Main or Window surface that has none.
        if ((surface.kind == Kind::Empty) != (body == nullptr))
          return std::unexpected("invalid type: wrong form of variant for a surface");
        if (body != nullptr) {
          KREV_TRY(stored::read_record(*body, "Surface", SURFACE_FIELDS,
                                       [&](std::size_t j, const stored::Value& g) -> Result {
                                         if (j == 0) {
                                           surface.tree = KREV_TRY(read_tree(g));
                                         } else {
                                           surface.window = KREV_TRY(read_window(g));
                                         }
                                         return {};
                                       }));
        }
        layout.surfaces.push_back(std::move(surface));
      }
      return {};
    }));
    return layout;
  }
};

// The names come from the settings' one table of them.
const std::array<std::string_view, 3>& tracker_tab_names() {
  static const std::array<std::string_view, 3> names = {
      quillhaven_config::settings::name_of(PlayerTrackerSubTab::Historical),
      quillhaven_config::settings::name_of(PlayerTrackerSubTab::CurrentMatch),
      quillhaven_config::settings::name_of(PlayerTrackerSubTab::Clans)};
  return names;
}

// The form is built on the first call and then reused; as a local static its initialisation is
// thread-safe, and the returned reference stays valid for the rest of the program's normal run.
const DockForm<state::tabs::stats::StatsSubTab>& stats_form() {
  static const DockForm<state::tabs::stats::StatsSubTab> form{write_stats_sub_tab, read_stats_sub_tab};
  return form;
}

// Tabs are stored by name, so the text does not depend on the enumerators' numbers; the reader
// looks the name up and casts its position back.
const DockForm<PlayerTrackerSubTab>& tracker_form() {
  static const DockForm<PlayerTrackerSubTab> form{
      [](stored::Writer& w, const PlayerTrackerSubTab& tab) { w.string(quillhaven_config::settings::name_of(tab)); },
      [](const stored::Value& v) -> std::expected<PlayerTrackerSubTab, std::string> {
        return static_cast<PlayerTrackerSubTab>(
            KREV_TRY(stored::read_variant(v, tracker_tab_names(), "enum PlayerTrackerSubTab")));
      }};
  return form;
}

// Order used by the reader in main_form: 0 is kind, 1 is workspace.
constexpr stored::Field MAIN_TAB_FIELDS[] = {{"kind", true}, {"workspace", true}};

// Unlike the tracker, the main dock stores a tab's kind as its number. Changing the numeric value
// of an AppTabKind enumerator would therefore change what already stored layouts mean.
const DockForm<state::tabs::AppTab>& main_form() {
  using state::tabs::AppTab;
  using state::tabs::AppTabKind;
  static const DockForm<AppTab> form{
      [](stored::Writer& w, const AppTab& tab) {
        w.begin_object().key("kind").u64(static_cast<std::uint64_t>(tab.kind)).key("workspace").u64(tab.workspace);
        w.end_object();
      },
      [](const stored::Value& v) -> std::expected<AppTab, std::string> {
        AppTab tab;
        KREV_TRY(
            stored::read_record(v, "AppTab", MAIN_TAB_FIELDS, [&](std::size_t i, const stored::Value& f) -> Result {
              if (i == 0) {
                const auto kind = KREV_TRY(stored::read_u64(f, "kind"));
                // Checked while still an unsigned 64-bit number, before the cast to the enum.
                // Search is the upper limit, so a kind numbered above it is refused until this
                // bound is moved.
                if (kind > static_cast<std::uint64_t>(AppTabKind::Search))
                  return std::unexpected("invalid value for `kind`: " + std::to_string(kind));
                tab.kind = static_cast<AppTabKind>(kind);
              } else {
                tab.workspace = KREV_TRY(stored::read_u64(f, "workspace"));
              }
              return {};
            }));
        // This rule links both fields, so it waits until the record has been read; inside the
        // callback the other field might not have arrived yet. A ReplayParser tab may have any
        // workspace, including 0.
        if (tab.kind != AppTabKind::ReplayParser && tab.workspace != 0)
          return std::unexpected("invalid value for `workspace`: only a replay tab has one");
        return tab;
      }};
  return form;
}

}  // namespace

// These entry points just pair a layout type with its form. Writing gives plain text, while
// reading gives either a layout or the error text from the first part that failed.
std::string serialize_main_dock(const MainDock& layout) { return main_form().write(layout); }
std::expected<MainDock, std::string> deserialize_main_dock(std::string_view text) { return main_form().read(text); }

std::string serialize_stats_dock(const StatsDock& layout) { return stats_form().write(layout); }
std::string serialize_player_tracker_dock(const PlayerTrackerDock& layout) { return tracker_form().write(layout); }
std::expected<StatsDock, std::string> deserialize_stats_dock(std::string_view text) { return stats_form().read(text); }
std::expected<PlayerTrackerDock, std::string> deserialize_player_tracker_dock(std::string_view text) {
  return tracker_form().read(text);
}

}  // namespace quillhaven::db::stored_forms
