// The sources no target is meant to reach (fuzz/unreached.txt) are built with a flag a function beside
// the fuzzer's own counter (CMakeLists.txt). The fuzzer's counters cannot say it: they are cleared before
// each input, eight bits wide (a function run 256 times in an input reads as never run), and printed only
// by describing every function of the program, which takes seconds a target. The flags nobody clears
// once the inputs begin, so at exit they say whether any of those functions ran. Each flag set is traced
// back to the instruction that sets it, and that function's source file is printed: a listed file there
// fails the run (scripts/fuzz.sh). A function inlined from a header, whose copy the link happened to take
// from a listed object, names the header, which is never listed.
#include <link.h>
#include <sanitizer/common_interface_defs.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

bool* flags_begin = nullptr;
bool* flags_end = nullptr;

struct Code {
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
};

// The program's own executable segments (the first object dl_iterate_phdr gives is the program).
std::vector<Code> program_code() {
    std::vector<Code> code;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            auto& segments = *static_cast<std::vector<Code>*>(out);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& header = info->dlpi_phdr[i];
                if (header.p_type != PT_LOAD || (header.p_flags & PF_X) == 0)
                    continue;
                const auto* begin = reinterpret_cast<const uint8_t*>(info->dlpi_addr + header.p_vaddr);
                segments.push_back({begin, begin + header.p_memsz});
            }
            return 1; // the program only
        },
        &code);
    return code;
}

// The instructions that set one of `flags` (sorted): on x86-64 the compiler sets a flag with
// `movb $1, flag(%rip)`, bytes C6 05, a 32-bit displacement from the next instruction, and 01. A flag
// whose setter is not found (another machine's code) is named "?", which fails the run too.
std::vector<const uint8_t*> setters_of(const std::vector<const bool*>& flags) {
    std::vector<const uint8_t*> setters;
    for (const Code& code : program_code()) {
        for (const uint8_t* at = code.begin; at + 7 <= code.end; ++at) {
            if (at[0] != 0xC6 || at[1] != 0x05 || at[6] != 0x01)
                continue;
            int32_t displacement = 0;
            std::memcpy(&displacement, at + 2, sizeof displacement);
            const auto* target = reinterpret_cast<const bool*>(reinterpret_cast<uintptr_t>(at) + 7 +
                                                               static_cast<uintptr_t>(int64_t{displacement}));
            if (std::binary_search(flags.begin(), flags.end(), target))
                setters.push_back(at);
        }
    }
    return setters;
}

void report_listed_reached() {
    std::vector<const bool*> set;
    for (const bool* flag = flags_begin; flag != flags_end; ++flag)
        if (*flag)
            set.push_back(flag);
    if (set.empty())
        return;
    const std::vector<const uint8_t*> setters = setters_of(set);
    std::set<std::string> files;
    for (const uint8_t* setter : setters) {
        char file[4096] = {};
        __sanitizer_symbolize_pc(const_cast<uint8_t*>(setter), "%s", file, sizeof file);
        files.insert(file[0] != '\0' ? file : "?");
    }
    // A flag whose setter was not found is named "?", which fails the run as a listed file does.
    if (setters.size() < set.size())
        files.insert("?");
    for (const std::string& file : files)
        std::fprintf(stderr, "REACH_CHECK_RAN %s\n", file.c_str());
}

} // namespace

// Called by the compiler's start-up code with the span of every flag of the program; the runtime's own
// definition of it is weak.
extern "C" void __sanitizer_cov_bool_flag_init(bool* begin, bool* end) {
    flags_begin = begin;
    flags_end = end;
}

// The target's own entry, renamed by the link (--wrap): the fuzzer calls this one.
extern "C" int __real_LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int __wrap_LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The fuzzer's first call, on an empty input, is one whose coverage it never counts; what it and the
    // static constructors ran is forgotten here too, so that both ways of looking agree. The exit handler,
    // registered after them, reports before the static destructors run.
    static int calls = 0;
    if (++calls == 2) {
        std::fill(flags_begin, flags_end, false);
        std::atexit(report_listed_reached);
    }
    return __real_LLVMFuzzerTestOneInput(data, size);
}
