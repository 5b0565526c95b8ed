// Redirecting what a loaded DLL imports: the Windows stand-in for ELF symbol
// interposition, with which the Linux tests hand the plug-ins their own
// rand().
//
// A DLL calls an imported function through its import address table, one
// slot per function, which the Windows loader fills when it loads the DLL.
// redirect_imports rewrites the slots of the named functions of one imported
// DLL, so that from then on the DLL calls the replacements instead. Use:
//
//   HMODULE dll = ...;  // a loaded DLL, e.g. through the host's loader
//   redirect_imports(dll, "msvcrt.dll", {{"rand", &rand}, {"srand", &srand}});
//
// Only the given DLL's own calls change; other modules of the process keep
// calling the originals. Functions imported by ordinal have no name and are
// left alone. Nothing restores the slots: patch a DLL that stays loaded.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

struct import_replacement {
    const char* function;  // the imported name, exactly
    void* replacement;
};

// Rewrites the slots of `replacements` among what `module` imports from
// `imported_dll` (its name compared without regard to case). Returns the
// names of the functions it replaced, in the order given; a function the
// module does not import from that DLL is not among them. Throws
// std::runtime_error when `module` is no loaded image or a slot cannot be
// made writable.
std::vector<std::string> redirect_imports(HMODULE module, const char* imported_dll,
                                          std::initializer_list<import_replacement> replacements);
