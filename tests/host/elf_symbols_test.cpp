// Reading a shared object's exports from the file: the project's plug-ins
// export their two entry points, and a damaged file gives a line, never a
// read past its end.
#include <gtest/gtest.h>

#include <elf.h>

#include <fstream>
#include <iterator>
#include <string>

#include "core/elf_symbols.h"
#include "host_test_dirs.h"

namespace {

using qel_host::read_exported_symbols;

const std::string plugin = std::string(QEL_PLUGIN_DIR) + "/mesh.generators.shapes.so";

std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
    const std::string original = bytes_of(plugin);
    for (const damage& d : cases) {
        scratch_dir dir;
        dir.write("damaged.so", d.apply(original));
        const qel_host::elf_exports e = read_exported_symbols(dir.str() + "/damaged.so");
        EXPECT_NE(e.problem.find(d.problem), std::string::npos) << d.what << ": " << e.problem;
        EXPECT_TRUE(e.symbols.empty()) << d.what;
    }
}

}  // namespace
