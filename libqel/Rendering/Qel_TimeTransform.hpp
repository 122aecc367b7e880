#pragma once

struct lua_State;

namespace Qel
{

// Maps the running time before it reaches an effect's total-time uniform
// (saw-tooth, ping-pong or sine), so medium-precision GPUs keep precision.
class TimeTransform
{
public:
    typedef float (*Function)(float t, float a, float b, float c);

    static float Modulo(float t, float a, float b, float c);
    static float PingPong(float t, float a, float b, float c);
    static float Sine(float t, float a, float b, float c);

    // Ping-pong with range 50.
    TimeTransform();

    float Apply(float t) const { return fFunc ? fFunc(t, fA, fB, fC) : t; }

    // The table's `func` when it is one of "modulo", "pingpong", "sine".
    static const char* FuncNameFromLua(lua_State* L, int index, const char* label);
    void SetFromLua(lua_State* L, int index, const char* label, const char* funcName);
    int Push(lua_State* L) const;

    Function fFunc;
    float fA;
    float fB;
    float fC;
};

} // namespace Qel
