// Whole-file writes for the files the engine keeps (settings, saves, autosaves, bug reports):
// the bytes go to a temporary file beside the target, are flushed to disk, and the
// temporary file is renamed over the target, so a reader sees the old file or the
// new one and never a part of either. The folder is flushed after the rename, so that
// the rename itself survives a power loss.
//
// A write killed before its rename (kill -9, a crash, a power loss) leaves its temporary
// file ".<name>.XXXXXX" behind; removeAbandonedTemporaries clears them from a folder. The
// writer holds a lock on its temporary file until the rename, and the sweep leaves a
// locked file alone, so a sweep never takes the file of a write still in progress once
// that write has its lock (there is a moment between making the file and locking it; a
// write caught there fails at its rename and the old target stays).
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace quorvane {

// The rename step, replaceable so that tests can make it fail; returns the error.
using FileRenamer = std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>;

// The file system's own rename.
std::error_code renameFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes `bytes` to `file` atomically. Throws std::system_error naming the file when a
// step up to the rename fails; the temporary file is removed then and the old target
// stays as it was.
//
// After the rename the folder is flushed. A folder that cannot be opened, or whose file
// system cannot flush folders (EINVAL, ENOTSUP and the like), is taken as flushed as far
// as it can be: the write succeeded. A flush that fails with a real disk error (EIO,
// ENOSPC, EDQUOT) throws std::system_error whose message says the new file is in place
// but may not outlast a power loss: the target holds the new bytes then, and the caller
// must not tell the user that the old file was kept.
void writeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                         const FileRenamer& rename = renameFile);

// Which targets' temporary files a sweep may remove, by the target's file name.
using TargetNameFilter = std::function<bool(std::string_view name)>;

// Removes from `folder` the temporary files that writeFileAtomically left when it was
// killed before its rename: entries named "." + a target name + "." + six characters of
// mkstemp's alphabet (A-Z, a-z, 0-9), whose target name `targets` accepts (every name
// when `targets` is empty). A regular file goes only when no writer holds its lock; a
// symbolic link of such a name goes as a link, whatever it points to; folders, other
// kinds of file and the folder's subfolders are left alone. Never throws: a folder that
// cannot be read, or an entry that will not go, stays as it is. Returns how many entries
// were removed.
int removeAbandonedTemporaries(const std::filesystem::path& folder, const TargetNameFilter& targets = {});

}  // namespace quorvane
