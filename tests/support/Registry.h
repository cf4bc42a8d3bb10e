// Registry - a device's registry as .reg text, through `todayhost reg import|export`.
//
//   std::string error, reg;
//   ASSERT_TRUE(kb::test::ImportReg(root, kb::test::RegText(kb::test::kSettingsKey,
//                                   {"\"Seconds\"=dword:00000001"}), error)) << error;
//   ASSERT_TRUE(kb::test::ExportReg(root, reg));
//   EXPECT_EQ(kb::test::RegValue(reg, kb::test::kSettingsKey, "Seconds"), "dword:00000001");
//
// Keys are written in full, as between the brackets of a .reg file.
#pragma once

#include <string>
#include <vector>

namespace kb::test {

// The item's settings key.
inline constexpr const char* kSettingsKey = "HKEY_LOCAL_MACHINE\\Software\\Ostravel\\Korbintal";

// A .reg file that sets the value lines (such as "\"Seconds\"=dword:00000001") in one key.
std::string RegText(const std::string& key, const std::vector<std::string>& valueLines);

// `todayhost reg import - --root ROOT` with the text on its standard input; false (with
// what the import printed in error) when it fails.
bool ImportReg(const std::string& root, const std::string& regText, std::string& error);
// `todayhost reg export - --root ROOT`: the registry as .reg text; false when it fails.
bool ExportReg(const std::string& root, std::string& regText);

// What follows "name"= on the value's line in the key in .reg text; "" when the key or the
// value is not there.
std::string RegValue(const std::string& regText, const std::string& key, const std::string& name);

}  // namespace kb::test
