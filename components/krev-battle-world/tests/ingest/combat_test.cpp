// Tests of the combat ingest.

#include <gtest/gtest.h>
