// Masking of secrets before text reaches a log: a secret value shows its first four characters and "***".
// MaskSecrets finds the values of the secret names (one table, kept in SecretMask.cpp) as query or form values
// ("sid=...") and as JSON members at any depth ("\"token\": \"...\""), and masks them in place; the rest of the
// text is unchanged.
//
// Threads: every function is safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace base {

// The first four characters (UTF-8 code points) of `value` followed by "***"; an empty value stays empty.
std::string MaskValue(std::string_view value);
// Masks every secret value in a URL, a form body, a JSON text or a log line holding any of them.
std::string MaskSecrets(std::string_view text);
// Masks the user and the password of a proxy text ("http://user:password@host:port" or "user:password@host").
std::string MaskProxy(std::string_view proxy);
// True when `name` is one of the secret names.
bool IsSecretName(std::string_view name);
// True when the dotted setting name `key` holds a secret: its last part is a secret name, or ends in one whose first
// letter is a capital ("login.curPwd", "server.signKey", "sdk.appToken"); case is ignored.
bool IsSecretSettingName(std::string_view key);
// A configuration file's text ("key=value" lines) with the value of every secret setting masked; comments, other
// lines and line ends stay as they are.
std::string MaskConfigSecrets(std::string_view configText);

}  // namespace base
