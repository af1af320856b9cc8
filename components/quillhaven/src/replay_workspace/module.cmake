# The record of one replay workspace that the working state keeps; no GUI code.
qh_header_component(quillhaven-replay-workspace DEPS quillhaven-task quillhaven-replay-listing-model)
