// A point or direction in 3D (left-handed, y up, z forward) and the free vector helpers.
// Every operation reads and writes x, y, z through the components pointer, which points at this Vector's own x.
#pragma once

struct Matrix;

struct Vector {
    float* components;  // points at x of this Vector
    float x;
    float y;
    float z;
    float w;  // 1.0; set by the constructors, not used by the operations

    // (0, 0, 0), w 1.0.
    Vector();
    // The components, w 1.0.
    Vector(float x, float y, float z);
    // A copy owns its components: changing a copy never changes the Vector it was copied from. Callers that
    // must see a change made by a callee pass their Vector by reference.
    Vector(const Vector& other);
    Vector& operator=(const Vector& other);

    // Sets the components; returns this Vector.
    Vector* Set(float x, float y, float z);
    // Scales to unit length and returns the former length; a zero vector is left unchanged and 0 is returned.
    float Normalize();
    float Length() const;
    void Add(const Vector& other);
    void Subtract(const Vector& other);
    void Scale(float f);
    // Copies x, y, z of the given Vector into this one.
    void Assign(Vector other);
    // out = this + b; returns out.
    Vector* Plus(Vector* out, const Vector& b) const;
    // out = this - b; returns out.
    Vector* Minus(Vector* out, const Vector& b) const;
    // out = this x f; returns out.
    Vector* Scaled(Vector* out, float f) const;
    float Dot(const Vector& other) const;
    // this = M applied to (x, y, z, 1): the rows of M multiply the column, the fourth column is the translation.
    void Transform(const Matrix* m);
    // out = M applied to (x, y, z, 1), this unchanged; returns out.
    Vector* Transformed(Vector* out, const Matrix* m) const;
    // True when every component differs by at most 0.002.
    bool Equals(const Vector& other) const;
    // True when some component differs by more than 0.002.
    bool Differs(const Vector& other) const;
};

// f x f.
float Square(float f);
// out = a x b; returns out.
Vector* CrossProduct(Vector* out, const Vector& a, const Vector& b);
// The squared distance of the two points.
float DistanceSquared(const Vector& a, const Vector& b);
// out = the upper-left 3x3 of M applied to v (no translation); returns out.
Vector* RotateByMatrix(Vector* out, const Matrix& m, const Vector& v);
// out = M applied to (v, 1); returns out.
Vector* TransformByMatrix(Vector* out, const Matrix& m, const Vector& v);
