// A small stand-in for the system registry: keys below a few roots, each holding named DWORD and string
// values. The whole store lives in one text file in the configuration folder and is rewritten through
// a new file and a rename on every change, so a crash while writing leaves the old store whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

using RegistryKey = uint32_t;
inline constexpr RegistryKey HKEY_CURRENT_USER = 0x80000001;
inline constexpr RegistryKey HKEY_LOCAL_MACHINE = 0x80000002;

// Results, with the values callers compare against.
inline constexpr int32_t ERROR_SUCCESS = 0;
inline constexpr int32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr int32_t ERROR_ACCESS_DENIED = 5;
inline constexpr int32_t ERROR_INVALID_HANDLE = 6;
inline constexpr int32_t ERROR_WRITE_FAULT = 29;
inline constexpr int32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr int32_t ERROR_MORE_DATA = 234;

inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_DWORD = 4;

inline constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr uint32_t KEY_READ = 0x20019;
inline constexpr uint32_t KEY_WRITE = 0x20006;
inline constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

inline constexpr uint32_t REG_OPTION_NON_VOLATILE = 0;
inline constexpr uint32_t REG_CREATED_NEW_KEY = 1;
inline constexpr uint32_t REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key below `parent` (a root or an open key); `sub_key` may hold several levels
// separated by backslashes. Key and value names compare without regard to case.
int32_t reg_open_key(RegistryKey parent, const std::string& sub_key, uint32_t access, RegistryKey* out_key);
// Opens or creates the key and every missing level; `disposition` (may be null) tells which.
int32_t reg_create_key(RegistryKey parent, const std::string& sub_key, uint32_t options, uint32_t access,
                       RegistryKey* out_key, uint32_t* disposition);
int32_t reg_close_key(RegistryKey key);
// Copies a value into `data` (null to ask only for type and size). `size` holds the room on entry and
// the value's size on return; too little room gives ERROR_MORE_DATA and copies nothing.
int32_t reg_query_value(RegistryKey key, const std::string& name, uint32_t* type, void* data, uint32_t* size);
// Stores a value and writes the store. A DWORD takes exactly 4 bytes; a string is stored up to its
// first zero.
int32_t reg_set_value(RegistryKey key, const std::string& name, uint32_t type, const void* data,
                      uint32_t size);

// The store's file: $XDG_CONFIG_HOME/orb99/registry.txt.
std::string registry_file_path();
// Tests: every change fails from the next one on, until cleared (a store that cannot be written).
void fail_registry_writes(bool fail);
// Keys opened and not yet closed.
size_t open_registry_key_count();
// Forgets the loaded store and the open keys; the next call reads the file again.
void reset_registry();

} // namespace host
