#include "auth/cabinet_window.h"

#include <gtest/gtest.h>

namespace morv {
namespace {

constexpr std::string_view kOrigin = "https://localhost:18443";

TEST(CabinetWindowSettings, AreThoseOfAHiddenPrivateWindowAtTheEmptyPage) {
    const WindowSettings settings = cabinet_window_settings(std::string(kOrigin), nullptr);
    EXPECT_EQ(settings.label, "cabinet");
    EXPECT_EQ(settings.content.kind, WindowContent::Kind::external_url);
    EXPECT_EQ(settings.content.location, "https://localhost:18443/desktop/empty");
    EXPECT_EQ(settings.title, "MORV · предварительная версия");
    EXPECT_EQ(settings.inner_size.width, 1440);
    EXPECT_EQ(settings.inner_size.height, 960);
    ASSERT_TRUE(settings.min_inner_size);
    EXPECT_EQ(settings.min_inner_size->width, 960);
    EXPECT_EQ(settings.min_inner_size->height, 640);
    EXPECT_FALSE(settings.visible);
    EXPECT_TRUE(settings.private_browsing_data);
    EXPECT_FALSE(settings.developer_tools);
}

TEST(CabinetWindowSettings, RefuseNewWindowsAndDownloadsAndGuardNavigation) {
    const WindowSettings settings = cabinet_window_settings(std::string(kOrigin), nullptr);
    ASSERT_TRUE(settings.on_new_window);
    EXPECT_FALSE(settings.on_new_window("https://localhost:18443/app/", ""));
    EXPECT_FALSE(settings.on_new_window("https://elsewhere.example/", "width=100"));
    ASSERT_TRUE(settings.on_download);
    EXPECT_FALSE(settings.on_download("https://localhost:18443/report.pdf"));
    ASSERT_TRUE(settings.on_navigation);
    EXPECT_TRUE(settings.on_navigation("https://localhost:18443/app/#limits"));
    EXPECT_FALSE(settings.on_navigation("https://localhost/app/"));
}

TEST(AllowCabinetNavigation, AllowsOnlyTheAccountServiceOriginWithoutUserInformation) {
    struct Case {
        const char* address;
        bool allowed;
    };
    const Case cases[] = {
        {"https://localhost:18443/desktop/empty", true},
        {"https://localhost:18443/app/#limits", true},
        {"https://localhost:18443/", true},
        {"https://localhost:18443", true},
        {"https://localhost:18443/other/path?query=1&b=2#fragment", true},
        {"https://LOCALHOST:18443/app/", true},
        {"https://@localhost:18443/app/", true},
        {"https://localhost:18443/../app/", true},
        {"https://localhost:443/app/", false},
        {"https://localhost/app/", false},
        {"http://localhost:18443/app/", false},
        {"https://localhost:18444/app/", false},
        {"https://127.0.0.1:18443/app/", false},
        {"https://elsewhere.example:18443/", false},
        {"https://localhost.:18443/", false},
        {"wss://localhost:18443/", false},
        {"https://user@localhost:18443/app/", false},
        {"https://user:secret@localhost:18443/app/", false},
        {"https://:secret@localhost:18443/app/", false},
        {"about:blank", false},
        {"data:text/html,<p>x</p>", false},
        {"javascript:alert(1)", false},
        {"blob:https://localhost:18443/0f7a", true},
        {"blob:https://elsewhere.example/0f7a", false},
        {"morvapp://localhost/index.html", false},
        {"", false},
        {"/app/", false},
        {"https://localhost:99999/", false},
    };
    for (const Case& test_case : cases) {
        EXPECT_EQ(allow_cabinet_navigation(kOrigin, test_case.address), test_case.allowed) << test_case.address;
    }
}

}  // namespace
}  // namespace morv
