// The Windows side of the platform. Names go to the system as UTF-16, so
// any name works whatever the ANSI code page; files are handles, opened in
// binary mode (the C library's text mode would add CRs and stop at 0x1A),
// shared as a POSIX file is, and read and written at an offset.
#include <windows.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace platform {

namespace {

HANDLE handle_of(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
FileHandle file_of(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
  return out;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length,
                      nullptr, nullptr);
  return out;
}

struct SystemError {
  DWORD code;
  int error_number;
};

// The system's errors as the errno values a POSIX system gives for the same
// failure, so that the message reads the same.
constexpr SystemError system_errors[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_BAD_NET_NAME, ENOENT},
    {ERROR_INVALID_NAME, ENOENT},
    {ERROR_BAD_PATHNAME, ENOENT},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EACCES},
    {ERROR_LOCK_VIOLATION, EACCES},
    {ERROR_NETWORK_ACCESS_DENIED, EACCES},
    {ERROR_INVALID_HANDLE, EBADF},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_INVALID_PARAMETER, EINVAL},
    {ERROR_BROKEN_PIPE, EPIPE},
    {ERROR_NO_DATA, EPIPE},
    {ERROR_PIPE_NOT_CONNECTED, EPIPE},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_CANT_RESOLVE_FILENAME, ELOOP},
    {ERROR_NOT_SAME_DEVICE, EXDEV},
    {ERROR_DEV_NOT_EXIST, ENODEV},
    {ERROR_NOT_SUPPORTED, EOPNOTSUPP},
};

int error_number_of(DWORD code) {
  for (const SystemError& entry : system_errors) {
    if (entry.code == code) return entry.error_number;
  }
  return EIO;
}

bool is_folder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool identify_handle(HANDLE handle, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(handle, &information)) {
    identity.device = information.dwVolumeSerialNumber;
    identity.index =
        (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    identity.device_known = true;
    return true;
  }
  // Wine answers only this for a standard handle that is a file, with its
  // index but without its volume.
  FILE_ID_INFO id{};
  if (!GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) return false;
  uint64_t low = 0;
  std::memcpy(&low, id.FileId.Identifier, sizeof low);
  identity.index = low;
  identity.device = id.VolumeSerialNumber;
  identity.device_known = id.VolumeSerialNumber != 0;
  return true;
}

OVERLAPPED at_offset(uint64_t offset) {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(offset);
  position.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return position;
}

// One call's most: a DWORD, kept well below its top.
constexpr size_t most_per_call = 1u << 30;

}  // namespace

FileHandle open_file(const std::string& path, FileAccess access, int& error) {
  const std::wstring name = wide(path);
  const bool reads = access == FileAccess::read;
  DWORD wanted = GENERIC_READ;
  if (access == FileAccess::create_write) wanted = GENERIC_WRITE;
  if (access == FileAccess::create_read_write) wanted = GENERIC_READ | GENERIC_WRITE;
  HANDLE handle =
      CreateFileW(name.c_str(), wanted, share_all, nullptr, reads ? OPEN_EXISTING : CREATE_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    error = 0;
    return file_of(handle);
  }
  const DWORD code = GetLastError();
  if (code == ERROR_ACCESS_DENIED && is_folder(name)) {
    if (reads) {
      // A folder opens for reading as on POSIX; its reads then fail.
      handle = CreateFileW(name.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (handle != INVALID_HANDLE_VALUE) {
        error = 0;
        return file_of(handle);
      }
    }
    error = EISDIR;
    return no_file;
  }
  error = error_number_of(code);
  return no_file;
}

bool close_file(FileHandle file, int& error) {
  if (CloseHandle(handle_of(file))) return true;
  error = error_number_of(GetLastError());
  return false;
}

size_t read_at(FileHandle file, void* into, size_t count, uint64_t offset) {
  auto* bytes = static_cast<uint8_t*>(into);
  size_t got = 0;
  while (got < count) {
    if (offset + got > static_cast<uint64_t>(INT64_MAX)) break;
    OVERLAPPED position = at_offset(offset + got);
    DWORD done = 0;
    const DWORD wanted = static_cast<DWORD>(std::min(count - got, most_per_call));
    if (!ReadFile(handle_of(file), bytes + got, wanted, &done, &position) || done == 0) break;
    got += done;
  }
  return got;
}

bool write_all(FileHandle file, const void* data, size_t count, int& error) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (count > 0) {
    DWORD done = 0;
    const DWORD wanted = static_cast<DWORD>(std::min(count, most_per_call));
    if (!WriteFile(handle_of(file), bytes, wanted, &done, nullptr)) {
      error = error_number_of(GetLastError());
      return false;
    }
    if (done == 0) {
      error = ENOSPC;
      return false;
    }
    bytes += done;
    count -= done;
  }
  return true;
}

bool write_all_at(FileHandle file, const void* data, size_t count, uint64_t offset) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (count > 0) {
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
    OVERLAPPED position = at_offset(offset);
    DWORD done = 0;
    const DWORD wanted = static_cast<DWORD>(std::min(count, most_per_call));
    if (!WriteFile(handle_of(file), bytes, wanted, &done, &position) || done == 0) return false;
    bytes += done;
    count -= done;
    offset += done;
  }
  return true;
}

bool file_size(FileHandle file, uint64_t& size) {
  LARGE_INTEGER length{};
  if (GetFileType(handle_of(file)) != FILE_TYPE_DISK || !GetFileSizeEx(handle_of(file), &length) ||
      length.QuadPart < 0) {
    return false;
  }
  size = static_cast<uint64_t>(length.QuadPart);
  return true;
}

// Not on Windows: every write extends the file as it goes.
bool reserve_space(FileHandle, uint64_t, uint64_t, uint64_t) { return false; }
bool release_unused_space(FileHandle) { return true; }

FileHandle standard_output() { return file_of(GetStdHandle(STD_OUTPUT_HANDLE)); }
FileHandle standard_error() { return file_of(GetStdHandle(STD_ERROR_HANDLE)); }

bool is_console(FileHandle file) {
  DWORD mode = 0;
  return GetConsoleMode(handle_of(file), &mode) != 0;
}

bool identify(const std::string& path, FileIdentity& identity) {
  // No access asked for: only what the file is, also for a folder.
  HANDLE handle = CreateFileW(wide(path).c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = identify_handle(handle, identity);
  CloseHandle(handle);
  return known;
}

bool identify_regular(FileHandle file, FileIdentity& identity) {
  FILE_STANDARD_INFO standard{};
  if (GetFileType(handle_of(file)) != FILE_TYPE_DISK ||
      !GetFileInformationByHandleEx(handle_of(file), FileStandardInfo, &standard,
                                    sizeof standard) ||
      standard.Directory) {
    return false;
  }
  return identify_handle(handle_of(file), identity);
}

bool creation_place(const std::string& path, CreationPlace& place) {
  // The full path resolves the drive, ".\" and "/" as creation will.
  const std::wstring name = wide(path);
  const DWORD length = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (length == 0) return false;
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(name.c_str(), length, full.data(), nullptr);
  if (written == 0 || written >= length) return false;
  full.resize(written);
  const size_t separator = full.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return false;
  place.name = narrow(std::wstring_view(full).substr(separator + 1));
  std::wstring folder = full.substr(0, separator + 1);
  return identify(narrow(folder), place.folder);
}

bool same_name_in_folder(std::string_view one, std::string_view other) {
  const std::wstring first = wide(one);
  const std::wstring second = wide(other);
  return CompareStringOrdinal(first.data(), static_cast<int>(first.size()), second.data(),
                              static_cast<int>(second.size()), TRUE) == CSTR_EQUAL;
}

bool is_path_separator(char c) { return c == '/' || c == '\\' || c == ':'; }

size_t available_processors() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask)) return 1;
  return std::max(static_cast<size_t>(std::popcount(static_cast<uint64_t>(process_mask))),
                  size_t{1});
}

bool can_start_threads() { return true; }

int64_t monotonic_nanoseconds() {
  LARGE_INTEGER frequency{};
  LARGE_INTEGER now{};
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  const int64_t ticks_per_second = frequency.QuadPart;
  const int64_t seconds = now.QuadPart / ticks_per_second;
  const int64_t rest = now.QuadPart % ticks_per_second;
  return seconds * 1'000'000'000 + rest * 1'000'000'000 / ticks_per_second;
}

std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) texts.push_back(narrow(arguments[i]));
  LocalFree(arguments);
  return texts;
}

Utf8Console::Utf8Console() : previous_code_page_(GetConsoleOutputCP()) {
  if (previous_code_page_ != 0 && previous_code_page_ != CP_UTF8) SetConsoleOutputCP(CP_UTF8);
}

Utf8Console::~Utf8Console() {
  if (previous_code_page_ != 0 && previous_code_page_ != CP_UTF8) {
    SetConsoleOutputCP(previous_code_page_);
  }
}

}  // namespace platform
