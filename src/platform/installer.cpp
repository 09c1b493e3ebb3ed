/*
 * Does the file, registry and launcher work of installing and removing the game with POSIX calls,
 * while keeping Windows-style names, open modes and result codes. Files loaded whole sit in heap
 * blocks with a hidden size header, so their pointers must be released through free_global_block
 * and not with a plain free. build_install_list reads a text list, looks up the sizes and writes
 * the binary form made by install_list_bytes. create_desktop_shortcut and delete_desktop_shortcut
 * both rely on launcher_name, so that removal looks for the name creation used. Failures are
 * reported through return values: null, 0, INVALID_FILE_HANDLE or E_FAIL.
 */
#include "platform/installer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/paths.h"
#include "host/registry.h"
#include "platform/binary_io.h"

namespace orb::platform {
namespace {

// A block remembers its size in front of the data.
struct alignas(16) GlobalHeader {
    // The alignment pads the header to 16 bytes, so the data starts 16 bytes into the allocation
    // and a block for an empty file still has a valid address.
    uint64_t size;
};

// Returns the address just behind the header, with the data not yet filled in; header_of steps
// back the same distance.
uint8_t* new_global_block(uint64_t size) {
    auto* header = static_cast<GlobalHeader*>(std::malloc(sizeof(GlobalHeader) + size));
    if (header == nullptr)
        return nullptr;
    header->size = size;
    return reinterpret_cast<uint8_t*>(header + 1);
}

// Valid only for a pointer that new_global_block returned. Null has to be ruled out before the
// call, because the subtraction would turn it into a bad address.
GlobalHeader* header_of(const void* block) {
    return const_cast<GlobalHeader*>(static_cast<const GlobalHeader*>(block)) - 1;
}

// Directories, pipes and devices are refused, while a link to a regular file passes because stat
// follows links. On success info also gives the caller the size.
bool regular_file(const std::string& path, struct stat& info) {
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A name in the list is taken relative to the list's directory unless it names its own root.
std::string in_directory(const std::string& directory, const std::string& name) {
    // "C:\x", "\x" and "/x" count as rooted. "data\a.bin" under "D:\game" becomes
    // "D:\game\data\a.bin", and no second separator is added when the directory already ends in
    // one.
    const bool rooted =
        (name.size() >= 2 && name[1] == ':') || (!name.empty() && (name[0] == '\\' || name[0] == '/'));
    if (rooted || directory.empty())
        return name;
    const char last = directory.back();
    return directory + (last == '\\' || last == '/' ? "" : "\\") + name;
}

// "files.lst" and "files" both give "files.install"; a dot in a directory name is not an extension.
std::string install_file_name(const std::string& list_file) {
    const size_t slash = list_file.find_last_of("\\/");
    const size_t dot = list_file.rfind('.');
    // In "v1.2/files" the last dot is at 2 and the slash at 4, so the dot belongs to the directory
    // and the result is "v1.2/files.install".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return list_file + ".install";
    return list_file.substr(0, dot) + ".install";
}

// Desktop entry values: a backslash and control characters are escaped.
std::string desktop_value(const std::string& text) {
    // A raw line break would end the value early and turn the rest of the text into another line
    // of the entry.
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

// The program to run, quoted as one argument of a launcher's command.
std::string quoted_argument(const std::string& path) {
    std::string out = "\"";
    for (const char c : path) {
        // These four characters keep a special meaning inside double quotes. The result still goes
        // through desktop_value, which doubles the backslashes again: a$b becomes a\$b here and
        // a\\$b in the file.
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        // A single percent sign would start a field code in a launcher's command, so it is
        // doubled.
        if (c == '%')
            out += '%';
        out += c;
    }
    return out + "\"";
}

// Letter case is ignored: "Game.LNK" and "Game" both give "Game.desktop", and "Game.Desktop" is
// kept as it is. create_shortcut counts on the result ending in those eight characters.
std::string launcher_name(const std::string& name) {
    const auto ends_with = [&](const char* suffix) {
        const size_t length = std::strlen(suffix);
        return name.size() >= length && strcasecmp(name.c_str() + name.size() - length, suffix) == 0;
    };
    if (ends_with(".desktop"))
        return name;
    if (ends_with(".lnk"))
        return name.substr(0, name.size() - 4) + ".desktop";
    return name + ".desktop";
}

} // namespace

void* load_file_global(const std::string& name) {
    const std::string path = host::resolve_path(name);
    struct stat info;
    if (!regular_file(path, info))
        return nullptr;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    const auto size = static_cast<uint64_t>(info.st_size);
    uint8_t* block = new_global_block(size);
    uint64_t done = 0;
    // A read may return less than was asked for, so the loop goes on until the size from stat is
    // reached. It is skipped when the allocation failed.
    while (block != nullptr && done < size) {
        const ssize_t got = read(fd, block + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before the expected size, and a negative result is a real
        // error; both leave done short of size.
        if (got <= 0)
            break;
        done += static_cast<uint64_t>(got);
    }
    // Closed before the result is judged, so the descriptor is released on the failing paths too.
    close(fd);
    // A partly filled block is freed rather than returned, so a caller sees the whole file or
    // null.
    if (block != nullptr && done != size) {
        void* partial = block;
        free_global_block(&partial);
        return nullptr;
    }
    return block;
}

// *block must be null before the first call. When it is not, the call gives 1 without looking at
// the name, so another file needs free_global_block first.
int load_file_global_once(void** block, const std::string& name) {
    if (*block != nullptr)
        return 1;
    if (file_can_be_read(name) == 0)
        return 0;
    *block = load_file_global(name);
    return *block != nullptr ? 1 : 0;
}

// Freeing starts at the header, the address malloc gave. The caller's pointer is then cleared,
// which makes a second call do nothing.
void free_global_block(void** block) {
    if (*block == nullptr)
        return;
    std::free(header_of(*block));
    *block = nullptr;
}

uint32_t global_block_size(const void* block) {
    return block == nullptr ? 0 : static_cast<uint32_t>(header_of(block)->size);
}

int32_t open_file_read_write(const std::string& name, uint32_t disposition) {
    int flags = O_RDWR | O_CLOEXEC;
    // CREATE_NEW fails when the file exists. OPEN_EXISTING and TRUNCATE_EXISTING go without
    // O_CREAT and so fail when it is missing. An unknown value is refused before the file system
    // is touched.
    switch (disposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        flags |= O_TRUNC;
        break;
    default:
        return INVALID_FILE_HANDLE;
    }
    const std::string path = host::resolve_path(name);
    if (path.empty())
        return INVALID_FILE_HANDLE;
    const int fd = open(path.c_str(), flags, 0644);
    return fd < 0 ? INVALID_FILE_HANDLE : fd;
}

// Goes on after short writes and interrupted calls. The return value is what was really written,
// so a caller detects failure by comparing it with count; a negative handle gives 0.
uint32_t write_file_bytes(int32_t handle, uint32_t count, const void* buffer) {
    uint32_t written = 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    while (handle >= 0 && written < count) {
        const ssize_t done = write(handle, bytes + written, count - written);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            break;
        written += static_cast<uint32_t>(done);
    }
    return written;
}

// Accepts INVALID_FILE_HANDLE, so the result of a failed open can be passed on unchecked.
void close_file_handle(int32_t handle) {
    if (handle >= 0)
        close(handle);
}

int file_can_be_read(const std::string& name) {
    struct stat info;
    const std::string path = host::resolve_path(name);
    if (!regular_file(path, info))
        return 0;
    // stat succeeds without read permission on the file, so only a real open shows that it can be
    // read.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    close(fd);
    return 1;
}

uint32_t get_file_size_by_name(const std::string& name) {
    struct stat info;
    if (file_can_be_read(name) == 0 || !regular_file(host::resolve_path(name), info))
        return 0;
    return static_cast<uint64_t>(info.st_size) > 0xFFFFFFFFu ? 0xFFFFFFFFu
                                                             : static_cast<uint32_t>(info.st_size);
}

// The header is 256 zero bytes, the count, the total and a zero word, 268 in all. An entry is a
// 256-byte name field and its size, so two entries make 268 + 520 = 788 bytes. count is written as
// stored and must match the number of entries.
std::vector<uint8_t> install_list_bytes(const InstallList& list) {
    ByteWriter out;
    out.zeros(256);
    out.u32(list.count);
    out.u32(list.total);
    out.u32(0);
    for (const InstallListEntry& entry : list.entries) {
        // strnlen stops at the end of the field, so a name that fills it without a terminator does
        // not read on into the size.
        out.fixed_text(std::string_view(entry.name, strnlen(entry.name, sizeof entry.name)),
                       sizeof entry.name);
        out.u32(entry.size);
    }
    return out.take();
}

int build_install_list(const std::string& directory, const std::string& list_file) {
    std::FILE* in = std::fopen(host::resolve_path(in_directory(directory, list_file)).c_str(), "r");
    if (in == nullptr)
        return 0;
    // Each read of at most 999 characters is a line of its own, as the list's reader takes it.
    std::vector<std::string> lines;
    char buffer[1000];
    while (std::fgets(buffer, sizeof buffer, in) != nullptr) {
        std::string line = buffer;
        // The last line may lack a line break; find then gives npos and substr keeps the whole
        // text.
        line = line.substr(0, line.find('\n'));
        // Lists with Windows line ends leave a carriage return, which would otherwise become part
        // of the file name.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Blank lines are kept, so they become entries with an empty name and are included in the
        // count.
        lines.push_back(line);
    }
    std::fclose(in);

    InstallList list;
    list.count = static_cast<uint32_t>(lines.size());
    list.entries.resize(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        InstallListEntry& entry = list.entries[i];
        // A name longer than the field is cut, and the entry describes the file of the cut name.
        std::snprintf(entry.name, sizeof entry.name, "%s", lines[i].c_str());
        // A file that cannot be read stays in the list with size 0 and does not make the call
        // fail.
        entry.size = get_file_size_by_name(in_directory(directory, entry.name));
        // The total stops at the largest 32-bit value instead of wrapping: at 0xFFFFFFF0 only 0xF
        // is left, so adding 0x20 gives 0xFFFFFFFF.
        list.total = entry.size > 0xFFFFFFFFu - list.total ? 0xFFFFFFFFu : list.total + entry.size;
    }

    const std::vector<uint8_t> bytes = install_list_bytes(list);
    const int32_t out =
        open_file_read_write(in_directory(directory, install_file_name(list_file)), CREATE_ALWAYS);
    if (out == INVALID_FILE_HANDLE)
        return 0;
    const uint32_t written = write_file_bytes(out, static_cast<uint32_t>(bytes.size()), bytes.data());
    // Some write errors show up only at the close, so its result counts towards success as well.
    const bool closed = close(out) == 0;
    return written == bytes.size() && closed ? 1 : 0;
}

// Adds up the entries and replaces the stored total. The flag is set to 1 whatever the list holds,
// even when it is empty.
uint32_t total_install_size(InstallList& list, uint32_t* flag) {
    *flag = 1;
    uint32_t total = 0;
    for (const InstallListEntry& entry : list.entries)
        total += entry.size;
    list.total = total;
    return total;
}

int write_uninstall_entry(const std::string& key_name, const std::string& uninstall_command,
                          const std::string& display_name) {
    host::RegistryKey base = 0;
    if (host::reg_open_key(host::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                           host::KEY_READ | host::KEY_WRITE, &base) != host::ERROR_SUCCESS)
        return 0;
    host::RegistryKey key = 0;
    uint32_t disposition = 0;
    int result = 0;
    // This call also opens a key that is already there; the disposition tells the two cases apart.
    if (host::reg_create_key(base, "Uninstall\\" + key_name, host::REG_OPTION_NON_VOLATILE,
                             host::KEY_ALL_ACCESS, &key, &disposition) == host::ERROR_SUCCESS) {
        // The tests run in order and stop at the first failure, so an existing key gets no values
        // written. The sizes include the terminating zero, as REG_SZ data expects.
        if (disposition == host::REG_CREATED_NEW_KEY &&
            host::reg_set_value(key, "DisplayName", host::REG_SZ, display_name.c_str(),
                                static_cast<uint32_t>(display_name.size() + 1)) == host::ERROR_SUCCESS &&
            host::reg_set_value(key, "UninstallString", host::REG_SZ, uninstall_command.c_str(),
                                static_cast<uint32_t>(uninstall_command.size() + 1)) == host::ERROR_SUCCESS)
            result = 1;
        host::reg_close_key(key);
    }
    host::reg_close_key(base);
    return result;
}

std::string desktop_directory() {
    const char* desktop = std::getenv("XDG_DESKTOP_DIR");
    // Only an absolute path is taken; a relative or empty setting falls through to the home
    // directory, or to /tmp when HOME is not set.
    if (desktop != nullptr && desktop[0] == '/')
        return desktop;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "/tmp") + "/Desktop";
}

int32_t create_shortcut(const std::string& target, const std::string& shortcut_path,
                        const std::string& working_directory) {
    const std::string path = host::resolve_path(launcher_name(shortcut_path));
    // Without a slash rfind gives npos, and npos + 1 is 0, so the name starts at the beginning.
    // For "/home/u/Desktop/Game.desktop" the length is 28 - 15 - 1 - 8 = 4, which leaves "Game".
    const size_t slash = path.rfind('/');
    const std::string name = path.substr(slash + 1, path.size() - slash - 1 - std::strlen(".desktop"));
    // The command is quoted first and escaped as a value second, since a launcher undoes the two
    // in the opposite order.
    const std::string text = "[Desktop Entry]\nType=Application\nName=" + desktop_value(name) +
                             "\nExec=" + desktop_value(quoted_argument(host::resolve_path(target))) +
                             "\nPath=" + desktop_value(host::resolve_path(working_directory)) +
                             "\nTerminal=false\n";
    std::FILE* out = path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return E_FAIL;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // fclose comes first in the test so that the file is closed even after a failed write. It also
    // flushes the buffer, where a full disk may first show.
    if (std::fclose(out) != 0 || !written) {
        // Removes the incomplete launcher, so that a failure does not leave a broken icon on the
        // desktop.
        std::remove(path.c_str());
        return E_FAIL;
    }
    chmod(path.c_str(), 0755); // desktops start only launchers marked as programs
    return S_OK;
}

int32_t create_desktop_shortcut(const std::string& shortcut_file, const std::string& program_file,
                                const std::string& program_directory) {
    return create_shortcut(program_directory + "\\" + program_file, desktop_directory() + "/" + shortcut_file,
                           program_directory);
}

int delete_desktop_shortcut(const std::string& shortcut_file) {
    // Goes through the same name change as creation, so "Game.lnk" removes "Game.desktop".
    const std::string path = desktop_directory() + "/" + launcher_name(shortcut_file);
    return unlink(path.c_str()) == 0 ? 1 : 0;
}

} // namespace orb::platform
