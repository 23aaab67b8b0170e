/*
 * Sends one POST through the client held by `Auth` and turns the outcome into a typed answer or
 * one of three fixed messages. `std::type_identity` carries no data; it only selects the
 * `read_answer` overload for the type asked for. The template body lives here, so another answer
 * type needs an overload, an explicit instantiation at the end and a matching extern declaration
 * in the header.
 */
#include "auth/post_json.h"

#include <string>

#include "common/json_read.h"

namespace morv {
namespace {

constexpr std::string_view kUnreachable = "Сервер входа недоступен. Кабинет закрыт.";
constexpr std::string_view kRejected = "Сессия недействительна. Войдите заново.";
constexpr std::string_view kBadAnswer = "Некорректный ответ сервера.";

std::string_view message_of(PostFailure failure) {
    switch (failure) {
        case PostFailure::unreachable: return kUnreachable;
        case PostFailure::rejected: return kRejected;
        case PostFailure::bad_body: return kBadAnswer;
    }
    // The switch has no default, so a compiler can warn about an enumerator without a message; a
    // value outside the cases ends here.
    return kUnreachable;
}

std::optional<Tokens> read_answer(std::string_view json, std::type_identity<Tokens>) { return parse_tokens(json); }

std::optional<WebSession> read_answer(std::string_view json, std::type_identity<WebSession>) {
    return parse_web_session(json);
}

std::optional<AnyJsonValue> read_answer(std::string_view json, std::type_identity<AnyJsonValue>) {
    if (!is_json_value(json)) return std::nullopt;
    return AnyJsonValue{};
}

}  // namespace

template <class Answer>
Result<Answer> post_json(const Auth& auth, std::string_view path, std::initializer_list<JsonTextMember> body,
                         std::optional<std::string_view> bearer) {
    const std::string url = auth.origin + std::string(path);
    const SecretString request_body = write_sorted_text_object(body);
    // Must outlive `json` below, which is only a view of these bytes.
    SecretBytes answer_body;
    if (auto failure = auth.client.post(url, request_body.view(), bearer, answer_body)) {
        return fail(std::string(message_of(*failure)));
    }
    // The length comes from the buffer, so a zero byte does not end the text: the reader sees it
    // and whatever follows it.
    const std::string_view json(reinterpret_cast<const char*>(answer_body.data()), answer_body.size());
    auto answer = read_answer(json, std::type_identity<Answer>{});
    if (!answer) return fail(std::string(kBadAnswer));
    return std::move(*answer);
}

template Result<Tokens> post_json<Tokens>(const Auth&, std::string_view, std::initializer_list<JsonTextMember>,
                                          std::optional<std::string_view>);
template Result<WebSession> post_json<WebSession>(const Auth&, std::string_view, std::initializer_list<JsonTextMember>,
                                                  std::optional<std::string_view>);
template Result<AnyJsonValue> post_json<AnyJsonValue>(const Auth&, std::string_view,
                                                      std::initializer_list<JsonTextMember>,
                                                      std::optional<std::string_view>);

}  // namespace morv
