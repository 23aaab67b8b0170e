// A web-view window for unit tests: it keeps its state, records every request and
// query made on it, and fails any operation a test asks it to.
//
// Every operation is recorded in order, failed ones included: "show", "hide",
// "focus", "unminimize", "destroy", "navigate <url>", "set_cookie <name>",
// "delete_cookie <name> <domain> <path>", "clear_browsing_data", "is_visible",
// "is_focused", "is_minimized", "url", "cookies_for <url>", "all_cookies". After
// destroy every operation fails. A test can watch the calls as they happen, to act
// at one of them.
// Thread-safe.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/testing/failure_switches.h"
#include "shell/window.h"

namespace morv::testing {

struct FakeWindowState {
    bool visible = true;
    bool focused = false;
    bool minimized = false;
    bool destroyed = false;
    std::string url;
};

class FakeWindow final : public WebWindow {
public:
    explicit FakeWindow(std::string label, bool visible = true, std::string url = {});

    const std::string& label() const override { return label_; }

    Status show() override;
    Status hide() override;
    Status focus() override;
    Status unminimize() override;
    Status destroy() override;
    Status navigate(const std::string& url) override;
    Status set_cookie(const Cookie& cookie) override;
    Status delete_cookie(const Cookie& cookie) override;
    Status clear_browsing_data() override;

    Result<bool> is_visible() override;
    Result<bool> is_focused() override;
    Result<bool> is_minimized() override;
    Result<std::string> url() override;
    // The scripted cookies when a test gave some, otherwise the whole jar.
    Result<std::vector<Cookie>> cookies_for(const std::string& url) override;
    // The whole jar, scripted cookies or not.
    Result<std::vector<Cookie>> all_cookies() override;

    // Test controls. Operations are named as in the record, without arguments:
    // fail("navigate"), fail("cookies_for").
    void fail(std::string_view operation, std::string message = {}) { failures_.fail(operation, std::move(message)); }
    void succeed(std::string_view operation) { failures_.succeed(operation); }
    void set_visible(bool visible);
    void set_focused(bool focused);
    void set_minimized(bool minimized);
    void set_url(std::string url);
    void script_cookies(std::vector<Cookie> cookies);
    // Called on the caller's thread after each operation, with its record entry,
    // outside the window's lock; it may act on the program under test.
    void set_on_call(std::function<void(const std::string& entry)> hook);

    // Observations; none of them is recorded.
    FakeWindowState state() const;
    bool destroyed() const { return state().destroyed; }
    std::vector<std::string> record() const;
    void clear_record();
    std::vector<Cookie> cookie_jar() const;

private:
    // Records the call and answers the failure it is to end with, if any. Called
    // with the lock held.
    std::optional<std::string> begin(std::string_view operation, std::string entry);
    // Runs the hook, if any, once the operation is over.
    void called(const std::string& entry);
    template <class Change>
    Status request(std::string_view operation, std::string entry, Change change);
    template <class T, class Read>
    Result<T> query(std::string_view operation, std::string entry, Read read);

    const std::string label_;
    FailureSwitches failures_;
    mutable std::mutex mutex_;
    FakeWindowState state_;
    std::vector<std::string> record_;
    std::vector<Cookie> jar_;
    std::optional<std::vector<Cookie>> scripted_cookies_;
    std::function<void(const std::string&)> on_call_;
};

}  // namespace morv::testing
