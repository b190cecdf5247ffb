// Matrix operations: identity, rotation about an axis, product and transpose.
// Scratch copies live on the stack, so every operation is safe with aliased arguments.
#include "engine/Matrix.h"

#include "engine/Vector.h"

#include <cmath>

namespace {
// Multiplying degrees by this gives radians; for example, 90 degrees becomes about 1.5708.
const float kDegreesToRadians = 0.01745328f;
}

Matrix::Matrix()
{
    SetIdentity();
}

void Matrix::SetIdentity()
{
    for (float& entry : m)
        entry = 0.0f;
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void Matrix::SetRotation(Vector axis, float degrees)
{
    const float a = degrees * kDegreesToRadians;
    const float s = std::sin(a);
    const float c = std::cos(a);
    const float t = 1.0f - c;
    const float x = axis.components[0];
    const float y = axis.components[1];
    const float z = axis.components[2];
    // Example: 90 degrees about (0,0,1) gives c near 0, s = 1 and t = 1, so m[1] = 1 and m[4] =
    // -1; the first row, (0,1,0), is where a row vector along x is taken.
    m[0] = x * x * t + c;
    m[1] = x * y * t + s * z;
    m[2] = x * z * t - s * y;
    m[3] = 0.0f;
    m[4] = x * y * t - s * z;
    m[5] = y * y * t + c;
    m[6] = y * z * t + s * x;
    m[7] = 0.0f;
    m[8] = x * z * t + s * y;
    m[9] = y * z * t - s * x;
    m[10] = z * z * t + c;
    m[11] = 0.0f;
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
}

void Matrix::Multiply(const Matrix& other)
{
    // Both operands are copied first, so entries of m can be overwritten in order even when other
    // is this matrix.
    float left[16];
    float right[16];
    for (int i = 0; i < 16; ++i) {
        left[i] = m[i];
        right[i] = other.m[i];
    }
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += left[row * 4 + k] * right[k * 4 + column];
            m[row * 4 + column] = sum;
        }
    }
}

void Matrix::Transpose()
{
    for (int row = 0; row < 4; ++row) {
        // Only pairs above the diagonal are visited, so each pair is exchanged once; a full sweep
        // would exchange it back.
        for (int column = row + 1; column < 4; ++column) {
            const float swap = m[row * 4 + column];
            m[row * 4 + column] = m[column * 4 + row];
            m[column * 4 + row] = swap;
        }
    }
}
