// Vector operations: component arithmetic, matrix application and comparison with a tolerance of 0.002.
// Matrices are applied with their rows multiplying the column (x, y, z, 1), the translation in the fourth column.
#include "engine/Vector.h"

#include "engine/Matrix.h"

#include <cmath>

namespace {
// Equals and Differs apply the tolerance to each component, not to the distance: (0, 0, 0) and
// (0.002, 0.002, 0.002) count as equal though they lie about 0.0035 apart.
const float kTolerance = 0.002f;

// Applies the rows of m to (x, y, z, 1) into result.
void ApplyRows(const float* m, const float* v, float* result)
{
    // m is read row by row: indices 0-2, 4-6 and 8-10 form the 3x3 part, and 3, 7 and 11 the
    // translation. Example: an identity rotation with m[3] = 5 turns (1, 2, 3) into (6, 2, 3).
    result[0] = m[0] * v[0] + m[1] * v[1] + m[2] * v[2] + m[3];
    result[1] = m[4] * v[0] + m[5] * v[1] + m[6] * v[2] + m[7];
    result[2] = m[8] * v[0] + m[9] * v[1] + m[10] * v[2] + m[11];
}
} // namespace

// Each constructor aims components at this object's own x, so no copy ever shares storage with its
// source.
Vector::Vector() : components(&x), x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}

Vector::Vector(float x, float y, float z) : components(&this->x), x(x), y(y), z(z), w(1.0f) {}

Vector::Vector(const Vector& other)
    : components(&x), x(other.components[0]), y(other.components[1]), z(other.components[2]), w(other.w)
{
}

Vector& Vector::operator=(const Vector& other)
{
    // The components pointer is set to this object's own x and never copied from other; the values
    // are read through other's pointer first.
    if (this != &other) {
        const float ox = other.components[0];
        const float oy = other.components[1];
        const float oz = other.components[2];
        components = &x;
        x = ox;
        y = oy;
        z = oz;
        w = other.w;
    }
    return *this;
}

Vector* Vector::Set(float nx, float ny, float nz)
{
    components[0] = nx;
    components[1] = ny;
    components[2] = nz;
    return this;
}

// Example: (3, 4, 0) has length 5, becomes (0.6, 0.8, 0), and 5 is returned. The zero check avoids
// dividing by zero.
float Vector::Normalize()
{
    const float length = Length();
    if (length == 0.0f)
        return 0.0f;
    const float inverse = 1.0f / length;
    components[0] *= inverse;
    components[1] *= inverse;
    components[2] *= inverse;
    return length;
}

float Vector::Length() const
{
    return std::sqrt(components[0] * components[0] + components[1] * components[1] +
                     components[2] * components[2]);
}

void Vector::Add(const Vector& other)
{
    components[0] += other.components[0];
    components[1] += other.components[1];
    components[2] += other.components[2];
}

void Vector::Subtract(const Vector& other)
{
    components[0] -= other.components[0];
    components[1] -= other.components[1];
    components[2] -= other.components[2];
}

void Vector::Scale(float f)
{
    components[0] *= f;
    components[1] *= f;
    components[2] *= f;
}

// other is taken by value, so the copy constructor runs first; then its three components are
// written into this one.
void Vector::Assign(Vector other)
{
    components[0] = other.components[0];
    components[1] = other.components[1];
    components[2] = other.components[2];
}

Vector* Vector::Plus(Vector* out, const Vector& b) const
{
    return out->Set(components[0] + b.components[0], components[1] + b.components[1],
                    components[2] + b.components[2]);
}

Vector* Vector::Minus(Vector* out, const Vector& b) const
{
    return out->Set(components[0] - b.components[0], components[1] - b.components[1],
                    components[2] - b.components[2]);
}

Vector* Vector::Scaled(Vector* out, float f) const
{
    return out->Set(components[0] * f, components[1] * f, components[2] * f);
}

float Vector::Dot(const Vector& other) const
{
    return components[0] * other.components[0] + components[1] * other.components[1] +
           components[2] * other.components[2];
}

void Vector::Transform(const Matrix* m)
{
    // The result goes into a temporary because ApplyRows reads all three components for every row;
    // writing x in place first would feed the new x into y and z.
    float result[3];
    ApplyRows(m->m, components, result);
    Set(result[0], result[1], result[2]);
}

Vector* Vector::Transformed(Vector* out, const Matrix* m) const
{
    float result[3];
    ApplyRows(m->m, components, result);
    return out->Set(result[0], result[1], result[2]);
}

bool Vector::Equals(const Vector& other) const
{
    return !Differs(other);
}

bool Vector::Differs(const Vector& other) const
{
    // Example: a difference of 0.0021 in x alone makes Differs true, while 0.002 in every
    // component leaves it false.
    return std::fabs(components[0] - other.components[0]) > kTolerance ||
           std::fabs(components[1] - other.components[1]) > kTolerance ||
           std::fabs(components[2] - other.components[2]) > kTolerance;
}

float Square(float f)
{
    return f * f;
}

Vector* CrossProduct(Vector* out, const Vector& a, const Vector& b)
{
    const float* p = a.components;
    const float* q = b.components;
    // All three products are computed as arguments before Set runs, so out may be a or b itself.
    // Example: (1, 0, 0) x (0, 1, 0) = (0, 0, 1).
    return out->Set(p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]);
}

float DistanceSquared(const Vector& a, const Vector& b)
{
    return Square(a.components[0] - b.components[0]) + Square(a.components[1] - b.components[1]) +
           Square(a.components[2] - b.components[2]);
}

Vector* RotateByMatrix(Vector* out, const Matrix& m, const Vector& v)
{
    const float* r = m.m;
    const float* c = v.components;
    // Only the 3x3 part is used; m[3], m[7] and m[11] are skipped, so a direction is turned but
    // not moved.
    return out->Set(r[0] * c[0] + r[1] * c[1] + r[2] * c[2], r[4] * c[0] + r[5] * c[1] + r[6] * c[2],
                    r[8] * c[0] + r[9] * c[1] + r[10] * c[2]);
}

Vector* TransformByMatrix(Vector* out, const Matrix& m, const Vector& v)
{
    return v.Transformed(out, &m);
}
