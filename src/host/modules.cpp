/*
 * Keeps two tables behind one mutex: symbol lists registered under folded names, and symbol lists
 * loaded under handles. Loading copies a list into the second table, so registering a name again
 * leaves handles already given out with the symbols they had. Lookups and frees work on the handle
 * alone.
 */
#include "host/modules.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "host/sound_driver.h"

namespace host {

namespace {

std::string folded(const std::string& name) {
    std::string out = name;
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

struct ModuleState {
    std::mutex mutex;
    std::map<std::string, std::vector<ModuleSymbol>> registered;
    std::map<ModuleHandle, std::vector<ModuleSymbol>> loaded;
    // Starts at 1 because 0 means no module. reset_modules leaves it running, so a handle from
    // before a reset does not come to name a module loaded after it.
    ModuleHandle next = 1;
};

// Never destroyed: a module may be freed by an exit handler that runs after the statics are gone.
ModuleState& modules() {
    static ModuleState& state = *new ModuleState;
    return state;
}

} // namespace

void register_module(const std::string& name, std::vector<ModuleSymbol> symbols) {
    ModuleState& s = modules();
    std::lock_guard lock(s.mutex);
    if (symbols.empty())
        s.registered.erase(folded(name));
    else
        s.registered[folded(name)] = std::move(symbols);
}

ModuleHandle load_module(const std::string& name) {
    ModuleState& s = modules();
    std::lock_guard lock(s.mutex);
    std::vector<ModuleSymbol> symbols;
    // A registered list wins over the built-in driver, which comes back once that list is
    // unregistered. The mutex is held here and is not recursive, so sound_driver_symbols must not
    // call into these functions.
    if (const auto found = s.registered.find(folded(name)); found != s.registered.end())
        symbols = found->second;
    else if (folded(name) == SOUND_DRIVER_MODULE)
        symbols = sound_driver_symbols();
    else
        return 0;
    const ModuleHandle handle = s.next++;
    s.loaded[handle] = std::move(symbols);
    return handle;
}

void* module_symbol(ModuleHandle module, const std::string& name) {
    ModuleState& s = modules();
    std::lock_guard lock(s.mutex);
    const auto found = s.loaded.find(module);
    if (found == s.loaded.end())
        return nullptr;
    // Names are compared with case, unlike module names, and the first of two equal entries wins.
    for (const ModuleSymbol& symbol : found->second)
        if (symbol.name == name)
            return symbol.address;
    return nullptr;
}

bool free_module(ModuleHandle module) {
    ModuleState& s = modules();
    std::lock_guard lock(s.mutex);
    return s.loaded.erase(module) != 0;
}

uint32_t loaded_modules() {
    ModuleState& s = modules();
    std::lock_guard lock(s.mutex);
    return static_cast<uint32_t>(s.loaded.size());
}

void reset_modules() {
    ModuleState& s = modules();
    std::lock_guard lock(s.mutex);
    s.registered.clear();
    s.loaded.clear();
}

} // namespace host
