# Background tasks and the messages their jobs send back.
qh_header_component(quillhaven-task DEPS krev-core quillhaven-ui-channel)
