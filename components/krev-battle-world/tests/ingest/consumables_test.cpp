// Tests of the consumables ingest.

#include <gtest/gtest.h>
