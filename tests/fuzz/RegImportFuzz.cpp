// Fuzz target: the .reg importer on any bytes.
//
// Every input starts from the same small registry (the settings key with one value). An
// import that is refused changes nothing (the export afterwards is the export before) and
// says which line is wrong; an import that is taken leaves a registry whose own export is
// taken again and exports to the same text (what we write, we read back exactly).
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzDevice.h"
#include "registry/RegText.h"
#include "registry/RegistryStore.h"
#include "windows.h"

namespace {

// Removes every key under the predefined roots, then puts the baseline back.
void ResetRegistry() {
    sqlite3* db = ce::registry::Connection();
    if (!db) kb::test::Fail("no registry connection");
    std::vector<ce::registry::Key> keys;
    for (int root = 0; root < ce::registry::RootCount(); ++root) {
        if (ce::registry::Children(db, ce::registry::RootId(db, root), keys) !=
            ce::registry::Status::Ok)
            kb::test::Fail("cannot list the registry's keys");
        for (const auto& key : keys) ce::registry::DeleteKeyTree(db, key.id);
    }
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, TEXT("Software\\Ostravel\\Korbintal"), 0, nullptr, 0, 0,
                        nullptr, &key, &disposition) != ERROR_SUCCESS)
        kb::test::Fail("cannot create the baseline key");
    const WCHAR color[] = TEXT("255 000 000");
    RegSetValueExW(key, TEXT("ColorToday"), 0, REG_SZ, reinterpret_cast<const BYTE*>(color), 22);
    RegCloseKey(key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kb::test::UseDevice();
    ResetRegistry();
    const std::string before = ce::registry::ExportRegText();
    std::string error;
    const bool taken =
        ce::registry::ImportRegText(std::string(reinterpret_cast<const char*>(data), size), error);
    const std::string after = ce::registry::ExportRegText();
    if (!taken) {
        KB_FUZZ_CHECK(after == before);
        KB_FUZZ_CHECK(error.compare(0, 5, "line ") == 0);
        return 0;
    }
    std::string again;
    KB_FUZZ_CHECK(ce::registry::ImportRegText(after, again));
    KB_FUZZ_CHECK(ce::registry::ExportRegText() == after);
    return 0;
}
