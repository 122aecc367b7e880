#include "Qel_LogSwitch.hpp"

namespace
{
// Set while logging is off; plain memory, main thread only.
unsigned char sLogDisabled = 0;
} // namespace

void Qel_LogEnable()
{
    sLogDisabled = 0;
}

void Qel_LogDisable()
{
    sLogDisabled = 1;
}

bool Qel_LogIsEnabled()
{
    return sLogDisabled == 0;
}
