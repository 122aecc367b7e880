/*
 * Picks the archive operation named by the first argument and returns its result as the exit
 * status; an unknown command or a wrong argument count prints the usage and gives 2.
 */
#include "Qel_ArchiveTools.hpp"
#include "Qel_Tools.hpp"

#include <cstdio>
#include <cstring>

namespace Qel
{

namespace
{

int ArchiveUsage()
{
    std::fputs("usage: korvel archive create ARCHIVE FILE...\n"
               "       korvel archive list ARCHIVE\n"
               "       korvel archive extract ARCHIVE DIR\n",
               stderr);
    return 2;
}

} // namespace

int ArchiveToolMain(int argc, char** argv)
{
    if (argc < 1)
    {
        return ArchiveUsage();
    }
    const char* command = argv[0];
    if (std::strcmp(command, "create") == 0 && argc >= 2)
    {
        return Qel_ArchiveCreate(argv[1], argc - 2, argv + 2);
    }
    if (std::strcmp(command, "list") == 0 && argc == 2)
    {
        return Qel_ArchiveList(argv[1]);
    }
    if (std::strcmp(command, "extract") == 0 && argc == 3)
    {
        // The directory goes first here, the reverse of the command line's order.
        return Qel_ArchiveExtract(argv[2], argv[1]);
    }
    return ArchiveUsage();
}

} // namespace Qel
