/*
 * Builds and applies the small matrices for 2D transforms, cameras and projections. Vectors are
 * columns multiplied from the right, so in a product a x b the transform b acts first. A point
 * normally passes through a view matrix, then a projection, and ClipToWindow turns the resulting
 * clip position into pixels. The functions share no state and write their results to arrays the
 * caller owns.
 */
#include "Qel_MatrixMath.hpp"

#include <cmath>

namespace Qel
{

void Translation3x3(float tx, float ty, float out[9])
{
    for (int i = 0; i < 9; ++i)
    {
        // Indices 0, 4 and 8 are the diagonal.
        out[i] = (i % 4 == 0) ? 1.0f : 0.0f;
    }
    out[6] = tx;
    out[7] = ty;
}

void Scale3x3(float sx, float sy, float out[9])
{
    for (int i = 0; i < 9; ++i)
    {
        out[i] = 0.0f;
    }
    out[0] = sx;
    out[4] = sy;
    out[8] = 1.0f;
}

// Positive angles turn +x towards +y: 90 degrees sends (1, 0) to (0, 1).
void Rotation3x3(float degrees, float out[9])
{
    float a = static_cast<float>(degrees * M_PI / 180.0);
    float c = std::cos(a);
    float s = std::sin(a);
    for (int i = 0; i < 9; ++i)
    {
        out[i] = 0.0f;
    }
    out[0] = c;
    out[1] = s;
    out[3] = -s;
    out[4] = c;
    out[8] = 1.0f;
}

void Multiply3x3(const float a[9], const float b[9], float out[9])
{
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
        {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k)
            {
                sum += a[3 * k + r] * b[3 * c + k];
            }
            out[3 * c + r] = sum;
        }
    }
}

void Multiply4x4(const float a[16], const float b[16], float out[16])
{
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 4; ++r)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
            {
                sum += a[4 * k + r] * b[4 * c + k];
            }
            out[4 * c + r] = sum;
        }
    }
}

void MultiplyVec3Mat3(const float v[3], const float m[9], float out[3])
{
    // The components are read before the first write, which is what lets out be the same array as
    // v.
    float x = v[0], y = v[1], z = v[2];
    for (int r = 0; r < 3; ++r)
    {
        out[r] = m[r] * x + m[3 + r] * y + m[6 + r] * z;
    }
}

void MultiplyVec4Mat4(const float v[4], const float m[16], float out[4])
{
    float x = v[0], y = v[1], z = v[2], w = v[3];
    for (int r = 0; r < 4; ++r)
    {
        out[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r] * w;
    }
}

// Divides by w, then maps -1..1 to 0..size: x = 0 with w = 1 and width 640 gives 320. w must not
// be 0.
void ClipToWindow(const float clip[4], int width, int height, float out[2])
{
    out[0] = (clip[0] / clip[3] * 0.5f + 0.5f) * static_cast<float>(width);
    out[1] = (clip[1] / clip[3] * 0.5f + 0.5f) * static_cast<float>(height);
}

namespace
{
void Normalize(float v[3])
{
    float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector is left as it is, which avoids dividing by zero.
    if (length > 0.0f)
    {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
}

void Cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
} // namespace

// The rows of the rotation part are the side, up and backward axes. The up vector must not be
// parallel to the viewing direction, since their cross product would be zero and leave no side
// axis.
void CreateViewMatrix(float eyeX, float eyeY, float eyeZ, float centerX, float centerY,
                      float centerZ, float upX, float upY, float upZ, float out[16])
{
    const float eye[3] = {eyeX, eyeY, eyeZ};
    float f[3] = {centerX - eyeX, centerY - eyeY, centerZ - eyeZ};
    float u[3] = {upX, upY, upZ};
    Normalize(f);
    Normalize(u);
    float s[3];
    Cross(f, u, s);
    Normalize(s);
    float u2[3];
    // Recomputes up at right angles to both other axes, as the given one may lean.
    Cross(s, f, u2);

    out[0] = s[0];
    out[4] = s[1];
    out[8] = s[2];
    out[1] = u2[0];
    out[5] = u2[1];
    out[9] = u2[2];
    // Forward is negated because the camera looks along -z.
    out[2] = -f[0];
    out[6] = -f[1];
    out[10] = -f[2];
    out[3] = out[7] = out[11] = 0.0f;
    // These terms move the eye to the origin.
    out[12] = -Dot(s, eye);
    out[13] = -Dot(u2, eye);
    out[14] = Dot(f, eye);
    out[15] = 1.0f;
}

void CreateOrthoMatrix(float left, float right, float bottom, float top, float zNear, float zFar,
                       float out[16])
{
    for (int i = 0; i < 16; ++i)
    {
        out[i] = 0.0f;
    }
    out[0] = 2.0f / (right - left);
    out[5] = 2.0f / (top - bottom);
    out[10] = -2.0f / (zFar - zNear);
    out[12] = -(right + left) / (right - left);
    out[13] = -(top + bottom) / (top - bottom);
    out[14] = -(zFar + zNear) / (zFar - zNear);
    out[15] = 1.0f;
}

void CreatePerspectiveMatrix(float fovy, float aspect, float zNear, float zFar, float out[16])
{
    for (int i = 0; i < 16; ++i)
    {
        out[i] = 0.0f;
    }
    // Half the height of the near plane.
    float t = std::tan(fovy / 2.0f) * zNear;
    out[0] = 2.0f * zNear / (2.0f * aspect * t);
    out[5] = 2.0f * zNear / (2.0f * t);
    out[10] = -(zNear + zFar) / (zFar - zNear);
    // Puts -z into w, so the later division shrinks distant points; depth then runs from -1 at
    // zNear to 1 at zFar.
    out[11] = -1.0f;
    out[14] = -(zNear * 2.0f * zFar) / (zFar - zNear);
}

} // namespace Qel
