// Tests of the projectiles ingest.

#include <gtest/gtest.h>
