// Processor facts and clock, block copies and fills, pages, byte order, the library's exit list and
// fixed-point maths on a 1024-step circle.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orb::cmn {

struct CpuInfo {
    int32_t hascpuid = 0;
    int32_t intel = 0;
    int32_t amd = 0;
    int32_t cyrix = 0;
    int32_t pentium = 0;    // family 5 or above
    int32_t pentiumpro = 0; // family 6 or above
    int32_t mmx = 0;
    int32_t timestamp = 0;
    int32_t cmov = 0;
    int32_t amdextended = 0;
    int32_t family = 0;
    int32_t model = 0;
    int32_t stepping = 0;
    char vendor[13] = {};
};
extern CpuInfo cpuinfo;
extern uint32_t CpuClockHz;

void identifycpu();
// Measures the clock against the library timer (which must run) and snaps it to a nominal figure.
uint32_t getcpuspeed();
// The nominal clock in MHz for a measured whole number of MHz.
uint32_t snapcpuspeed(uint32_t mhz);

int32_t roundfloat(double value);

// Copies within one buffer: a target inside (source, source + count) is copied from the end.
void movemem(const void* source, void* target, size_t count);
void memcopymmx(const void* source, void* target, size_t count);
void memcopyfild(const void* source, void* target, size_t count);
void memcopyfld(const void* source, void* target, size_t count);
void memcopy32(const void* source, void* target, size_t count);
void clearmmx();
void fillbytes(void* target, size_t count, uint8_t value);
void clearmem(void* target, size_t count);
void fillmem16(void* target, size_t count, uint16_t value);
void fillmem(void* target, size_t count, uint32_t value);

// Whole pages; *size is rounded up to the page size.
void* allocpages(size_t* size);
void freepages(void* pages);

// n = 1..4 bytes, exactly n read or written; 0 reads 0 and writes nothing.
uint32_t getbigendian(const void* p, int n);
uint32_t getlittleendian(const void* p, int n);
void putbigendian(void* p, uint32_t value, int n);
void putlittleendian(void* p, uint32_t value, int n);

uint32_t depthtoshapetype(int32_t bits);
int32_t setenvvar(const char* name, const char* value, int32_t ignored);

// The library's exit list, run in reverse when the library ends the process.
using ExitFunction = void (*)();
void libatexit(ExitFunction function);
[[noreturn]] void libexit();
[[noreturn]] void libexitwith(int code);
// Tests: forgets the registered functions.
void clearlibexit();

uint32_t nearestcolour(uint32_t rgb);

// 16.16 results; angles of a 1024-step circle, 0 along +y and 256 along +x.
int32_t fixsin(int32_t angle);
int32_t fixcos(int32_t angle);
int32_t fixatan2(int32_t x, int32_t y);

uint64_t longmul(uint32_t a, uint32_t b);
int64_t slongmul(int32_t a, int32_t b);
// Bit by bit: never traps, not even for a divisor of 0.
uint32_t longdiv(uint32_t lo, uint32_t hi, uint32_t d);
int32_t slongdiv(uint32_t lo, int32_t hi, int32_t d);
uint64_t longmod(uint32_t lo, uint32_t hi, uint32_t d);
int64_t slongmod(uint32_t lo, int32_t hi, int32_t d);
uint64_t longadd(uint64_t a, uint64_t b);
uint64_t longshl(uint64_t value, uint32_t count);
uint64_t longshr(uint64_t value, uint32_t count);
int64_t longsar(int64_t value, uint32_t count);
int64_t longneg(int64_t value);
int64_t longfrom(int32_t value, uint32_t count);
// (a << 16) / b; a zero divisor or a quotient beyond 32 bits saturates with remainder 0.
int32_t fixdiv(int32_t a, int32_t b, int32_t* remainder);

} // namespace orb::cmn
