// The one operation through which every request reaches the account service.
#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>

#include "auth/auth.h"
#include "auth/session_records.h"
#include "common/json_write.h"
#include "common/result.h"

namespace morv {

// An answer of any one JSON value, checked under the reader rules and not kept:
// what the service sends back may echo a secret.
struct AnyJsonValue {};

// POSTs an object of text members, written compactly with its keys in ascending
// byte order, to `auth.origin` followed by `path` (which begins with "/"), with
// the bearer token when one is given, and reads the answer as `Answer`: Tokens,
// WebSession, or AnyJsonValue. One request, no retry.
//
// Fails with one of:
//   "Сервер входа недоступен. Кабинет закрыт." (no status line and headers)
//   "Сессия недействительна. Войдите заново." (a status outside 200 to 299)
//   "Некорректный ответ сервера." (the body unread, too long, or not an Answer)
// The answer body is read into wiped storage, at most 16,385 bytes of it.
template <class Answer>
Result<Answer> post_json(const Auth& auth, std::string_view path, std::initializer_list<JsonTextMember> body,
                         std::optional<std::string_view> bearer = std::nullopt);

extern template Result<Tokens> post_json<Tokens>(const Auth&, std::string_view, std::initializer_list<JsonTextMember>,
                                                 std::optional<std::string_view>);
extern template Result<WebSession> post_json<WebSession>(const Auth&, std::string_view,
                                                         std::initializer_list<JsonTextMember>,
                                                         std::optional<std::string_view>);
extern template Result<AnyJsonValue> post_json<AnyJsonValue>(const Auth&, std::string_view,
                                                             std::initializer_list<JsonTextMember>,
                                                             std::optional<std::string_view>);

}  // namespace morv
