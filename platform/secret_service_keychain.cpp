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

SecretServiceKeychain::SecretServiceKeychain() = default;

SecretServiceKeychain::~SecretServiceKeychain() {
    forgetItem();
}

void SecretServiceKeychain::forgetItem() {
    if (item_ != nullptr) {
        g_object_unref(item_);
        item_ = nullptr;
    }
    itemAccount_.clear();
}

namespace {

// The item's secret as a UTF-8 token, or nothing.
std::optional<std::string> tokenOf(SecretItem* item) {
    std::optional<std::string> token;
    if (SecretValue* value = secret_item_get_secret(item)) {
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        if (bytes != nullptr && g_utf8_validate_len(bytes, length, nullptr)) {
            token.emplace(bytes, length);
        }
        secret_value_unref(value);
    }
    return token;
}

} // namespace

std::optional<std::string> SecretServiceKeychain::load(const std::string& account) {
    GError* error = nullptr;
    if (item_ != nullptr && itemAccount_ == account) {
        auto* item = static_cast<SecretItem*>(item_);
        const gboolean loaded = secret_item_load_secret_sync(item, nullptr, &error);
        forget(error);
        if (loaded == TRUE) {
            return tokenOf(item);
        }
        forgetItem(); // gone from the store, or the store is gone: look again
    }
    // A search rather than secret_password_lookup: libsecret 0.20's lookup keeps one
    // D-Bus reply per call.
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    forget(error);
    if (service == nullptr) {
        return std::nullopt;
    }
    GHashTable* attributes = secret_attributes_build(schema(), "service", build::applicationId,
                                                     "account", account.c_str(), nullptr);
    GList* items = secret_service_search_sync(
        service, schema(), attributes,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        &error);
    forget(error);
    g_hash_table_unref(attributes);
    std::optional<std::string> token;
    if (items != nullptr) {
        auto* item = SECRET_ITEM(items->data);
        token = tokenOf(item);
        item_ = g_object_ref(item);
        itemAccount_ = account;
        g_list_free_full(items, g_object_unref);
    }
    g_object_unref(service);
    return token;
}

bool SecretServiceKeychain::save(const std::string& token, const std::string& account) {
    remove(account);
    forgetItem();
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
    forgetItem();
    GError* error = nullptr;
    const gboolean removed =
        secret_password_clear_sync(schema(), nullptr, &error, "service", build::applicationId,
                                   "account", account.c_str(), nullptr);
    forget(error);
    return removed == TRUE;
}

} // namespace morrowlamp
