# The record of one replay workspace that the working state keeps; no GUI code.
qh_header_component(quillhaven-state-replay-workspace DEPS quillhaven-state-task quillhaven-state-listing)
