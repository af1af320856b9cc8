// Tests of the entities ingest.

#include <gtest/gtest.h>
