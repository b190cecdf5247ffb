// Component-wise vector checks for the tests.
#include "tests/support/VectorChecks.h"

#include <gtest/gtest.h>

void ExpectVector(const Vector& v, float x, float y, float z, float tolerance)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}
