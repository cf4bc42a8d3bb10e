// ModuleFile - the module check made on the file's bytes. See ModuleFile.h.
#include "kernel/ModuleFile.h"

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "kernel/ModuleDescriptor.h"

namespace ce::kernel {
namespace {

#if defined(__x86_64__)
// Decides from an open file's bytes whether it is a module that this build can load.
// IsDeviceModuleFile goes from the ELF header to the section and program headers, then to the
// dynamic symbols and their names, and last through a loadable segment to the descriptor's first
// two words. Its reads go through ReadAt, which keeps them inside the file size taken at the
// start, and tables go through ReadTable, which also limits their size. The first failure ends the
// check with a reason for the caller.
constexpr uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr uint16_t kMachine = EM_386;
#else
#error "the module check does not know this machine's ELF code"
#endif

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
using Ehdr = Elf64_Ehdr;
using Shdr = Elf64_Shdr;
using Phdr = Elf64_Phdr;
using Sym = Elf64_Sym;
constexpr unsigned char kClass = ELFCLASS64;
#else
using Ehdr = Elf32_Ehdr;
using Shdr = Elf32_Shdr;
using Phdr = Elf32_Phdr;
using Sym = Elf32_Sym;
constexpr unsigned char kClass = ELFCLASS32;
#endif

// Reads size bytes at offset, all of them inside the file.
bool ReadAt(int fd, uint64_t fileSize, uint64_t offset, void* out, uint64_t size) {
    // The size is compared with what is left after offset, since offset + size could wrap around
    // for large values from the file.
    if (offset > fileSize || size > fileSize - offset) return false;
    auto* bytes = static_cast<char*>(out);
    uint64_t done = 0;
    while (done < size) {
        ssize_t n = pread(fd, bytes + done, size_t(size - done), off_t(offset + done));
        // Zero means that the file ends earlier than its size said, so it fails like an error
        // instead of looping forever.
        if (n <= 0) return false;
        done += uint64_t(n);
    }
    return true;
}

// Tables over 64 MiB are not those of a module of ours.
constexpr uint64_t kMaxTableBytes = 64u << 20;

template <typename T>
bool ReadTable(int fd, uint64_t fileSize, uint64_t offset, uint64_t count, std::vector<T>& out) {
    // Dividing the limit keeps count * sizeof(T) from overflowing, and the test comes before the
    // resize so that a huge count allocates nothing. With 24-byte entries the limit is 2796202 of
    // them.
    if (count > kMaxTableBytes / sizeof(T)) return false;
    out.resize(size_t(count));
    return count == 0 || ReadAt(fd, fileSize, offset, out.data(), count * sizeof(T));
}

}  // namespace

bool IsDeviceModuleFile(int fd, std::string& why) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a regular file";
        return false;
    }
    const uint64_t fileSize = uint64_t(st.st_size);
    Ehdr eh{};
    // The header read comes first in the chain: a file shorter than a header stops there, and the
    // fields after it are not judged.
    if (!ReadAt(fd, fileSize, 0, &eh, sizeof eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != kClass || eh.e_ident[EI_DATA] != ELFDATA2LSB ||
        eh.e_type != ET_DYN || eh.e_machine != kMachine) {
        why = "not a shared object for this machine";
        return false;
    }
    std::vector<Shdr> sections;
    // The table is read straight into an array of Shdr, so the entry size in the file must be
    // exactly that of the struct.
    if (eh.e_shentsize != sizeof(Shdr) ||
        !ReadTable(fd, fileSize, eh.e_shoff, eh.e_shnum, sections)) {
        why = "its section headers cannot be read";
        return false;
    }
    std::vector<Phdr> segments;
    if (eh.e_phentsize != sizeof(Phdr) ||
        !ReadTable(fd, fileSize, eh.e_phoff, eh.e_phnum, segments)) {
        why = "its program headers cannot be read";
        return false;
    }
    for (const Shdr& symtab : sections) {
        // For a dynamic symbol table, sh_link is the index of the section that holds its names.
        if (symtab.sh_type != SHT_DYNSYM || symtab.sh_link >= sections.size()) continue;
        const Shdr& strtab = sections[symtab.sh_link];
        std::vector<Sym> symbols;
        std::vector<char> names;
        if (symtab.sh_entsize != sizeof(Sym) ||
            !ReadTable(fd, fileSize, symtab.sh_offset, symtab.sh_size / sizeof(Sym), symbols) ||
            !ReadTable(fd, fileSize, strtab.sh_offset, strtab.sh_size, names)) {
            why = "its dynamic symbols cannot be read";
            return false;
        }
        const size_t nameLength = std::strlen(CE_MODULE_SYMBOL);
        for (const Sym& sym : symbols) {
            // An undefined symbol is an import, not the module's own. The name is compared with
            // its terminator, 9 bytes for the 8 letters of CeModule, so CeModule2 does not match.
            // The two size tests come first to keep the comparison inside the table.
            if (sym.st_shndx == SHN_UNDEF || sym.st_name >= names.size() ||
                names.size() - sym.st_name <= nameLength ||
                std::memcmp(&names[sym.st_name], CE_MODULE_SYMBOL, nameLength + 1) != 0)
                continue;
            // The descriptor's first two words, found through the segment that holds them.
            for (const Phdr& ph : segments) {
                // st_value is an address, and the segment turns it into a file offset: 0x3010 in a
                // segment with address 0x3000 and offset 0x2000 lies at 0x2010. p_filesz is the
                // bound because memory beyond it is zero-filled and has no bytes in the file.
                if (ph.p_type != PT_LOAD || sym.st_value < ph.p_vaddr ||
                    sym.st_value - ph.p_vaddr > ph.p_filesz ||
                    ph.p_filesz - (sym.st_value - ph.p_vaddr) < 8)
                    continue;
                uint32_t words[2] = {};
                if (!ReadAt(fd, fileSize, ph.p_offset + (sym.st_value - ph.p_vaddr), words, 8))
                    break;
                // This relies on magic and version being the first two fields of
                // CeModuleDescriptor, 4 bytes each.
                if (words[0] == kCeModuleMagic && words[1] == kCeModuleVersion) return true;
                why = "its module descriptor is of another kind or version";
                return false;
            }
            why = "its module descriptor is not in the file";
            return false;
        }
    }
    why = "no module descriptor";
    return false;
}

}  // namespace ce::kernel
