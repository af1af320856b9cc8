#pragma once
// The one annotation record of the program: what session members draw on a replay's minimap or a tactics
// board. Messages carry it, the session state keeps it and the annotation canvas draws and edits it.

#include "qh_collab_protocol/protocol/annotation_kinds.hpp"

namespace qh_collab_protocol::protocol {

struct AnnotationTag;
using MapPoint = annotation_kinds::Point;
using AnnotationColor = annotation_kinds::Color;
using RangeFilter = annotation_kinds::RangeFlags<AnnotationTag>;
using AnnotationShipConfig = annotation_kinds::ShipConfig<AnnotationTag>;

namespace annotation {
using Ship = annotation_kinds::Ship<AnnotationTag>;
using FreehandStroke = annotation_kinds::FreehandStroke<AnnotationTag>;
using Line = annotation_kinds::Line<AnnotationTag>;
using Circle = annotation_kinds::Circle<AnnotationTag>;
using Rectangle = annotation_kinds::Rectangle<AnnotationTag>;
using Triangle = annotation_kinds::Triangle<AnnotationTag>;
using Arrow = annotation_kinds::Arrow<AnnotationTag>;
using Measurement = annotation_kinds::Measurement<AnnotationTag>;
}  // namespace annotation

// Variants in wire order: Ship, FreehandStroke, Line, Circle, Rectangle, Triangle, Arrow, Measurement.
using Annotation = annotation_kinds::Variant<AnnotationTag>;
// The same record as the messages carry it.
using WireAnnotation = Annotation;

}  // namespace qh_collab_protocol::protocol
