/*
 * Checks how StorageRoots::fromEnvironment derives the data and config folders from the XDG
 * variables. The environment belongs to the whole process, so ScopedEnvironment restores it even
 * when a test ends early.
 */
#include "platform/storageRoots.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace quillmer;

namespace {

// Sets environment variables for one test and puts the old values back afterwards.
class ScopedEnvironment {
public:
    void set(const char* name, const QByteArray& value)
    {
        m_saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        // A null value unsets the variable, while an empty one ("") sets it to nothing; the test
        // needs both cases.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        // Newest first: XDG_DATA_HOME is set three times below, and only the entry saved first
        // holds the value from before the test, so it must be restored last.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->wasSet)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

private:
    struct Saved {
        // Only the pointer is kept, so the name must outlive this object, as a string literal
        // does.
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    std::vector<Saved> m_saved;
};

} // namespace

TEST(StorageRoots, FollowsTheXdgVariablesAndFallsBackBelowHome)
{
    ScopedEnvironment env;
    // The trailing slash is dropped in the expected result.
    env.set("XDG_DATA_HOME", "/srv/data/");
    env.set("XDG_CONFIG_HOME", "/srv/config");
    EXPECT_EQ(StorageRoots::fromEnvironment(),
              (StorageRoots{QStringLiteral("/srv/data"), QStringLiteral("/srv/config")}));

    // Unset, empty and relative values all fall back to the defaults below the home folder.
    env.set("XDG_DATA_HOME", QByteArray());
    env.set("XDG_CONFIG_HOME", "relative/config");
    const StorageRoots fallback = StorageRoots::fromEnvironment();
    EXPECT_EQ(fallback.dataHome, QDir::homePath() + QStringLiteral("/.local/share"));
    EXPECT_EQ(fallback.configHome, QDir::homePath() + QStringLiteral("/.config"));

    env.set("XDG_DATA_HOME", "");
    EXPECT_EQ(StorageRoots::fromEnvironment().dataHome, fallback.dataHome);
}
