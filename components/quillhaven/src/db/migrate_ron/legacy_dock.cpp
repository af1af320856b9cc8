/*
 * Reads the stats dock layout from the legacy text notation by recursive descent: the layout holds
 * surfaces, a surface may hold a tree, a tree holds nodes, and a node is empty, a leaf of tabs or
 * a split. All readers advance the same LegacyTextReader, so each must consume exactly its own
 * value before the next one starts. The record readers pair a RecordSpec with a callback that
 * picks the target by field index, then check the mask of seen fields for the required ones. The
 * first error is passed up through all levels, so a caller gets a complete layout or none.
 */
#include "krev_core/try.hpp"
#include "legacy_forms.hpp"
#include "quillhaven/db/migrate_ron/legacy_records.hpp"

namespace quillhaven::db::migrate_ron {
namespace {

using forms::put;
using forms::RecordSpec;
namespace names = dock_names;

// The position of a name in these arrays is the index that read_record hands to the callback, and
// the switch cases and required-field masks below use the same numbers. "active" stands at 3 in
// kLeafFields and is read by case 3 in read_leaf. Moving or inserting a name means changing the
// matching cases and masks too.
constexpr std::string_view kLayoutFields[] = {"surfaces", "focused_surface"};
constexpr RecordSpec kLayoutSpec{names::kLayout, kLayoutFields};
constexpr std::string_view kTreeFields[] = {"nodes", "focused_node", "collapsed", "collapsed_leaf_count"};
constexpr RecordSpec kTreeSpec{names::kTree, kTreeFields};
constexpr std::string_view kLeafFields[] = {"rect", "viewport", "tabs", "active", "scroll", "collapsed"};
constexpr RecordSpec kLeafSpec{names::kLeaf, kLeafFields};
constexpr std::string_view kSplitFields[] = {"rect", "fraction", "fully_collapsed", "collapsed_leaf_count"};
constexpr RecordSpec kSplitSpec{names::kSplit, kSplitFields};
// The field written as "new" is stored in is_new, because `new` is a keyword in C++.
constexpr std::string_view kWindowFields[] = {"screen_rect",     "dragged", "next_position", "next_size",
                                              "expanded_height", "new",     "minimized"};
constexpr RecordSpec kWindowSpec{names::kWindowState, kWindowFields};
constexpr std::string_view kRectFields[] = {"min", "max"};
constexpr RecordSpec kRectSpec{names::kRect, kRectFields};
constexpr std::string_view kXyFields[] = {"x", "y"};
constexpr RecordSpec kPos2Spec{names::kPos2, kXyFields};
constexpr RecordSpec kVec2Spec{names::kVec2, kXyFields};

// The index of a variant name is cast straight to Kind, so both lists must follow the order of
// their enumerators. "Window" at 2 becomes static_cast<Kind>(2).
constexpr std::string_view kSurfaceVariants[] = {"Empty", "Main", "Window"};
constexpr std::string_view kNodeVariants[] = {"Empty", "Leaf", "Vertical", "Horizontal"};

// Serves positions and sizes alike; only the record name in `spec` differs. Both fields are
// required: if only x was seen, the mask is 0b01 against 0b11, and the error names y.
template <class T>
[[nodiscard]] LegacyResult<T> read_xy(LegacyTextReader& r, const RecordSpec& spec, RecordEntry entry) {
  T out;
  auto seen = KREV_TRY(
      forms::read_record(r, spec, entry, [&](std::size_t i) { return put(i == 0 ? out.x : out.y, r.read_f32()); }));
  KREV_TRY(forms::require_fields(r, spec, seen, forms::first_fields(2)));
  return out;
}

// `entry` says whether the rectangle brings its own parentheses. It does as a plain field, hence
// the default, but inside an optional the enclosing `Some(` may already have taken them.
[[nodiscard]] LegacyResult<state::dock::Rect> read_rect(LegacyTextReader& r, RecordEntry entry = RecordEntry::Named) {
  state::dock::Rect out;
  auto seen = KREV_TRY(forms::read_record(r, kRectSpec, entry, [&](std::size_t i) {
    return put(i == 0 ? out.min : out.max, read_xy<state::dock::Pos2>(r, kPos2Spec, RecordEntry::Named));
  }));
  KREV_TRY(forms::require_fields(r, kRectSpec, seen, forms::first_fields(2)));
  return out;
}

template <class Index>
[[nodiscard]] LegacyResult<Index> read_index(LegacyTextReader& r, std::string_view name) {
  Index out;
  KREV_TRY(forms::read_newtype(r, name, [&] { return put(out.value, r.read_u64()); }));
  return out;
}

// The entry kind is ignored because read_newtype decides by its own extension whether the number
// is wrapped.
template <class Index>
[[nodiscard]] LegacyResult<void> read_optional_index(LegacyTextReader& r, std::string_view name,
                                                     std::optional<Index>& dst) {
  Index value;
  bool present = KREV_TRY(forms::read_option(r, [&](RecordEntry) { return put(value, read_index<Index>(r, name)); }));
  if (present) {
    dst = value;
  } else {
    dst.reset();
  }
  return {};
}

// Hands the entry kind on, since a record in an optional can be written as `Some((x: 1.0, y:
// 2.0))` or, unwrapped, as `Some(x: 1.0, y: 2.0)`. The value is read into a local first, so `dst`
// is unchanged if reading fails.
template <class T, class F>
[[nodiscard]] LegacyResult<void> read_optional(LegacyTextReader& r, std::optional<T>& dst, F&& read_value) {
  T value{};
  bool present = KREV_TRY(forms::read_option(r, [&](RecordEntry entry) { return put(value, read_value(entry)); }));
  if (present) {
    dst = value;
  } else {
    // An explicit `None` clears `dst`, whatever it held before.
    dst.reset();
  }
  return {};
}

using Tab = state::tabs::stats::StatsSubTab;

[[nodiscard]] LegacyResult<state::dock::Leaf<Tab>> read_leaf(LegacyTextReader& r, RecordEntry entry) {
  state::dock::Leaf<Tab> out;
  auto seen = KREV_TRY(forms::read_record(r, kLeafSpec, entry, [&](std::size_t i) -> LegacyResult<void> {
    switch (i) {
      case 0: return put(out.rect, read_rect(r));
      case 1: return put(out.viewport, read_rect(r));
      case 2:
        return forms::read_list(r, [&]() -> LegacyResult<void> {
          auto tab = KREV_TRY(read_legacy_stats_sub_tab(r));
          // Tabs are appended in written order, which has to be kept because the active tab is
          // stored as an index.
          out.tabs.push_back(tab);
          return {};
        });
      case 3: return put(out.active, read_index<state::dock::TabIndex>(r, names::kTabIndex));
      case 4: return put(out.scroll, r.read_f32());
      default: return put(out.collapsed, r.read_bool());
    }
  }));
  // All six fields are required, a mask of 63. The `default` case above can only mean index 5, as
  // read_record skips foreign fields without calling back.
  KREV_TRY(forms::require_fields(r, kLeafSpec, seen, forms::first_fields(6)));
  return out;
}

[[nodiscard]] LegacyResult<state::dock::Split> read_split(LegacyTextReader& r, RecordEntry entry) {
  state::dock::Split out;
  auto seen = KREV_TRY(forms::read_record(r, kSplitSpec, entry, [&](std::size_t i) -> LegacyResult<void> {
    switch (i) {
      case 0: return put(out.rect, read_rect(r));
      case 1: return put(out.fraction, r.read_f32());
      case 2: return put(out.fully_collapsed, r.read_bool());
      default: return put(out.collapsed_leaf_count, r.read_i32());
    }
  }));
  KREV_TRY(forms::require_fields(r, kSplitSpec, seen, forms::first_fields(4)));
  return out;
}

[[nodiscard]] LegacyResult<state::dock::Node<Tab>> read_node(LegacyTextReader& r) {
  using Kind = state::dock::Node<Tab>::Kind;
  state::dock::Node<Tab> out;
  auto index = KREV_TRY(forms::read_variant_name(r, kNodeVariants));
  out.kind = static_cast<Kind>(index);
  // An empty node is the bare word with no parentheses, so it must return before
  // read_variant_value, which would insist on a `(`.
  if (out.kind == Kind::Empty) return out;
  KREV_TRY(forms::read_variant_value(r, [&](RecordEntry entry) -> LegacyResult<void> {
    if (out.kind == Kind::Leaf) return put(out.leaf, read_leaf(r, entry));
    // Vertical and Horizontal share the same split record; the direction survives only in `kind`.
    return put(out.split, read_split(r, entry));
  }));
  return out;
}

[[nodiscard]] LegacyResult<state::dock::Tree<Tab>> read_tree(LegacyTextReader& r, RecordEntry entry) {
  state::dock::Tree<Tab> out;
  auto seen = KREV_TRY(forms::read_record(r, kTreeSpec, entry, [&](std::size_t i) -> LegacyResult<void> {
    switch (i) {
      case 0:
        return forms::read_list(r, [&]() -> LegacyResult<void> {
          auto node = KREV_TRY(read_node(r));
          out.nodes.push_back(std::move(node));
          return {};
        });
      case 1: return read_optional_index(r, names::kNodeIndex, out.focused_node);
      case 2: return put(out.collapsed, r.read_bool());
      default: return put(out.collapsed_leaf_count, r.read_i32());
    }
  }));
  // Indices 0, 2 and 3 give the mask 13, which leaves out focused_node: a tree written without
  // that field is accepted and keeps the default focus.
  KREV_TRY(forms::require_fields(r, kTreeSpec, seen, forms::fields_mask({0, 2, 3})));
  return out;
}

[[nodiscard]] LegacyResult<state::dock::WindowState> read_window_state(LegacyTextReader& r) {
  state::dock::WindowState out;
  auto seen = KREV_TRY(forms::read_record(r, kWindowSpec, RecordEntry::Named, [&](std::size_t i) -> LegacyResult<void> {
    switch (i) {
      case 0: return read_optional(r, out.screen_rect, [&](RecordEntry e) { return read_rect(r, e); });
      case 1: return put(out.dragged, r.read_bool());
      case 2:
        return read_optional(r, out.next_position,
                             [&](RecordEntry e) { return read_xy<state::dock::Pos2>(r, kPos2Spec, e); });
      case 3:
        return read_optional(r, out.next_size,
                             [&](RecordEntry e) { return read_xy<state::dock::Vec2>(r, kVec2Spec, e); });
      // A plain number has no parentheses of its own to unwrap, so the entry kind does not matter
      // here.
      case 4: return read_optional(r, out.expanded_height, [&](RecordEntry) { return r.read_f32(); });
      case 5: return put(out.is_new, r.read_bool());
      default: return put(out.minimized, r.read_bool());
    }
  }));
  // Only the three flags are required, a mask of 2 + 32 + 64 = 98. The four optional fields may be
  // missing altogether, which leaves them at their defaults.
  KREV_TRY(forms::require_fields(r, kWindowSpec, seen, forms::fields_mask({1, 5, 6})));
  return out;
}

[[nodiscard]] LegacyResult<state::dock::Surface<Tab>> read_surface(LegacyTextReader& r) {
  using Kind = state::dock::Surface<Tab>::Kind;
  state::dock::Surface<Tab> out;
  auto index = KREV_TRY(forms::read_variant_name(r, kSurfaceVariants));
  out.kind = static_cast<Kind>(index);
  if (out.kind == Kind::Main) {
    KREV_TRY(forms::read_variant_value(r, [&](RecordEntry entry) { return put(out.tree, read_tree(r, entry)); }));
  } else if (out.kind == Kind::Window) {
    // A window carries two values, so it is read as a tuple. Unwrapping applies only to variants
    // with a single value; here the tree keeps its own parentheses and is read as Named, while the
    // tree of a main surface takes the entry kind it is given. An empty surface has nothing after
    // its name.
    KREV_TRY(forms::read_tuple(r, 2, [&](std::size_t k) -> LegacyResult<void> {
      if (k == 0) return put(out.tree, read_tree(r, RecordEntry::Named));
      return put(out.window, read_window_state(r));
    }));
  }
  return out;
}

}  // namespace

LegacyResult<StatsDockLayout> read_legacy_stats_dock_layout(LegacyTextReader& r) {
  StatsDockLayout out;
  auto seen = KREV_TRY(forms::read_record(r, kLayoutSpec, RecordEntry::Named, [&](std::size_t i) -> LegacyResult<void> {
    if (i == 1) return read_optional_index(r, names::kSurfaceIndex, out.focused_surface);
    return forms::read_list(r, [&]() -> LegacyResult<void> {
      auto surface = KREV_TRY(read_surface(r));
      out.surfaces.push_back(std::move(surface));
      return {};
    });
  }));
  // Only the surfaces are required; the focused surface may be left out. An empty list passes,
  // since the check asks whether the field was seen and not how much it held.
  KREV_TRY(forms::require_fields(r, kLayoutSpec, seen, forms::first_fields(1)));
  return out;
}

}  // namespace quillhaven::db::migrate_ron
