/*
 * Checks that a write the disk refuses leaves the earlier file byte for byte as it was, for the
 * settings, the pinned certificates and the login item. The tests on the small disk mostly take
 * the same path: write while there is room, note the bytes, fill the disk or make it read-only,
 * try further writes and compare. Where the disk is freed again, the same object must be able to
 * save once more. The last test needs no small disk: it ages files in a temporary folder and
 * checks which of them the clean-up takes.
 */
#include "core/hub/certificate_pin.h"
#include "logic/setting_keys.h"
#include "platform/json_settings_store.h"
#include "platform/pin_file.h"
#include "platform/private_file.h"
#include "platform/xdg_autostart.h"
#include "tests/support/small_disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace morrowlamp {
namespace {

using testing::SmallDisk;

// A file that cannot be opened gives "(none)", so a lost file never compares equal to an emptied
// one.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// Everything in the folder but the filler, in order: no temporary file may stay behind.
std::string filesIn(const QString& folder) {
    // Sorted by name, so that a test can compare with one literal. A folder that does not exist
    // gives the same empty string as an empty one.
    return QDir(folder)
        .entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)
        .join(' ')
        .toStdString();
}

class FullDisk : public ::testing::Test {
protected:
    // A skip or a failed assertion in here keeps the test's body from running, so the bodies can
    // take the disk as mounted.
    void SetUp() override {
        if (!SmallDisk::available()) {
            GTEST_SKIP() << "no mount namespace here (tests/run-with-small-disks)";
        }
        ASSERT_TRUE(disk.mounted());
    }

    // GoogleTest makes a new fixture for each test, so a disk filled or made read-only in one is
    // not the object the next one uses.
    SmallDisk disk;
};

TEST_F(FullDisk, TheSettingsKeepEveryByteAndSaySoUntilASaveLands) {
    const QString path = disk.path() + "/app/settings.json";
    JsonSettingsStore store(path, SettingKeys::all(), SettingKeys::sets());
    ASSERT_TRUE(store.set(
        {{std::string(SettingKeys::hubs), std::vector<std::string>{"https://home.lan:8490"}},
         {std::string(SettingKeys::hub), std::string("https://home.lan:8490")},
         {std::string(SettingKeys::mutes),
          std::vector<std::string>{"0 https://home.lan:8490 web1"}}}));
    const QByteArray before = bytesOf(path);
    ASSERT_TRUE(disk.fill());

    // Every kind of write the program makes: none may land, and none may cut the file.
    EXPECT_FALSE(store.setBoolean("notify.warn", false));
    // The value alone is 8192 bytes, while the boolean before it adds only a few: both a large and
    // a small growth must fail.
    EXPECT_FALSE(store.setString(SettingKeys::browser, std::string(8192, 'b')));
    EXPECT_FALSE(store.set({{std::string(SettingKeys::mutes),
                             std::vector<std::string>{"0 https://home.lan:8490 web1",
                                                      "0 https://home.lan:8490 db1"}}}));
    // Taking a key out would make the text shorter, yet this must fail too and leave the key in
    // the file.
    EXPECT_FALSE(store.remove(SettingKeys::hub));
    EXPECT_EQ(bytesOf(path), before);
    EXPECT_EQ(filesIn(disk.path() + "/app"), "settings.json settings.json.lock");
    ASSERT_TRUE(store.saveTrouble());
    EXPECT_EQ(store.saveTrouble()->kind, SettingsStore::SaveTrouble::Kind::full);
    EXPECT_EQ(store.saveTrouble()->path, path.toStdString());
    // What the store hands out is what the file holds.
    EXPECT_EQ(store.boolean("notify.warn"), std::nullopt);
    // The refused remove must not show here: a store that dropped the key in memory would differ
    // from what a restart reads.
    EXPECT_EQ(store.string(SettingKeys::hub), "https://home.lan:8490");

    // A second store on the same path has none of the first one's memory, so this reads what
    // really reached the disk.
    const JsonSettingsStore restarted(path, SettingKeys::all());
    EXPECT_EQ(restarted.strings(SettingKeys::hubs),
              std::vector<std::string>{"https://home.lan:8490"});

    disk.free();
    // The first save that lands clears the trouble; nothing else has to reset it.
    EXPECT_TRUE(store.setBoolean("notify.warn", false));
    EXPECT_FALSE(store.saveTrouble());
    EXPECT_EQ(JsonSettingsStore(path, SettingKeys::all()).boolean("notify.warn"), false);
}

TEST_F(FullDisk, AReadOnlyDiskIsSaidAsSuch) {
    const QString path = disk.path() + "/app/settings.json";
    JsonSettingsStore store(path, SettingKeys::all());
    ASSERT_TRUE(store.setString(SettingKeys::hub, "https://home.lan:8490"));
    const QByteArray before = bytesOf(path);
    ASSERT_TRUE(disk.setReadOnly(true));
    EXPECT_FALSE(store.setBoolean("notify.bad", false));
    ASSERT_TRUE(store.saveTrouble());
    // The kind tells this apart from a full disk, though both refuse the same call.
    EXPECT_EQ(store.saveTrouble()->kind, SettingsStore::SaveTrouble::Kind::readOnly);
    EXPECT_EQ(bytesOf(path), before);
    ASSERT_TRUE(disk.setReadOnly(false));
}

TEST_F(FullDisk, APinnedCertificateIsNeverCutShort) {
    PinFile pins(disk.path() + "/app/hub-certificate.pem");
    const CertificatePin home{"https://home.lan:8490", std::string(600, 'h')};
    const CertificatePin work{"https://work.lan:8490", std::string(600, 'w')};
    ASSERT_TRUE(pins.save(home, PinStore::Rank::first));
    const QByteArray before = bytesOf(pins.path());
    ASSERT_TRUE(disk.fill());
    // Two ways a save can change the file: a longer certificate, 900 bytes for 600, for the hub
    // already there, and then a second hub beside it. Neither may cost the first hub its pin.
    EXPECT_FALSE(pins.save(CertificatePin{home.hub, std::string(900, 'n')}, PinStore::Rank::first));
    EXPECT_FALSE(pins.save(work, PinStore::Rank::further));
    EXPECT_EQ(bytesOf(pins.path()), before);
    EXPECT_EQ(pins.load(home.hub), home);
    EXPECT_FALSE(pins.load(work.hub));
    EXPECT_EQ(filesIn(disk.path() + "/app"), "hub-certificate.pem");
}

TEST_F(FullDisk, TheLoginItemIsNeverAnEmptyEntry) {
    XdgAutostart item(disk.path() + "/autostart", "/usr/bin/morrowlamp");
    // Filled before the first enable, so there is no earlier entry to fall back on: the failure
    // must leave no file at all.
    ASSERT_TRUE(disk.fill());
    EXPECT_FALSE(item.enable());
    EXPECT_FALSE(item.enabled());
    EXPECT_FALSE(QFile::exists(item.entryPath()));
    EXPECT_EQ(filesIn(disk.path() + "/autostart"), "");

    disk.free();
    ASSERT_TRUE(item.enable());
    const QByteArray before = bytesOf(item.entryPath());
    ASSERT_TRUE(disk.fill());
    // The same folder with another program path would rewrite the same entry; the refused write
    // must leave the old one in place and enabled.
    EXPECT_FALSE(XdgAutostart(disk.path() + "/autostart", "/opt/other/morrowlamp").enable());
    EXPECT_EQ(bytesOf(item.entryPath()), before);
    EXPECT_TRUE(item.enabled());
}

// Outside the fixture, so it also runs where no small disk can be mounted.
TEST(PrivateFileLeftovers, ACrashesTemporaryFilesGoAndNothingElseDoes) {
    QTemporaryDir folder;
    const QString path = folder.path() + "/settings.json";
    const auto touch = [](const QString& name, qint64 agoSeconds) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{");
        file.flush(); // before the time is set, or the write sets it again
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-agoSeconds),
                         QFileDevice::FileModificationTime);
    };
    touch(path, 3600);
    touch(path + ".Ab12xZ", 3600);   // killed before its rename
    touch(path + ".QwErTy", 3600);   // an earlier version's, through QSaveFile
    touch(path + ".broken", 3600);   // set aside for the user
    touch(path + ".yOunG1", 1);      // another copy's write under way
    touch(path + ".lock", 3600);     // the lock
    touch(path + ".toolong1", 3600); // not a name a write gives
    touch(folder.path() + "/other.json.Ab12xZ", 3600);
    // Two go: .Ab12xZ and .QwErTy, both an hour old against the limit of 60 seconds. .yOunG1 has
    // the same shape but is 1 second old. .broken has six letters as well and is old enough, so
    // length and age alone must not decide.
    EXPECT_EQ(PrivateFile::removeLeftovers(path, std::chrono::seconds(60)), 2);
    EXPECT_EQ(filesIn(folder.path()),
              "other.json.Ab12xZ settings.json settings.json.broken settings.json.lock "
              "settings.json.toolong1 settings.json.yOunG1");
    // The star stands for any file name, so other.json.Ab12xZ goes now. It is the only one:
    // settings.json.yOunG1 is still too young.
    EXPECT_EQ(PrivateFile::removeLeftovers(folder.path() + "/*.json", std::chrono::seconds(60)), 1);
}

} // namespace
} // namespace morrowlamp
