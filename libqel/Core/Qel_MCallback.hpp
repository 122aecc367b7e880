#pragma once

namespace Qel
{

// Something to call back with no arguments: the frame timer calls the runtime
// through it once per frame.
class MCallback
{
public:
    virtual void operator()() = 0;

protected:
    ~MCallback() = default;
};

} // namespace Qel
