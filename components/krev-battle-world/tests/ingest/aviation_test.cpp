// Tests of the aviation ingest.

#include <gtest/gtest.h>
