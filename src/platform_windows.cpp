// The platform layer on Windows (declared in platform.h).
#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <io.h>
#include <windows.h>

#include "windows_errno.h"

namespace
{

volatile LONG stop_requested = 0;
ULONGLONG stopped_at_ms = 0;

BOOL WINAPI on_stop(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    const ULONGLONG now = GetTickCount64();
    if (InterlockedExchange(&stop_requested, 1) == 0) {
        stopped_at_ms = now;
        return TRUE;
    }
    // A second one goes on to the default handler, which ends the process.
    return now - stopped_at_ms < stop_echo_ms ? TRUE : FALSE;
}

// Wine deletes the file a symbolic link leads to, not the link: there a name
// another user may have put in the way is never deleted.
bool deletes_links_safely()
{
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr;
}

// Deletes the file at `name` only if it is the run's own one that `own`
// describes: never the file a link swapped in under the name leads to.
void delete_own(const char *name, const BY_HANDLE_FILE_INFORMATION &own)
{
    HANDLE file = CreateFileA(name, DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    BY_HANDLE_FILE_INFORMATION now{};
    if (GetFileInformationByHandle(file, &now) && now.dwVolumeSerialNumber == own.dwVolumeSerialNumber &&
        now.nFileIndexHigh == own.nFileIndexHigh && now.nFileIndexLow == own.nFileIndexLow) {
        FILE_DISPOSITION_INFO dispose{TRUE};
        SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose);
    }
    CloseHandle(file);
}

} // namespace

// Writing to a closed pipe fails here without a signal.
void keep_going_without_stderr() {}

// A file opened without sharing is the lock: another run can neither open
// nor delete it until it is closed, so a name that can be deleted was left
// by a killed run.
Replacement replace_file(const char *name, std::string_view bytes, const FsRules & /*rules*/)
{
    const std::string tmp = temporary_name(name);
    const DWORD attributes = GetFileAttributesA(name);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return {EISDIR};
    const bool may_delete = deletes_links_safely();
    for (int attempt = 0; attempt < replace_attempts; ++attempt) {
        HANDLE file = CreateFileA(tmp.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || !may_delete)
                return {to_errno(error), name_taken(tmp.c_str())};
            if (DeleteFileA(tmp.c_str()))
                continue;
            if (GetLastError() != ERROR_SHARING_VIOLATION)
                return {to_errno(GetLastError()), true};
            Sleep(10); // another run is writing it right now
            continue;
        }
        BY_HANDLE_FILE_INFORMATION own{};
        DWORD written = 0;
        const bool ok = GetFileInformationByHandle(file, &own) &&
                        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                        written == bytes.size() && FlushFileBuffers(file);
        const DWORD error = ok ? 0 : GetLastError();
        CloseHandle(file);
        if (ok && MoveFileExA(tmp.c_str(), name, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return {};
        const DWORD move_error = ok ? GetLastError() : error;
        if (move_error == ERROR_FILE_NOT_FOUND)
            continue; // another run took it for a killed run's: write it again
        // Left behind, it would stop every later run where names are not deleted.
        delete_own(tmp.c_str(), own);
        return {to_errno(move_error)};
    }
    return {EEXIST, true};
}

bool name_taken(const char *name) { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }

bool still_holds(const char *name, std::string_view bytes, const Replacement & /*written*/)
{
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    std::string held(bytes.size() + 1, '\0');
    DWORD got = 0;
    const bool ok =
        GetFileInformationByHandle(file, &info) &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0 &&
        ReadFile(file, held.data(), static_cast<DWORD>(held.size()), &got, nullptr) && got == bytes.size() &&
        held.compare(0, bytes.size(), bytes) == 0;
    CloseHandle(file);
    return ok;
}

void for_each_name_here(const std::function<void(std::string_view)> &take)
{
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA("*", &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do
        take(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
}

// Windows' own calls do what each file system needs.
FsKind fs_kind_here() { return FsKind::other; }

// Windows flushes a removable disk's directory itself (quick removal).
int sync_directory(const FsRules & /*rules*/) { return 0; }

bool stdin_is_terminal() { return _isatty(_fileno(stdin)) != 0; }

int stderr_columns()
{
    if (_isatty(_fileno(stderr)) == 0)
        return 0;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
        return 80;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

void write_stderr(std::string_view text)
{
    const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    // Bytes that are not UTF-8, and anything but a console, go as they are.
    if (!GetConsoleMode(console, &mode) || length == 0) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        return;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    DWORD written = 0;
    WriteConsoleW(console, wide.data(), static_cast<DWORD>(length), &written, nullptr);
}

void stop_when_asked() { SetConsoleCtrlHandler(on_stop, TRUE); }

bool stop_asked() { return stop_requested != 0; }

// What Windows gives a program that Ctrl-C ended (STATUS_CONTROL_C_EXIT).
void end_as_stopped() { ExitProcess(0xC000013A); }
