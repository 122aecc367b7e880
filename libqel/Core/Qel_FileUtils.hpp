#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

// File-system helpers over NUL-terminated paths. Results that read as true or
// false are the integers 1 and 0.

// A byte range handed to Qel_FileWriteBuffer.
struct Qel_FileBuffer
{
    const void* bytes;
    std::int32_t length;
};

int Qel_FileExists(const char* path);
// True when the path exists; otherwise, when out is given, stores a strdup
// copy of the path there for the caller to free. The second argument is unused.
int Qel_FileCheckPath(const char* path, const char* unused, char** out);
// A shared mapping of [offset, offset + length); null for length 0 or failure.
void* Qel_FileMap(int descriptor, std::int64_t offset, size_t length, bool writable);
void Qel_FileUnmap(void* address, size_t length);
void Qel_FileSync(void* address, size_t length);
int Qel_CopyFile(const char* source, const char* destination);
// Creates the directory and its missing parents with mode 0755. True when the
// directory exists afterwards; false when the path (or a parent) is a file.
int Qel_MakeDirectoryPath(const char* path);
int Qel_FileDelete(const char* path);
int Qel_DirectoryExists(const char* path);
// True for an existing regular file (links followed).
bool Qel_IsRegularFile(const std::string& path);
// The part of path after its last '/' (all of it when there is none).
std::string Qel_FileBaseName(const std::string& path);
// Deletes a directory tree; symbolic links are removed, never followed.
int Qel_DeleteDirectory(const char* path);
// Full paths (path + "/" + name) in the order the system lists them, without
// "." and ".."; empty when the directory cannot be opened.
std::vector<std::string> Qel_DirectoryContents(const char* path);
// Returns the number of bytes written, 0 when the file cannot be opened.
size_t Qel_FileWriteBuffer(const char* path, const Qel_FileBuffer& buffer);
// mkdtemp over the caller's writable template; the template or null.
char* Qel_MakeTempDirectory(char* pathTemplate);
const char* Qel_TempDirectoryPath();

// The engine's own temporary files: a file written whole beside its target
// and then renamed into place (downloads, saved images) is first named
// ".korvel-tmp-XXXXXX" in the target's folder, a name nothing else writes.
// Creates one (mode 0600, by mkstemp) beside `target`; the descriptor, or -1
// with errno set. `path` receives the name.
int Qel_CreateTemporaryBeside(const std::string& target, std::string& path);
// True for a file name (no folder) of that form, or of a part file of
// Qel::ReplacementFile (".korvel-part-XXXXXX").
bool Qel_IsEngineTemporaryName(const char* name);
// Removes the engine's temporaries last changed before `olderThan`
// (nanoseconds since the epoch) in `directory` and its subfolders (symbolic links are not
// followed; a few levels and a bounded number of entries are looked at).
// Those are left by a process killed mid-write. Returns how many went.
int Qel_RemoveStaleTemporaries(const std::string& directory, std::int64_t olderThan);

// Pass-through wrappers, kept so every file access of the engine goes
// through one place.
FILE* Qel_FileOpen(const char* path, const char* mode);
int Qel_FileFlush(FILE* file);
size_t Qel_FileRead(void* buffer, size_t size, size_t count, FILE* file);
int Qel_FileEOF(FILE* file);
int Qel_FileClose(FILE* file);
int Qel_FileError(FILE* file);
int Qel_FileGetC(FILE* file);
int Qel_FileUngetC(int c, FILE* file);
void Qel_FileClearError(FILE* file);
long Qel_FileTell(FILE* file);
int Qel_FileSeek(FILE* file, long offset, int whence);
void Qel_FileRewind(FILE* file);
int Qel_Open(const char* path, int flags, int mode);
int Qel_Close(int descriptor);
int Qel_LStat(const char* path, struct stat* info);
