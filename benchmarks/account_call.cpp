// Cost of one account call, a real post_json of the token exchange to the local
// HTTPS account service (a new TLS connection each time, as the client makes
// it), with and without the functions that wipe every block libcurl and OpenSSL
// release. The functions are set for the whole process before either library
// allocates, so each way runs in a process of its own: the first argument is
// "wiping" or "plain".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "auth/post_json.h"
#include "auth/wiping_allocator.h"
#include "https_stub.h"

namespace {

using namespace morv;
using nlohmann::json;

const std::string kToken(43, 't');

json token_route() {
    const json tokens = {{"user_id", "user-1"},  {"access_token", kToken}, {"refresh_token", kToken},
                         {"web_session", kToken}, {"expires_in", 300},      {"web_expires_in", 30},
                         {"refresh_expires_in", 600}};
    return {{"routes",
             {{"/desktop/token",
               {{"status", 200}, {"headers", {{"Content-Type", "application/json"}}}, {"body", tokens.dump()}}}}}};
}

void account_call(benchmark::State& state) {
    HttpsStub stub(token_route());
    auto auth = new_auth("/nonexistent/signed-out", AuthConfig{stub.origin(), stub.trust_anchor().string(), nullptr});
    if (!auth) {
        state.SkipWithError(auth.message().c_str());
        return;
    }
    for (auto _ : state) {
        auto tokens = post_json<Tokens>(**auth, "/desktop/token", {{"code", kToken}, {"code_verifier", kToken}});
        if (!tokens) {
            state.SkipWithError(tokens.message().c_str());
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode != "wiping" && mode != "plain") {
        std::fprintf(stderr, "usage: %s wiping|plain [benchmark options]\n", argv[0]);
        return 2;
    }
    if (mode == "wiping") {
        const WipingAllocators installed = install_wiping_allocators();
        if (!installed.tls_layer || !installed.http_layer) {
            std::fprintf(stderr, "the wiping functions were refused\n");
            return 1;
        }
    }
    benchmark::RegisterBenchmark(("post_json_token/" + std::string(mode)).c_str(), &account_call)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(3.0)
        ->UseRealTime();
    argv[1] = argv[0];
    int rest = argc - 1;
    benchmark::Initialize(&rest, argv + 1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
