// The tree program's platform on Windows (declared in tree_platform.h).
#include "tree_platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <windows.h>

#include "src/escape.h"
#include "src/platform.h"
#include "src/windows_errno.h"

namespace
{

// Names go between UTF-16 and UTF-8 losslessly: an unpaired surrogate, which
// Windows allows in a name, becomes three bytes of its own (as WTF-8 has it),
// which escaped() then shows as invalid bytes.
std::string narrow(const std::wstring &wide)
{
    std::string out;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        const int tail = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
        out += static_cast<char>(((0xFF << (7 - tail)) & 0xFF) | (c >> (6 * tail)));
        for (int k = tail - 1; k >= 0; --k)
            out += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F));
    }
    return out;
}

// The reverse of narrow(); a stray byte stands for itself.
std::wstring wide(const std::string &utf8)
{
    std::wstring out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int tail = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        char32_t c = tail == 0 ? lead : lead & (0x3F >> tail);
        bool whole = i + tail < utf8.size();
        for (int k = 1; whole && k <= tail; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            whole = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (!whole) {
            out += static_cast<wchar_t>(lead);
            ++i;
            continue;
        }
        i += tail + 1;
        if (c >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(c);
        }
    }
    return out;
}

// The form of a full path that the wide calls take at any length.
std::wstring long_form(const std::wstring &path)
{
    if (path.rfind(L"\\\\?\\", 0) == 0)
        return path;
    if (path.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + path.substr(2);
    return L"\\\\?\\" + path;
}

// The path as a current directory takes it, without the long form's prefix.
std::wstring usual_form(const std::wstring &path)
{
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0)
        return L"\\\\" + path.substr(8);
    if (path.rfind(L"\\\\?\\", 0) == 0)
        return path.substr(4);
    return path;
}

// What a run said, in the lines the tree takes: each ended by a line feed
// alone, without the blank line Command Prompt puts after its messages.
std::string as_lines(const std::string &said)
{
    std::string lines;
    for (std::size_t at = 0; at < said.size();) {
        std::size_t end = said.find('\n', at);
        end = end == std::string::npos ? said.size() : end;
        std::size_t stop = end;
        while (stop > at && said[stop - 1] == '\r')
            --stop;
        if (stop > at)
            lines += said.substr(at, stop - at) + "\n";
        at = end + 1;
    }
    return lines;
}

// Ends when a run ends: its reader has set `done` first.
HANDLE run_ended = CreateEventW(nullptr, FALSE, FALSE, nullptr);

} // namespace

namespace tree
{

// The folder's handle, opened without FILE_SHARE_DELETE so that it cannot
// be renamed or replaced while held, and the full path it was opened by.
struct Folder::Held {
    HANDLE handle;
    std::wstring path;
};

// A run's process, and its reader: a thread that collects what the run says
// until the end, then its status.
struct Process {
    HANDLE process = nullptr;
    HANDLE output = nullptr;
    HANDLE reader = nullptr;
    std::string said;
    DWORD status = 0;
    std::atomic<bool> done{false};
};

Folder::Folder(Held held) : held_(std::make_unique<Held>(std::move(held))) {}

Folder::~Folder() { CloseHandle(held_->handle); }

namespace
{

// The path the handle's file has now on its volume, as the system resolves
// it, at any length.
std::wstring final_path(HANDLE handle)
{
    std::vector<DWORD> buffer(16 * 1024); // aligned as FILE_NAME_INFO needs
    const auto size = static_cast<DWORD>(buffer.size() * sizeof buffer[0]);
    if (!GetFileInformationByHandleEx(handle, FileNameInfo, buffer.data(), size))
        return {};
    const auto *info = reinterpret_cast<const FILE_NAME_INFO *>(buffer.data());
    return {info->FileName, info->FileNameLength / sizeof(wchar_t)};
}

// Whether `handle` is the file at `expected` (a final path), not one a link
// there leads to: Wine follows a link even where it is asked not to. Where a
// file system tells no path, the handle's attributes have said it all.
bool where(HANDLE handle, const std::wstring &expected)
{
    const std::wstring found = final_path(handle);
    return expected.empty() || found.empty() ||
           CompareStringOrdinal(found.data(), static_cast<int>(found.size()), expected.data(),
                                static_cast<int>(expected.size()), TRUE) == CSTR_EQUAL;
}

// `name` in the folder at `path`, one separator between.
std::wstring inside(const std::wstring &path, const std::wstring &name)
{
    const wchar_t last = path.empty() ? L'\\' : path.back();
    return path + (last == L'\\' || last == L'/' ? L"" : L"\\") + name;
}

// Opens the folder at the full path `path`; `follow` a link at its end or
// tell it as such, where `expected` is the final path the folder must have.
Folder::Opened open_folder(const std::wstring &path, bool follow, const std::wstring &expected = {})
{
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE handle =
        CreateFileW(long_form(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {nullptr, to_errno(GetLastError()), false};
    // Checked on the handle itself: what the name led to when it was opened.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) {
        const int err = to_errno(GetLastError());
        CloseHandle(handle);
        return {nullptr, err, false};
    }
    const bool link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (link || !folder || (!follow && !where(handle, expected))) {
        CloseHandle(handle);
        return {nullptr, link || folder ? 0 : ENOTDIR, link || folder};
    }
    return {std::make_unique<Folder>(Folder::Held{handle, path}), 0, false};
}

} // namespace

Folder::Opened Folder::open_root(const std::string &name)
{
    const std::wstring given = wide(name);
    const DWORD size = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    std::wstring path(size, L'\0');
    const DWORD length = size == 0 ? 0 : GetFullPathNameW(given.c_str(), size, path.data(), nullptr);
    if (length == 0 || length >= size)
        return {nullptr, to_errno(GetLastError()), false};
    path.resize(length);
    return open_folder(path, true);
}

Folder::Opened Folder::open(const std::string &name) const
{
    if (name == ".") {
        HANDLE again = nullptr;
        const HANDLE self = GetCurrentProcess();
        if (!DuplicateHandle(self, held_->handle, self, &again, 0, FALSE, DUPLICATE_SAME_ACCESS))
            return {nullptr, to_errno(GetLastError()), false};
        return {std::make_unique<Folder>(Held{again, held_->path}), 0, false};
    }
    const std::wstring child = wide(name);
    const std::wstring here = final_path(held_->handle);
    return open_folder(inside(held_->path, child), false, here.empty() ? here : inside(here, child));
}

std::vector<Folder::Entry> Folder::entries(int &err) const
{
    std::vector<Entry> entries;
    err = 0;
    // Listed from the handle, not the name: the folder held is the one listed.
    std::vector<ULONGLONG> buffer(8 * 1024); // aligned as the entries need
    const auto size = static_cast<DWORD>(buffer.size() * sizeof buffer[0]);
    FILE_INFO_BY_HANDLE_CLASS asked = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(held_->handle, asked, buffer.data(), size)) {
        asked = FileIdBothDirectoryInfo;
        for (std::size_t at = 0;;) {
            const auto *entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO *>(
                reinterpret_cast<const char *>(buffer.data()) + at);
            const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                const DWORD attributes = entry->FileAttributes;
                Entry::Type type = Entry::other;
                if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                    type = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? Entry::link_to_folder
                                                                            : Entry::folder;
                entries.push_back({narrow(name), type});
            }
            if (entry->NextEntryOffset == 0)
                break;
            at += entry->NextEntryOffset;
        }
    }
    if (const DWORD error = GetLastError(); error != ERROR_NO_MORE_FILES)
        err = to_errno(error);
    return entries;
}

bool asks_for_help(const std::string &arg) { return arg == "-h" || arg == "--help" || arg == "/?"; }

std::vector<std::string> arguments(int /*argc*/, char ** /*argv*/)
{
    // The narrow arguments lose what the code page cannot spell.
    int count = 0;
    wchar_t **args = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> kept;
    for (int i = 1; i < count; ++i)
        kept.push_back(narrow(args[i]));
    LocalFree(args);
    return kept;
}

std::string joined(const std::string &parent, const std::string &child)
{
    const char last = parent.empty() ? '\\' : parent.back();
    return parent + (last == '\\' || last == '/' || last == ':' ? "" : "\\") + child;
}

std::string shown(const std::string &path) { return escaped(path, true); }

std::string program_named()
{
    const DWORD size = GetEnvironmentVariableW(L"RENPAIRS", nullptr, 0);
    std::wstring named(size, L'\0');
    const DWORD length = size == 0 ? 0 : GetEnvironmentVariableW(L"RENPAIRS", named.data(), size);
    named.resize(length < size ? length : 0);
    return narrow(named);
}

namespace
{

bool program_file(const std::wstring &path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// `name` found as Command Prompt would: a name with a folder in it as it
// stands, one without on PATH, ".exe" added where it has no extension.
std::string resolve(const std::wstring &name)
{
    std::wstring found(32768, L'\0');
    DWORD length = 0;
    if (name.find_first_of(L"\\/:") != std::wstring::npos)
        length = GetFullPathNameW(name.c_str(), static_cast<DWORD>(found.size()), found.data(), nullptr);
    else if (const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0); size != 0) {
        std::wstring path(size, L'\0');
        path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
        length = SearchPathW(path.c_str(), name.c_str(), L".exe", static_cast<DWORD>(found.size()),
                             found.data(), nullptr);
    }
    found.resize(length < found.size() ? length : 0);
    return program_file(found) ? narrow(found) : std::string();
}

} // namespace

std::string find_program()
{
    if (const std::string named = program_named(); !named.empty())
        return resolve(wide(named));
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    const std::wstring beside = self.substr(0, self.find_last_of(L"\\/") + 1) + L"renpairs.exe";
    if (!self.empty() && program_file(beside))
        return narrow(beside);
    return resolve(L"renpairs");
}

namespace
{

DWORD WINAPI read_run(void *started)
{
    auto &process = *static_cast<Process *>(started);
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(process.output, buffer, sizeof buffer, &n, nullptr) && n > 0)
        process.said.append(buffer, n);
    WaitForSingleObject(process.process, INFINITE);
    GetExitCodeProcess(process.process, &process.status);
    process.done = true;
    SetEvent(run_ended);
    return 0;
}

// Starts the run in `folder`; returns 0 or an errno.
int spawn(Run &run, const std::string &program, const std::wstring &folder)
{
    // The run's ends of its pipes alone are inherited, and only by the run.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE in_read = nullptr;
    HANDLE in_write = nullptr;
    HANDLE out_read = nullptr;
    HANDLE out_write = nullptr;
    if (!CreatePipe(&in_read, &in_write, &inherited, 0))
        return to_errno(GetLastError());
    if (!CreatePipe(&out_read, &out_write, &inherited, 0)) {
        const int err = to_errno(GetLastError());
        CloseHandle(in_read);
        CloseHandle(in_write);
        return err;
    }
    SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read;
    startup.hStdOutput = out_write;
    startup.hStdError = out_write;
    const std::wstring path = wide(program);
    std::wstring line = L"\"" + path + L"\"";
    PROCESS_INFORMATION started{};
    const BOOL ok = CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   folder.c_str(), &startup, &started);
    const int err = ok ? 0 : to_errno(GetLastError());
    CloseHandle(in_read);
    CloseHandle(out_write);
    if (!ok) {
        CloseHandle(in_write);
        CloseHandle(out_read);
        return err;
    }
    CloseHandle(started.hThread);
    // A dozen bytes always fit a pipe: the write never waits on the run.
    const std::string count = std::to_string(run.count) + "\r\n";
    DWORD written = 0;
    WriteFile(in_write, count.data(), static_cast<DWORD>(count.size()), &written, nullptr);
    CloseHandle(in_write);
    auto process = std::make_shared<Process>();
    process->process = started.hProcess;
    process->output = out_read;
    process->reader = CreateThread(nullptr, 0, read_run, process.get(), 0, nullptr);
    if (process->reader == nullptr) {
        // No reader: the run's output would fill its pipe; it is ended.
        TerminateProcess(started.hProcess, 1);
        CloseHandle(started.hProcess);
        CloseHandle(out_read);
        return ENOMEM;
    }
    run.process = std::move(process);
    return 0;
}

// The path a run starts in: Windows takes at most MAX_PATH - 2 characters
// for a working directory, which 8.3 short names may bring a deep one under.
std::wstring working_directory(const std::wstring &path)
{
    const std::wstring usual = usual_form(path);
    if (usual.size() <= MAX_PATH - 2)
        return usual;
    std::wstring short_path(32768, L'\0');
    const DWORD length =
        GetShortPathNameW(long_form(path).c_str(), short_path.data(), static_cast<DWORD>(short_path.size()));
    short_path.resize(length < short_path.size() ? length : 0);
    return usual_form(short_path);
}

} // namespace

std::string start(Run &run, const std::string &program)
{
    // The folder held cannot be renamed or replaced, nor any above it while
    // the walk holds them: its path leads to it.
    const std::wstring folder = working_directory(run.folder->held().path);
    if (folder.empty() || folder.size() > MAX_PATH - 2)
        return "its path is too long for a working directory on Windows (over " +
               std::to_string(MAX_PATH - 2) + " characters)";
    const int err = spawn(run, program, folder);
    return err == 0 ? std::string() : shown(program) + ": " + std::strerror(err);
}

std::size_t wait_any(std::vector<Run> &runs)
{
    for (;;) {
        for (std::size_t i = 0; i < runs.size(); ++i) {
            Process &process = *runs[i].process;
            if (!process.done)
                continue;
            WaitForSingleObject(process.reader, INFINITE);
            CloseHandle(process.reader);
            CloseHandle(process.output);
            CloseHandle(process.process);
            runs[i].said += as_lines(process.said);
            // A run that Ctrl-C ended: as SIGINT's status on Linux.
            runs[i].status = process.status == 0xC000013A ? 128 + SIGINT : static_cast<int>(process.status);
            runs[i].process.reset();
            return i;
        }
        WaitForSingleObject(run_ended, INFINITE);
    }
}

// Handles are not a scarce resource here.
void allow_many_folders() {}

// The console hands Ctrl-C to every run itself: the tree only stops starting
// new ones, as the program stops its renames.
void stop_when_asked() { ::stop_when_asked(); }

int stop_signal() { return stop_asked() ? SIGINT : 0; }

void end_as_stopped(int /*sig*/) { ::end_as_stopped(); }

int processors()
{
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return static_cast<int>(info.dwNumberOfProcessors);
}

} // namespace tree
