#pragma once

#include <QString>
#include <QTemporaryDir>

namespace morrowlamp::testing {

// A real file system of a few KiB (a tmpfs), mounted in the test's own mount namespace
// (tests/run-with-small-disks), that a test fills to the brim or makes read-only to
// see what a write does there. Unmounted when it goes.
class SmallDisk {
public:
    // Whether this process may mount one; the tests that need one skip otherwise.
    static bool available();

    explicit SmallDisk(int kibibytes = 64);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const noexcept { return mounted_; }
    const QString& path() const noexcept { return path_; }

    // Writes a file until the disk takes no more; true when it is full.
    bool fill();
    // Frees what fill took.
    void free();
    // Mounts it again read-only, or writable.
    bool setReadOnly(bool readOnly);

private:
    QTemporaryDir folder_;
    QString path_;
    bool mounted_ = false;
};

} // namespace morrowlamp::testing
