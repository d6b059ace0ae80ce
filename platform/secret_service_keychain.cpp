/*
 * Looks up, saves and removes hub tokens in the desktop's secret store through libsecret. The
 * asynchronous calls queue jobs that a single worker thread runs in order, and each job posts its
 * outcome back to the thread this object lives on. The blocking calls beneath them share one
 * remembered store item and take the same mutex, so they can also be called directly from another
 * thread. Bus signals arrive on the object's own thread; a change of owner only raises a flag
 * there, and the next blocking call drops the old connection before it touches the store.
 */
#include "platform/secret_service_keychain.h"

#include "core/build_config.h"
#include "platform/logging.h"

#include <QDBusServiceWatcher>
#include <libsecret/secret.h>

namespace morrowlamp {

namespace {

constexpr const char* secretsName = "org.freedesktop.secrets";

// Built on first use and kept for the life of the process. The attribute names here must match
// those passed to the search, store and clear calls below; the entry with a null name ends the
// list.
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

// The error's text is dropped on purpose: it could name the item, and the callers act
// on the outcome alone. Cleared, not just freed: libsecret refuses (and crashes on) an
// error pointer that still points somewhere.
bool failed(GError** error) {
    // Read before the clear, which sets the pointer back to null.
    const bool was = *error != nullptr;
    g_clear_error(error);
    return was;
}

// The item's secret as a UTF-8 token, or nothing.
std::optional<std::string> tokenOf(SecretItem* item) {
    // Stays empty when the item has no secret loaded or its bytes are not valid UTF-8. The check
    // with an explicit length also refuses a NUL byte, so a token saved with one reads back as no
    // token.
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

// Words for the debug log, chosen from the outcome alone so that the token cannot slip into it.
const char* said(Keychain::Found found) {
    switch (found) {
    case Keychain::Found::token:
        return "a token";
    case Keychain::Found::none:
        return "no token";
    case Keychain::Found::locked:
        return "locked";
    case Keychain::Found::unavailable:
        return "no usable keyring";
    }
    return "?";
}

// Pairs the outcome with the token so that the two agree: an item whose bytes are unreadable ends
// up as `none`, not as `token` with nothing in it.
Keychain::Lookup found(std::optional<std::string> token) {
    if (!token) {
        return {Keychain::Found::none, std::nullopt};
    }
    return {Keychain::Found::token, std::move(token)};
}

// The store's default collection, to be unreferenced; none when it has none.
SecretCollection* defaultCollection(SecretService* service, GCancellable* cancellable) {
    GError* error = nullptr;
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, &error);
    // Called for its clearing alone: a failed request and a store without a default collection
    // both come back as null.
    failed(&error);
    return collection;
}

// Whether the default collection is there and locked: a locked collection may keep
// its items out of a search altogether.
bool defaultCollectionLocked(SecretService* service, GCancellable* cancellable) {
    SecretCollection* collection = defaultCollection(service, cancellable);
    if (collection == nullptr) {
        // Not locked, so an empty search is then reported as no token rather than as something an
        // unlock could help with.
        return false;
    }
    const bool locked = secret_collection_get_locked(collection) == TRUE;
    g_object_unref(collection);
    return locked;
}

// Asks the store to unlock its default collection, which may prompt the user; true when
// it was unlocked. For a locked collection that keeps every item out of a search, and
// for a store asked to unlock before anything of ours is in it.
bool unlockDefaultCollection(SecretService* service, GCancellable* cancellable) {
    SecretCollection* collection = defaultCollection(service, cancellable);
    if (collection == nullptr) {
        return false;
    }
    GError* error = nullptr;
    // The list only borrows the collection, so the list and the reference are released separately
    // below.
    GList* objects = g_list_append(nullptr, collection);
    const gint unlocked =
        secret_service_unlock_sync(service, objects, cancellable, nullptr, &error);
    g_list_free(objects);
    g_object_unref(collection);
    // `failed` stands first so that the error is cleared whatever the count. A prompt the user
    // dismisses gives a count of 0, hence false.
    return !failed(&error) && unlocked > 0;
}

} // namespace

// Without a bus connection nothing is watched, but the thread still starts, so that queued calls
// get their answer.
SecretServiceKeychain::SecretServiceKeychain(QDBusConnection bus, QObject* parent)
    : QObject(parent), cancellable_(g_cancellable_new()) {
    if (bus.isConnected()) {
        // Reports the service arriving, leaving and passing from one owner to another.
        watcher_ = new QDBusServiceWatcher(secretsName, bus,
                                           QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                &SecretServiceKeychain::ownerChanged);
        // A collection unlocked or locked: gnome-keyring says so through the collection's
        // properties, other stores through the service's CollectionChanged. Only the
        // collections' own properties: an item changing elsewhere in the store says
        // nothing of ours.
        bus.connect(secretsName, QString(), "org.freedesktop.DBus.Properties", "PropertiesChanged",
                    {"org.freedesktop.Secret.Collection"}, QString(), this, SLOT(storeChanged()));
        // The empty path matches the signal from whichever object sends it, and the slot may take
        // fewer arguments than the signal carries.
        bus.connect(secretsName, QString(), "org.freedesktop.Secret.Service", "CollectionChanged",
                    this, SLOT(storeChanged()));
        bus.connect(secretsName, QString(), "org.freedesktop.Secret.Service", "CollectionCreated",
                    this, SLOT(storeChanged()));
    }
    // Last, because the thread may run at once and uses the cancellable and the queue.
    thread_ = std::thread([this] { work(); });
}

// The order matters: stop and empty the queue, cancel the call under way, wake the thread, join
// it, and only then release what it used. Jobs still queued are dropped without calling their
// callbacks.
SecretServiceKeychain::~SecretServiceKeychain() {
    {
        std::lock_guard lock(queueMutex_);
        // Set under the queue's mutex, or the thread could test the condition just before and then
        // sleep through the wake-up.
        stopping_ = true;
        jobs_.clear();
    }
    // Before the join, which would otherwise last as long as an open prompt. A job taken from the
    // queue just before this finds the cancellable already cancelled.
    g_cancellable_cancel(G_CANCELLABLE(cancellable_));
    queued_.notify_all();
    thread_.join();
    forgetItem();
    g_object_unref(cancellable_);
}

// `changed_` has no lock and is read on this object's thread, so it must be set from there. A
// later call replaces the earlier callback.
void SecretServiceKeychain::onChange(std::function<void()> changed) {
    changed_ = std::move(changed);
}

void SecretServiceKeychain::ownerChanged(const QString&, const QString&, const QString& newOwner) {
    qCDebug(keychainLog) << "the Secret Service" << (newOwner.isEmpty() ? "left the bus" : "came")
                         << newOwner;
    // Raised before the callback runs, so that a look-up started from it already reconnects. A
    // service that leaves raises the flag too, but is not announced as a change.
    reconnect_ = true;
    if (!newOwner.isEmpty()) {
        storeChanged();
    }
}

void SecretServiceKeychain::storeChanged() {
    if (changed_) {
        changed_();
    }
}

// Once the destructor has begun, a job is dropped and its callback never runs.
void SecretServiceKeychain::enqueue(std::function<void()> job) {
    {
        std::lock_guard lock(queueMutex_);
        if (stopping_) {
            return;
        }
        jobs_.push_back(std::move(job));
    }
    queued_.notify_one();
}

void SecretServiceKeychain::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(queueMutex_);
            queued_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Tested before the queue is read, so stopping wins over waiting jobs.
            if (stopping_) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Run with the queue's mutex released: a job may block on a prompt, and the event loop
        // must still be able to enqueue.
        job();
    }
}

// The account is copied into the job, which outlives the caller's reference. `looked` must hold a
// function, as it is called without a check.
void SecretServiceKeychain::lookup(const std::string& account, bool unlock, Looked looked) {
    enqueue([this, account, unlock, looked = std::move(looked)]() mutable {
        auto result = find(account, unlock);
        // What the store said, never what it gave.
        qCDebug(keychainLog, "look-up for %s%s: %s", account.c_str(),
                unlock ? " (may prompt to unlock)" : "", said(result.found));
        // Queued with this object as context, so the callback runs on its thread and is discarded
        // if the keychain is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [looked = std::move(looked), result = std::move(result)]() mutable {
                looked(std::move(result));
            },
            Qt::QueuedConnection);
    });
}

void SecretServiceKeychain::store(const std::string& account, const std::string& token, Done done) {
    enqueue([this, token, account, done = std::move(done)]() mutable {
        const bool kept = save(account, token);
        qCDebug(keychainLog, "storing the token for %s: %s", account.c_str(),
                kept ? "kept" : "refused, or no usable keyring");
        answer(std::move(done), kept);
    });
}

// `done` gets false both when nothing was stored and when the store failed; the two are not told
// apart.
void SecretServiceKeychain::erase(const std::string& account, Done done) {
    enqueue([this, account, done = std::move(done)]() mutable {
        const bool removed = remove(account);
        qCDebug(keychainLog, "removing the token for %s: %s", account.c_str(),
                removed ? "removed" : "none was there, or no usable keyring");
        answer(std::move(done), removed);
    });
}

// Called on the worker thread. An empty `done` is allowed, for callers that don't need the
// outcome.
void SecretServiceKeychain::answer(Done done, bool outcome) {
    QMetaObject::invokeMethod(
        this,
        [done = std::move(done), outcome] {
            if (done) {
                done(outcome);
            }
        },
        Qt::QueuedConnection);
}

// The item and its account are cleared together, since `find` relies on them as a pair. Call it
// with the store's mutex held, or after the thread has been joined.
void SecretServiceKeychain::forgetItem() {
    if (item_ != nullptr) {
        g_object_unref(item_);
        item_ = nullptr;
    }
    itemAccount_.clear();
}

void SecretServiceKeychain::reconnectIfAsked() {
    // Reads and resets the flag in one step: a change of owner that comes during the reconnect
    // raises it again for the next call.
    if (reconnect_.exchange(false)) {
        forgetItem();
        secret_service_disconnect();
    }
}

// Tries the remembered item first, then a search, then at most one unlock of the default
// collection followed by a second search.
Keychain::Lookup SecretServiceKeychain::find(const std::string& account, bool unlock) {
    std::lock_guard lock(storeMutex_);
    reconnectIfAsked();
    auto* cancellable = G_CANCELLABLE(cancellable_);
    GError* error = nullptr;
    if (item_ != nullptr && itemAccount_ == account) {
        auto* item = static_cast<SecretItem*>(item_);
        const gboolean loaded = secret_item_load_secret_sync(item, cancellable, &error);
        if (!failed(&error) && loaded == TRUE) {
            return found(tokenOf(item));
        }
        forgetItem(); // gone, locked, or the store is gone: look again
    }
    // A search rather than secret_password_lookup: libsecret 0.20's lookup keeps one
    // D-Bus reply per call.
    SecretService* service =
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &error);
    // No service could be reached, which is kept apart from a service that holds no token.
    if (failed(&error) || service == nullptr) {
        return {Found::unavailable, std::nullopt};
    }
    bool itemLocked = false;
    Lookup out = search(service, account, unlock, itemLocked);
    // Only for a locked collection that hid its items. An item found locked was already offered
    // for unlocking by the first search, so asking again would prompt twice. Example: with
    // `unlock` set and the collection locked, the first search finds nothing and says `locked`;
    // after a successful unlock the second says `token` or `none`, and after a dismissed prompt
    // `locked` stands.
    if (out.found == Found::locked && !itemLocked && unlock &&
        unlockDefaultCollection(service, cancellable)) {
        out = search(service, account, false, itemLocked); // what the collection holds
    }
    g_object_unref(service);
    return out;
}

Keychain::Lookup SecretServiceKeychain::search(void* serviceObject, const std::string& account,
                                               bool unlock, bool& itemLocked) {
    auto* service = static_cast<SecretService*>(serviceObject);
    auto* cancellable = G_CANCELLABLE(cancellable_);
    GError* error = nullptr;
    GHashTable* attributes = secret_attributes_build(schema(), "service", build::applicationId,
                                                     "account", account.c_str(), nullptr);
    // Secrets are loaded with the search because `tokenOf` reads only what the item already holds.
    // Without the flag for all matches, libsecret returns just the first.
    const auto flags = static_cast<SecretSearchFlags>(
        SECRET_SEARCH_LOAD_SECRETS | (unlock ? SECRET_SEARCH_UNLOCK : SECRET_SEARCH_NONE));
    GList* items =
        secret_service_search_sync(service, schema(), attributes, flags, cancellable, &error);
    const bool searchFailed = failed(&error);
    g_hash_table_unref(attributes);
    Lookup out{searchFailed ? Found::unavailable : Found::none, std::nullopt};
    itemLocked = false;
    if (items != nullptr) {
        auto* item = SECRET_ITEM(items->data);
        // Still locked even though an unlock may have been asked for, as when the user dismisses
        // the prompt.
        if (secret_item_get_locked(item) == TRUE) {
            out = {Found::locked, std::nullopt};
            itemLocked = true;
        } else {
            out = found(tokenOf(item));
            item_ = g_object_ref(item);
            itemAccount_ = account;
        }
        g_list_free_full(items, g_object_unref);
    } else if (!searchFailed && defaultCollectionLocked(service, cancellable)) {
        // Nothing found, but the locked collection may be hiding the item, so this must not pass
        // for `none`.
        out = {Found::locked, std::nullopt};
    }
    return out;
}

bool SecretServiceKeychain::save(const std::string& account, const std::string& token) {
    std::lock_guard lock(storeMutex_);
    reconnectIfAsked();
    // The store may replace the item, so the next look-up searches afresh, whether or not the save
    // succeeds.
    forgetItem();
    // Stored over the item of the same attributes, in place: a store that refuses the
    // new token keeps the old one, rather than losing both.
    GError* error = nullptr;
    // For people browsing their keyring; look-ups go by the attributes, not by this.
    const std::string label = "Morrowlamp token for " + account;
    // The token's bytes as they are, whatever they hold.
    SecretValue* value =
        secret_value_new(token.data(), static_cast<gssize>(token.size()), "text/plain");
    const gboolean stored = secret_password_store_binary_sync(
        schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, G_CANCELLABLE(cancellable_),
        &error, "service", build::applicationId, "account", account.c_str(), nullptr);
    secret_value_unref(value);
    return !failed(&error) && stored == TRUE;
}

// True only when something was deleted. The remembered item is dropped beforehand, so no later
// look-up reads through a deleted one.
bool SecretServiceKeychain::remove(const std::string& account) {
    std::lock_guard lock(storeMutex_);
    reconnectIfAsked();
    forgetItem();
    GError* error = nullptr;
    const gboolean removed =
        secret_password_clear_sync(schema(), G_CANCELLABLE(cancellable_), &error, "service",
                                   build::applicationId, "account", account.c_str(), nullptr);
    return !failed(&error) && removed == TRUE;
}

} // namespace morrowlamp
