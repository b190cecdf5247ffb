// A 4x4 float matrix, row-major (m[0..3] the first row), translation in the fourth row as the renderer's
// transforms use it. A new Matrix is the identity.
#pragma once

struct Vector;

struct Matrix {
    float m[16];

    // The identity.
    Matrix();
    // All 16 entries 0, then the diagonal 1.
    void SetIdentity();
    // Rotation by degrees about a unit axis (the axis is not normalised here).
    void SetRotation(Vector axis, float degrees);
    // this = this x other: entry (i, j) = sum over k of this(i, k) x other(k, j).
    void Multiply(const Matrix& other);
    // Entries (i, j) and (j, i) exchanged.
    void Transpose();
};
