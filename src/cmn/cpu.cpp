/*
 * Identifies the processor and measures its clock, and supplies block fills, byte-order access, an
 * exit list, table-driven trigonometry and 64-bit arithmetic on 32-bit halves. Identification
 * fills the global cpuinfo, which the clock measurement refreshes when no time stamp counter is
 * recorded there. The measurement needs the library timer running; it counts cycles between timer
 * ticks and leaves a snapped figure in CpuClockHz. The sine and arctangent tables are built once
 * at static initialisation and then just read. Exit functions collect in a mutex-guarded list that
 * is drained before the process ends.
 */
#include "cmn/cpu.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "cmn/abort.h"
#include "host/process.h"
#include "host/processor.h"
#include "host/threads.h"
#include "win/palette.h"
#include "win/timer.h"

namespace orb::cmn {

CpuInfo cpuinfo;
uint32_t CpuClockHz = 0;

namespace {

constexpr const char* SOURCE = "cmn\\cpu";

struct ExitList {
    std::mutex mutex;
    std::vector<ExitFunction> functions;
};
// Allocated once and not freed, so the list is still usable while static objects are being
// destroyed.
ExitList& exit_list() {
    static auto* list = new ExitList;
    return *list;
}

// A quarter wave in 256 steps, truncated to 16.16: entry 128 is 65536 * sin(45 degrees) =
// 46340.95, stored as 46340. The extra entry 256 lets fixsin mirror with 256 - i.
std::array<int32_t, 257> make_sine_table() {
    std::array<int32_t, 257> table{};
    for (int i = 0; i <= 256; ++i)
        table[i] = static_cast<int32_t>(65536.0 * std::sin(i * M_PI / 512.0));
    // Set outright, so that truncating a product just under 65536 cannot leave the peak at 65535.
    table[256] = 65536;
    // These four entries sit one below the truncated sine. fixsin hands them out as stored, so
    // removing this step changes results in all four quadrants.
    for (int i : {105, 142, 144, 222})
        table[i] -= 1;
    return table;
}
const std::array<int32_t, 257> sine_table = make_sine_table();

// Arctangent of i / 256 in steps of the 1024-step circle. Ratios stop at 1, which is 45 degrees,
// so the largest entry is 128 and fits a byte.
std::array<uint8_t, 257> make_atan_table() {
    std::array<uint8_t, 257> table{};
    for (int i = 0; i <= 256; ++i)
        table[i] = static_cast<uint8_t>(std::lround(512.0 / M_PI * std::atan(i / 256.0)));
    return table;
}
const std::array<uint8_t, 257> atan_table = make_atan_table();

// Returns just after a tick, so a measurement starts on a tick edge and not part way through one.
// The rate test ends the loop if the timer is stopped, when the time would no longer change.
void wait_next_tick() {
    const int32_t start = win::gettime();
    while (win::gettime() == start && win::timerrate() != 0)
        host::sleep_yield(1);
}

// A candidate below the measured speed costs eight times as much as one above it: for 100
// measured, 99 scores 8 and 105 scores 5.
double snap_error(double candidate, double measured, double weight) {
    return candidate >= measured ? (candidate - measured) * weight : (measured - candidate) * weight * 8;
}

} // namespace

// Starts from a cleared record, so without cpuid the fields all stay 0.
void identifycpu() {
    cpuinfo = CpuInfo{};
    uint32_t regs[4];
    if (!host::cpuid(0, regs))
        return;
    cpuinfo.hascpuid = 1;
    // The vendor text comes back in register order 1, 3, 2, not 1, 2, 3.
    std::memcpy(cpuinfo.vendor, &regs[1], 4);
    std::memcpy(cpuinfo.vendor + 4, &regs[3], 4);
    std::memcpy(cpuinfo.vendor + 8, &regs[2], 4);
    cpuinfo.vendor[12] = '\0';
    // Comparing 13 bytes takes in the terminator, so the whole name must match.
    cpuinfo.intel = std::memcmp(cpuinfo.vendor, "GenuineIntel", 13) == 0;
    cpuinfo.amd = std::memcmp(cpuinfo.vendor, "AuthenticAMD", 13) == 0;
    cpuinfo.cyrix = std::memcmp(cpuinfo.vendor, "CyrixInstead", 13) == 0;
    host::cpuid(cpuinfo.amd ? 0x80000001u : 1u, regs);
    cpuinfo.family = static_cast<int32_t>((regs[0] >> 8) & 15);
    cpuinfo.model = static_cast<int32_t>((regs[0] >> 4) & 15);
    cpuinfo.stepping = static_cast<int32_t>(regs[0] & 15);
    cpuinfo.pentium = cpuinfo.family >= 5;
    cpuinfo.pentiumpro = cpuinfo.family >= 6;
    cpuinfo.mmx = (regs[3] >> 23) & 1;
    cpuinfo.timestamp = (regs[3] >> 4) & 1;
    cpuinfo.cmov = (regs[3] >> 15) & 1;
    cpuinfo.amdextended = (regs[3] >> 31) & 1;
    // The environment has the last word on mmx; text that is not a number reads as 0 and turns it
    // off.
    if (const char* forced = std::getenv("ISMMX"))
        cpuinfo.mmx = std::atoi(forced);
}

// Takes the nearest multiples of 30, 33.33 and 37.5 and keeps the one with the least weighted
// error. For 166 they are 180, 167 and 150, with errors 15.4, 1 and 153.6, so the result is 167.
uint32_t snapcpuspeed(uint32_t mhz) {
    const double m = mhz;
    const double c30 = roundfloat(m / 30) * 30.0;
    const double c33 = roundfloat(roundfloat(m / 33.333332) * 33.333332);
    const double c37 = roundfloat(roundfloat(m / 37.5) * 37.5);
    double best = snap_error(c33, m, 1.0) <= snap_error(c30, m, 1.1) ? c33 : c30;
    if (snap_error(best, m, 1.0) > snap_error(c37, m, 1.2))
        best = c37;
    return static_cast<uint32_t>(best);
}

// Times five windows of a fifth of a second, each begun on a tick, and returns the snapped clock
// in Hz, or 0 when the timer is not running.
uint32_t getcpuspeed() {
    if (cpuinfo.timestamp == 0)
        identifycpu();
    const int32_t rate = win::timerrate();
    if (rate == 0) {
        LIBABORT(SOURCE, "getcpuspeed - INITTIMER MUST BE INITIALIZED TO MEASURE CPU PERFORMANCE\n");
        return 0;
    }
    // The host always has a cycle counter (the processor's own or a nanosecond clock).
    uint64_t differences[4];
    for (int round = 0; round < 5; ++round) {
        wait_next_tick();
        const uint64_t start = host::cycle_counter();
        const int32_t first = win::gettime();
        while (win::gettime() - first < rate / 5 && win::timerrate() != 0)
            host::sleep_yield(1);
        const uint64_t end = host::cycle_counter();
        // The first round is a warm-up and is not recorded.
        if (round > 0)
            differences[round - 1] = end - start;
    }
    std::sort(differences, differences + 4);
    // The second smallest of the four counts sets aside the lowest one and the rounds stretched by
    // other work. Each window is a fifth of a second, hence the factor 5.
    const uint64_t hz = differences[1] * 5;
    // Whole MHz are cut off before snapping: 165,900,000 becomes 165, snaps to 167 and is stored
    // as 167,000,000.
    CpuClockHz = snapcpuspeed(static_cast<uint32_t>(hz / 1000000)) * 1000000;
    return CpuClockHz;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t roundfloat(double value) {
    return static_cast<int32_t>(std::lround(value));
}

// Only the bytes can be seen: every copy is a move, which also gives movemem its copy from the end.
void movemem(const void* source, void* target, size_t count) {
    std::memmove(target, source, count);
}
void memcopymmx(const void* source, void* target, size_t count) {
    std::memmove(target, source, count);
}
void memcopyfild(const void* source, void* target, size_t count) {
    std::memmove(target, source, count);
}
void memcopyfld(const void* source, void* target, size_t count) {
    std::memmove(target, source, count);
}
void memcopy32(const void* source, void* target, size_t count) {
    std::memmove(target, source, count);
}
void clearmmx() {}

void fillbytes(void* target, size_t count, uint8_t value) {
    std::memset(target, value, count);
}

void clearmem(void* target, size_t count) {
    std::memset(target, 0, count);
}

// The multiplication repeats the value in both halves: 0x1234 becomes 0x12341234.
void fillmem16(void* target, size_t count, uint16_t value) {
    fillmem(target, count, static_cast<uint32_t>(value) * 0x10001u);
}

// The count is in bytes and need not be a multiple of 4: a count of 6 writes pattern bytes 0, 1,
// 2, 3, 0, 1. The pattern starts at the target itself, whatever its alignment.
void fillmem(void* target, size_t count, uint32_t value) {
    auto* bytes = static_cast<uint8_t*>(target);
    uint8_t pattern[4];
    std::memcpy(pattern, &value, 4);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = pattern[i & 3];
}

void* allocpages(size_t* size) {
    return host::alloc_pages(size);
}

void freepages(void* pages) {
    host::free_pages(pages);
}

uint32_t getbigendian(const void* p, int n) {
    const auto* bytes = static_cast<const uint8_t*>(p);
    uint32_t value = 0;
    for (int i = 0; i < n && i < 4; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

uint32_t getlittleendian(const void* p, int n) {
    const auto* bytes = static_cast<const uint8_t*>(p);
    uint32_t value = 0;
    for (int i = (n < 4 ? n : 4) - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

// Fills from the last byte backwards, dropping high bytes that do not fit: 0x123456 with n = 2
// writes 34 56.
void putbigendian(void* p, uint32_t value, int n) {
    auto* bytes = static_cast<uint8_t*>(p);
    for (int i = (n < 4 ? n : 4) - 1; i >= 0; --i, value >>= 8)
        bytes[i] = static_cast<uint8_t>(value);
}

void putlittleendian(void* p, uint32_t value, int n) {
    auto* bytes = static_cast<uint8_t*>(p);
    for (int i = 0; i < n && i < 4; ++i, value >>= 8)
        bytes[i] = static_cast<uint8_t>(value);
}

// A depth that is not listed, such as 2, gives 0.
uint32_t depthtoshapetype(int32_t bits) {
    switch (bits) {
    case 1:
        return 0x79;
    case 4:
        return 0x7A;
    case 8:
        return 0x7B;
    case 15:
        return 0x7E;
    case 16:
        return 0x78;
    case 24:
        return 0x7F;
    case 32:
        return 0x7D;
    default:
        return 0;
    }
}

// The joined text is cut at 511 characters and split at its first equals sign, so a name of
// \"A=B\" sets A. If the name alone fills the buffer there is nothing to split and nothing is set;
// the result is 0 either way.
int32_t setenvvar(const char* name, const char* value, int32_t /*ignored*/) {
    char text[512];
    std::snprintf(text, sizeof text, "%s=%s", name, value);
    char* equals = std::strchr(text, '=');
    if (equals != nullptr) {
        *equals = '\0';
        setenv(text, equals + 1, 1);
    }
    return 0;
}

void libatexit(ExitFunction function) {
    ExitList& list = exit_list();
    std::lock_guard lock(list.mutex);
    list.functions.push_back(function);
}

void libexit() {
    libexitwith(0);
}

// Each function is removed before it runs and is called without the lock, so it may register more
// functions, which run next, or call libexit itself, which goes on with the rest.
void libexitwith(int code) {
    ExitList& list = exit_list();
    for (;;) {
        ExitFunction function = nullptr;
        {
            std::lock_guard lock(list.mutex);
            if (list.functions.empty())
                break;
            function = list.functions.back();
            list.functions.pop_back();
        }
        function();
    }
    host::exit_process(code);
}

void clearlibexit() {
    ExitList& list = exit_list();
    std::lock_guard lock(list.mutex);
    list.functions.clear();
}

uint32_t nearestcolour(uint32_t rgb) {
    return static_cast<uint32_t>(win::findnearestcolour(rgb));
}

// Bits 8 and 9 pick the quadrant and the low 8 bits the step; odd quadrants read the table
// backwards. Angle 300 is quadrant 1, step 44, so entry 212. Negative angles wrap: -1 gives
// quadrant 3, step 255, which is minus entry 1.
int32_t fixsin(int32_t angle) {
    const int i = angle & 255;
    switch ((angle >> 8) & 3) {
    case 0:
        return sine_table[i];
    case 1:
        return sine_table[256 - i];
    case 2:
        return -sine_table[i];
    default:
        return -sine_table[256 - i];
    }
}

int32_t fixcos(int32_t angle) {
    return fixsin(angle + 256);
}

// Looks up the smaller magnitude over the larger, then adds or subtracts that from the nearest
// axis. For (300, 100) the base is 256 and the index 85, entry 52, so the result is 256 - 52 =
// 204. Results run from -512 to 512.
int32_t fixatan2(int32_t x, int32_t y) {
    int32_t base = 0;
    const bool y_negative = y < 0;
    const bool x_negative = x < 0;
    // Negating as unsigned keeps INT32_MIN defined: its magnitude is 0x80000000.
    uint32_t ay = y_negative ? 0u - static_cast<uint32_t>(y) : static_cast<uint32_t>(y);
    uint32_t ax = x_negative ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
    if (y_negative)
        base = 512;
    if (x_negative)
        base = y_negative ? -512 : 0;
    bool subtract = x_negative != y_negative;
    uint32_t small = ax, large = ay;
    if (ax > ay) {
        small = ay;
        large = ax;
        base += subtract ? -256 : 256;
        subtract = !subtract;
    }
    uint32_t index;
    if (small == large) {
        index = 256; // the equal-magnitude step, (0, 0) included
    } else if (small < 0x800000) {
        index = static_cast<uint32_t>(((static_cast<uint64_t>(small) << 8) + large / 2) / large);
    } else {
        // Keeps the top 8 fraction bits and rounds with the next one; 255 + 1 = 256 is still a
        // table entry.
        const uint64_t quotient = (static_cast<uint64_t>(small) << 32) / large;
        index = static_cast<uint32_t>(((quotient >> 24) & 0xFF) + ((quotient >> 23) & 1));
    }
    return subtract ? base - atan_table[index] : base + atan_table[index];
}

uint64_t longmul(uint32_t a, uint32_t b) {
    return static_cast<uint64_t>(a) * b;
}

int64_t slongmul(int32_t a, int32_t b) {
    return static_cast<int64_t>(a) * b;
}

// Long division of hi:lo, exact when hi < d; otherwise the true quotient needs more than 32 bits.
// A divisor of 0 passes the comparison at every step and gives 0xFFFFFFFF.
uint32_t longdiv(uint32_t lo, uint32_t hi, uint32_t d) {
    uint64_t remainder = hi;
    uint32_t quotient = 0;
    for (int bit = 31; bit >= 0; --bit) {
        remainder = (remainder << 1) | ((lo >> bit) & 1);
        quotient <<= 1;
        if (remainder >= d) {
            remainder -= d;
            quotient |= 1;
        }
    }
    return quotient;
}

namespace {
uint64_t magnitude(int64_t value) {
    return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}
int64_t join(uint32_t lo, int32_t hi) {
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(hi)) << 32) | lo);
}
} // namespace

// Divides magnitudes and then applies the sign, so it truncates toward zero: -7 / 2 is -3.
int32_t slongdiv(uint32_t lo, int32_t hi, int32_t d) {
    const int64_t value = join(lo, hi);
    const uint64_t dividend = magnitude(value);
    const uint32_t divisor = static_cast<uint32_t>(magnitude(d));
    const uint32_t quotient =
        longdiv(static_cast<uint32_t>(dividend), static_cast<uint32_t>(dividend >> 32), divisor);
    return static_cast<int32_t>((value < 0) != (d < 0) ? 0u - quotient : quotient);
}

// With d = 0 the product is 0 and the dividend comes back unchanged.
uint64_t longmod(uint32_t lo, uint32_t hi, uint32_t d) {
    const uint64_t value = (static_cast<uint64_t>(hi) << 32) | lo;
    return value - static_cast<uint64_t>(longdiv(lo, hi, d)) * d;
}

// The remainder takes the sign of the dividend: -7 by 2 leaves -7 + 6 = -1.
int64_t slongmod(uint32_t lo, int32_t hi, int32_t d) {
    const int64_t value = join(lo, hi);
    return static_cast<int64_t>(static_cast<uint64_t>(value) -
                                static_cast<uint64_t>(static_cast<int64_t>(slongdiv(lo, hi, d)) * d));
}

uint64_t longadd(uint64_t a, uint64_t b) {
    return a + b;
}

// C++ leaves a shift by 64 or more undefined, so that case is answered separately.
uint64_t longshl(uint64_t value, uint32_t count) {
    return count >= 64 ? 0 : value << count;
}

uint64_t longshr(uint64_t value, uint32_t count) {
    return count >= 64 ? 0 : value >> count;
}

// Larger counts act as 63, which leaves 0 or -1 according to the sign.
int64_t longsar(int64_t value, uint32_t count) {
    return value >> (count >= 64 ? 63 : count);
}

int64_t longneg(int64_t value) {
    return static_cast<int64_t>(0 - static_cast<uint64_t>(value));
}

int64_t longfrom(int32_t value, uint32_t count) {
    return static_cast<int64_t>(longshl(static_cast<uint64_t>(static_cast<int64_t>(value)), count));
}

// For 1.0 / 3.0 the dividend is 65536 * 65536 and b is 196608, giving 21845 with remainder 65536.
// On division by zero the sign of a picks the limit, and 0 / 0 gives INT32_MAX.
int32_t fixdiv(int32_t a, int32_t b, int32_t* remainder) {
    const int64_t dividend = static_cast<int64_t>(a) * 65536;
    const bool negative = (a < 0) != (b < 0);
    if (b == 0) {
        if (remainder != nullptr)
            *remainder = 0;
        return negative ? INT32_MIN : INT32_MAX;
    }
    const int64_t quotient = dividend / b;
    if (quotient > INT32_MAX || quotient < INT32_MIN) {
        if (remainder != nullptr)
            *remainder = 0;
        return quotient < 0 ? INT32_MIN : INT32_MAX;
    }
    if (remainder != nullptr)
        *remainder = static_cast<int32_t>(dividend % b);
    return static_cast<int32_t>(quotient);
}

} // namespace orb::cmn
