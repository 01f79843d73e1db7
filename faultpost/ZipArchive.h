// The zip writer of the crash and feedback archives (minizip over zlib): entries deflated at the default level with
// a zeroed time record (DOS date 0x0020, time 0), names joined with "\" under a root name, folders without entries
// of their own. Folder walks follow no links and pack none.
// Threads: the caller's; an open archive belongs to one thread.
#pragma once

#include <minizip/zip.h>

#include <cstddef>
#include <string>

// Opens `zipPath` for writing: entries are appended when a file exists there, else a new archive is made (mode
// 0600, no link followed). Null on failure.
zipFile OpenZipForWrite(const std::string& zipPath);
// Closes an archive from OpenZipForWrite; false when the central directory could not be written.
bool CloseZip(zipFile zip);

// Opens the archive, adds the tree of `folder` under `rootName` and closes it; the tree's result, or false when
// the archive cannot be opened.
bool ZipFolder(const std::string& folder, const std::string& zipPath, const std::string& rootName);
// Adds a file, or a folder tree, under `namePrefix`; false for an empty or unlistable path.
bool ZipAddTree(zipFile zip, const std::string& path, const std::string& namePrefix);
// Adds one entry from a file, read in 100 KiB chunks with no link followed. A file that cannot be opened leaves an
// empty entry of that name and answers false.
bool ZipAddFile(zipFile zip, const std::string& entryName, const std::string& filePath);
// Adds one entry holding `length` bytes.
bool ZipAddBuffer(zipFile zip, const std::string& entryName, const void* bytes, long length);
