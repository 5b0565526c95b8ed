// The symbols a shared object offers to the dynamic loader, read from the
// file itself (its .dynsym section), without loading it.
//
// Only 64-bit little-endian ELF files are read, the one kind of plug-in this
// host loads. A symbol counts as exported when it is defined in the file
// (not undefined, not absolute-zero), has global or weak binding and default
// or protected visibility: such a name can bind to the same name of another
// library or of the program.
//
// Only what the table needs is read: the ELF header (a file whose first
// bytes are not an ELF header is refused after them), the section headers,
// the dynamic symbol table and its string table. Nothing but a regular file
// is opened for reading.
#pragma once

#include <string>
#include <vector>

namespace qel_host {

struct exported_symbol {
    std::string name;
    bool is_function = false;
};

struct elf_exports {
    std::string problem;  // set when the file is not a readable 64-bit shared object; the rest is empty then
    std::vector<exported_symbol> symbols;  // in table order
};

elf_exports read_exported_symbols(const std::string& path);

}  // namespace qel_host
