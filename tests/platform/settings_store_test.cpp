/*
 * Runs the JSON settings store against real files in a temporary folder. Most tests save through
 * one store object and then read through a second one built on the same path, so they check what
 * reached the disk and not what the first object remembers. Others put raw bytes in place before a
 * store opens, to see how damaged or mistyped content is read. The static helpers salvage and
 * merged are checked alone, with tables of cases. The tests near the end kill child processes in
 * the middle of a save and let two stores share one file.
 */
#include "logic/setting_keys.h"
#include "platform/json_settings_store.h"
#include "tests/support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace morrowlamp {
namespace {

// GoogleTest builds a new fixture for each test, so every test has a folder of its own and none
// sees another's file.
class SettingsStoreTest : public ::testing::Test {
protected:
    // The app folder does not exist at first. A test that starts with a save therefore also needs
    // the store to create the folder; one that starts from raw bytes gets it from writeRaw.
    QString path() const { return folder.path() + "/app/settings.json"; }

    // Puts exact bytes where the store will look. Opening with WriteOnly truncates, so a second
    // call replaces the earlier content whole. A failed ASSERT in here leaves only this helper,
    // and the test goes on after the call.
    void writeRaw(const QByteArray& bytes) {
        QDir().mkpath(folder.path() + "/app");
        // The bytes are surely on file only when this object closes at the end of the helper, so
        // stores are built after the call.
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir folder;
};

TEST_F(SettingsStoreTest, AFreshStoreHoldsNothing) {
    const JsonSettingsStore store(path(), SettingKeys::all());
    for (const auto& key : SettingKeys::all()) {
        // The getters give optionals, and EXPECT_FALSE on one asks whether it is empty. A stored
        // false would fail the check below, as the optional would then hold a value.
        EXPECT_FALSE(store.string(key));
        EXPECT_FALSE(store.boolean(key));
    }
    // Opening and reading must not create the file; only a save may.
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(SettingsStoreTest, StringsAndBooleansSurviveARestartAsThemselves) {
    {
        JsonSettingsStore store(path(), SettingKeys::all());
        ASSERT_TRUE(store.setString(SettingKeys::hub, "https://box.lan:8490"));
        // A string that looks like a boolean. It has to come back as the string "true", and the
        // boolean getter must not accept it.
        ASSERT_TRUE(store.setString(SettingKeys::browser, "true"));
        ASSERT_TRUE(store.setBoolean("notify.warn", false));
        ASSERT_TRUE(store.setBoolean("notify.auto", true));
        EXPECT_EQ(store.string(SettingKeys::hub), "https://box.lan:8490"); // seen at once
    }
    const JsonSettingsStore again(path(), SettingKeys::all());
    EXPECT_EQ(again.string(SettingKeys::hub), "https://box.lan:8490");
    EXPECT_EQ(again.string(SettingKeys::browser), "true");
    EXPECT_FALSE(again.boolean(SettingKeys::browser));
    // Compared with false rather than passed to EXPECT_FALSE: an empty optional does not equal
    // false, so this passes only if the value was really saved.
    EXPECT_EQ(again.boolean("notify.warn"), false);
    EXPECT_EQ(again.boolean("notify.auto"), true);
    EXPECT_FALSE(again.string("notify.auto"));
    struct stat info = {};
    ASSERT_EQ(::stat(path().toLocal8Bit().constData(), &info), 0);
    // The mask keeps the permission bits and drops the file type. 0600 lets the owner read and
    // write and gives group and others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600U);
}

TEST_F(SettingsStoreTest, ListsSurviveARestartAndSeveralKeysLandTogether) {
    const std::vector<std::string> two{"https://box.lan:8490", "https://work.example"};
    {
        JsonSettingsStore store(path(), SettingKeys::all());
        // Saved first so that the nullopt in the batch below has something to remove.
        ASSERT_TRUE(store.setString(SettingKeys::browser, "firefox.desktop"));
        ASSERT_TRUE(store.set({{std::string(SettingKeys::hubs), two},
                               {std::string(SettingKeys::hub), two[0]},
                               {std::string(SettingKeys::browser), std::nullopt}}));
        EXPECT_EQ(store.strings(SettingKeys::hubs), two); // seen at once
        EXPECT_FALSE(store.string(SettingKeys::browser));
        // One unknown key, and nothing of the rest lands either.
        EXPECT_FALSE(store.set({{std::string(SettingKeys::hubs), std::vector<std::string>{}},
                                {"token", std::string("secret")}}));
        // Had the refused batch been applied key by key, hubs could now be the empty list.
        EXPECT_EQ(store.strings(SettingKeys::hubs), two);
    }
    const JsonSettingsStore again(path(), SettingKeys::all());
    EXPECT_EQ(again.strings(SettingKeys::hubs), two);
    EXPECT_EQ(again.string(SettingKeys::hub), two[0]);
    // The list and the single string have names one letter apart, and each getter must answer only
    // for its own type.
    EXPECT_FALSE(again.string(SettingKeys::hubs));
    EXPECT_FALSE(again.strings(SettingKeys::hub));
    EXPECT_FALSE(again.string(SettingKeys::browser));
}

TEST_F(SettingsStoreTest, AListWithAnythingButStringsReadsAsAbsent) {
    // One number among the strings makes the whole list absent; the store does not hand back the
    // part that fits. The member beside it is still read.
    writeRaw(R"({"hubs": ["https://box.lan", 1], "hub": "https://box.lan"})");
    const JsonSettingsStore store(path(), SettingKeys::all());
    EXPECT_FALSE(store.strings(SettingKeys::hubs));
    EXPECT_EQ(store.string(SettingKeys::hub), "https://box.lan");
}

TEST_F(SettingsStoreTest, RemovedKeysReadAsAbsentAtOnceAndAfter) {
    JsonSettingsStore store(path(), SettingKeys::all());
    ASSERT_TRUE(store.setString(SettingKeys::hub, "https://box.lan"));
    ASSERT_TRUE(store.remove(SettingKeys::hub));
    EXPECT_FALSE(store.string(SettingKeys::hub));
    // Removing a key that is already gone counts as success, so callers need not check first.
    EXPECT_TRUE(store.remove(SettingKeys::hub));
    // A new store on the same path shows that the removal reached the file as well as memory.
    EXPECT_FALSE(JsonSettingsStore(path(), SettingKeys::all()).string(SettingKeys::hub));
}

TEST_F(SettingsStoreTest, ValuesOfTheOtherTypeReadAsAbsent) {
    // Nothing is converted: 0 is not taken for false, "yes" not for true, and null is the same as
    // no value. The last member has the right type and shows that its neighbours do not spoil it.
    writeRaw(R"({"hub": true, "notify.down": "yes", "notify.bad": 0, "notify.warn": null,
                 "browser": ["x"], "notify.resolved": false})");
    const JsonSettingsStore store(path(), SettingKeys::all());
    EXPECT_FALSE(store.string(SettingKeys::hub));
    EXPECT_FALSE(store.boolean("notify.down"));
    EXPECT_FALSE(store.boolean("notify.bad"));
    EXPECT_FALSE(store.boolean("notify.warn"));
    EXPECT_FALSE(store.string(SettingKeys::browser));
    EXPECT_EQ(store.boolean("notify.resolved"), false);
}

TEST_F(SettingsStoreTest, OnlyItsOwnKeysAreWritten) {
    JsonSettingsStore store(path(), SettingKeys::all());
    EXPECT_FALSE(store.setString("token", "secret"));
    EXPECT_FALSE(store.setBoolean("notify.everything", true));
    // Refused writes must not even leave an empty file behind.
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(SettingsStoreTest, AnUnreadableFileIsSetAsideNotLost) {
    // The closing parenthesis belongs to the raw string's delimiter, so the file ends at the
    // letters fals, in the middle of a value.
    const QByteArray broken = R"({"hub": "https://box.lan", "notify.down": fals)";
    writeRaw(broken);
    JsonSettingsStore store(path(), SettingKeys::all());
    // What was whole before the cut goes on, in a new file; the rest is not guessed.
    EXPECT_EQ(store.string(SettingKeys::hub), "https://box.lan");
    EXPECT_FALSE(store.boolean("notify.down"));
    // Nothing has been saved through the first store yet, so finding the hub here proves that
    // opening the damaged file already wrote the rescued values to a new one.
    EXPECT_EQ(JsonSettingsStore(path(), SettingKeys::all()).string(SettingKeys::hub),
              "https://box.lan");
    EXPECT_EQ(store.setAside(), path() + ".broken");
    ASSERT_TRUE(store.unread());
    EXPECT_EQ(store.unread()->kind, SettingsStore::Unread::Kind::setAside);
    EXPECT_EQ(store.unread()->path, (path() + ".broken").toStdString());
    QFile aside(path() + ".broken");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    // The copy set aside must match byte for byte, including the cut end that could not be read.
    EXPECT_EQ(aside.readAll(), broken);
    // Setting a file aside does not block later saves, unlike a file that cannot be opened.
    ASSERT_TRUE(store.setBoolean("notify.bad", false));

    writeRaw("[1, 2]"); // valid JSON, but not settings
    const JsonSettingsStore second(path(), SettingKeys::all());
    // The name ending in .broken is taken by the first damaged file, so the next gets a number.
    // Reusing the name would destroy the first copy.
    EXPECT_EQ(second.setAside(), path() + ".broken.2");
    EXPECT_TRUE(QFile::exists(path() + ".broken"));
}

TEST(SettingsSalvage, TakesTheMembersThatAreWholeOfAnyKindAndStopsWhereTheFileDoes) {
    const auto hub = QJsonObject{{"hub", "https://box.lan:8490"}};
    // Each pair is the damaged text and the members expected from it. A member counts when its
    // value is whole and a comma, a brace or the end of the text follows; other text after it, as
    // with garbage, rejects it. A number needs something after it: 12 at the very end could be the
    // start of 123 and is dropped, while 1 before a comma is kept. Brackets inside strings do not
    // close anything, so "}]" stays a value. Of two members with the same key the first wins. Text
    // that is not an object gives an empty result.
    const std::vector<std::pair<QByteArray, QJsonObject>> cases{
        {R"({"hub": "https://box.lan:8490", "notify.down)", hub},
        {R"({"hub": "https://box.lan:8490", "notify.down": tr)", hub},
        {R"({"hub": "https://box.lan:8490")", hub}, // cut right after a whole value
        {R"({"hub": "https://box.lan:8490" garbage, "browser": "x"})", {}},
        {R"({"hub": "https://box.la)", {}}, // the value cut short
        {R"({"notify.bad": false, "hub": "https://box.lan:8490",)",
         {{"notify.bad", false}, {"hub", "https://box.lan:8490"}}},
        {R"({"browser": "a \"quoted\" \u0105", "notify.warn": true})",
         {{"browser", "a \"quoted\" ą"}, {"notify.warn", true}}},
        // Unknown keys and values of every kind are kept, for a later version to read.
        {R"({"token": "secret", "hub": "https://box.lan:8490", "notify.down": 1, "browser": "x")",
         {{"token", "secret"},
          {"hub", "https://box.lan:8490"},
          {"notify.down", 1},
          {"browser", "x"}}},
        {R"({"version": 2, "hub": "https://box.lan:8490", "notify.down)",
         {{"version", 2}, {"hub", "https://box.lan:8490"}}},
        {R"({"later": null, "hub": "https://box.lan:8490", "x": 1.5e3, "notify.bad": fa)",
         {{"later", QJsonValue::Null}, {"hub", "https://box.lan:8490"}, {"x", 1500}}},
        {R"({"hub": "https://box.lan:8490", "version": 12)", hub}, // the number may be cut
        {R"({"names": {"a": ["b", {"c": "}]"}]}, "hub": "https://box.lan:8490", "o": {"p")",
         {{"names", QJsonObject{{"a", QJsonArray{"b", QJsonObject{{"c", "}]"}}}}}},
          {"hub", "https://box.lan:8490"}}},
        {R"({"hub": "https://first.lan", "hub": "https://second.lan")",
         {{"hub", "https://first.lan"}}},
        {R"({"browser": {"nested": true}, "hub": "https://box.lan:8490"})",
         {{"browser", QJsonObject{{"nested", true}}}, {"hub", "https://box.lan:8490"}}},
        {R"({"hubs": ["https://a.lan", "https://b.lan"], "hub": "https://a.lan", "browser)",
         {{"hubs", QJsonArray{"https://a.lan", "https://b.lan"}}, {"hub", "https://a.lan"}}},
        {R"({"hubs": [], "hub": "https://box.lan:8490"})",
         {{"hubs", QJsonArray{}}, {"hub", "https://box.lan:8490"}}},
        {R"({"hub": "https://box.lan:8490", "hubs": ["https://a.lan", "https://b)", hub},
        {R"({"hubs": ["https://a.lan", true], "hub": "https://box.lan:8490"})",
         {{"hubs", QJsonArray{"https://a.lan", true}}, {"hub", "https://box.lan:8490"}}},
        {R"({"hub": nul)", {}},
        {"", {}},
        {"[\"hub\", \"https://box.lan\"]", {}},
        {"\x00\x01\xff", {}},
    };
    for (const auto& [bytes, expected] : cases) {
        // The input is printed on failure, as the cases have no names.
        EXPECT_EQ(JsonSettingsStore::salvage(bytes), expected) << bytes.constData();
    }
}

// A file that is there but cannot be opened (here, a folder in its place: root reads
// every file) is never written over: the store holds nothing and refuses every write.
TEST_F(SettingsStoreTest, ASettingsFileThatCannotBeOpenedIsNeverWrittenOver) {
    ASSERT_TRUE(QDir().mkpath(path()));
    JsonSettingsStore store(path(), SettingKeys::all());
    ASSERT_TRUE(store.unread());
    // The kind separates this from damaged content: here nothing was read, so nothing could be
    // rescued or moved.
    EXPECT_EQ(store.unread()->kind, SettingsStore::Unread::Kind::unreadable);
    EXPECT_EQ(store.unread()->path, path().toStdString());
    EXPECT_FALSE(store.string(SettingKeys::hub));
    EXPECT_FALSE(store.setString(SettingKeys::hub, "https://box.lan"));
    EXPECT_FALSE(store.setBoolean("notify.bad", true));
    // The folder is still in place after both refused writes, neither replaced nor renamed.
    EXPECT_TRUE(QFileInfo(path()).isDir());
    EXPECT_TRUE(store.setAside().isEmpty());
}

TEST_F(SettingsStoreTest, ACrashBeforeTheRenameLeavesTheOldSettings) {
    {
        JsonSettingsStore store(path(), SettingKeys::all());
        ASSERT_TRUE(store.setString(SettingKeys::hub, "https://old.lan"));
    }
    // A process that dies between writing its new file and renaming it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child carries a copy of the fixture, whose QTemporaryDir would delete the shared folder
    // if its destructor ran. It must therefore leave by _exit and never return into the test
    // runner.
    if (child == 0) {
        // QSaveFile writes to a temporary file and puts it in place of the target only on commit,
        // which is not called here.
        QSaveFile file(path());
        if (file.open(QIODevice::WriteOnly)) {
            file.write(R"({"hub": "https://new.lan", "notify.down": fa)");
            // Pushes the bytes out of the process, so that the new content really was written
            // before the child dies.
            file.flush();
        }
        ::_exit(0); // no commit, no clean-up: as if killed
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    const JsonSettingsStore after(path(), SettingKeys::all());
    EXPECT_EQ(after.string(SettingKeys::hub), "https://old.lan");
    EXPECT_TRUE(after.setAside().isEmpty());
}

TEST_F(SettingsStoreTest, AKillAtAnyMomentOfWritingLeavesWholeSettings) {
    // The real store writing without pause, killed at a different moment each round:
    // whatever moment it dies at, the file holds one whole set of settings.
    ASSERT_TRUE(JsonSettingsStore(path(), SettingKeys::all())
                    .setString(SettingKeys::hub, "https://hub-first.lan"));
    // The delay before the kill grows from 3000 microseconds in round 0 to 3000 + 11 * 1700 =
    // 21700 in round 11, so the rounds stop the child at different points of its work.
    for (int round = 0; round < 12; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            JsonSettingsStore store(path(), SettingKeys::all());
            // No end condition: the child leaves this loop only by the signal, and so never
            // reaches the checks below.
            for (int i = 0;; ++i) {
                store.setString(SettingKeys::hub, "https://hub-" + std::to_string(i) + ".lan");
                store.setBoolean("notify.down", i % 2 == 0);
            }
        }
        ::usleep(static_cast<useconds_t>(3000 + round * 1700));
        ::kill(child, SIGKILL);
        // The child must be gone before the file is read, or a save could still be under way
        // during the checks.
        int status = 0;
        ::waitpid(child, &status, 0);
        const JsonSettingsStore after(path(), SettingKeys::all());
        SCOPED_TRACE(round);
        EXPECT_TRUE(after.setAside().isEmpty());
        const auto hub = after.string(SettingKeys::hub);
        ASSERT_TRUE(hub);
        // The number is not known, as it depends on when the kill came. The value saved before the
        // loop, hub-first, fits the same pattern, so a child killed before its first save passes
        // too.
        EXPECT_TRUE(hub->starts_with("https://hub-") && hub->ends_with(".lan")) << *hub;
    }
}

// Two copies of the program on one file (two sessions of one user): each changes only
// what it was asked to, and neither undoes the other, however stale its view.
TEST_F(SettingsStoreTest, TwoCopiesKeepWhatTheOtherSaved) {
    using Strings = std::vector<std::string>;
    // Both stores open before the file exists, so each starts from nothing. The third argument
    // makes the lists used here merge entry by entry instead of one replacing the other.
    JsonSettingsStore first(path(), SettingKeys::all(), SettingKeys::sets());
    JsonSettingsStore second(path(), SettingKeys::all(), SettingKeys::sets());
    ASSERT_TRUE(first.set({{std::string(SettingKeys::hubs), Strings{"https://home.lan"}},
                           {std::string(SettingKeys::mutes), Strings{"0 https://home.lan a"}}}));
    // The second has not read the file since: its own changes go on top of the first's.
    ASSERT_TRUE(second.setBoolean("notify.warn", false));
    // The second names only its own entries and says nothing of home.lan, so that entry must not
    // be taken as removed.
    ASSERT_TRUE(second.set({{std::string(SettingKeys::hubs), Strings{"https://work.lan"}},
                            {std::string(SettingKeys::mutes), Strings{"0 https://work.lan b"}}}));
    ASSERT_TRUE(first.setString(SettingKeys::browser, "firefox.desktop"));
    // The first removes its one mute, as the mutes do when none is left; the second's
    // stays.
    ASSERT_TRUE(first.remove(SettingKeys::mutes));

    const JsonSettingsStore after(path(), SettingKeys::all());
    // Additions go after what the file already holds, so home.lan, saved first, comes before
    // work.lan.
    EXPECT_EQ(after.strings(SettingKeys::hubs), (Strings{"https://home.lan", "https://work.lan"}));
    EXPECT_EQ(after.strings(SettingKeys::mutes), (Strings{"0 https://work.lan b"}));
    EXPECT_EQ(after.boolean("notify.warn"), false);
    EXPECT_EQ(after.string(SettingKeys::browser), "firefox.desktop");
    // Each copy sees the file as it is after its own write.
    EXPECT_EQ(first.boolean("notify.warn"), false);
    EXPECT_EQ(first.strings(SettingKeys::mutes), (Strings{"0 https://work.lan b"}));
}

// A three-way merge: what differs between base and mine is this copy's change, and that change
// alone is applied to theirs.
TEST(SettingsMerge, AppliesOnlyWhatThisCopyAddedOrRemoved) {
    const auto list = [](std::initializer_list<const char*> entries) {
        QJsonArray out;
        for (const char* entry : entries) {
            out.append(entry);
        }
        return out;
    };
    struct Case {
        // base is the list this copy started from, mine the list it wants now, and theirs the list
        // another copy has saved.
        QJsonArray base, mine, theirs, expected;
    };
    // In the third case a is in base but not in mine, so it is removed from theirs, while c,
    // unknown to this copy, stays: {a, b, c} becomes {b, c}. In the fifth, b is new in mine but
    // already in theirs, so it is not added twice. The last only reorders, which is no change, and
    // the order of theirs stands.
    const std::vector<Case> cases{
        {list({}), list({"a"}), list({}), list({"a"})},
        {list({}), list({"a"}), list({"b"}), list({"b", "a"})},
        {list({"a", "b"}), list({"b"}), list({"a", "b", "c"}), list({"b", "c"})},
        {list({"a"}), list({"a", "c"}), list({}), list({"c"})}, // the other removed a
        {list({"a"}), list({"a", "b"}), list({"b", "a"}), list({"b", "a"})},
        {list({"a", "b"}), list({"b", "a"}), list({"a", "b"}), list({"a", "b"})},
    };
    for (const auto& [base, mine, theirs, expected] : cases) {
        EXPECT_EQ(JsonSettingsStore::merged(base, mine, theirs), expected)
            << QJsonDocument(QJsonArray{base, mine, theirs}).toJson().constData();
    }
}

// What another copy saves is read and told, later and once; the copy's own saves are
// not told as changes.
TEST_F(SettingsStoreTest, AnotherCopysSaveIsReadAndTold) {
    JsonSettingsStore watching(path(), SettingKeys::all(), SettingKeys::sets());
    ASSERT_TRUE(watching.setBoolean("notify.bad", true)); // the folder is there now
    int told = 0;
    watching.onChange([&told] { ++told; });
    ASSERT_TRUE(watching.setBoolean("notify.bad", false));
    // A notice comes some time after a save, so a count of zero read at once would prove nothing.
    testing::settle(300);
    EXPECT_EQ(told, 0);

    JsonSettingsStore other(path(), SettingKeys::all(), SettingKeys::sets());
    ASSERT_TRUE(other.setString(SettingKeys::hub, "https://work.lan"));
    ASSERT_TRUE(testing::waitFor([&told] { return told > 0; }));
    EXPECT_EQ(watching.string(SettingKeys::hub), "https://work.lan");
    // The other copy saved only the hub; the value this copy saved before it must still be there.
    EXPECT_EQ(watching.boolean("notify.bad"), false);
}

} // namespace
} // namespace morrowlamp
