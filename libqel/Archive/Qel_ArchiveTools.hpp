#pragma once

// Development-side archive operations behind `korvel archive`. Messages go to
// standard error with the "zpk: " prefix; listings go to standard output.
// Each returns 0 on success and 1 when anything was refused or damaged.

// Writes the archive at archivePath from the given files (stored under their
// base names). When archivePath already holds an archive, its entries are kept
// and a given file replaces the entry of the same name. The new archive is
// written beside the old one and renamed over it only when complete.
int Qel_ArchiveCreate(const char* archivePath, int count, const char* const* paths);

// Prints "%7u %s" (size, name) for each data record reached through the index.
int Qel_ArchiveList(const char* archivePath);

// Writes each entry as directory/name with mode 0600. Only plain names are
// written (never "", ".", ".." or a name with "/"), and only the first entry of
// each name. *written (when given) receives the number of files written.
int Qel_ArchiveExtract(const char* directory, const char* archivePath, int* written = nullptr);
