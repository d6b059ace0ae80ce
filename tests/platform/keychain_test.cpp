/*
 * Runs SecretServiceKeychain against the session's secret service and looks at the outcome from
 * both sides: through the class, and through libsecret directly, to count, replace, delete or
 * spoil an item. Both sides meet on the same two attributes, service and account. The tests share
 * one keyring, and the first expects nothing under `account`, so those that store there take it
 * out again. The last test runs in a child process with no bus to reach.
 */
#include "core/build_config.h"
#include "platform/secret_service_keychain.h"

#include <QByteArray>
#include <QtGlobal>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

namespace morrowlamp {
namespace {

// The address under which most tests store; it must have no item when the first test starts.
const std::string account = "https://box.lan:8490";

// How many items of ours the secret service holds for the account.
int itemsFor(const std::string& who) {
    // Without a service the count is -1, which no test can mistake for an account with 0 items.
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
    if (service == nullptr) {
        return -1;
    }
    // Made without free functions, so the table only borrows its keys and values: `who` has to
    // outlive the search.
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("service"),
                        const_cast<char*>(build::applicationId));
    g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(who.c_str()));
    // SECRET_SEARCH_ALL is what makes a count possible: without it libsecret gives the first match
    // only, and a duplicate would go unseen.
    GList* items = secret_service_search_sync(service, nullptr, attributes, SECRET_SEARCH_ALL,
                                              nullptr, nullptr);
    const int count = static_cast<int>(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    g_hash_table_unref(attributes);
    g_object_unref(service);
    return count;
}

TEST(Keychain, SavesLoadsReplacesAndRemoves) {
    SecretServiceKeychain keychain;
    EXPECT_EQ(keychain.load(account), std::nullopt);
    ASSERT_TRUE(keychain.save(account, "mlt_first"));
    EXPECT_EQ(keychain.load(account), "mlt_first");
    ASSERT_TRUE(keychain.save(account, "mlt_second ✓"));
    EXPECT_EQ(keychain.load(account), "mlt_second ✓");
    // A load could not tell a replaced item from a second one beside it; the count can.
    EXPECT_EQ(itemsFor(account), 1);
    EXPECT_EQ(keychain.load("https://other.lan"), std::nullopt);

    EXPECT_TRUE(keychain.remove(account));
    EXPECT_EQ(keychain.load(account), std::nullopt);
    EXPECT_EQ(itemsFor(account), 0);
    // With the item gone, a further remove has nothing to take and says so with false.
    EXPECT_FALSE(keychain.remove(account));
}

TEST(Keychain, KeepsOneTokenPerAddress) {
    SecretServiceKeychain keychain;
    ASSERT_TRUE(keychain.save("https://a.lan", "a"));
    ASSERT_TRUE(keychain.save("https://b.lan", "b"));
    EXPECT_EQ(keychain.load("https://a.lan"), "a");
    EXPECT_EQ(keychain.load("https://b.lan"), "b");
    // Both items carry the same service, so only the account keeps this from taking the other
    // address's token.
    EXPECT_TRUE(keychain.remove("https://a.lan"));
    EXPECT_EQ(keychain.load("https://b.lan"), "b");
}

// With SECRET_SCHEMA_NONE libsecret matches the schema's name as well as the attributes, so the
// name here must be the one the stored items carry. The entry with a null name ends the attribute
// list.
const SecretSchema schema = {build::applicationId,
                             SECRET_SCHEMA_NONE,
                             {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                              {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                              {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                             0,
                             nullptr,
                             nullptr,
                             nullptr,
                             nullptr,
                             nullptr,
                             nullptr,
                             nullptr};

TEST(Keychain, SeesWhatIsChangedOrRemovedOutsideTheApplication) {
    SecretServiceKeychain keychain;
    ASSERT_TRUE(keychain.save(account, "first"));
    // Loaded once before the change, so that a token remembered by the keychain object would show
    // up below as "first".
    ASSERT_EQ(keychain.load(account), "first");
    // Another program (a password manager, say) replaces the secret, then deletes it.
    ASSERT_TRUE(secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, "other", "second",
                                           nullptr, nullptr, "service", build::applicationId,
                                           "account", account.c_str(), nullptr));
    EXPECT_EQ(keychain.load(account), "second");
    ASSERT_TRUE(secret_password_clear_sync(&schema, nullptr, nullptr, "service",
                                           build::applicationId, "account", account.c_str(),
                                           nullptr));
    EXPECT_EQ(keychain.load(account), std::nullopt);
    EXPECT_EQ(keychain.load("https://other.lan"), std::nullopt);
}

TEST(Keychain, ASecretThatIsNotUtf8ReadsAsNoToken) {
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 cannot continue one, and 0xFF occurs nowhere
    // in UTF-8.
    const char bytes[] = "tok\xC3\x28\xFF";
    // The size less one leaves out the literal's closing zero: 6 bytes are stored.
    SecretValue* value = secret_value_new(bytes, sizeof bytes - 1, "application/octet-stream");
    ASSERT_TRUE(secret_password_store_binary_sync(
        &schema, SECRET_COLLECTION_DEFAULT, "broken", value, nullptr, nullptr, "service",
        build::applicationId, "account", account.c_str(), nullptr));
    secret_value_unref(value);
    SecretServiceKeychain keychain;
    EXPECT_EQ(keychain.load(account), std::nullopt);
    // The item is still there though it reads as no token, so remove finds it and gives true.
    EXPECT_TRUE(keychain.remove(account));
}

TEST(Keychain, WithoutASecretServiceEveryCallFails) {
    // A fresh process, whose libsecret has never reached a bus, on a bus that is not there.
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // Expectations inside the child would not reach this process, so the exit code carries the
    // result: 0 only if save, load and remove all failed.
    EXPECT_EXIT(
        {
            qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=/nonexistent/bus"));
            SecretServiceKeychain keychain;
            const bool allFailed = !keychain.save(account, "t") && !keychain.load(account) &&
                                   !keychain.remove(account);
            std::exit(allFailed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace morrowlamp
