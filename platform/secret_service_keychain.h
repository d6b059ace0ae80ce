#pragma once

#include "services/keychain.h"

#include <QDBusConnection>
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class QDBusServiceWatcher;

namespace morrowlamp {

// The Keychain on the freedesktop Secret Service (GNOME Keyring, KWallet, KeePassXC),
// through libsecret: items of a schema named after the application identifier, with
// the attributes "service" (the application identifier) and "account" (the hub
// address), in the default collection. Without a Secret Service every call fails.
//
// libsecret's calls block (an unlock prompt for as long as the user takes), so the
// Keychain calls run one after another on a thread of the keychain's own and answer
// on the event loop. The bus is watched for the service's arrival and for collections
// changing, which is what a locked store becoming usable looks like from here.
class SecretServiceKeychain : public QObject, public Keychain {
    Q_OBJECT

public:
    explicit SecretServiceKeychain(QDBusConnection bus = QDBusConnection::sessionBus(),
                                   QObject* parent = nullptr);
    // Cancels a call under way (an open prompt included) and waits for the thread.
    ~SecretServiceKeychain() override;
    SecretServiceKeychain(const SecretServiceKeychain&) = delete;
    SecretServiceKeychain& operator=(const SecretServiceKeychain&) = delete;

    void lookup(const std::string& account, bool unlock, Looked looked) override;
    void store(const std::string& account, const std::string& token, Done done) override;
    void erase(const std::string& account, Done done) override;
    void onChange(std::function<void()> changed) override;

    // The same, blocking on the calling thread: for the keychain's own thread, and for
    // tests and tools that have no event loop to wait on.
    Lookup find(const std::string& account, bool unlock);
    std::optional<std::string> load(const std::string& account) {
        return find(account, true).token;
    }
    bool save(const std::string& account, const std::string& token);
    bool remove(const std::string& account);

private Q_SLOTS:
    void ownerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);
    void storeChanged();

private:
    void enqueue(std::function<void()> job);
    // Gives `done` the outcome on the event loop's thread.
    void answer(Done done, bool outcome);
    void work();
    void forgetItem();
    void reconnectIfAsked();
    // One search of the store (`service`: a SecretService*) for the account's item, under
    // the store's lock; `itemLocked` says whether an item was found locked, rather than
    // hidden by a locked collection.
    Lookup search(void* service, const std::string& account, bool unlock, bool& itemLocked);

    std::function<void()> changed_;
    QDBusServiceWatcher* watcher_ = nullptr;

    // Blocking calls, from whichever thread, one at a time.
    std::mutex storeMutex_;
    // The store's item for the last account read: its secret is read afresh through it
    // each time, which costs one call and nothing that stays behind, where a new search
    // leaves a little memory in libsecret every time. Never the token itself.
    std::string itemAccount_;
    void* item_ = nullptr;        // SecretItem*, kept out of this header
    void* cancellable_ = nullptr; // GCancellable*, cancelled when the keychain goes
    // Set when the service changed hands: libsecret's connection and session belong to
    // the old owner.
    std::atomic<bool> reconnect_{false};

    std::mutex queueMutex_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace morrowlamp
