// Tests of the zones ingest.

#include <gtest/gtest.h>
