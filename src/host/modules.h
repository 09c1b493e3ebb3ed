// Modules loaded by name with entry points looked up by their decorated names. The program's own modules
// (the sound driver) are built in; tests register fakes under the same names, which take precedence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

using ModuleHandle = uint32_t; // 0 is none

struct ModuleSymbol {
    std::string name;
    void* address = nullptr;
};

// Registers (or with an empty list, unregisters) a module under `name`, compared without case.
void register_module(const std::string& name, std::vector<ModuleSymbol> symbols);

ModuleHandle load_module(const std::string& name);
// Null when the module has no such entry point or the handle is unknown.
void* module_symbol(ModuleHandle module, const std::string& name);
bool free_module(ModuleHandle module);
// Modules loaded and not yet freed.
uint32_t loaded_modules();

// Tests: forgets every registered module and loaded handle.
void reset_modules();

} // namespace host
