/*
 * Checks the rules of the shared update state without any download: when the channel is enabled,
 * how `busy` admits one operation, what a failure does to the status, and how the status is
 * written as JSON. States are built from an enabling context that a test then spoils in one place,
 * so a changed result has one cause. Check and download are called only where admission refuses
 * them, and the other operations are lambdas or direct calls. Locks on `inner` are confined to
 * small blocks because the functions under test take the same lock.
 */
#include "updates/update_state.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "common/build_settings.h"
#include "context/generated_context.h"
#include "updates/update_test_support.h"
#include "updates/update_check.h"
#include "updates/update_download.h"

namespace morv {
namespace {

// Used both as the configured origin and as the channel's downloads origin, which must be equal
// for the channel to be enabled.
constexpr const char* kOrigin = "https://downloads.morv.example";
// The originals are private to update_state.cpp, so a change of wording there has to be repeated
// here.
constexpr const char* kIdleMessage = "Проверьте обновления вручную. Установка перезапустит MORV.";
constexpr const char* kDisabledMessage = "Обновления QA отключены. Публичный канал ещё не активирован.";

// A key that differs from the built-in one; the enabling rule does not read it further.
const std::string kConfiguredKey = std::string(build::kUpdatePubkey) + "configured";

// Default fetch settings are enough, because no test using this configuration gets as far as a
// fetch.
UpdateChannelConfig channel_config() {
    return UpdateChannelConfig{kOrigin, std::string(build::kQaPubkey), FetchSettings{}};
}

// Satisfies every condition of the enabling rule; the tests for a disabled channel start from it
// and break it.
AppContext enabled_context() { return testing::update_channel_context(kOrigin, kConfiguredKey); }

std::shared_ptr<UpdateState> state_for(const AppContext& context) { return new_update_state(context, channel_config()); }

std::shared_ptr<UpdateState> enabled_state() { return state_for(enabled_context()); }

// Only the record's presence matters here: nothing verifies the signature or fetches the address.
// The address must still parse, since the result is dereferenced without a test.
UpdateRecord some_record() {
    return UpdateRecord{"0.7.0", "windows-x86_64",
                        *parse_url("https://downloads.morv.example/releases/0.7.0/MORV-Desktop-0.7.0-windows-x64-setup.exe"),
                        "signature", UpdaterSettings{{}, "basicUi"}};
}

TEST(UpdateState, AFreshEnabledStateIsIdle) {
    const auto state = enabled_state();
    const UpdateStatus status = update_status_snapshot(*state);
    EXPECT_TRUE(status.enabled);
    EXPECT_FALSE(status.busy);
    EXPECT_EQ(status.phase, "idle");
    EXPECT_FALSE(status.version);
    EXPECT_EQ(status.message, kIdleMessage);
    // The first raw literal ends with the quote that opens the message, and the last one supplies
    // the closing quote and brace.
    EXPECT_EQ(serialize_update_status(status),
              R"({"enabled":true,"busy":false,"phase":"idle","version":null,"message":")" + std::string(kIdleMessage) +
                  R"("})");
    // Taken only after the last snapshot, because update_status_snapshot locks `inner` itself.
    auto inner = state->inner.lock();
    EXPECT_FALSE(inner->pending);
    EXPECT_FALSE(inner->downloaded);
    EXPECT_FALSE(state->busy.load());
}

TEST(UpdateState, TheBuildsOwnConfigurationEnablesTheChannel) {
    // Takes both sides from the build: the generated plug-in settings and the default channel
    // configuration. It fails if the two disagree, for example on the origin. The empty asset
    // table shows that assets play no part in the rule.
    const auto state = new_update_state(create_generated_context(AssetTable{}));
    EXPECT_EQ(serialize_update_status(update_status_snapshot(*state)),
              R"({"enabled":true,"busy":false,"phase":"idle","version":null,"message":")" + std::string(kIdleMessage) +
                  R"("})");
}

TEST(UpdateState, TheEnablingRuleNeedsEverySettingExactly) {
    // One change to an enabling context. `key` and `value` together select one of four edits:
    // remove an entry, replace an entry, remove a member or set a member.
    struct Case {
        const char* what;
        const char* entry;  // "desktopDistribution" or "updater"
        const char* key;    // null: the whole entry; otherwise that member
        std::optional<nlohmann::json> value;  // none: removed
    };
    const std::string built_in(build::kQaPubkey);
    // Each row breaks a single condition, by absence, by a wrong JSON type or by a near miss in
    // the value. The padded keys cover ASCII spaces, a line break and Unicode spaces, all of which
    // must still count as the built-in key.
    const Case cases[] = {
        {"no desktopDistribution", "desktopDistribution", nullptr, std::nullopt},
        {"no updater", "updater", nullptr, std::nullopt},
        {"desktopDistribution not an object", "desktopDistribution", nullptr, nlohmann::json::array()},
        {"updater not an object", "updater", nullptr, "settings"},
        {"enabled as a string", "desktopDistribution", "enabled", "true"},
        {"enabled false", "desktopDistribution", "enabled", false},
        {"enabled missing", "desktopDistribution", "enabled", std::nullopt},
        {"channel in other letter case", "desktopDistribution", "channel", "Preview"},
        {"another channel", "desktopDistribution", "channel", "stable"},
        {"channel missing", "desktopDistribution", "channel", std::nullopt},
        {"origin with a trailing slash", "desktopDistribution", "origin", std::string(kOrigin) + "/"},
        {"another origin", "desktopDistribution", "origin", "https://mirror.morv.example"},
        {"origin with the default port", "desktopDistribution", "origin", std::string(kOrigin) + ":443"},
        {"origin missing", "desktopDistribution", "origin", std::nullopt},
        {"pubkey the built-in key", "updater", "pubkey", built_in},
        {"pubkey the built-in key with spaces", "updater", "pubkey", "  " + built_in + " "},
        {"pubkey the built-in key with a line break", "updater", "pubkey", built_in + "\n"},
        {"pubkey the built-in key with no-break spaces", "updater", "pubkey", "\u00a0" + built_in + "\u3000"},
        {"pubkey empty", "updater", "pubkey", ""},
        {"pubkey not text", "updater", "pubkey", 42},
        {"pubkey missing", "updater", "pubkey", std::nullopt},
        {"requireSignedVersion false", "updater", "requireSignedVersion", false},
        {"requireSignedVersion as a string", "updater", "requireSignedVersion", "true"},
        {"requireSignedVersion missing", "updater", "requireSignedVersion", std::nullopt},
        {"allowDowngrades true", "updater", "allowDowngrades", true},
        {"allowDowngrades as a string", "updater", "allowDowngrades", "false"},
        {"allowDowngrades as 0", "updater", "allowDowngrades", 0},
        {"allowDowngrades missing", "updater", "allowDowngrades", std::nullopt},
    };
    // The control: the unspoiled context is enabled. Without this, the rows could pass for a
    // reason that has nothing to do with their change.
    ASSERT_TRUE(update_status_snapshot(*enabled_state()).enabled);
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.what);
        // A new context for every row, so that changes do not add up.
        AppContext context = enabled_context();
        auto& settings = context.plugin_settings;
        // For example, "no updater" has neither key nor value and erases the entry, "updater not
        // an object" replaces it with a text, "enabled missing" erases one member, and "enabled
        // false" sets one.
        if (test_case.key == nullptr && !test_case.value) {
            settings.erase(test_case.entry);
        } else if (test_case.key == nullptr) {
            settings[test_case.entry] = *test_case.value;
        } else if (!test_case.value) {
            settings[test_case.entry].erase(test_case.key);
        } else {
            settings[test_case.entry][test_case.key] = *test_case.value;
        }
        // The temporary state lives to the end of this statement, and the snapshot is a copy, so
        // it can be read afterwards.
        const UpdateStatus status = update_status_snapshot(*state_for(context));
        EXPECT_FALSE(status.enabled);
        EXPECT_EQ(status.phase, "disabled");
        EXPECT_EQ(status.message, kDisabledMessage);
        EXPECT_FALSE(status.version);
    }
}

TEST(UpdateState, ComparesTheKeyTrimmedOfUnicodeWhiteSpace) {
    struct Case {
        std::string key;
        bool differs;
    };
    const Case cases[] = {
        {"", false},
        {"QAKEY", false},
        {" \t\nQAKEY\r\n", false},
        {"\u2028QAKEY\u00a0", false},
        {"QAKEY2", true},
        {"QAKE", true},
        {"qakey", true},
        {"QA KEY", true},
        {" ", true},  // not empty as stored; trimmed it differs from the built-in key
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.key);
        EXPECT_EQ(update_key_differs(test_case.key, "QAKEY"), test_case.differs);
        // The same answers with a padded built-in key prove that both sides are trimmed, not just
        // the configured one.
        EXPECT_EQ(update_key_differs(test_case.key, "  QAKEY\n"), test_case.differs);
    }
}

TEST(UpdateState, ADisabledChannelRefusesEveryOperationAndStaysDisabled) {
    AppContext context = enabled_context();
    context.plugin_settings.erase("updater");
    const auto state = state_for(context);
    auto app = std::make_shared<testing::FakeApp>(context);
    // Both operations run, in this order, before the first pass of the loop; the loop only looks
    // at their outcomes.
    for (const Status& outcome : {run_update_check(*state, app), run_update_download(*state)}) {
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.message(), "Канал обновлений не активирован.");
    }
    // The channel is tested before the flag is claimed, so a refusal here never sets `busy`.
    EXPECT_FALSE(state->busy.load());
    const UpdateStatus status = update_status_snapshot(*state);
    // The refusal is returned to the caller only. Were it recorded as a failure, the phase would
    // now be "error".
    EXPECT_EQ(status.phase, "disabled");
    EXPECT_EQ(status.message, kDisabledMessage);
}

TEST(UpdateState, AdmitsOneOperationAtATime) {
    const auto state = enabled_state();
    auto app = std::make_shared<testing::FakeApp>(enabled_context());
    {
        // `first` owns the guard, so the operation counts as running until the enclosing block
        // ends.
        auto first = begin_update_operation(*state);
        ASSERT_TRUE(first);
        {
            // This block frees the lock before the snapshot below takes it.
            auto inner = state->inner.lock();
            set_update_phase(inner->status, "checking", "Проверяем обновления…");
        }
        // The flag is reported although nobody wrote it into the stored status.
        EXPECT_TRUE(update_status_snapshot(*state).busy);
        const auto second = begin_update_operation(*state);
        ASSERT_FALSE(second);
        EXPECT_EQ(second.message(), "Обновление уже выполняется.");
        // The public entry points are refused in the same way as a direct call, and they must not
        // disturb the operation that is running.
        for (const Status& outcome : {run_update_check(*state, app), run_update_download(*state)}) {
            ASSERT_FALSE(outcome);
            EXPECT_EQ(outcome.message(), "Обновление уже выполняется.");
        }
        const UpdateStatus status = update_status_snapshot(*state);
        // The refused calls left the phase and message of the admitted operation in place.
        EXPECT_EQ(status.phase, "checking");
        EXPECT_EQ(status.message, "Проверяем обновления…");
        EXPECT_TRUE(status.busy);
    }
    // Destroying `first` cleared the flag.
    EXPECT_FALSE(state->busy.load());
    // The returned guard is a temporary, so this admission ends with the statement.
    EXPECT_TRUE(begin_update_operation(*state));
}

TEST(UpdateState, ReleasesBusyWhenAnOperationUnwinds) {
    const auto state = enabled_state();
    // The return type is spelled out because a body that only throws would be deduced as void. The
    // exception skips finish_update_operation, so clearing `busy` is left to the guard's
    // destructor alone.
    EXPECT_THROW(run_update_operation(*state, []() -> Status { throw std::runtime_error("job failed"); }),
                 std::runtime_error);
    EXPECT_FALSE(state->busy.load());
    // The steps run without holding the lock, so an exception in them leaves `inner` usable.
    EXPECT_FALSE(state->inner.broken());
    // A further operation is admitted, which would be refused if the flag had stayed set.
    EXPECT_TRUE(run_update_operation(*state, [] { return success(); }));
    EXPECT_FALSE(state->busy.load());
}

TEST(UpdateState, AFailureBecomesTheStatusAndDropsOnlyThePackage) {
    const auto state = enabled_state();
    {
        // Builds the state that follows a successful download by hand. The block frees the lock
        // before finish_update_operation needs it.
        auto inner = state->inner.lock();
        inner->pending = some_record();
        // Set together with `pending`, since the version is present exactly when a record is.
        inner->status.version = "0.7.0";
        inner->downloaded = FetchedBody{1, 2, 3};
        set_update_phase(inner->status, "verified", "Подпись и версия подтверждены. Выйдите из аккаунта перед установкой.");
    }
    // A success passes through and changes neither the phase nor the package.
    EXPECT_TRUE(finish_update_operation(*state, success()));
    EXPECT_EQ(update_status_snapshot(*state).phase, "verified");
    EXPECT_TRUE(state->inner.lock()->downloaded);

    // The same state with a failure: the text is both returned and stored as the message.
    const Status failed = finish_update_operation(*state, fail("Пакет недоступен."));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.message(), "Пакет недоступен.");
    const UpdateStatus status = update_status_snapshot(*state);
    EXPECT_EQ(status.phase, "error");
    EXPECT_EQ(status.message, "Пакет недоступен.");
    // The offer survives a failure, so its version is still shown and `pending` below is still
    // filled. Only the package is gone.
    EXPECT_EQ(status.version, "0.7.0");
    auto inner = state->inner.lock();
    EXPECT_TRUE(inner->pending);
    EXPECT_FALSE(inner->downloaded);
}

TEST(UpdateStatusJson, WritesTheMembersInOrderWithEscapes) {
    struct Case {
        // Filled by position: enabled, busy, phase, version, message.
        UpdateStatus status;
        const char* json;
    };
    const Case cases[] = {
        {UpdateStatus{false, false, "disabled", std::nullopt, kDisabledMessage},
         R"({"enabled":false,"busy":false,"phase":"disabled","version":null,"message":"Обновления QA отключены. Публичный канал ещё не активирован."})"},
        {UpdateStatus{true, true, "available", "0.7.0", "Новая версия доступна. Сначала скачайте и проверьте подпись."},
         R"({"enabled":true,"busy":true,"phase":"available","version":"0.7.0","message":"Новая версия доступна. Сначала скачайте и проверьте подпись."})"},
        {UpdateStatus{true, false, "error", "1.0.0-rc.1", "a \"b\" \\ c\n\u0001"},
         R"({"enabled":true,"busy":false,"phase":"error","version":"1.0.0-rc.1","message":"a \"b\" \\ c\n\u0001"})"},
    };
    for (const auto& test_case : cases) {
        // Compared as text and not as parsed JSON, so member order and the absence of spaces are
        // checked too.
        EXPECT_EQ(serialize_update_status(test_case.status), test_case.json);
    }
}

TEST(UpdateState, UsesTheBuildsChannelSettingsByDefault) {
    const UpdateChannelConfig config = default_update_channel_config();
    EXPECT_EQ(config.downloads_origin, build::kDownloadsOrigin);
    EXPECT_EQ(config.built_in_key, build::kQaPubkey);
    EXPECT_EQ(config.fetch.trust_anchor_file, build::kTrustAnchorFile);
    // The whole transfer may take 120 seconds, and connecting 10 of them; a change of either
    // default shows up here.
    EXPECT_EQ(config.fetch.total_timeout, std::chrono::seconds(120));
    EXPECT_EQ(config.fetch.connect_timeout, std::chrono::seconds(10));
    // The overload without a channel argument has to use these same defaults: the context names
    // their origin, and the channel would be disabled if the origins differed.
    const auto state = new_update_state(testing::update_channel_context(config.downloads_origin, kConfiguredKey));
    EXPECT_TRUE(update_status_snapshot(*state).enabled);
    EXPECT_EQ(state->channel.downloads_origin, build::kDownloadsOrigin);
}

}  // namespace
}  // namespace morv
