// Reading a shared object's exports from the file: the project's plug-ins
// export their two entry points, and a damaged file gives a line, never a
// read past its end.
#include <gtest/gtest.h>

#include <elf.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/plugin_validation.h"
#include "scratch_dir.h"

namespace {

using qel_host::read_exported_symbols;

const std::string plugin = std::string(QEL_PLUGIN_DIR) + "/mesh.generators.shapes.so";

TEST(ElfSymbols, APluginExportsExactlyItsTwoEntryPointsAsFunctions) {
    const qel_host::elf_exports e = read_exported_symbols(plugin);
    ASSERT_EQ(e.problem, "");
    ASSERT_EQ(e.symbols.size(), 2u);
    for (const auto& s : e.symbols) {
        EXPECT_TRUE(s.name == "get_num_modules" || s.name == "create_new_module") << s.name;
        EXPECT_TRUE(s.is_function) << s.name;
    }
}

TEST(ElfSymbols, DamagedFilesAreRefusedWithALine) {
    struct damage {
        const char* what;
        std::string (*apply)(std::string);
        const char* problem;
    };
    const damage cases[] = {
        {"cut after the header", [](std::string b) { return b.substr(0, sizeof(Elf64_Ehdr)); },
         "section headers past the end"},
        {"cut inside the header", [](std::string b) { return b.substr(0, 20); }, "not an ELF shared object"},
        {"32-bit class", [](std::string b) { b[EI_CLASS] = ELFCLASS32; return b; }, "not a 64-bit"},
        {"relocatable object", [](std::string b) { b[16] = ET_REL; b[17] = 0; return b; }, "not a shared object"},
        {"section headers far away",
         [](std::string b) {
             const Elf64_Off far = ~Elf64_Off(0) - 10;
             b.replace(offsetof(Elf64_Ehdr, e_shoff), sizeof far, reinterpret_cast<const char*>(&far), sizeof far);
             return b;
         },
         "past the end of the file"},
    };
    const std::string original = file_bytes(plugin);
    for (const damage& d : cases) {
        scratch_dir dir;
        dir.write("damaged.so", d.apply(original));
        const qel_host::elf_exports e = read_exported_symbols(dir.str() + "/damaged.so");
        EXPECT_NE(e.problem.find(d.problem), std::string::npos) << d.what << ": " << e.problem;
        EXPECT_TRUE(e.symbols.empty()) << d.what;
    }
}

// A dynamic symbol table of no symbols that ends where the file ends is
// empty, not past the end: the file exports nothing, and says no more.
TEST(ElfSymbols, AnEmptyTableAtTheEndOfTheFileIsNoDamage) {
    std::string b = file_bytes(plugin);
    Elf64_Ehdr header;
    std::memcpy(&header, b.data(), sizeof header);
    bool found = false;
    for (unsigned i = 0; i < header.e_shnum && !found; ++i) {
        const size_t at = header.e_shoff + size_t(i) * sizeof(Elf64_Shdr);
        Elf64_Shdr section;
        std::memcpy(&section, b.data() + at, sizeof section);
        if (section.sh_type != SHT_DYNSYM) continue;
        section.sh_offset = b.size();
        section.sh_size = 0;
        std::memcpy(b.data() + at, &section, sizeof section);
        found = true;
    }
    ASSERT_TRUE(found);
    scratch_dir dir;
    dir.write("empty_table.so", b);
    const qel_host::elf_exports e = read_exported_symbols(dir.str() + "/empty_table.so");
    EXPECT_EQ(e.problem, "");
    EXPECT_TRUE(e.symbols.empty());
}

// The bytes this process has read from files so far, as the kernel counts them.
uint64_t bytes_read_so_far() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

// Only the header and the tables are read: a large file that is no ELF
// file is refused after its first bytes, a plug-in with a large tail (debug
// information) is read as any other, and a FIFO is not waited on.
TEST(ElfSymbols, OnlyThePartsTheTableNeedsAreRead) {
    constexpr uint64_t most_bytes_read = 1 << 20;
    struct file_case {
        const char* what;
        void (*make)(const std::filesystem::path&);
        const char* problem;  // "" for none
    };
    const file_case cases[] = {
        {"500 MiB of text",
         [](const std::filesystem::path& p) {
             std::ofstream(p) << "#!/bin/sh\n";
             std::filesystem::resize_file(p, uint64_t(500) << 20);
         },
         "is not an ELF shared object"},
        {"a plug-in and 600 MiB after it",
         [](const std::filesystem::path& p) {
             std::ofstream(p, std::ios::binary) << file_bytes(plugin);
             std::filesystem::resize_file(p, uint64_t(600) << 20);
         },
         ""},
        {"a FIFO", [](const std::filesystem::path& p) { mkfifo(p.c_str(), 0600); }, "cannot be read"},
    };
    for (const file_case& c : cases) {
        scratch_dir dir;
        const std::filesystem::path file = dir.path / "plugin.so";
        c.make(file);
        const uint64_t before = bytes_read_so_far();
        const qel_host::elf_exports e = read_exported_symbols(file.string());
        EXPECT_LT(bytes_read_so_far() - before, most_bytes_read) << c.what;
        if (*c.problem) {
            EXPECT_NE(e.problem.find(c.problem), std::string::npos) << c.what << ": " << e.problem;
        } else {
            EXPECT_EQ(e.problem, "") << c.what;
            EXPECT_EQ(e.symbols.size(), 2u) << c.what;
        }
    }
}

}  // namespace
