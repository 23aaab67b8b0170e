/*
 * Stands in for a web-view window by keeping its state, cookies and call record in memory. Each
 * operation goes through request (changes) or query (reads), which record the call, look for a
 * failure and touch the state under one lock, then run the test's hook after releasing it. A
 * failed operation leaves state and cookies as they were. The setters and observers take the same
 * lock but bypass the record, the failures and the hook.
 */
#include "shell/testing/fake_window.h"

#include <algorithm>
#include <utility>

namespace morv::testing {

// The names listed here have to match those that the operations pass to request and query. An
// operation added to the class needs its name here too, since asking for the failure of an
// unlisted one throws std::invalid_argument.
FakeWindow::FakeWindow(std::string label, bool visible, std::string url)
    : label_(std::move(label)),
      failures_({"show", "hide", "focus", "unminimize", "destroy", "navigate", "set_cookie", "delete_cookie",
                 "clear_browsing_data", "is_visible", "is_focused", "is_minimized", "url", "cookies_for",
                 "all_cookies"}) {
    state_.visible = visible;
    state_.url = std::move(url);
}

// Records before it looks for a failure, so failed calls appear in the record too. Destruction
// outranks a failure set by the test. The first destroy call still passes, because the flag is set
// only by its change, which runs after this check.
std::optional<std::string> FakeWindow::begin(std::string_view operation, std::string entry) {
    record_.push_back(std::move(entry));
    if (state_.destroyed) return "the window `" + label_ + "` is destroyed";
    return failures_.failure_of(operation);
}

// Copies the hook under the lock and runs the copy without it. The mutex is not recursive, so a
// hook that called back into the window would otherwise deadlock; the copy also survives a
// set_on_call made meanwhile.
void FakeWindow::called(const std::string& entry) {
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard lock(mutex_);
        hook = on_call_;
    }
    if (hook) hook(entry);
}

template <class Change>
Status FakeWindow::request(std::string_view operation, std::string entry, Change change) {
    // The lambda limits the lock to the operation itself: it is released when the outcome is
    // ready, before the hook runs.
    Status outcome = [&]() -> Status {
        std::lock_guard lock(mutex_);
        // The entry is copied, not moved, because the hook still needs it below. The namespace is
        // spelled out since the member named fail would hide the free function.
        if (auto failure = begin(operation, entry)) return morv::fail(std::move(*failure));
        change();
        return success();
    }();
    called(entry);
    return outcome;
}

template <class T, class Read>
Result<T> FakeWindow::query(std::string_view operation, std::string entry, Read read) {
    // The answer is built while the lock is held, so the caller gets a consistent value that later
    // changes don't touch.
    Result<T> answer = [&]() -> Result<T> {
        std::lock_guard lock(mutex_);
        if (auto failure = begin(operation, entry)) return morv::fail(std::move(*failure));
        return read();
    }();
    called(entry);
    return answer;
}

Status FakeWindow::show() {
    return request("show", "show", [&] { state_.visible = true; });
}

// A hidden window loses focus as well; the minimized flag stays as it was.
Status FakeWindow::hide() {
    return request("hide", "hide", [&] {
        state_.visible = false;
        state_.focused = false;
    });
}

Status FakeWindow::focus() {
    return request("focus", "focus", [&] { state_.focused = true; });
}

Status FakeWindow::unminimize() {
    return request("unminimize", "unminimize", [&] { state_.minimized = false; });
}

// The address, the minimized flag and the cookies are kept, so a test can still read them through
// state and cookie_jar.
Status FakeWindow::destroy() {
    return request("destroy", "destroy", [&] {
        state_.destroyed = true;
        state_.visible = false;
        state_.focused = false;
    });
}

Status FakeWindow::navigate(const std::string& url) {
    return request("navigate", "navigate " + url, [&] { state_.url = url; });
}

namespace {

// Absent and present optionals differ: a cookie without a path does not share a slot with one
// whose path is "/". The value and flags play no part.
bool same_slot(const Cookie& a, const Cookie& b) {
    return a.name == b.name && a.domain == b.domain && a.path == b.path;
}

}  // namespace

Status FakeWindow::set_cookie(const Cookie& cookie) {
    return request("set_cookie", "set_cookie " + cookie.name, [&] {
        // A cookie in an occupied slot is replaced in place, so the jar keeps its order and holds
        // at most one cookie per slot.
        auto same = std::ranges::find_if(jar_, [&](const Cookie& kept) { return same_slot(kept, cookie); });
        if (same == jar_.end()) {
            jar_.push_back(cookie);
        } else {
            *same = cookie;
        }
    });
}

// An absent domain or path is written as empty text, so for a cookie "a" with neither the entry
// ends in two spaces. Deleting a cookie that isn't in the jar succeeds and changes nothing.
Status FakeWindow::delete_cookie(const Cookie& cookie) {
    const std::string entry = "delete_cookie " + cookie.name + " " + cookie.domain.value_or("") + " " +
                              cookie.path.value_or("");
    return request("delete_cookie", entry,
                   [&] { std::erase_if(jar_, [&](const Cookie& kept) { return same_slot(kept, cookie); }); });
}

Status FakeWindow::clear_browsing_data() {
    return request("clear_browsing_data", "clear_browsing_data", [&] { jar_.clear(); });
}

Result<bool> FakeWindow::is_visible() {
    return query<bool>("is_visible", "is_visible", [&] { return state_.visible; });
}

Result<bool> FakeWindow::is_focused() {
    return query<bool>("is_focused", "is_focused", [&] { return state_.focused; });
}

Result<bool> FakeWindow::is_minimized() {
    return query<bool>("is_minimized", "is_minimized", [&] { return state_.minimized; });
}

Result<std::string> FakeWindow::url() {
    return query<std::string>("url", "url", [&] { return state_.url; });
}

// The address goes only into the record; it does not filter the cookies. An empty scripted list
// still counts as scripted and answers no cookies.
Result<std::vector<Cookie>> FakeWindow::cookies_for(const std::string& url) {
    return query<std::vector<Cookie>>("cookies_for", "cookies_for " + url,
                                      [&] { return scripted_cookies_ ? *scripted_cookies_ : jar_; });
}

Result<std::vector<Cookie>> FakeWindow::all_cookies() {
    return query<std::vector<Cookie>>("all_cookies", "all_cookies", [&] { return jar_; });
}

// Like the other setters, works even after destroy.
void FakeWindow::set_visible(bool visible) {
    std::lock_guard lock(mutex_);
    state_.visible = visible;
}

void FakeWindow::set_focused(bool focused) {
    std::lock_guard lock(mutex_);
    state_.focused = focused;
}

void FakeWindow::set_minimized(bool minimized) {
    std::lock_guard lock(mutex_);
    state_.minimized = minimized;
}

void FakeWindow::set_url(std::string url) {
    std::lock_guard lock(mutex_);
    state_.url = std::move(url);
}

void FakeWindow::script_cookies(std::vector<Cookie> cookies) {
    std::lock_guard lock(mutex_);
    scripted_cookies_ = std::move(cookies);
}

void FakeWindow::set_on_call(std::function<void(const std::string& entry)> hook) {
    std::lock_guard lock(mutex_);
    on_call_ = std::move(hook);
}

FakeWindowState FakeWindow::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

std::vector<std::string> FakeWindow::record() const {
    std::lock_guard lock(mutex_);
    return record_;
}

void FakeWindow::clear_record() {
    std::lock_guard lock(mutex_);
    record_.clear();
}

std::vector<Cookie> FakeWindow::cookie_jar() const {
    std::lock_guard lock(mutex_);
    return jar_;
}

}  // namespace morv::testing
