/*
 * Keeps a registry-like tree of keys and values in memory and mirrors it to one text file. The
 * shared state is a map of key records by lower-case path and a map of open handles that name
 * those paths. A caller starts from a root key, which loads the file when needed, and gets a
 * handle; values are read and set through such handles. A change is made in memory, the whole file
 * is rewritten, and the change is taken back if that fails. There is no locking here, so calls
 * from several threads must be serialised by the caller.
 */
#include "host/registry.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>
#include <vector>

#include "host/paths.h"

namespace host {
namespace {

// The type decides whether dword or text holds the data. The other field keeps its default, which
// lets reg_set_value compare both fields without looking at the type first.
struct RegistryValue {
    std::string name;
    uint32_t type = REG_DWORD;
    uint32_t dword = 0;
    std::string text;
};

struct RegistryKeyRecord {
    std::string path; // as first created, for the file
    std::vector<RegistryValue> values;
};

// Holds a path rather than a pointer to the record, because the key map can be cleared or restored
// while handles stay open. The path is looked up again on each use.
struct OpenKey {
    std::string path; // lower case
    uint32_t access = 0;
};

struct RegistryState {
    bool loaded = false;
    // The path the keys were loaded from and are written back to. load_store sets it, so it must
    // have run before write_store.
    std::string file;
    std::map<std::string, RegistryKeyRecord> keys; // by lower-case full path
    std::map<RegistryKey, OpenKey> open_keys;
    RegistryKey next_handle = 1;
    // While set, reg_create_key fails even for a key that exists, and reg_set_value fails even for
    // unchanged data.
    bool fail_writes = false;
};
RegistryState registry;

// Keys every machine has, so that routines opening them find them on a fresh store.
constexpr const char* SYSTEM_KEYS[] = {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion"};

std::string lower(std::string text) {
    // The cast matters: tolower is undefined for negative values other than EOF, and a plain char
    // above 0x7F can be negative.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The null result doubles as the test for "not a root", on which full_path and reg_close_key rely.
const char* root_name(RegistryKey key) {
    switch (key) {
    case HKEY_CURRENT_USER:
        return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE:
        return "HKEY_LOCAL_MACHINE";
    default:
        return nullptr;
    }
}

// Adds the key and every level above it that is missing.
void add_key(const std::string& path) {
    // Each pass takes a longer prefix: HKEY_CURRENT_USER\A\B adds HKEY_CURRENT_USER, then
    // HKEY_CURRENT_USER\A, then the full path. On the last pass slash is npos, so substr returns
    // the whole text.
    for (size_t slash = path.find('\\');; slash = path.find('\\', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        // try_emplace leaves a present key alone, so its values and its first spelling survive.
        registry.keys.try_emplace(lower(prefix), RegistryKeyRecord{prefix, {}});
        if (slash == std::string::npos)
            break;
    }
}

// Keeps a value on one line of the file: a newline becomes \x0A, and a quote or backslash gets a
// backslash before it. Bytes from 0x80 up pass through unchanged. unquote is the inverse, so the
// two must change together.
std::string escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// Reads a quoted, escaped text starting at `pos` (on the opening quote); false when malformed.
bool unquote(const std::string& line, size_t& pos, std::string& out) {
    if (pos >= line.size() || line[pos] != '"')
        return false;
    out.clear();
    for (++pos; pos < line.size(); ++pos) {
        const char c = line[pos];
        if (c == '"') {
            // Leaves pos just past the closing quote, where parse_value expects '=' or the end of
            // the line.
            ++pos;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++pos >= line.size())
            return false;
        // A literal backslash followed by x is stored as two backslashes and an x, so it is not
        // mistaken for a hex escape: the second backslash is taken by the branch below.
        if (line[pos] == 'x') {
            if (pos + 2 >= line.size() || !std::isxdigit(static_cast<unsigned char>(line[pos + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(line[pos + 2])))
                return false;
            out += static_cast<char>(std::stoi(line.substr(pos + 1, 2), nullptr, 16));
            pos += 2;
        } else {
            out += line[pos];
        }
    }
    return false;
}

// Takes one line such as "Name"=dword:0000000a or "Name"="text". A malformed line is dropped
// without an error, and so is missing from the next file written.
void parse_value(const std::string& line, RegistryKeyRecord& key) {
    size_t pos = 0;
    RegistryValue value;
    if (!unquote(line, pos, value.name) || pos >= line.size() || line[pos] != '=')
        return;
    ++pos;
    if (line.compare(pos, 6, "dword:") == 0) {
        const std::string digits = line.substr(pos + 6);
        // Exactly eight hex digits are required, so stoul below can neither throw nor exceed 32
        // bits.
        if (digits.size() != 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return;
        value.type = REG_DWORD;
        value.dword = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
    } else {
        value.type = REG_SZ;
        if (!unquote(line, pos, value.text) || pos != line.size())
            return;
    }
    // Names match without regard to case, and for duplicates the last line in the file wins.
    for (RegistryValue& existing : key.values)
        if (lower(existing.name) == lower(value.name)) {
            existing = value;
            return;
        }
    key.values.push_back(value);
}

void load_store() {
    const std::string file = registry_file_path();
    // The file is read once per path. A later edit on disk goes unseen until the path changes or
    // reset_registry runs.
    if (registry.loaded && registry.file == file)
        return;
    registry.loaded = true;
    registry.file = file;
    registry.keys.clear();
    for (const char* key : SYSTEM_KEYS)
        add_key(key);
    // A file that cannot be opened yields no lines, which leaves a store with only the system
    // keys.
    std::ifstream in(file, std::ios::binary);
    RegistryKeyRecord* current = nullptr;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            const std::string path = line.substr(1, line.size() - 2);
            const size_t slash = path.find('\\');
            const std::string root = path.substr(0, slash);
            if (root != "HKEY_LOCAL_MACHINE" && root != "HKEY_CURRENT_USER") {
                // With no current key, the value lines under an unknown root are skipped until the
                // next accepted header. The root comparison is case-sensitive.
                current = nullptr;
                continue;
            }
            add_key(path);
            // The pointer stays good while later headers add keys, since inserting into a std::map
            // does not move its elements.
            current = &registry.keys[lower(path)];
        } else if (current != nullptr && !line.empty() && line.front() == '"') {
            parse_value(line, *current);
        }
    }
}

std::string serialise_store() {
    std::ostringstream out;
    out << "; orb99 settings store\n";
    // Keys come out in order of lower-case path and values in the order they were added, so equal
    // contents in equal order give the same bytes.
    for (const auto& [lower_path, key] : registry.keys) {
        out << "\n[" << key.path << "]\n";
        for (const RegistryValue& value : key.values) {
            out << '"' << escape(value.name) << "\"=";
            if (value.type == REG_DWORD) {
                char digits[16];
                std::snprintf(digits, sizeof digits, "dword:%08x", value.dword);
                out << digits << '\n';
            } else {
                out << '"' << escape(value.text) << "\"\n";
            }
        }
    }
    return out.str();
}

// Writes the whole store to a new file and renames it over the old one.
bool write_store() {
    const std::string& file = registry.file;
    const size_t slash = file.rfind('/');
    if (slash != std::string::npos && !make_directories(file.substr(0, slash)))
        return false;
    const std::string temporary = file + ".new";
    const std::string text = serialise_store();
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (out == nullptr)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // fflush hands the buffered bytes to the system and fsync then pushes them to the disk. Both
    // come before the rename, so the old file is replaced only by a complete one.
    const bool flushed = std::fflush(out) == 0 && fsync(fileno(out)) == 0;
    // fclose stands first so that the stream is closed even when writing failed. The rename is
    // reached only if everything before it succeeded; otherwise the old file stays as it was.
    if (std::fclose(out) != 0 || !written || !flushed || std::rename(temporary.c_str(), file.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// Applies a change to the store and writes it; on a failed write the change is undone.
template <typename Change> int32_t change_store(Change change) {
    if (registry.fail_writes)
        return ERROR_ACCESS_DENIED;
    // Copies the entire key map, so a change can touch any number of keys and still be undone.
    const auto saved = registry.keys;
    change();
    if (!write_store()) {
        registry.keys = saved;
        return ERROR_WRITE_FAULT;
    }
    return ERROR_SUCCESS;
}

// The full path of `sub_key` below `parent`, or "" when the parent is neither a root nor an open key.
std::string full_path(RegistryKey parent, const std::string& sub_key, uint32_t* parent_access) {
    std::string base;
    if (const char* root = root_name(parent)) {
        load_store();
        base = root;
        *parent_access = KEY_ALL_ACCESS;
    } else {
        const auto open = registry.open_keys.find(parent);
        if (open == registry.open_keys.end())
            return {};
        // An open key may have no record after the store was loaded again from another file.
        const auto record = registry.keys.find(open->second.path);
        if (record == registry.keys.end())
            return {};
        base = record->second.path;
        *parent_access = open->second.access;
    }
    std::string path = base;
    size_t start = 0;
    while (start <= sub_key.size()) {
        size_t end = sub_key.find('\\', start);
        if (end == std::string::npos)
            end = sub_key.size();
        if (end > start)
            path += "\\" + sub_key.substr(start, end - start);
        start = end + 1;
    }
    return path;
}

// Key paths go into the file's header lines unescaped, so a line break in one would split its
// header on the next load.
bool valid_key_name(const std::string& name) {
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == '[' || c == ']')
            return false;
    return true;
}

// Every open gets its own number, even for a key already open, and numbers are not reused until
// reset_registry.
RegistryKey open_handle(const std::string& path, uint32_t access) {
    const RegistryKey handle = registry.next_handle++;
    registry.open_keys[handle] = OpenKey{lower(path), access};
    return handle;
}

const OpenKey* find_open(RegistryKey key) {
    const auto open = registry.open_keys.find(key);
    return open == registry.open_keys.end() ? nullptr : &open->second;
}

} // namespace

int32_t reg_open_key(RegistryKey parent, const std::string& sub_key, uint32_t access, RegistryKey* out_key) {
    uint32_t parent_access = 0;
    const std::string path = full_path(parent, sub_key, &parent_access);
    if (path.empty() || out_key == nullptr)
        return ERROR_INVALID_HANDLE;
    if (registry.keys.count(lower(path)) == 0)
        return ERROR_FILE_NOT_FOUND;
    *out_key = open_handle(path, access);
    return ERROR_SUCCESS;
}

int32_t reg_create_key(RegistryKey parent, const std::string& sub_key, uint32_t /*options*/, uint32_t access,
                       RegistryKey* out_key, uint32_t* disposition) {
    uint32_t parent_access = 0;
    const std::string path = full_path(parent, sub_key, &parent_access);
    if (path.empty() || out_key == nullptr)
        return ERROR_INVALID_HANDLE;
    if (!valid_key_name(path))
        return ERROR_INVALID_PARAMETER;
    if (registry.fail_writes)
        return ERROR_ACCESS_DENIED;
    // Only creating a key needs KEY_CREATE_SUB_KEY on the parent; opening an existing one does
    // not. Missing levels in between are created in the same write.
    const bool exists = registry.keys.count(lower(path)) != 0;
    if (!exists) {
        if ((parent_access & KEY_CREATE_SUB_KEY) == 0)
            return ERROR_ACCESS_DENIED;
        const int32_t result = change_store([&] { add_key(path); });
        if (result != ERROR_SUCCESS)
            return result;
    }
    if (disposition != nullptr)
        *disposition = exists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *out_key = open_handle(path, access);
    return ERROR_SUCCESS;
}

int32_t reg_close_key(RegistryKey key) {
    // Closing a root succeeds and does nothing, while closing an ordinary handle twice gives
    // ERROR_INVALID_HANDLE the second time.
    if (root_name(key) != nullptr)
        return ERROR_SUCCESS;
    return registry.open_keys.erase(key) != 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

int32_t reg_query_value(RegistryKey key, const std::string& name, uint32_t* type, void* data,
                        uint32_t* size) {
    const OpenKey* open = find_open(key);
    if (open == nullptr)
        return ERROR_INVALID_HANDLE;
    if ((open->access & KEY_QUERY_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    if (data != nullptr && size == nullptr)
        return ERROR_INVALID_PARAMETER;
    const auto record = registry.keys.find(open->path);
    if (record == registry.keys.end())
        return ERROR_FILE_NOT_FOUND;
    for (const RegistryValue& value : record->second.values) {
        if (lower(value.name) != lower(name))
            continue;
        // Text counts its terminating zero, so "abc" needs 4 bytes. With null data the caller gets
        // just the type and this size.
        const uint32_t needed = value.type == REG_DWORD ? 4 : static_cast<uint32_t>(value.text.size() + 1);
        if (type != nullptr)
            *type = value.type;
        // A short buffer is left untouched, and size then tells the caller how much to provide.
        if (data != nullptr && *size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        if (data != nullptr) {
            if (value.type == REG_DWORD) {
                // The bytes are laid out lowest first whatever the machine's own order: 0x01020304
                // is stored as 04 03 02 01. reg_set_value reads them the same way.
                const uint8_t bytes[4] = {
                    static_cast<uint8_t>(value.dword), static_cast<uint8_t>(value.dword >> 8),
                    static_cast<uint8_t>(value.dword >> 16), static_cast<uint8_t>(value.dword >> 24)};
                std::memcpy(data, bytes, 4);
            } else {
                std::memcpy(data, value.text.c_str(), needed);
            }
        }
        if (size != nullptr)
            *size = needed;
        return ERROR_SUCCESS;
    }
    return ERROR_FILE_NOT_FOUND;
}

int32_t reg_set_value(RegistryKey key, const std::string& name, uint32_t type, const void* data,
                      uint32_t size) {
    const OpenKey* open = find_open(key);
    if (open == nullptr)
        return ERROR_INVALID_HANDLE;
    if ((open->access & KEY_SET_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    RegistryValue value{name, type, 0, {}};
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (type == REG_DWORD) {
        if (size != 4 || data == nullptr)
            return ERROR_INVALID_PARAMETER;
        // The top byte is widened before the shift, because 0x80 shifted left by 24 does not fit
        // in a signed int.
        value.dword = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    } else if (type == REG_SZ) {
        if (data == nullptr && size != 0)
            return ERROR_INVALID_PARAMETER;
        // Text ends at the first zero byte or at size, whichever comes first, so the terminator is
        // optional: "ab", zero, "cd" with size 5 stores "ab".
        uint32_t length = 0;
        while (length < size && bytes[length] != 0)
            ++length;
        value.text.assign(reinterpret_cast<const char*>(bytes), length);
    } else {
        return ERROR_INVALID_PARAMETER;
    }
    const std::string path = open->path;
    const auto record = registry.keys.find(path);
    if (record == registry.keys.end())
        return ERROR_FILE_NOT_FOUND;
    // Saving the same settings again writes nothing.
    for (const RegistryValue& existing : record->second.values)
        if (lower(existing.name) == lower(name) && existing.type == value.type &&
            existing.dword == value.dword && existing.text == value.text && !registry.fail_writes)
            return ERROR_SUCCESS;
    // An existing value is replaced in place and keeps its position, but takes the spelling of the
    // new name.
    return change_store([&] {
        auto& values = registry.keys.at(path).values;
        for (RegistryValue& existing : values)
            if (lower(existing.name) == lower(name)) {
                existing = value;
                return;
            }
        values.push_back(value);
    });
}

std::string registry_file_path() {
    return config_dir() + "/registry.txt";
}

void fail_registry_writes(bool fail) {
    registry.fail_writes = fail;
}

size_t open_registry_key_count() {
    return registry.open_keys.size();
}

// Also drops all open handles, clears the write-failure switch and restarts numbering at 1, so
// handles from before must not be used afterwards. The file is read again at the next access
// through a root.
void reset_registry() {
    registry = RegistryState{};
}

} // namespace host
