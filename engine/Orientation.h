// The pose of an object, bone, camera or sound listener: three unit axes and a position, plus a matrix slot
// that its users fill from them. Angles are degrees.
#pragma once

#include "engine/Matrix.h"
#include "engine/Vector.h"

struct Orientation {
    Vector right;     // unit x axis of the pose
    Vector up;        // unit y axis
    Vector forward;   // unit z axis
    Vector position;  // origin
    Matrix matrix;    // filled by its users (bones); identity at construction

    // Right (1, 0, 0), up (0, 1, 0), forward (0, 0, 1), position (0, 0, 0); the matrix is the identity.
    Orientation();
    // The axes and position of a new Orientation; the matrix is not touched.
    void Reset();
    // Copies position, forward, up and right; the matrix is not copied.
    void CopyFrom(const Orientation* other);
    // True when position, forward, up or right differs by more than 0.002 in some component.
    bool Differs(const Orientation* other) const;
    // The camera view matrix of this pose: the translation by -position, then the axes as columns.
    void GetViewMatrix(Matrix* out) const;
    // Forward normalised; right = up x forward, normalised; up = forward x right.
    void Orthonormalize();
    // Turns up and right about forward.
    void Roll(float degrees);
    // Turns forward and right about up: a positive yaw turns forward from +z towards -x.
    void Yaw(float degrees);
    // Turns forward and up about right.
    void Pitch(float degrees);
    // Turns forward, up and right about the given axis; the position is never moved.
    void Turn(float degrees, Vector axis);
};
