# Types of the replay renderer view.
qh_header_component(quillhaven-replay DEPS minimap-renderer-encoder minimap-renderer-renderer)
