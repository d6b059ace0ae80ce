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
    struct stat info = {};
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
    const std::string box = "https://box.lan:8490";
    PinFile pins(path);
    EXPECT_FALSE(pins.load(box));
    EXPECT_TRUE(pins.remove(box)); // nothing there is nothing trusted

    const CertificatePin pin{box, std::string("\x30\x82\x01", 3) + "der"};
    ASSERT_TRUE(pins.save(pin, PinStore::Rank::first));
    EXPECT_EQ(pins.load(box), pin);
    EXPECT_EQ(modeOf(path), 0600U);
    EXPECT_EQ(modeOf(folder.path() + "/app"), 0700U);
    EXPECT_EQ(QDir(folder.path() + "/app").entryList(QDir::Files),
              QStringList{"hub-certificate.pem"});

    const CertificatePin next{box, "other"};
    ASSERT_TRUE(pins.save(next, PinStore::Rank::first));
    EXPECT_EQ(PinFile(path).load(box), next);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("hub: https://box.lan\nnot a certificate\n");
    file.close();
    EXPECT_FALSE(pins.load(box));
    EXPECT_TRUE(QFile::exists(path));

    ASSERT_TRUE(pins.save(pin, PinStore::Rank::first)); // a file that holds no pin is nobody's
    EXPECT_EQ(pins.load(box), pin);
    EXPECT_TRUE(pins.remove(box));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(pins.load(box));
}

// The first hub's certificate stays where a version that knows one hub reads it; every
// other hub's has a file of its own, named so that no address reaches outside the folder.
TEST(PinFile, KeepsTheFirstHubsWhereItWasAndEachOthersInAFileOfItsOwn) {
    QTemporaryDir folder;
    const QString path = folder.path() + "/hub-certificate.pem";
    PinFile pins(path);
    const CertificatePin home{"https://home.lan:8490", "home"};
    const CertificatePin work{"https://work.example", "work"};
    const CertificatePin odd{"https://../../x", "odd"};
    const auto firstFile = [&] {
        QFile first(path);
        return first.open(QIODevice::ReadOnly) ? CertificatePin::read(first.readAll().toStdString())
                                               : std::nullopt;
    };
    ASSERT_TRUE(pins.save(home, PinStore::Rank::first));
    ASSERT_TRUE(pins.save(work, PinStore::Rank::further));
    ASSERT_TRUE(pins.save(odd, PinStore::Rank::further));
    EXPECT_EQ(firstFile(), home);
    EXPECT_EQ(QDir(folder.path() + "/hub-certificates").entryList(QDir::Files),
              (QStringList{"https%3A%2F%2F..%2F..%2Fx.pem", "https%3A%2F%2Fwork.example.pem"}));
    EXPECT_EQ(modeOf(pins.pathFor(work.hub)), 0600U);
    EXPECT_EQ(modeOf(folder.path() + "/hub-certificates"), 0700U);
    for (const auto* pin : {&home, &work, &odd}) {
        EXPECT_EQ(PinFile(path).load(pin->hub), *pin) << pin->hub;
    }
    EXPECT_EQ(pins.location(work.hub), pins.pathFor(work.hub).toStdString());
    EXPECT_EQ(pins.location(home.hub), path.toStdString());

    // A file in the folder under another hub's name is not that hub's.
    ASSERT_TRUE(QFile::copy(pins.pathFor(work.hub), pins.pathFor("https://mallory.lan")));
    EXPECT_FALSE(pins.load("https://mallory.lan"));

    ASSERT_TRUE(pins.remove(work.hub));
    EXPECT_FALSE(pins.load(work.hub));
    EXPECT_EQ(pins.load(home.hub), home);
    EXPECT_EQ(pins.load(odd.hub), odd);

    // Another hub becomes the first: it takes the first file, and the hub that held it
    // keeps its own in the folder.
    const CertificatePin renewed{odd.hub, "odd, renewed"};
    ASSERT_TRUE(pins.save(renewed, PinStore::Rank::first));
    EXPECT_EQ(firstFile(), renewed);
    EXPECT_FALSE(QFile::exists(pins.pathFor(odd.hub))); // not kept twice
    EXPECT_EQ(PinFile(path).load(odd.hub), renewed);
    EXPECT_EQ(PinFile(path).load(home.hub), home);
    EXPECT_TRUE(QFile::exists(pins.pathFor(home.hub)));

    // The first hub forgotten: its file goes, and the others' stay.
    ASSERT_TRUE(pins.remove(odd.hub));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(pins.load(home.hub), home);
}

TEST(PinFile, AFolderThatCannotBeWrittenIsAFailedSave) {
    QTemporaryDir folder;
    QFile blocker(folder.path() + "/app");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    PinFile pins(folder.path() + "/app/hub-certificate.pem");
    EXPECT_FALSE(pins.save({"https://box.lan", "der"}, PinStore::Rank::first));
    EXPECT_FALSE(pins.load("https://box.lan"));
}

} // namespace
} // namespace morrowlamp
