# Types of the armor viewer display controls.
qh_header_component(quillhaven-armor-viewer)
