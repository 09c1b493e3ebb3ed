// The library's threads: registration of the main thread, thread creation on a -3..3 priority scale,
// events, waits and critical sections; and the window thread, which owns the library's main window,
// dispatches its messages through a table of handlers and carries out requests posted to it.
#pragma once

#include <cstdint>

#include "host/window.h"

namespace orb::win {

struct ThreadRecord {
    uint32_t handle = 0; // host handle
    uint32_t stacksize = 0;
    int32_t priority = 0;
    uint32_t zero = 0;
    uint32_t threadid = 0;
};
// `removethread` and `isthread` take this for the calling thread.
inline ThreadRecord* const CURRENT_THREAD = reinterpret_cast<ThreadRecord*>(~uintptr_t{0});

void registermainthread();
uint32_t displaycritsec();
uint32_t createthread(void (*start)(), uint32_t stack, int32_t priority, int32_t ignored,
                      ThreadRecord* record);
uint32_t createparamthread(void (*start)(void*), void* parameter, uint32_t stack, int32_t priority,
                           int32_t ignored, ThreadRecord* record);
// Refuses the main thread (null) and any thread but the caller's own (CURRENT_THREAD), which it ends.
int32_t removethread(ThreadRecord* record);
// Null: the main thread; CURRENT_THREAD: always true.
int32_t isthread(const ThreadRecord* record);
int32_t getthreadpriority(const ThreadRecord* record);
void setthreadpriority(ThreadRecord* record, int32_t priority);
// The system's priority values for the library's scale, and back.
int32_t systempriority(int32_t priority);
int32_t librarypriority(int32_t system);
void sleepthread(uint32_t ms);
void sleepticks(uint32_t ticks);
void exitthread();

uint32_t createevent();
uint32_t createmanualevent();
void setevent(uint32_t event);
void resetevent(uint32_t event);
void pulseevent(uint32_t event);
void closeevent(uint32_t event);
void signalandclose(uint32_t event);
// The event that fired, or 0 on time-out or failure.
uint32_t waitevents(int32_t count, const uint32_t* events, uint32_t ms);
uint32_t waitanyevent(int32_t count, const uint32_t* events);
void waitevent(uint32_t event);
int32_t waiteventticks(uint32_t event, uint32_t ticks);
int32_t pollevent(uint32_t event);

uint32_t createcritsec();
void entercritsec(uint32_t section);
void leavecritsec(uint32_t section);
void freecritsec(uint32_t section);

void seterror(uint32_t code);
uint32_t geterror();
uint32_t errortext(char* buffer, uint32_t size);

// Window messages the library uses for itself.
inline constexpr uint32_t WM_LIBSTOPTHREAD = 1126;
inline constexpr uint32_t WM_CHAR = 0x0102;
inline constexpr uint32_t WM_SETTINGCHANGE = 0x001A;
inline constexpr uint32_t WM_POWERBROADCAST = 0x0218;

using WinMessageHandler = int32_t (*)(void* context, host::WindowHandle window, uint32_t message,
                                      uintptr_t wparam, intptr_t lparam, intptr_t* result);
inline constexpr int32_t MAX_WINMESSAGE_HANDLERS = 128;

host::WindowHandle openmainwindow(int32_t width, int32_t height, int32_t fullscreen);
void closemainwindow();
host::WindowHandle mainwindow();
int32_t setwinmessagehandler(uint32_t message, WinMessageHandler handler);
WinMessageHandler getwinmessagehandler(uint32_t message);
int32_t sendwinmessage(uint32_t message, intptr_t lparam, uintptr_t wparam, int32_t notify);
void lockwinmessages();
void unlockwinmessages();
// The thread that runs the main window's messages.
const ThreadRecord& windowthread();

// A request carried out on the window thread: the caller posts `message` and waits, running the system
// tasks, until the handler finishes it. The handler postpones it while the application is inactive.
int32_t sendwinrequest(uint32_t message, intptr_t lparam, uintptr_t wparam);
void finishwinrequest(const char* result);
void postponewinrequest();
const char* winrequestresult();

using AudioActivationHook = void (*)(int32_t active);
void setaudiopresent(AudioActivationHook hook);
using ApplicationQuitFunction = void (*)();
void setapplicationquit(ApplicationQuitFunction function);
// The callback receives the pair a key gives and keeps it from the system unless it returns 0.
using KeyHookCallback = int32_t (*)(int32_t first, int32_t second);
void setkeyhook(int32_t altkeys, KeyHookCallback callback);
void removekeyhook();

int32_t setkeyringsize(int32_t size);
// Pushes (character or key code, scan, extended) `repeat` times, at most the ring's size.
void pushkeyring(uint32_t code, int32_t scan, int32_t extended, int32_t repeat);
uint32_t readkeyring();
uint32_t peekkeyring();

void movemainwindow(int32_t x, int32_t y, int32_t width, int32_t height);
void centremainwindow(int32_t width, int32_t height);
void fullmainwindow();
void placecursor(void* context, int32_t x, int32_t y);

int32_t countframe();
// Counts the main window's moves and size changes.
uint32_t windowpositiongeneration();
int32_t issurfacelocked();
int32_t isdisplaymodex();
int32_t isdisplayusable();
int32_t displaystateflag();
int32_t relockdisplay();
int32_t iswindowactive();
void getscreensize(int32_t* out);
int32_t detectdirectdraw();
int32_t detectdirect3d();
int32_t detectdirectsound();
// 0 for the first copy; a second copy restores the first one's window, then ends (or returns 1).
int32_t checksingleinstance(const char* name);
void setprogramname(const char* commandline);
extern int32_t exitonduplicate;

// The "[WIND]" trace channel.
extern int32_t windowtrace;

// Tests: every window, thread and table back to the start (the window thread must have ended).
void resetwindowthread();

} // namespace orb::win
