#pragma once

namespace Qel
{

// OpenAL Soft and ALSA print their own error lines to standard error when no
// sound card exists (nine lines for one failed open). Korvel says it once
// itself, so both are kept quiet unless ALSOFT_LOGLEVEL is set: a person
// debugging sound who sets it sees both libraries' lines again.
// Call before the first OpenAL call.
void QuietSoundLibraryLogs();

} // namespace Qel
