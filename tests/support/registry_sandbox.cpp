// HKEY_CURRENT_USER redirected into a scratch key for each test, keys read
// back as records, and the check that the game's real key is left alone.

#include "registry_sandbox.h"

#include <algorithm>
#include <iomanip>

#include "resolution_store.h"

namespace {

constexpr char kScratchParent[] = "Software\\Kelvorin tests";

// Fails the run if the tests changed the game's real key: every test is
// meant to work under the redirected HKEY_CURRENT_USER only.
class RealKeyGuard : public ::testing::Environment {
public:
    void SetUp() override { before_ = SnapshotKey(HKEY_CURRENT_USER, kVideoKey); }
    void TearDown() override
    {
        EXPECT_EQ(SnapshotKey(HKEY_CURRENT_USER, kVideoKey), before_)
            << "the game's real settings changed during the test run";
    }

private:
    std::optional<std::vector<RegValue>> before_;
};

// GoogleTest's way to register an environment; a failed allocation this
// early ends the run anyway.
[[maybe_unused]] ::testing::Environment* const guard =  // NOLINT(cert-err58-cpp)
    ::testing::AddGlobalTestEnvironment(new RealKeyGuard);

}  // namespace

std::optional<std::vector<RegValue>> SnapshotKey(HKEY root, const char* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    std::vector<RegValue> values;
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD name_size = sizeof name;
        BYTE data[4096];
        DWORD data_size = sizeof data;
        DWORD type = 0;
        if (RegEnumValueA(key, index, name, &name_size, nullptr, &type, data, &data_size) != ERROR_SUCCESS)
            break;
        values.push_back({name, type, {data, data + data_size}});
    }
    RegCloseKey(key);
    std::sort(values.begin(), values.end(),
              [](const RegValue& a, const RegValue& b) { return _stricmp(a.name.c_str(), b.name.c_str()) < 0; });
    return values;
}

void PrintTo(const RegValue& value, std::ostream* out)
{
    *out << '"' << value.name << "\" type " << value.type << " [" << std::hex << std::setfill('0');
    for (BYTE b : value.data)
        *out << ' ' << std::setw(2) << static_cast<int>(b);
    *out << " ]" << std::dec;
}

std::vector<BYTE> DwordBytes(uint32_t value)
{
    return {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
            static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
}

std::vector<BYTE> TextBytes(const std::string& text)
{
    const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    return {bytes, bytes + text.size() + 1};
}

void RegistrySandbox::SetUp()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    scratch_path_ = std::string(kScratchParent) + "\\" + std::to_string(GetCurrentProcessId()) +
                    "-" + info->test_suite_name() + "-" + info->name();
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, scratch_path_.c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &scratch_, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, scratch_), ERROR_SUCCESS);
}

void RegistrySandbox::TearDown()
{
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    if (scratch_ != nullptr)
        RegCloseKey(scratch_);
    EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, scratch_path_.c_str()), ERROR_SUCCESS);
    RegDeleteKeyA(HKEY_CURRENT_USER, kScratchParent);  // fails while other runs use it
}

void RegistrySandbox::CreateVideoKey()
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kVideoKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void RegistrySandbox::PutValue(const RegValue& value)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kVideoKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, value.name.c_str(), 0, value.type, value.data.data(),
                             static_cast<DWORD>(value.data.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void RegistrySandbox::PutDword(const char* name, uint32_t value)
{
    PutValue({name, REG_DWORD, DwordBytes(value)});
}

std::optional<std::vector<RegValue>> RegistrySandbox::VideoKey()
{
    return SnapshotKey(HKEY_CURRENT_USER, kVideoKey);
}

std::optional<RegValue> RegistrySandbox::VideoValue(const char* name)
{
    const auto values = VideoKey();
    if (!values)
        return std::nullopt;
    for (const auto& value : *values)
        if (_stricmp(value.name.c_str(), name) == 0)
            return value;
    return std::nullopt;
}
