#include "qh_collab_ui/types/annotation_layer.hpp"

#include <random>

namespace qh_collab_ui {

std::string_view ship_class_abbreviation(std::string_view species) {
  for (const auto& c : kShipClasses) {
    if (c.species == species) return c.abbreviation;
  }
  return species;
}

void push_annotation_undo(AnnotationLayer& layer) {
  layer.history.push_back(AnnotationSnapshot{layer.annotations, layer.ids, layer.owners});
  if (layer.history.size() > kMaxUndoSnapshots) layer.history.erase(layer.history.begin());
}

void undo_annotations(AnnotationLayer& layer) {
  if (layer.history.empty()) return;
  AnnotationSnapshot snapshot = std::move(layer.history.back());
  layer.history.pop_back();
  layer.annotations = std::move(snapshot.annotations);
  layer.ids = std::move(snapshot.ids);
  layer.owners = std::move(snapshot.owners);
  layer.selection.clear();
}

std::uint64_t new_annotation_id() {
  thread_local std::mt19937_64 generator{[] {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32U) ^ device();
  }()};
  return generator();
}

Annotation annotation_from_wire(const Annotation& wire) { return wire; }

std::optional<std::string> active_tool_label(const AnnotationTool& tool) {
  struct Label {
    std::optional<std::string> operator()(const tool::Select&) const { return std::nullopt; }
    std::optional<std::string> operator()(const tool::PlaceShip& t) const {
      std::string text = "Placing ";
      text += t.friendly ? "Friendly" : "Enemy";
      text += ' ';
      text += ship_class_abbreviation(t.species);
      return text;
    }
    std::optional<std::string> operator()(const tool::Freehand&) const { return "Freehand"; }
    std::optional<std::string> operator()(const tool::Eraser&) const { return "Eraser"; }
    std::optional<std::string> operator()(const tool::Line&) const { return "Line"; }
    std::optional<std::string> operator()(const tool::Circle&) const { return "Circle"; }
    std::optional<std::string> operator()(const tool::Rectangle&) const { return "Rectangle"; }
    std::optional<std::string> operator()(const tool::Triangle&) const { return "Triangle"; }
    std::optional<std::string> operator()(const tool::Arrow&) const { return "Arrow"; }
    std::optional<std::string> operator()(const tool::Measurement&) const { return "Measurement"; }
  };
  return std::visit(Label{}, tool);
}

}  // namespace qh_collab_ui
