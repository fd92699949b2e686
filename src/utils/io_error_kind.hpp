#pragma once
// Kinds of I/O failure that callers branch on ("not found" is often a normal case,
// "already exists" a lost race, "invalid data" a corrupt file).

namespace utils {

enum class IoErrorKind {
  NotFound,
  PermissionDenied,
  AlreadyExists,
  InvalidInput,
  InvalidData,
  UnexpectedEof,
  TimedOut,
  Interrupted,
  WouldBlock,
  Unsupported,
  OutOfMemory,
  StorageFull,
  NotADirectory,
  IsADirectory,
  DirectoryNotEmpty,
  ReadOnlyFilesystem,
  FilesystemLoop,
  Other,
};

}  // namespace utils
