#pragma once

namespace Qel
{

// Column-major: element (row r, column c) at 3c + r (3x3) or 4c + r (4x4).
void Translation3x3(float tx, float ty, float out[9]);
void Scale3x3(float sx, float sy, float out[9]);
void Rotation3x3(float degrees, float out[9]);
// out = a x b; out must not alias a or b.
void Multiply3x3(const float a[9], const float b[9], float out[9]);
void Multiply4x4(const float a[16], const float b[16], float out[16]);
// out = m x v; out may be v.
void MultiplyVec3Mat3(const float v[3], const float m[9], float out[3]);
void MultiplyVec4Mat4(const float v[4], const float m[16], float out[4]);
void ClipToWindow(const float clip[4], int width, int height, float out[2]);
void CreateViewMatrix(float eyeX, float eyeY, float eyeZ, float centerX, float centerY,
                      float centerZ, float upX, float upY, float upZ, float out[16]);
void CreateOrthoMatrix(float left, float right, float bottom, float top, float zNear, float zFar,
                       float out[16]);
// fovy in radians.
void CreatePerspectiveMatrix(float fovy, float aspect, float zNear, float zFar, float out[16]);

} // namespace Qel
