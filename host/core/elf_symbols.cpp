/*
 * Reads the exported names of a shared object straight from its bytes. The entry point checks the
 * header, walks the section headers to the first dynamic symbol table and hands it to a reader
 * that pairs each symbol with its name in the linked string table. File access goes through one
 * bounds-checked wrapper, so sizes and offsets found in the file are tested before use. A failure
 * at any step returns a problem text and an empty symbol list, not a partial one.
 */
#include "core/plugin_validation.h"

#include <elf.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace qel_host {

namespace {

// Far beyond any plug-in's symbol or name table; a larger one is not read.
constexpr uint64_t max_table_bytes = uint64_t(64) * 1024 * 1024;

// The file, read only where asked: a read past its end is refused.
class elf_file {
public:
    // O_NONBLOCK matters at the open itself: opening a FIFO that has no writer would otherwise
    // wait, before fstat could tell that it is no regular file.
    explicit elf_file(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
        struct stat info;
        // Only a regular file is read: a FIFO or a device could block or never end.
        regular_ = fd_ >= 0 && fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
        // Taken once at opening; later range checks compare against this size.
        if (regular_) size_ = uint64_t(info.st_size);
    }
    ~elf_file() {
        if (fd_ >= 0) close(fd_);
    }
    elf_file(const elf_file&) = delete;
    elf_file& operator=(const elf_file&) = delete;

    bool is_open() const { return regular_; }
    template <typename T>
    bool read(uint64_t offset, T& out) const {
        return read_bytes(offset, sizeof(T), &out);
    }
    // `size` bytes at `offset` into `out`.
    bool read_range(uint64_t offset, uint64_t size, std::string& out) const {
        // Tested before the resize, so a huge size field in the file cannot trigger a huge
        // allocation.
        if (size > max_table_bytes) return false;
        out.resize(size_t(size));
        return read_bytes(offset, size, out.data());
    }

private:
    bool read_bytes(uint64_t offset, uint64_t size, void* out) const {
        // Subtracting avoids the overflow that offset + size could have. With a 100-byte file,
        // offset 90 and size 20 leave 10 < 20 and are refused; the first test keeps the
        // subtraction from going below zero.
        if (offset > size_ || size_ - offset < size) return false;
        // pread may deliver fewer bytes than asked, so the loop goes on from where it stopped. An
        // interrupted call is retried; a result of 0 means the file ended early, for example
        // because it shrank after opening.
        for (uint64_t done = 0; done < size;) {
            const ssize_t n = pread(fd_, static_cast<char*>(out) + done, size - done, off_t(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += uint64_t(n);
        }
        return true;
    }
    int fd_;
    bool regular_ = false;
    uint64_t size_ = 0;
};

// The zero-ended text at `offset` of a string table.
bool text_at(const std::string& table, uint64_t offset, std::string& out) {
    if (offset >= table.size()) return false;
    const char* start = table.data() + offset;
    // The search stops at the table's end, so a name with no closing zero is refused instead of
    // read beyond the buffer.
    const void* end = std::memchr(start, '\0', table.size() - offset);
    if (!end) return false;
    out.assign(start, static_cast<const char*>(end));
    return true;
}

// The reserved first entry of a symbol table is undefined, so it drops out here without a special
// case.
bool is_exported(const Elf64_Sym& s) {
    const unsigned binding = ELF64_ST_BIND(s.st_info);
    const unsigned visibility = ELF64_ST_VISIBILITY(s.st_other);
    return s.st_shndx != SHN_UNDEF && (binding == STB_GLOBAL || binding == STB_WEAK) &&
           (visibility == STV_DEFAULT || visibility == STV_PROTECTED);
}

// The exports listed by the dynamic symbol table `table`, whose names are
// in the section its sh_link names.
elf_exports read_dynamic_symbols(const elf_file& file, const Elf64_Ehdr& header, const Elf64_Shdr& table) {
    Elf64_Shdr strings;
    // The index is checked before it is used to compute the offset of the string table's header.
    if (table.sh_link >= header.e_shnum ||
        !file.read(header.e_shoff + uint64_t(table.sh_link) * sizeof(Elf64_Shdr), strings))
        return {"has a dynamic symbol table without its names", {}};
    if (table.sh_entsize != sizeof(Elf64_Sym)) return {"has dynamic symbols of an unknown size", {}};
    std::string symbols, names;
    // The size is rounded down to whole symbols of 24 bytes: 100 bytes become 96, four symbols.
    // The loop below relies on this to end exactly at the buffer's end.
    if (!file.read_range(table.sh_offset, table.sh_size - table.sh_size % sizeof(Elf64_Sym), symbols))
        return {"has a dynamic symbol table past the end of the file", {}};
    if (!file.read_range(strings.sh_offset, strings.sh_size, names))
        return {"has a dynamic symbol whose name lies outside its string table", {}};
    elf_exports result;
    for (size_t at = 0; at < symbols.size(); at += sizeof(Elf64_Sym)) {
        Elf64_Sym symbol;
        // Copied out because the character buffer holds raw bytes, not Elf64_Sym objects.
        std::memcpy(&symbol, symbols.data() + at, sizeof symbol);
        if (!is_exported(symbol)) continue;
        exported_symbol e;
        if (!text_at(names, symbol.st_name, e.name))
            return {"has a dynamic symbol whose name lies outside its string table", {}};
        e.is_function = ELF64_ST_TYPE(symbol.st_info) == STT_FUNC;
        result.symbols.push_back(std::move(e));
    }
    return result;
}

}  // namespace

elf_exports read_exported_symbols(const std::string& path) {
    const elf_file file(path);
    if (!file.is_open()) return {"cannot be read", {}};

    Elf64_Ehdr header;
    if (!file.read(0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return {"is not an ELF shared object", {}};
    // The identification bytes have the same place in every ELF file, but the later fields depend
    // on class and byte order, so this test must precede those on e_type and the rest.
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB)
        return {"is not a 64-bit little-endian ELF file", {}};
    if (header.e_type != ET_DYN) return {"is an ELF file but not a shared object (build it as a MODULE library)", {}};
    if (header.e_machine != EM_X86_64) return {"is built for another machine than x86-64", {}};
    // The loop below steps by sizeof(Elf64_Shdr), which is right only if the file uses the same
    // size.
    if (header.e_shentsize != sizeof(Elf64_Shdr)) return {"has section headers of an unknown size", {}};

    for (uint32_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr table;
        if (!file.read(header.e_shoff + uint64_t(i) * sizeof(Elf64_Shdr), table))
            return {"has section headers past the end of the file", {}};
        if (table.sh_type == SHT_DYNSYM) return read_dynamic_symbols(file, header, table);
    }
    return {"has no dynamic symbol table: it exports nothing", {}};
}

}  // namespace qel_host
