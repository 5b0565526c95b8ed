#include "core/elf_symbols.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace qel_host {

namespace {

// Far beyond any plug-in; a larger file is not read into memory.
constexpr std::streamoff max_file_bytes = std::streamoff(512) * 1024 * 1024;

// A view of the file's bytes that refuses every read past its end.
class byte_view {
public:
    explicit byte_view(const std::string& bytes) : bytes_(bytes) {}
    template <typename T>
    bool read(uint64_t offset, T& out) const {
        if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) return false;
        std::memcpy(&out, bytes_.data() + offset, sizeof(T));
        return true;
    }
    // The zero-ended text at `offset` of a string table [begin, begin + size).
    bool text(uint64_t begin, uint64_t size, uint64_t offset, std::string& out) const {
        if (begin > bytes_.size() || size > bytes_.size() - begin || offset >= size) return false;
        const char* start = bytes_.data() + begin + offset;
        const void* end = std::memchr(start, '\0', size - offset);
        if (!end) return false;
        out.assign(start, static_cast<const char*>(end));
        return true;
    }

private:
    const std::string& bytes_;
};

bool is_exported(const Elf64_Sym& s) {
    const unsigned binding = ELF64_ST_BIND(s.st_info);
    const unsigned visibility = ELF64_ST_VISIBILITY(s.st_other);
    return s.st_shndx != SHN_UNDEF && (binding == STB_GLOBAL || binding == STB_WEAK) &&
           (visibility == STV_DEFAULT || visibility == STV_PROTECTED);
}

}  // namespace

elf_exports read_exported_symbols(const std::string& path) {
    elf_exports result;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {"cannot be read", {}};
    if (in.tellg() > max_file_bytes) return {"is larger than any plug-in (512 MiB)", {}};
    in.seekg(0);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const byte_view file(bytes);

    Elf64_Ehdr header;
    if (!file.read(0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return {"is not an ELF shared object", {}};
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB)
        return {"is not a 64-bit little-endian ELF file", {}};
    if (header.e_type != ET_DYN) return {"is an ELF file but not a shared object (build it as a MODULE library)", {}};
    if (header.e_machine != EM_X86_64) return {"is built for another machine than x86-64", {}};
    if (header.e_shentsize != sizeof(Elf64_Shdr)) return {"has section headers of an unknown size", {}};

    for (uint32_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr table;
        if (!file.read(header.e_shoff + uint64_t(i) * sizeof(Elf64_Shdr), table))
            return {"has section headers past the end of the file", {}};
        if (table.sh_type != SHT_DYNSYM) continue;
        Elf64_Shdr strings;
        if (table.sh_link >= header.e_shnum ||
            !file.read(header.e_shoff + uint64_t(table.sh_link) * sizeof(Elf64_Shdr), strings))
            return {"has a dynamic symbol table without its names", {}};
        if (table.sh_entsize != sizeof(Elf64_Sym)) return {"has dynamic symbols of an unknown size", {}};
        for (uint64_t k = 0; k < table.sh_size / sizeof(Elf64_Sym); ++k) {
            Elf64_Sym symbol;
            if (!file.read(table.sh_offset + k * sizeof(Elf64_Sym), symbol))
                return {"has a dynamic symbol table past the end of the file", {}};
            if (!is_exported(symbol)) continue;
            exported_symbol e;
            if (!file.text(strings.sh_offset, strings.sh_size, symbol.st_name, e.name))
                return {"has a dynamic symbol whose name lies outside its string table", {}};
            e.is_function = ELF64_ST_TYPE(symbol.st_info) == STT_FUNC;
            result.symbols.push_back(std::move(e));
        }
        return result;
    }
    return {"has no dynamic symbol table: it exports nothing", {}};
}

}  // namespace qel_host
