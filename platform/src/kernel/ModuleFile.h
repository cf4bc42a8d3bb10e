// ModuleFile - tells from a file's bytes, before anything of it is loaded, whether it is a
// device module of ours.
//
// A module is a shared object for this machine that exports CE_MODULE_SYMBOL, whose first
// two words (kCeModuleMagic, kCeModuleVersion) are constant data in the file. The check
// reads the ELF header, the section headers, the dynamic symbol table and those eight bytes
// with bounds checks on every offset: a file that is no module fails here, and so never has
// its static constructors run by dlopen.
#pragma once

#include <string>

namespace ce::kernel {

// fd: the open module file. False with a reason when it is not one of ours.
bool IsDeviceModuleFile(int fd, std::string& why);

}  // namespace ce::kernel
