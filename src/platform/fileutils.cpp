/*
 * Provides wildcard searches, copying, deletion, directory creation, path building and drive
 * listing on game-style paths, which the host resolves to Linux ones. list_matches reads a
 * directory once into a sorted list, and pattern_exists, delete_files_matching and the find
 * functions all work from such a list. find_first_file stores its list in the shared state under a
 * handle, find_next_file walks it and find_close drops it, so each successful search needs its
 * close. Chunked copies keep their progress in the caller's record, which must be passed unchanged
 * from one call to the next.
 */
#include "platform/fileutils.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/fatal.h"
#include "base/heap.h"
#include "host/drives.h"
#include "host/paths.h"
#include "platform/files.h"

namespace orb::platform {
namespace {

// The matches as they stood when the search began, and the index of the entry to hand out next.
// Files made or deleted later do not change a running search.
struct Search {
    std::vector<FindData> entries;
    size_t next = 0;
};

// Open searches by handle. Handles count up from 1, so 0 is not given out at the start.
struct FileUtilsState {
    std::map<uint32_t, Search> searches;
    uint32_t next_handle = 1;
};
FileUtilsState files;

// The number of entries one delete_directory_tree call looks at for subdirectories. Plain files,
// "." and ".." count towards it too.
inline constexpr size_t TREE_SCAN_LIMIT = 256;

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

size_t last_separator(const std::string& text) {
    return text.find_last_of("\\/");
}

std::string linux_path(const std::string& name) {
    return host::resolve_path(name);
}

// Wildcards as the system's searches take them: '*' any run, '?' one character, no case.
bool wildcard_match(const char* pattern, const char* name) {
    // The last '*' met and the place in the name where the text behind its run is being tried.
    // Earlier stars need no record, since their shortest match leaves the most for the rest.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name != '\0') {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || std::tolower(static_cast<unsigned char>(*pattern)) ==
                                          std::tolower(static_cast<unsigned char>(*name))) {
            ++pattern;
            ++name;
        } else if (star != nullptr) {
            // On a mismatch the last '*' takes one character more and the pattern restarts behind
            // it. For "*.txt" and "a.b.txt", the first dot matches but 't' fails on 'b', so the
            // star grows until it covers "a.b" and ".txt" fits.
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up; stars left over match an empty run, while other leftover characters
    // mean no match.
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

// "x.*" also takes a name without any extension, so "*.*" takes every name.
bool pattern_matches(const std::string& pattern, const std::string& name) {
    if (wildcard_match(pattern.c_str(), name.c_str()))
        return true;
    // "READ*.*" fails on "README" at first because there is no dot; with the last two characters
    // cut, "READ*" matches. The dots of "." and ".." do not count as an extension.
    return pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
           name.find('.', name == "." || name == ".." ? name.size() : 0) == std::string::npos &&
           wildcard_match(pattern.substr(0, pattern.size() - 2).c_str(), name.c_str());
}

bool describe(const std::string& path, const char* name, FindData& data) {
    struct stat info;
    // lstat describes a link itself and not its target. Links therefore carry neither the
    // directory nor the archive attribute, and the deleting functions neither follow nor remove
    // them.
    if (lstat(path.c_str(), &info) != 0)
        return false;
    data = FindData{};
    if (S_ISDIR(info.st_mode))
        data.attributes = FILE_ATTRIBUTE_DIRECTORY;
    else if (S_ISREG(info.st_mode))
        data.attributes = FILE_ATTRIBUTE_ARCHIVE;
    else if (S_ISLNK(info.st_mode))
        data.attributes = FILE_ATTRIBUTE_REPARSE_POINT;
    else
        data.attributes = FILE_ATTRIBUTE_NORMAL;
    // Only the owner's write bit decides, the same bit apply_attributes gives back when it makes a
    // file writable.
    if ((info.st_mode & S_IWUSR) == 0)
        data.attributes |= FILE_ATTRIBUTE_READONLY;
    data.size = S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0;
    data.write_time = static_cast<int64_t>(info.st_mtime);
    std::snprintf(data.name, sizeof data.name, "%s", name);
    return true;
}

// The entries a search pattern finds, in a fixed order: "." and ".." first, then by name.
std::vector<FindData> list_matches(const std::string& pattern) {
    std::vector<FindData> found;
    // Wildcards work only behind the last separator; the directory in front of it is taken
    // literally. A pattern that ends in a separator finds nothing.
    const size_t slash = last_separator(pattern);
    const std::string directory = slash == std::string::npos ? std::string() : pattern.substr(0, slash);
    const std::string wanted = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    if (wanted.empty())
        return found;
    const std::string base = linux_path(directory);
    if (base.empty())
        return found;
    DIR* dir = opendir(base.c_str());
    if (dir == nullptr)
        return found;
    while (const dirent* entry = readdir(dir)) {
        FindData data;
        // A name too long for the record is left out, because a cut name would refer to a
        // different file or to none.
        if (std::strlen(entry->d_name) < sizeof data.name && pattern_matches(wanted, entry->d_name) &&
            describe(base + "/" + entry->d_name, entry->d_name, data))
            found.push_back(data);
    }
    closedir(dir);
    // readdir promises no order, so the list is sorted to give the same sequence on every file
    // system.
    const auto rank = [](const char* name) {
        return std::strcmp(name, ".") == 0 ? 0 : std::strcmp(name, "..") == 0 ? 1 : 2;
    };
    std::sort(found.begin(), found.end(), [&](const FindData& a, const FindData& b) {
        if (rank(a.name) != rank(b.name))
            return rank(a.name) < rank(b.name);
        // Names are ordered without regard to case; those that differ only in case are settled by
        // strcmp, which keeps the order fixed.
        const int folded = strcasecmp(a.name, b.name);
        return folded != 0 ? folded < 0 : std::strcmp(a.name, b.name) < 0;
    });
    return found;
}

std::string join_with_backslash(const std::string& directory, const std::string& name) {
    // An empty directory adds no separator, so the name stays relative and does not turn into a
    // path from the root.
    if (directory.empty() || is_separator(directory.back()))
        return directory + name;
    return directory + "\\" + name;
}

// Read-only files are refused, as the system refuses them.
bool delete_file(const std::string& name) {
    FindData data;
    const std::string path = linux_path(name);
    // unlink checks the directory's permissions and not the file's, so the attribute has to be
    // tested here. A missing file fails in describe.
    if (!describe(path, "", data) || (data.attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return false;
    return unlink(path.c_str()) == 0;
}

bool remove_directory_raw(const std::string& name) {
    const std::string path = linux_path(name);
    // rmdir removes only an empty directory; delete_directory_tree relies on that refusal to
    // notice what is left inside.
    return !path.empty() && rmdir(path.c_str()) == 0;
}

// Gives a file the read-only attribute or takes it away; the others have no meaning here.
void apply_attributes(const std::string& path, uint32_t attributes) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return;
    // Masks off the file type and keeps the permission bits. Read-only takes the write bit from
    // everyone, but the way back gives it to the owner alone.
    mode_t mode = info.st_mode & 07777;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    chmod(path.c_str(), mode);
}

// Owns one descriptor and closes it at the end of the scope, also when a fatal error throws.
// Copying is forbidden because two owners would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd(fd) {}
    ~FileDescriptor() {
        if (fd >= 0)
            close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd; }

private:
    int fd;
};

// The count in `written` is right on failure too, so copy_file_chunk can go on behind a partial
// write.
bool write_all(int fd, const uint8_t* data, size_t size, size_t* written) {
    *written = 0;
    while (*written < size) {
        const ssize_t count = write(fd, data + *written, size - *written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        *written += static_cast<size_t>(count);
    }
    return true;
}

int list_drives_of(DriveSlot* slots, int maximum, bool removable) {
    int count = 0;
    for (char letter = 'A'; letter <= 'Z' && count < maximum; ++letter) {
        const uint32_t type = host::drive_type(letter);
        // CD drives appear in neither list. Without `removable`, network drives and RAM disks
        // still appear beside the fixed ones.
        if ((type == host::DRIVE_REMOVABLE && removable) || type == host::DRIVE_FIXED ||
            type == host::DRIVE_REMOTE || type == host::DRIVE_RAMDISK)
            std::snprintf(slots[count++], sizeof(DriveSlot), "%c%s", letter, ":\\");
    }
    return count;
}

} // namespace

int get_current_directory(char* buffer, uint32_t size) {
    // The answer is the host's install directory and not the process's working directory. The
    // buffer needs one byte beyond the text for the zero; a smaller one is left untouched.
    const std::string directory = host::install_dir();
    if (buffer == nullptr || directory.size() + 1 > size)
        return 0;
    std::memcpy(buffer, directory.c_str(), directory.size() + 1);
    return 1;
}

int64_t get_free_disk_space(const std::string& path) {
    // Keeps the text up to the first backslash: "C:\ORB\SAVE" asks about "C:\". A path without a
    // backslash is passed on whole, up to 255 characters.
    std::string root = path.substr(0, std::min<size_t>(path.size(), 255));
    const size_t slash = root.find('\\');
    if (slash != std::string::npos)
        root.resize(slash + 1);
    const auto space = host::disk_space(linux_path(root));
    if (!space)
        return NO_DISK_INFORMATION;
    // Capped so that a huge count does not turn negative in the signed result.
    return static_cast<int64_t>(std::min<uint64_t>(space->free_bytes, INT64_MAX));
}

int create_directory(const std::string& name) {
    // Makes one level only: the parent must exist, and a directory that is already there gives 0.
    // create_directory_path makes the whole chain.
    const std::string path = linux_path(name);
    return !path.empty() && mkdir(path.c_str(), 0755) == 0 ? 1 : 0;
}

int remove_directory(const std::string& name) {
    return remove_directory_raw(name) ? DIRECTORY_OK : DIRECTORY_NOT_REMOVED;
}

int is_network_path(const char* text) {
    // The tests stop at the first mismatch, so an empty or one-character string is not read past
    // its zero byte.
    return text != nullptr && text[0] == '\\' && text[1] == '\\' ? 1 : 0;
}

int make_file_name(const std::string& name, const std::string& extension, std::string& output) {
    // Only the last extension is replaced and the dots before it become spaces: "my.save.dat" with
    // "bak" gives "my save.bak", and 11 is returned. A name without a dot is kept whole.
    std::string stem = name.substr(0, name.rfind('.'));
    std::replace(stem.begin(), stem.end(), '.', ' ');
    output = stem + "." + extension;
    return static_cast<int>(output.size());
}

int create_directory_path(const std::string& path, uint8_t has_file_name) {
    std::string prefix;
    std::string rest = path;
    // The drive is split off so that the loop below does not try to create it as a directory.
    if (rest.size() >= 2 && rest[1] == ':') {
        prefix = rest.substr(0, 2) + "\\";
        rest = rest.substr(2);
    }
    // Drops the file name: "\A\B\F.TXT" becomes "\A\B". A name without a backslash has no
    // directories to make.
    if (has_file_name != 0) {
        const size_t slash = rest.rfind('\\');
        if (slash == std::string::npos)
            return DIRECTORY_OK;
        rest.resize(slash);
    }
    // The added backslash lets the loop reach the last directory too: "\A\B\" makes "\A" at index
    // 2 and "\A\B" at index 4, parents first.
    rest += '\\';
    // Existing directories and the empty prefix of a leading backslash fail harmlessly.
    for (size_t slash = rest.find('\\'); slash != std::string::npos; slash = rest.find('\\', slash + 1)) {
        const std::string directory = linux_path(prefix + rest.substr(0, slash));
        if (slash != 0 && !directory.empty())
            mkdir(directory.c_str(), 0755);
    }
    return DIRECTORY_OK;
}

ChunkedCopy* init_chunked_copy(ChunkedCopy* record, int32_t chunk_size, uint32_t bits_to_set,
                               uint32_t bits_to_clear) {
    *record = ChunkedCopy{chunk_size, 0, bits_to_set, bits_to_clear};
    return record;
}

int copy_file_chunk(const std::string& destination, const std::string& source, ChunkedCopy* record,
                    int32_t* out_count) {
    *out_count = 0;
    // Both files are opened anew on each call, and only the record carries the position. With 250
    // bytes and a chunk size of 100, three calls copy 100, 100 and 50 bytes and return 0, 0 and 1.
    const std::string source_path = linux_path(source);
    FileDescriptor in(open(source_path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info;
    if (in.get() < 0 || fstat(in.get(), &info) != 0)
        base::fatal_error_detail(204, static_cast<uint32_t>(errno), source.c_str(), 0);
    const int64_t size = info.st_size;
    if (record->bytes_copied < 0 || lseek(in.get(), record->bytes_copied, SEEK_SET) != record->bytes_copied)
        return 0;
    const int64_t piece = std::min<int64_t>(record->chunk_size, size - record->bytes_copied);
    // Nothing is left to copy, so the call reports completion without opening the destination.
    if (piece <= 0)
        return 1;
    FindData source_data;
    describe(source_path, "", source_data);
    // Clearing comes after setting, so a bit named in both masks ends up clear. Of the result,
    // apply_attributes uses only the read-only bit.
    const uint32_t attributes = (source_data.attributes | record->bits_to_set) & ~record->bits_to_clear;
    auto* buffer = static_cast<uint8_t*>(base::allocate_memory(static_cast<size_t>(piece), "chunk_size"));

    const std::string destination_path = linux_path(destination);
    // Only the first piece creates or empties the destination; later ones must find the file they
    // continue.
    const bool first = record->bytes_copied == 0;
    // The destination stays writable until the last piece, so that a read-only copy can be finished.
    FileDescriptor out(
        destination_path.empty()
            ? -1
            : open(destination_path.c_str(), O_WRONLY | O_CLOEXEC | (first ? O_CREAT | O_TRUNC : 0), 0644));
    if (out.get() < 0) {
        // The buffer is released before the fatal error, which may throw and would otherwise leave
        // it allocated.
        base::free_memory(buffer);
        base::fatal_error_detail(203, static_cast<uint32_t>(errno), destination.c_str(), 0);
    }
    // Later pieces go to the end of the file, which matches bytes_copied as long as nothing else
    // writes to the destination between calls.
    if (!first && lseek(out.get(), 0, SEEK_END) < 0) {
        base::free_memory(buffer);
        base::fatal_error_detail(204, static_cast<uint32_t>(errno), destination.c_str(), 0);
    }
    ssize_t got = 0;
    do
        got = read(in.get(), buffer, static_cast<size_t>(piece));
    while (got < 0 && errno == EINTR);
    size_t written = 0;
    if (got > 0)
        write_all(out.get(), buffer, static_cast<size_t>(got), &written);
    base::free_memory(buffer);
    // A read that failed or delivered nothing also ends here, because then nothing was written.
    if (written == 0)
        base::fatal_error_detail(203, static_cast<uint32_t>(errno), destination.c_str(), 0);
    // Count what reached the destination: the next piece then goes on from there.
    record->bytes_copied += static_cast<int32_t>(written);
    *out_count = static_cast<int32_t>(written);
    const bool complete = record->bytes_copied >= size;
    // Done only after the last byte: a read-only destination could not be opened for writing by
    // the next call.
    if (complete)
        apply_attributes(destination_path, attributes);
    return complete ? 1 : 0;
}

int copy_file(const std::string& destination, const std::string& source) {
    if (file_exists(source.c_str()) == 0)
        return COPY_SOURCE_MISSING;
    const uint32_t size = get_filelength(source.c_str());
    // An empty source is answered like a missing one, before the destination is created or
    // emptied.
    if (size == 0)
        return COPY_SOURCE_MISSING;
    // A source that exists but cannot be read ends in load_file's fatal error and not in a result
    // code.
    auto* buffer = static_cast<uint8_t*>(load_file(source.c_str()));
    const std::string destination_path = linux_path(destination);
    FileDescriptor out(destination_path.empty()
                           ? -1
                           : open(destination_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.get() < 0) {
        base::free_memory(buffer);
        return COPY_NOT_CREATED;
    }
    size_t written = 0;
    const bool all = write_all(out.get(), buffer, size, &written);
    base::free_memory(buffer);
    // After a short write the incomplete destination stays on disk, and the result is the only
    // sign of it.
    return all ? 0 : COPY_SHORT_WRITE;
}

int pattern_exists(const std::string& pattern) {
    return list_matches(pattern).empty() ? 0 : 1;
}

void join_path(std::string& output, const std::string& directory, const std::string& file_name) {
    // Only a closing backslash counts as a separator here, while append_path and
    // join_with_backslash accept a slash as well.
    if (directory.empty() || directory.back() == '\\')
        output = directory + file_name;
    else
        output = directory + "\\" + file_name;
}

int append_path(char* path, size_t capacity, const char* name) {
    const size_t length = std::strlen(path);
    const bool separator = length > 0 && path[length - 1] != '\\' && path[length - 1] != '/';
    const size_t total = length + (separator ? 1 : 0) + std::strlen(name);
    // Room is needed for two zero bytes. "C:\SAVE" with "A.DAT" gives 7 + 1 + 5 = 13 characters
    // and needs a capacity of 15. On -1 the path is unchanged.
    if (total + 2 > capacity)
        return -1;
    if (separator)
        path[length] = '\\';
    std::memcpy(path + length + (separator ? 1 : 0), name, std::strlen(name));
    path[total] = '\0';
    path[total + 1] = '\0';
    return static_cast<int>(total);
}

void make_numbered_file_name(std::string& output, const std::string& name, int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, ".%03d", number);
    // Cuts at the first dot, unlike make_file_name: "save.old.dat" with 7 becomes "save.007".
    // Numbers above 999 simply take more digits.
    output = name.substr(0, name.find('.')) + digits;
}

uint8_t count_non_cd_drives() {
    uint8_t count = 0;
    // Counting starts at C, so drives A and B are left out whatever their type.
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        const uint32_t type = host::drive_type(letter);
        if (type != host::DRIVE_UNKNOWN && type != host::DRIVE_NO_ROOT_DIR && type != host::DRIVE_CDROM)
            ++count;
    }
    return count;
}

uint8_t count_drives() {
    uint8_t count = 0;
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        const uint32_t type = host::drive_type(letter);
        if (type != host::DRIVE_UNKNOWN && type != host::DRIVE_NO_ROOT_DIR)
            ++count;
    }
    return count;
}

char find_drive_of_type(uint32_t type) {
    for (char letter = 'C'; letter <= 'Z'; ++letter)
        if (host::drive_type(letter) == type)
            return letter;
    // C is also the answer when no drive has the type, so the result alone does not show that one
    // was found.
    return 'C';
}

int is_cd_drive(char letter) {
    return host::drive_type(letter) == host::DRIVE_CDROM ? 1 : 0;
}

uint32_t get_drive_type(char letter) {
    return host::drive_type(letter);
}

int list_drives(DriveSlot* slots, int maximum) {
    return list_drives_of(slots, maximum, true);
}

int list_hard_drives(DriveSlot* slots, int maximum) {
    return list_drives_of(slots, maximum, false);
}

int save_file_if_writable(const std::string& name, const void* buffer, uint32_t size) {
    const size_t slash = name.rfind('\\');
    const std::string directory = slash == std::string::npos ? std::string() : name.substr(0, slash);
    const std::string path = linux_path(directory);
    FindData data;
    // The directory must exist and be writable by its owner. NO_DISK_INFORMATION means nothing was
    // tried; otherwise the result is write_file's 1 or 0.
    if (path.empty() || !describe(path, "", data) || (data.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (data.attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return NO_DISK_INFORMATION;
    return write_file(name.c_str(), buffer, size);
}

int delete_files_matching(const std::string& pattern) {
    const size_t slash = last_separator(pattern);
    const std::string directory = slash == std::string::npos ? std::string() : pattern.substr(0, slash);
    int deleted = 0;
    // The list is complete before the first deletion, so removing files does not disturb the
    // directory read.
    for (const FindData& entry : list_matches(pattern)) {
        // Directories, links and names with a leading dot are passed over. Read-only files get
        // past this test but are refused by delete_file and not counted.
        if (entry.name[0] == '.' || (entry.attributes & FILE_ATTRIBUTE_ARCHIVE) == 0)
            continue;
        if (delete_file(join_with_backslash(directory, entry.name)))
            ++deleted;
    }
    return deleted;
}

void double_character(std::string& output, const std::string& input, char character) {
    // `output` is emptied before `input` is read, so the two must be different strings. Doubling
    // '%' turns "50%" into "50%%".
    output.clear();
    for (const char c : input) {
        output += c;
        if (c == character)
            output += c;
    }
}

int find_first_file(const std::string& pattern, uint32_t /*ignored*/, FindRecord* record) {
    std::vector<FindData> found = list_matches(pattern);
    if (found.empty()) {
        // A search without matches stores nothing, and closing its record later does no harm.
        record->handle = INVALID_SEARCH_HANDLE;
        return 1;
    }
    record->data = found.front();
    record->handle = files.next_handle++;
    // Steps over the value that marks a failed search and starts again at 1.
    if (files.next_handle == INVALID_SEARCH_HANDLE)
        files.next_handle = 1;
    // The walk starts at index 1, because the first entry has just been handed out in the record.
    files.searches[record->handle] = Search{std::move(found), 1};
    return 0;
}

int find_next_file(FindRecord* record) {
    const auto search = files.searches.find(record->handle);
    // An unknown or closed handle looks the same as the end of the list, and the record's data
    // stays as it was.
    if (search == files.searches.end() || search->second.next >= search->second.entries.size())
        return 1;
    record->data = search->second.entries[search->second.next++];
    return 0;
}

void find_close(FindRecord* record) {
    files.searches.erase(record->handle);
    record->handle = INVALID_SEARCH_HANDLE;
}

size_t open_search_count() {
    return files.searches.size();
}

int delete_directory_tree(const std::string& directory, uint8_t delete_files) {
    // The subdirectory names are collected and the search closed before anything is deleted, so no
    // search stays open during the recursion.
    const std::string pattern = join_with_backslash(directory, "*.*");
    std::vector<char*> names;
    FindRecord search;
    size_t examined = 0;
    for (int end = find_first_file(pattern, 0, &search); end == 0 && examined < TREE_SCAN_LIMIT;
         end = find_next_file(&search)) {
        ++examined;
        // Names with a leading dot are skipped, above all "." and "..", which would send the
        // recursion round in a circle or up into the parent.
        if ((search.data.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || search.data.name[0] == '.')
            continue;
        const size_t length = std::strlen(search.data.name) + 1;
        auto* name = static_cast<char*>(base::allocate_memory(length, "Directory_List[directory_count]"));
        std::memcpy(name, search.data.name, length);
        names.push_back(name);
    }
    find_close(&search);

    std::string last_failed;
    // The index moves on only where a name is freed, so each name is released exactly once.
    for (size_t index = 0; index < names.size();) {
        const std::string path = join_with_backslash(directory, names[index]);
        // With its own files gone, a subdirectory without further levels can be removed at once,
        // with no recursion.
        if (delete_files != 0)
            delete_files_matching(path + "\\*.*");
        if (remove_directory_raw(path)) {
            base::free_memory(names[index++]);
            continue;
        }
        // A first failure empties the subdirectory and tries the same entry again; a second one
        // empties it once more and moves on.
        const bool again = path != last_failed;
        if (again)
            last_failed = path;
        // A successful call removes `path` itself as well. The retry then finds it gone, fails a
        // second time, and the branch below moves on to the next name.
        delete_directory_tree(path, delete_files);
        if (!again)
            base::free_memory(names[index++]);
    }
    if (delete_files != 0)
        delete_files_matching(pattern);
    // Works only if everything inside is gone. Without delete_files a directory holding a file
    // stays, and so do the directories above it, and the result is 0.
    return remove_directory_raw(directory) ? 1 : 0;
}

} // namespace orb::platform
