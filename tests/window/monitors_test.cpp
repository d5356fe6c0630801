// The window and Auto on two monitors side by side, as window_two_monitors
// has them: the game takes the primary display's size, not the whole
// desktop's, and the window stands on the primary.

#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "fixture.h"

namespace {

std::string SizeText(const RECT& rect)
{
    return std::to_string(Width(rect)) + "x" + std::to_string(Height(rect));
}

class TwoMonitorsTest : public ProgramTest {
protected:
    void SetUp() override
    {
        const int monitors = GetSystemMetrics(SM_CMONITORS);
        MONITORINFO primary{};
        primary.cbSize = sizeof primary;
        ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &primary));
        primary_ = primary.rcMonitor;
        const RECT desktop = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                              GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                              GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
        // Monitors side by side make a desktop larger than the primary: only
        // there can Auto's numbers tell the two apart.
        const bool beside = monitors >= 2 && !EqualRect(&desktop, &primary_);
        // A session with a second monitor says so; there, none is a fault.
        const std::string second = SessionSetting("KELVORIN_SECOND_MONITOR");
        if (second.empty() && !beside)
            GTEST_SKIP() << "the system shows " << monitors << " monitor(s) and a desktop of " << SizeText(desktop)
                         << ", the primary's size: window_two_monitors runs these on two side by side";
        ASSERT_TRUE(beside) << "the session has a second monitor of " << second << ", but the system shows "
                            << monitors << " and a desktop of " << SizeText(desktop);
        ProgramTest::SetUp();
    }

    RECT primary_{};
};

TEST_F(TwoMonitorsTest, AutoFillsThePrimaryDisplaysSizeAndTheWindowIsCentredOnIt)
{
    const std::string session = TestDisplay();
    if (!session.empty()) {
        EXPECT_EQ(SizeText(primary_), session) << "the primary is the session's display";
    }

    auto& program = Start();
    ASSERT_NE(program.window, nullptr);
    RECT rect{};
    GetWindowRect(program.window, &rect);
    EXPECT_EQ(rect.left, primary_.left + (Width(primary_) - design::kWidth) / 2);
    EXPECT_EQ(rect.top, primary_.top + (Height(primary_) - design::kHeight) / 2);

    const WindowControls controls = ControlsOf(program);
    HWND width = controls[Control::Width], height = controls[Control::Height];
    Click(CentreOf(ClientRectOnScreen(controls[Control::Auto])));
    EXPECT_TRUE(WaitUntil([&] { return WindowTextA(width) == std::to_string(Width(primary_)); }))
        << WindowTextA(width) << " for a primary display of " << SizeText(primary_);
    EXPECT_EQ(WindowTextA(height), std::to_string(Height(primary_)));
}

}  // namespace
