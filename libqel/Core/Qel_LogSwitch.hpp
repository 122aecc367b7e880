#pragma once

// The process-wide switch that silences every log line; it starts enabled.
void Qel_LogEnable();
void Qel_LogDisable();
bool Qel_LogIsEnabled();
