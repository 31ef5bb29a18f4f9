// The texts of the container's readers and writer about entries.
#pragma once

namespace kelvo {

// Refusals of container entries that cannot be unpacked safely.
inline constexpr char kInvalidNameLength[] = "Invalid entry name length %d";
// The numbers for the %d places come in as text, already turned by std::to_string.
inline constexpr char kInvalidEntrySize[] = "Invalid entry size %d";
// The second %s takes one of the reasons below. When EntryNameProblem finds none,
// UnsafeEntryNameMessage falls back to kUnsafeEntryNameReason.
inline constexpr char kEntryNameRefused[] = "Entry name \"%s\" %s";
inline constexpr char kUnsafeEntryNameReason[] =
    "is absolute, leaves the target directory or holds a NUL byte";
inline constexpr char kDeviceEntryNameReason[] =
    "is a device name on Windows (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9), not a file";
inline constexpr char kStreamEntryNameReason[] =
    "holds ':', which on Windows names a stream of another file";
inline constexpr char kTrailingDotEntryNameReason[] =
    "ends in a dot or a space, which Windows drops from file names";
// Has a place of its own, so ComponentProblem fills it before the result goes into
// kEntryNameRefused. Control characters are put in as an escape: a tab shows as \x09.
inline constexpr char kForbiddenCharacterReason[] =
    "holds '%s', a character that Windows does not allow in file names";
inline constexpr char kEntryThroughLink[] =
    "Entry \"%s\" leads through the link \"%s\"; links are not followed";
inline constexpr char kEntryReplacesContainer[] =
    "Entry \"%s\" would replace the container being unpacked";
inline constexpr char kEntryReplacesProgram[] = "Entry \"%s\" would replace the running program";
// Raised by DecodeEntry when the stream still yields a byte after EntrySize bytes.
inline constexpr char kEntryDataTooLong[] = "Entry \"%s\" holds more data than its size";

}  // namespace kelvo
