# The compiled message catalogues (.mo) of the game's translations; tested through the provider,
# which reads the sample installation's catalogue.
qh_component(dovuzeruro-gettext
  SOURCES src/gettext/catalog.cpp
  DEPS krev-core)
