# Collision materials: the game's material names, their armor zones, plate thicknesses and colours.
qh_component(dovuzeruro-game-params-ttx
  SOURCES
    src/game_params/ttx/armor_materials.cpp
  DEPS dovuzeruro-models dovuzeruro-game-params dovuzeruro-mesh-export
  PRIVATE_DEPS fmt::fmt)

qh_component_test(dovuzeruro-game-params-ttx-tests
  SOURCES
    tests/game_params/ttx/armor_materials_test.cpp
    tests/support/allocation_watch.cpp
  DEPS dovuzeruro-game-params-ttx)
