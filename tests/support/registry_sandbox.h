// The registry for the tests: values as records, and HKEY_CURRENT_USER
// redirected into a scratch key.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

struct RegValue {
    std::string name;
    DWORD type;
    std::vector<BYTE> data;
    bool operator==(const RegValue&) const = default;
};

void PrintTo(const RegValue& value, std::ostream* out);

// Every value under root\path, sorted by name (the order in which the
// registry lists them is its own); nullopt when the key does not exist.
std::optional<std::vector<RegValue>> SnapshotKey(HKEY root, const char* path);

std::vector<BYTE> DwordBytes(uint32_t value);
std::vector<BYTE> TextBytes(const std::string& text);  // with its terminator

// Redirects HKEY_CURRENT_USER of this process into a fresh scratch key for
// each test and removes it afterwards, so no test touches the user's own
// settings.
class RegistrySandbox : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The game's video key under the redirected HKEY_CURRENT_USER.
    static void PutValue(const RegValue& value);
    static void PutDword(const char* name, uint32_t value);
    static void CreateVideoKey();
    static std::optional<std::vector<RegValue>> VideoKey();
    static std::optional<RegValue> VideoValue(const char* name);

private:
    std::string scratch_path_;
    HKEY scratch_ = nullptr;
};
