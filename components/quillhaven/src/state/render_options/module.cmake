# Types of the replay renderer view.
qh_header_component(quillhaven-state-render-options DEPS minimap-renderer-encoder minimap-renderer-renderer)
