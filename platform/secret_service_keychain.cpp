#include "platform/secret_service_keychain.h"

#include "core/build_config.h"

#include <libsecret/secret.h>

namespace morrowlamp {

namespace {

const SecretSchema* schema() {
    static const SecretSchema once = {build::applicationId,
                                      SECRET_SCHEMA_NONE,
                                      {
                                          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
    return &once;
}

// The error is dropped on purpose: its text could name the item, and the callers
// act on success alone.
void forget(GError* error) {
    if (error != nullptr) {
        g_error_free(error);
    }
}

} // namespace

std::optional<std::string> SecretServiceKeychain::load(const std::string& account) {
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service",
                                                            build::applicationId, "account",
                                                            account.c_str(), nullptr);
    forget(error);
    if (value == nullptr) {
        return std::nullopt;
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::optional<std::string> token;
    if (bytes != nullptr && g_utf8_validate_len(bytes, length, nullptr)) {
        token.emplace(bytes, length);
    }
    secret_value_unref(value);
    return token;
}

bool SecretServiceKeychain::save(const std::string& token, const std::string& account) {
    remove(account);
    GError* error = nullptr;
    const std::string label = "Morrowlamp token for " + account;
    // The token's bytes as they are, whatever they hold.
    SecretValue* value =
        secret_value_new(token.data(), static_cast<gssize>(token.size()), "text/plain");
    const gboolean stored = secret_password_store_binary_sync(
        schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error, "service",
        build::applicationId, "account", account.c_str(), nullptr);
    secret_value_unref(value);
    forget(error);
    return stored == TRUE;
}

bool SecretServiceKeychain::remove(const std::string& account) {
    GError* error = nullptr;
    const gboolean removed =
        secret_password_clear_sync(schema(), nullptr, &error, "service", build::applicationId,
                                   "account", account.c_str(), nullptr);
    forget(error);
    return removed == TRUE;
}

} // namespace morrowlamp
