// What build/Kelvorin.exe is as a file: a 32-bit i386 GUI program that
// imports from Windows' own DLLs and msvcrt.dll only, comctl32.dll among
// them.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bytes.h"
#include "program_path.h"

namespace {

std::vector<BYTE> ReadProgramFile()
{
    std::vector<BYTE> bytes;
    if (FILE* file = _wfopen(ProgramPath().c_str(), L"rb")) {
        BYTE buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(file);
    }
    return bytes;
}

class ProgramFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        file_ = ReadProgramFile();
        ASSERT_GT(file_.size(), sizeof(IMAGE_DOS_HEADER));
        const auto dos = At<IMAGE_DOS_HEADER>(0);
        ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
        nt_offset_ = static_cast<size_t>(dos.e_lfanew);
        ASSERT_LT(nt_offset_ + sizeof(IMAGE_NT_HEADERS32), file_.size());
        headers_ = At<IMAGE_NT_HEADERS32>(nt_offset_);
    }

    template <typename T>
    T At(size_t offset) const
    {
        return ReadAt<T>(file_, offset);
    }

    // Where an address of the loaded image lies in the file.
    size_t FileOffset(DWORD rva) const
    {
        const size_t sections = nt_offset_ + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                                headers_.FileHeader.SizeOfOptionalHeader;
        for (WORD i = 0; i < headers_.FileHeader.NumberOfSections; ++i) {
            const auto section = At<IMAGE_SECTION_HEADER>(sections + i * sizeof(IMAGE_SECTION_HEADER));
            if (rva >= section.VirtualAddress && rva < section.VirtualAddress + section.SizeOfRawData)
                return rva - section.VirtualAddress + section.PointerToRawData;
        }
        return file_.size();
    }

    std::string TextAt(size_t offset) const
    {
        std::string text;
        for (; offset < file_.size() && file_[offset] != 0; ++offset)
            text += static_cast<char>(file_[offset]);
        return text;
    }

    std::vector<BYTE> file_;
    size_t nt_offset_ = 0;
    IMAGE_NT_HEADERS32 headers_{};
};

TEST_F(ProgramFileTest, IsA32BitI386GuiProgram)
{
    EXPECT_EQ(headers_.Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(headers_.FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
    EXPECT_EQ(headers_.OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR32_MAGIC);
    EXPECT_EQ(headers_.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    EXPECT_TRUE(headers_.FileHeader.Characteristics & IMAGE_FILE_EXECUTABLE_IMAGE);
    EXPECT_FALSE(headers_.FileHeader.Characteristics & IMAGE_FILE_DLL);
}

// Both linkers claim the same oldest Windows, the one the players' README.txt
// names, and opt into address-space randomisation and no-execute data.
TEST_F(ProgramFileTest, ClaimsWindowsXpAndRandomisedNonExecutableData)
{
    const auto& optional = headers_.OptionalHeader;
    EXPECT_EQ(optional.MajorOperatingSystemVersion, 5);
    EXPECT_EQ(optional.MinorOperatingSystemVersion, 1);
    EXPECT_EQ(optional.MajorSubsystemVersion, 5);
    EXPECT_EQ(optional.MinorSubsystemVersion, 1);
    EXPECT_TRUE(optional.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE);
    EXPECT_TRUE(optional.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_NX_COMPAT);
    // Randomisation moves the image, which needs its relocations.
    EXPECT_FALSE(headers_.FileHeader.Characteristics & IMAGE_FILE_RELOCS_STRIPPED);
    EXPECT_NE(optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC].Size, 0u);
}

// Each imported DLL, in upper case, with the functions imported from it by
// name, as its import lookup table lists them (an import by ordinal names
// none).
TEST_F(ProgramFileTest, ImportsFromWindowsAndMsvcrtOnly)
{
    const auto& directory = headers_.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    ASSERT_NE(directory.VirtualAddress, 0u);
    std::map<std::string, std::vector<std::string>> imports;
    for (size_t entry = FileOffset(directory.VirtualAddress);; entry += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const auto descriptor = At<IMAGE_IMPORT_DESCRIPTOR>(entry);
        if (descriptor.Name == 0)
            break;
        std::string name = TextAt(FileOffset(descriptor.Name));
        CharUpperBuffA(name.data(), static_cast<DWORD>(name.size()));
        auto& functions = imports[name];
        ASSERT_NE(descriptor.OriginalFirstThunk, 0u) << name << " has no import lookup table";
        for (size_t thunk = FileOffset(descriptor.OriginalFirstThunk);; thunk += sizeof(IMAGE_THUNK_DATA32)) {
            const DWORD lookup = At<IMAGE_THUNK_DATA32>(thunk).u1.AddressOfData;
            if (lookup == 0)
                break;
            if (!(lookup & IMAGE_ORDINAL_FLAG32))
                functions.push_back(TextAt(FileOffset(lookup) + offsetof(IMAGE_IMPORT_BY_NAME, Name)));
        }
    }
    std::set<std::string> dlls;
    for (const auto& [dll, functions] : imports)
        dlls.insert(dll);
    const std::set<std::string> expected = {"ADVAPI32.DLL", "COMCTL32.DLL", "GDI32.DLL",
                                            "KERNEL32.DLL", "MSVCRT.DLL",   "USER32.DLL"};
    EXPECT_EQ(dlls, expected);

    // Windows XP makes the manifest's version 6 controls only once
    // comctl32.dll is loaded, which an import of its initialisation does.
    const std::vector<std::string>& comctl32 = imports["COMCTL32.DLL"];
    EXPECT_TRUE(std::any_of(comctl32.begin(), comctl32.end(),
                            [](const std::string& function) {
                                return function == "InitCommonControls" || function == "InitCommonControlsEx";
                            }))
        << "COMCTL32.DLL's imports by name: " << ::testing::PrintToString(comctl32);
}

}  // namespace
