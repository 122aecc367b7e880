#pragma once

// Command-line front ends; argv starts at the subcommand's first argument
// (argv[0] is "create" for `korvel archive create ...`). Return the exit status.
namespace Qel
{

int ArchiveToolMain(int argc, char** argv);
int CompileToolMain(int argc, char** argv);

} // namespace Qel
