#pragma once

// Captures what the log sink writes to standard output while the object
// lives. Standard output is pointed at a temporary file, so the sink takes
// its pipe-or-file path (no timestamps, one line per call).

#include "Qel_Log.hpp"

#include <cstdio>
#include <string>
#include <unistd.h>

class StdoutCapture
{
public:
    explicit StdoutCapture(const char* processName = "korvel") : fFile(std::tmpfile()), fSaved(-1)
    {
        Qel::Log::SetOutputMode(1);
        Qel::Log::SetProcessName(processName);
        std::fflush(stdout);
        if (fFile)
        {
            fSaved = dup(STDOUT_FILENO);
            dup2(fileno(fFile), STDOUT_FILENO);
        }
    }

    ~StdoutCapture()
    {
        Stop();
        if (fFile)
        {
            std::fclose(fFile);
        }
        // Back to the executable's own name.
        Qel::Log::SetProcessName(nullptr);
    }

    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Restores standard output and returns everything written meanwhile.
    std::string Take()
    {
        Stop();
        std::string text;
        if (fFile)
        {
            std::rewind(fFile);
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof(buffer), fFile)) > 0)
            {
                text.append(buffer, n);
            }
        }
        return text;
    }

private:
    void Stop()
    {
        if (fSaved >= 0)
        {
            std::fflush(stdout);
            dup2(fSaved, STDOUT_FILENO);
            close(fSaved);
            fSaved = -1;
        }
    }

    FILE* fFile;
    int fSaved;
};
