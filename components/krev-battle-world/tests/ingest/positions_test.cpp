// Tests of the positions ingest.

#include <gtest/gtest.h>
