/*
 * Keeps undo history for an annotation layer, hands out random annotation ids and turns ship
 * classes and the active tool into display text. Undo works on whole copies: push_annotation_undo
 * stores annotations, ids and owners together, and undo_annotations puts the newest copy back, so
 * a caller has to push before it edits. The tool label uses the class abbreviation when a ship is
 * being placed.
 */
#include "qh_collab_ui/types/annotation_layer.hpp"

#include "quillhaven_i18n/translations.hpp"

#include <random>

namespace qh_collab_ui {

std::string_view ship_class_abbreviation(std::string_view species) {
  for (const auto& c : kShipClasses) {
    if (c.species == species) return c.abbreviation;
  }
  // An unknown species comes back unchanged as a view of the caller's text, so that text must
  // outlive the result.
  return species;
}

void push_annotation_undo(AnnotationLayer& layer) {
  layer.history.push_back(AnnotationSnapshot{layer.annotations, layer.ids, layer.owners});
  // At the limit, one more push drops the oldest snapshot, so the size stays at kMaxUndoSnapshots.
  if (layer.history.size() > kMaxUndoSnapshots) layer.history.erase(layer.history.begin());
}

void undo_annotations(AnnotationLayer& layer) {
  if (layer.history.empty()) return;
  AnnotationSnapshot snapshot = std::move(layer.history.back());
  layer.history.pop_back();
  layer.annotations = std::move(snapshot.annotations);
  layer.ids = std::move(snapshot.ids);
  layer.owners = std::move(snapshot.owners);
  // The selection may refer to annotations that the restored lists don't have, so it can't be
  // kept.
  layer.selection.clear();
}

std::uint64_t new_annotation_id() {
  // Seeded once per thread from two random_device draws; since each thread has its own generator,
  // calls need no lock.
  thread_local std::mt19937_64 generator{[] {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32U) ^ device();
  }()};
  return generator();
}

Annotation annotation_from_wire(const Annotation& wire) { return wire; }

std::optional<std::string> active_tool_label(const AnnotationTool& tool) {
  struct Label {
    static std::string name(std::string_view key) { return std::string(quillhaven_i18n::text(key)); }
    std::optional<std::string> operator()(const tool::Select&) const { return std::nullopt; }
    std::optional<std::string> operator()(const tool::PlaceShip& t) const {
      return quillhaven_i18n::fill_placeholders(
          quillhaven_i18n::text(t.friendly ? "ui.annotation_palette.placing_friendly"
                                           : "ui.annotation_palette.placing_enemy"),
          {{"class", ship_class_abbreviation(t.species)}});
    }
    std::optional<std::string> operator()(const tool::Freehand&) const {
      return name("ui.annotation_palette.tool_freehand");
    }
    std::optional<std::string> operator()(const tool::Eraser&) const {
      return name("ui.annotation_palette.tool_eraser");
    }
    std::optional<std::string> operator()(const tool::Line&) const { return name("ui.annotation_palette.tool_line"); }
    std::optional<std::string> operator()(const tool::Circle&) const {
      return name("ui.annotation_palette.tool_circle");
    }
    std::optional<std::string> operator()(const tool::Rectangle&) const {
      return name("ui.annotation_palette.tool_rectangle");
    }
    std::optional<std::string> operator()(const tool::Triangle&) const {
      return name("ui.annotation_palette.tool_triangle");
    }
    std::optional<std::string> operator()(const tool::Arrow&) const { return name("ui.annotation_palette.tool_arrow"); }
    std::optional<std::string> operator()(const tool::Measurement&) const {
      return name("ui.annotation_palette.tool_measurement");
    }
  };
  // A tool added to the variant without a matching overload in Label fails to compile here.
  return std::visit(Label{}, tool);
}

}  // namespace qh_collab_ui
