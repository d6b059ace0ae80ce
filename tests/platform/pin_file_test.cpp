#include "platform/json_settings_store.h"
#include "platform/pin_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace morrowlamp {
namespace {

mode_t modeOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

TEST(PinFile, LivesBesideTheSettings) {
    EXPECT_EQ(QFileInfo(PinFile::defaultPath()).absolutePath(),
              QFileInfo(JsonSettingsStore::defaultPath()).absolutePath());
    EXPECT_TRUE(PinFile::defaultPath().endsWith("/hub-certificate.pem"));
}

// Written whole for the user alone, read back, and gone when removed; a file that is
// not a pin reads as nothing trusted and stays for the user to look at.
TEST(PinFile, KeepsOnePinPrivatelyAndReadsNothingElse) {
    QTemporaryDir folder;
    const QString path = folder.path() + "/app/hub-certificate.pem";
    PinFile pins(path);
    EXPECT_FALSE(pins.load());
    EXPECT_TRUE(pins.remove()); // nothing there is nothing trusted

    const CertificatePin pin{"https://box.lan:8490", std::string("\x30\x82\x01", 3) + "der"};
    ASSERT_TRUE(pins.save(pin));
    EXPECT_EQ(pins.load(), pin);
    EXPECT_EQ(modeOf(path), 0600U);
    EXPECT_EQ(modeOf(folder.path() + "/app"), 0700U);
    EXPECT_EQ(QDir(folder.path() + "/app").entryList(QDir::Files),
              QStringList{"hub-certificate.pem"});

    const CertificatePin next{"https://other.lan", "other"};
    ASSERT_TRUE(pins.save(next));
    EXPECT_EQ(PinFile(path).load(), next);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("hub: https://box.lan\nnot a certificate\n");
    file.close();
    EXPECT_FALSE(pins.load());
    EXPECT_TRUE(QFile::exists(path));

    EXPECT_TRUE(pins.remove());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(pins.load());
}

TEST(PinFile, AFolderThatCannotBeWrittenIsAFailedSave) {
    QTemporaryDir folder;
    QFile blocker(folder.path() + "/app");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    PinFile pins(folder.path() + "/app/hub-certificate.pem");
    EXPECT_FALSE(pins.save({"https://box.lan", "der"}));
    EXPECT_FALSE(pins.load());
}

} // namespace
} // namespace morrowlamp
