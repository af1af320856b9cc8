#pragma once
// The shared annotation of a map board's annotation layer, as the board keeps it in memory, and its copy to
// and from the saved preset's annotation. The collaborative annotations code adopts this record when it
// lands; until then the tactics preset is its only user.

#include "quillhaven_viewmodel/tactics/annotation_kinds.hpp"
#include "quillhaven_viewmodel/tactics/preset.hpp"

namespace quillhaven_viewmodel::tactics {

struct BoardTag;
using MapPoint = annotation_kinds::Point;
using AnnotationColor = annotation_kinds::Color;
using RangeFlags = annotation_kinds::RangeFlags<BoardTag>;
using ShipAnnotationConfig = annotation_kinds::ShipConfig<BoardTag>;

namespace annotation {
using Ship = annotation_kinds::Ship<BoardTag>;
using FreehandStroke = annotation_kinds::FreehandStroke<BoardTag>;
using Line = annotation_kinds::Line<BoardTag>;
using Circle = annotation_kinds::Circle<BoardTag>;
using Rectangle = annotation_kinds::Rectangle<BoardTag>;
using Triangle = annotation_kinds::Triangle<BoardTag>;
using Arrow = annotation_kinds::Arrow<BoardTag>;
using Measurement = annotation_kinds::Measurement<BoardTag>;
}  // namespace annotation

using Annotation = annotation_kinds::Variant<BoardTag>;

// The same variant with every field copied unchanged (numbers bit for bit); never fails.
[[nodiscard]] PresetAnnotation convert_annotation_kind(const Annotation& annotation);
[[nodiscard]] Annotation convert_annotation_kind(const PresetAnnotation& annotation);

}  // namespace quillhaven_viewmodel::tactics
