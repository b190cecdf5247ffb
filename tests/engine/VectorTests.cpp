// Tests of Vector, Matrix and Orientation: arithmetic, the tolerance, the rotation convention and the turns.
// Expected values are the engine's own: a positive yaw turns forward from +z towards -x.
#include "engine/Matrix.h"
#include "engine/Orientation.h"
#include "engine/Vector.h"
#include "tests/support/VectorChecks.h"

#include <gtest/gtest.h>

namespace {

// Tolerance for results that pass through square roots or trigonometry.
const float kNear = 1e-5f;

TEST(Vector, ConstructorsPointAtOwnComponents)
{
    Vector a;
    ExpectVector(a, 0, 0, 0);
    EXPECT_EQ(a.w, 1.0f);
    // components points into the object's own fields, so it must be repointed on every copy or
    // assignment.
    EXPECT_EQ(a.components, &a.x);
    Vector b(1, 2, 3);
    ExpectVector(b, 1, 2, 3);
    EXPECT_EQ(b.components, &b.x);
}

TEST(Vector, CopyOwnsItsComponents)
{
    Vector original(1, 2, 3);
    Vector copy(original);
    // If the copy still pointed at original.x, normalizing the copy would change the original,
    // which the next check rules out.
    EXPECT_EQ(copy.components, &copy.x);
    copy.Normalize();
    ExpectVector(original, 1, 2, 3);

    Vector assigned;
    assigned = original;
    EXPECT_EQ(assigned.components, &assigned.x);
    assigned.Set(9, 9, 9);
    ExpectVector(original, 1, 2, 3);
}

TEST(Vector, NormalizeReturnsFormerLength)
{
    Vector zero;
    // A zero vector returns length 0 and stays zero instead of dividing by zero.
    EXPECT_EQ(zero.Normalize(), 0.0f);
    ExpectVector(zero, 0, 0, 0);
    Vector v(3, 4, 0);
    // (3, 4, 0) has length 5, so it becomes (0.6, 0.8, 0).
    EXPECT_NEAR(v.Normalize(), 5.0f, kNear);
    ExpectVector(v, 0.6f, 0.8f, 0);
    EXPECT_NEAR(v.Length(), 1.0f, kNear);
}

TEST(Vector, ArithmeticInPlaceAndIntoOut)
{
    Vector a(1, 2, 3);
    const Vector b(4, 5, 6);
    a.Add(b);
    ExpectVector(a, 5, 7, 9);
    a.Subtract(b);
    ExpectVector(a, 1, 2, 3);
    a.Scale(2);
    ExpectVector(a, 2, 4, 6);
    a.Assign(Vector(7, 8, 9));
    ExpectVector(a, 7, 8, 9);

    Vector out;
    // The out forms return their out pointer so calls can be chained, and they leave the source
    // vector unchanged.
    EXPECT_EQ(a.Plus(&out, b), &out);
    ExpectVector(out, 11, 13, 15);
    a.Minus(&out, b);
    ExpectVector(out, 3, 3, 3);
    a.Scaled(&out, 0.5f);
    ExpectVector(out, 3.5f, 4, 4.5f);
    ExpectVector(a, 7, 8, 9);
    EXPECT_EQ(a.Plus(&a, a), &a);  // out may be the vector itself
    ExpectVector(a, 14, 16, 18);

    EXPECT_FLOAT_EQ(Vector(1, 2, 3).Dot(Vector(4, -5, 6)), 12.0f);
    EXPECT_FLOAT_EQ(Square(-3), 9.0f);
    EXPECT_FLOAT_EQ(DistanceSquared(Vector(1, 1, 1), Vector(2, 3, 4)), 14.0f);
    Vector cross;
    ExpectVector(*CrossProduct(&cross, Vector(1, 0, 0), Vector(0, 1, 0)), 0, 0, 1);
    // (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
    ExpectVector(*CrossProduct(&cross, Vector(1, 2, 3), Vector(4, 5, 6)), -3, 6, -3);
}

TEST(Vector, EqualsAndDiffersUseTolerance)
{
    struct Case {
        float dx;
        bool equal;
    } cases[] = {{0.0f, true}, {0.0019f, true}, {-0.0019f, true}, {0.01f, false}, {-0.01f, false}};
    for (const Case& c : cases) {
        Vector a(1, 1, 1);
        Vector b(1 + c.dx, 1, 1);
        EXPECT_EQ(a.Equals(b), c.equal) << c.dx;
        EXPECT_EQ(a.Differs(b), !c.equal) << c.dx;
    }
    // The boundary case from the component's own values: 1.002 is not more than 0.002 away.
    EXPECT_TRUE(Vector(1, 1, 1).Equals(Vector(1.002f, 1, 1)));
    EXPECT_TRUE(Vector(0, 0, 5).Differs(Vector(0, 0, 5.01f)));
}

TEST(Matrix, IdentityMultiplyTranspose)
{
    Matrix m;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.m[i], (i % 5 == 0) ? 1.0f : 0.0f);

    Matrix a;
    Matrix b;
    for (int i = 0; i < 16; ++i) {
        a.m[i] = static_cast<float>(i);
        b.m[i] = static_cast<float>(16 - i);
    }
    Matrix product = a;
    product.Multiply(b);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[row * 4 + k] * b.m[k * 4 + column];
            EXPECT_FLOAT_EQ(product.m[row * 4 + column], sum);
        }
    Matrix square = a;
    square.Multiply(square);  // the product is taken from a copy
    // 0*0 + 1*4 + 2*8 + 3*12 = 56, the same as if the operand were unaliased.
    EXPECT_FLOAT_EQ(square.m[0], 0 * 0 + 1 * 4 + 2 * 8 + 3 * 12);

    a.Transpose();
    // Transposing swaps m[1] and m[4] and leaves the diagonal, such as m[15], in place.
    EXPECT_EQ(a.m[1], 4.0f);
    EXPECT_EQ(a.m[4], 1.0f);
    EXPECT_EQ(a.m[15], 15.0f);
    m.SetIdentity();
    EXPECT_EQ(m.m[0], 1.0f);
    EXPECT_EQ(m.m[1], 0.0f);
}

TEST(Matrix, RotationAboutUpTurnsForwardTowardsMinusX)
{
    Matrix rotation;
    // The angle is in degrees, and a positive turn about +y takes +z to -x.
    rotation.SetRotation(Vector(0, 1, 0), 90);
    Vector v(0, 0, 1);
    v.Transform(&rotation);
    ExpectVector(v, -1, 0, 0);
    Vector out;
    Vector(0, 0, 1).Transformed(&out, &rotation);
    ExpectVector(out, -1, 0, 0);
}

TEST(Matrix, TranslationIsTheFourthColumnWhenApplied)
{
    Matrix m;
    // The translation is held in m[3], m[7] and m[11]. RotateByMatrix ignores it, so (1, 2, 3)
    // comes back unchanged.
    m.m[3] = 10;
    m.m[7] = 20;
    m.m[11] = 30;
    m.m[12] = 99;  // the fourth row is not used when a point is transformed
    Vector out;
    ExpectVector(*TransformByMatrix(&out, m, Vector(1, 2, 3)), 11, 22, 33);
    ExpectVector(*RotateByMatrix(&out, m, Vector(1, 2, 3)), 1, 2, 3);
    Vector v(1, 2, 3);
    v.Transform(&m);
    ExpectVector(v, 11, 22, 33);
}

TEST(Orientation, NewAndResetPose)
{
    Orientation o;
    ExpectVector(o.right, 1, 0, 0);
    ExpectVector(o.up, 0, 1, 0);
    ExpectVector(o.forward, 0, 0, 1);
    ExpectVector(o.position, 0, 0, 0);
    // Reset restores the axes and the position but leaves matrix untouched, so m[3] keeps its 5.
    o.matrix.m[3] = 5;
    o.Yaw(30);
    o.position.Set(1, 2, 3);
    o.Reset();
    ExpectVector(o.forward, 0, 0, 1);
    ExpectVector(o.position, 0, 0, 0);
    EXPECT_EQ(o.matrix.m[3], 5.0f);
}

TEST(Orientation, TurnsAboutEachAxis)
{
    Orientation yaw;
    yaw.Yaw(90);
    ExpectVector(yaw.forward, -1, 0, 0);
    ExpectVector(yaw.right, 0, 0, 1);
    ExpectVector(yaw.up, 0, 1, 0);

    Orientation pitch;
    // Pitch 90 lifts forward to +y and tips up to -z. Roll 90 below sends up to +x and right to
    // -y.
    pitch.Pitch(90);
    ExpectVector(pitch.right, 1, 0, 0);
    ExpectVector(pitch.forward, 0, 1, 0);
    ExpectVector(pitch.up, 0, 0, -1);

    Orientation roll;
    roll.Roll(90);
    ExpectVector(roll.forward, 0, 0, 1);
    ExpectVector(roll.up, 1, 0, 0);
    ExpectVector(roll.right, 0, -1, 0);

    Orientation turn;
    turn.position.Set(4, 5, 6);
    // Turn about +y matches Yaw and leaves position alone.
    turn.Turn(90, Vector(0, 1, 0));
    ExpectVector(turn.forward, -1, 0, 0);
    ExpectVector(turn.right, 0, 0, 1);
    ExpectVector(turn.position, 4, 5, 6);

    Orientation small;
    small.Yaw(30);
    // Yaw 30 gives forward (-sin 30, 0, cos 30) = (-0.5, 0, 0.866).
    EXPECT_NEAR(small.forward.x, -0.5f, 1e-4f);
    EXPECT_NEAR(small.forward.z, 0.8660254f, 1e-4f);
}

TEST(Orientation, OrthonormalizeNormalisesForward)
{
    Orientation o;
    o.forward.Set(0, 0, 2);
    // Forward's length of 2 is scaled back to 1, and the untouched axes stay the same.
    o.Orthonormalize();
    ExpectVector(o.forward, 0, 0, 1);
    ExpectVector(o.right, 1, 0, 0);
    ExpectVector(o.up, 0, 1, 0);

    Orientation tilted;
    tilted.up.Set(0.1f, 1, 0);
    tilted.forward.Set(0, 0, 3);
    tilted.Orthonormalize();
    // After a tilted up, the three axes are checked to be pairwise perpendicular, with right of
    // unit length.
    EXPECT_NEAR(tilted.right.Dot(tilted.forward), 0, kNear);
    EXPECT_NEAR(tilted.up.Dot(tilted.forward), 0, kNear);
    EXPECT_NEAR(tilted.up.Dot(tilted.right), 0, kNear);
    EXPECT_NEAR(tilted.right.Length(), 1, kNear);
}

TEST(Orientation, ViewMatrix)
{
    Orientation o;
    o.position.Set(1, 2, 3);
    Matrix view;
    view.m[0] = 7;
    o.GetViewMatrix(&view);
    // An unrotated camera at (1, 2, 3) gives minus the position in the fourth row, the row-vector
    // layout.
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(view.m[i], expected[i], kNear) << i;

    // A camera turned to look along -x: the world point one unit ahead ends on the view's +z axis.
    Orientation camera;
    camera.Yaw(90);
    camera.position.Set(5, 0, 0);
    camera.GetViewMatrix(&view);
    const float p[4] = {4, 0, 0, 1};
    float result[4] = {};
    for (int column = 0; column < 4; ++column)
        for (int k = 0; k < 4; ++k)
            result[column] += p[k] * view.m[k * 4 + column];
    EXPECT_NEAR(result[0], 0, kNear);
    EXPECT_NEAR(result[1], 0, kNear);
    EXPECT_NEAR(result[2], 1, kNear);
}

TEST(Orientation, CopyFromAndDiffers)
{
    Orientation source;
    source.Yaw(45);
    source.position.Set(1, 2, 3);
    source.matrix.m[5] = 9;
    Orientation target;
    EXPECT_TRUE(target.Differs(&source));
    target.CopyFrom(&source);
    EXPECT_FALSE(target.Differs(&source));
    ExpectVector(target.position, 1, 2, 3);
    // CopyFrom leaves matrix alone, so m[5] stays 1. Differs still reports no difference, because
    // 9 against 1 there does not count, but a 0.01 position change does.
    EXPECT_EQ(target.matrix.m[5], 1.0f);
    target.position.Set(1, 2, 3.01f);
    EXPECT_TRUE(target.Differs(&source));
}

} // namespace
