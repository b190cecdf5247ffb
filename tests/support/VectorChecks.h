// Test checks on vectors: each component compared with the expected value within a tolerance, so a failure
// names the component that is off.
#pragma once

#include "engine/Vector.h"

// Expects v to hold (x, y, z), each component within tolerance.
void ExpectVector(const Vector& v, float x, float y, float z, float tolerance = 1e-5f);
