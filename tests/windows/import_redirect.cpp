/*
 * Patches the import address table of a DLL already mapped into the process. The headers are
 * checked first, giving the import descriptors; those whose DLL name matches are walked entry by
 * entry, and a slot is overwritten where the imported name equals a requested one. Nothing is kept
 * between calls: the result is built from flags local to the call.
 */
#include "import_redirect.h"

#include <cstring>
#include <stdexcept>

namespace {

// The image's headers and its import directory, checked to be what a
// loaded PE32+ image holds.
const IMAGE_IMPORT_DESCRIPTOR* import_descriptors(const BYTE* base) {
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (!base || dos->e_magic != IMAGE_DOS_SIGNATURE)
        throw std::runtime_error("redirect_imports: the handle is no loaded image");
    // The magic check has to come before the data directory is read, because 32-bit and 64-bit
    // optional headers place it at different offsets.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        throw std::runtime_error("redirect_imports: the image is not a 64-bit PE image");
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // An image without imports is no error: null ends the caller's loop at once and the result is
    // empty.
    if (imports.VirtualAddress == 0) return nullptr;
    return reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
}

void write_slot(ULONGLONG* slot, void* replacement) {
    DWORD old_protection = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old_protection))
        throw std::runtime_error("redirect_imports: cannot make an import slot writable (error " +
                                 std::to_string(GetLastError()) + ")");
    *slot = reinterpret_cast<ULONGLONG>(replacement);
    // VirtualProtect fails when given no place to store the previous protection, so this variable
    // is needed though its value is not.
    DWORD ignored = 0;
    VirtualProtect(slot, sizeof *slot, old_protection, &ignored);
}

}  // namespace

std::vector<std::string> redirect_imports(HMODULE module, const char* imported_dll,
                                          std::initializer_list<import_replacement> replacements) {
    const BYTE* base = reinterpret_cast<const BYTE*>(module);
    std::vector<bool> replaced(replacements.size(), false);
    for (const IMAGE_IMPORT_DESCRIPTOR* d = import_descriptors(base); d && d->Name != 0; ++d) {
        if (_stricmp(reinterpret_cast<const char*>(base + d->Name), imported_dll) != 0) continue;
        // The names stay in the lookup table; the loader overwrote the
        // address table's copy with the functions' addresses.
        if (d->OriginalFirstThunk == 0)
            throw std::runtime_error(std::string("redirect_imports: the import of ") + imported_dll +
                                     " has no lookup table to read the names from");
        // The two tables run in parallel: entry i here names the function whose address is in
        // slots[i].
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA64*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<ULONGLONG*>(const_cast<BYTE*>(base) + d->FirstThunk);
        for (size_t i = 0; names[i].u1.AddressOfData != 0; ++i) {
            // An ordinal entry holds a number, not the offset of a name, so it must be skipped
            // before the offset is followed.
            if (IMAGE_SNAP_BY_ORDINAL64(names[i].u1.Ordinal)) continue;
            const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names[i].u1.AddressOfData);
            size_t r = 0;
            for (const import_replacement& replacement : replacements) {
                if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), replacement.function) == 0) {
                    write_slot(&slots[i], replacement.replacement);
                    replaced[r] = true;
                }
                ++r;
            }
        }
    }
    std::vector<std::string> names;
    size_t r = 0;
    // Flags follow the request order: for {"no_such_function", "rand"} with only rand imported
    // they are {false, true}, giving {"rand"}.
    for (const import_replacement& replacement : replacements)
        if (replaced[r++]) names.push_back(replacement.function);
    return names;
}
