// The file-system facilities the shell needs: whole-file reads, atomic whole-file replacement, the
// executable's folder. One implementation per platform (posix/, windows/). Paths are UTF-8.
#pragma once

#include <string>

namespace ruvelo {

// Reads the whole file into `content`. Returns false when no file exists at `path`; raises
// ERuveloError with the system's description for any other failure (no permission, a folder).
bool ReadWholeFile(const std::string& path, std::string& content);

bool FileExists(const std::string& path);

// Replaces the file at `path` with `content` so that a crash leaves either the old or the new
// file, never a mix: the bytes go to a temporary file in the same folder, are flushed to disk and
// the temporary file is renamed over the target. A symbolic link is written through to its
// target. An existing file keeps its rights (on POSIX its owner, group and owner's rights; group
// and others lose theirs, as the file holds the token); a read-only one
// (no write bit on POSIX, the read-only attribute on Windows) or one the process may not write is
// not replaced: the write fails with the file error. On POSIX a file created here is readable and
// writable by its owner only. Raises ERuveloError with the system's description on failure; the
// temporary file is removed then and the old file is untouched.
void ReplaceFileAtomically(const std::string& path, const std::string& content);

// The folder of the running executable, ending with the path separator.
std::string ExecutableDir();

// The last component of a path ("ruvelo.ini" for ".../ruvelo.ini"); both separators on Windows.
std::string FileNameOf(const std::string& path);

}  // namespace ruvelo
