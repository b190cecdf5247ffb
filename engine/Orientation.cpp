// Orientation operations: reset, copy, comparison, the view matrix, re-orthonormalisation and the turns.
// A turn builds the rotation about the axis and applies it to the turned axes; it never re-normalises.
#include "engine/Orientation.h"

// The matrix member is default-constructed here, not by Reset; Reset sets only the three axes and
// the position.
Orientation::Orientation()
{
    Reset();
}

void Orientation::Reset()
{
    right.Set(1.0f, 0.0f, 0.0f);
    up.Set(0.0f, 1.0f, 0.0f);
    forward.Set(0.0f, 0.0f, 1.0f);
    position.Set(0.0f, 0.0f, 0.0f);
}

void Orientation::CopyFrom(const Orientation* other)
{
    position.Assign(other->position);
    forward.Assign(other->forward);
    up.Assign(other->up);
    right.Assign(other->right);
}

bool Orientation::Differs(const Orientation* other) const
{
    return position.Differs(other->position) || forward.Differs(other->forward) || up.Differs(other->up) ||
           right.Differs(other->right);
}

// The translation goes in m[12] to m[14] and each axis fills a column, so the view axes give dot
// products with right, up and forward. Example: at position (0, 0, 5) with the reset axes, the
// point (0, 0, 6) ends at view depth 1.
void Orientation::GetViewMatrix(Matrix* out) const
{
    Matrix translation;
    translation.m[12] = -position.components[0];
    translation.m[13] = -position.components[1];
    translation.m[14] = -position.components[2];
    Matrix axes;
    axes.m[0] = right.components[0];
    axes.m[1] = up.components[0];
    axes.m[2] = forward.components[0];
    axes.m[4] = right.components[1];
    axes.m[5] = up.components[1];
    axes.m[6] = forward.components[1];
    axes.m[8] = right.components[2];
    axes.m[9] = up.components[2];
    axes.m[10] = forward.components[2];
    translation.Multiply(axes);
    *out = translation;
}

void Orientation::Orthonormalize()
{
    // Forward is normalised first because right is built from it; up comes out of the second cross
    // product already unit length, since forward and right are unit and perpendicular.
    forward.Normalize();
    CrossProduct(&right, up, forward);
    right.Normalize();
    CrossProduct(&up, forward, right);
}

// The rotation is built once from forward before either axis changes, so up and right turn by the
// same matrix and forward stays fixed.
void Orientation::Roll(float degrees)
{
    Matrix rotation;
    rotation.SetRotation(forward, degrees);
    up.Transform(&rotation);
    right.Transform(&rotation);
}

void Orientation::Yaw(float degrees)
{
    Matrix rotation;
    rotation.SetRotation(up, degrees);
    forward.Transform(&rotation);
    right.Transform(&rotation);
}

void Orientation::Pitch(float degrees)
{
    Matrix rotation;
    rotation.SetRotation(right, degrees);
    forward.Transform(&rotation);
    up.Transform(&rotation);
}

// The axis is a copy and the matrix is built before any turned axis changes, so passing this
// pose's own forward still turns about its value at the time of the call.
void Orientation::Turn(float degrees, Vector axis)
{
    Matrix rotation;
    rotation.SetRotation(axis, degrees);
    forward.Transform(&rotation);
    up.Transform(&rotation);
    right.Transform(&rotation);
}
