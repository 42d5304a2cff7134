// The engine's flags: the ones that keep a news page from calling home and
// off the GPU are added once, and whatever was set before stays; the ones
// that turn its sandbox off go unless the switch allows them, and as root the
// engine does not start without the switch.

#include <gtest/gtest.h>

#include "app/newsweb/EngineEnvironment.h"

namespace launcher::newsweb {
namespace {

TEST(EngineFlags, QuietFlagsAreAddedOnceAndExistingFlagsKept) {
    const QByteArray quiet = "--disable-background-networking --disable-component-update --disable-sync --disable-gpu";
    const struct {
        QByteArray existing, expected;
    } cases[] = {
        {"", quiet},
        {"  ", quiet},
        {"--enable-logging --v=1", "--enable-logging --v=1 " + quiet},
        {"--disable-sync", "--disable-sync --disable-background-networking --disable-component-update --disable-gpu"},
        {quiet, quiet},
        // A flag that merely starts like one of ours is another flag.
        {"--disable-sync-types=x", "--disable-sync-types=x " + quiet},
    };
    for (const auto& c : cases) EXPECT_EQ(WithQuietEngineFlags(c.existing), c.expected) << c.existing.constData();
}

TEST(EngineFlags, SandboxFlagsAreTakenOutAndEveryOtherFlagKept) {
    const struct {
        QByteArray existing, expected;
    } cases[] = {
        {"", ""},
        {"--no-sandbox", ""},
        {"--enable-logging --no-sandbox --v=1", "--enable-logging --v=1"},
        {" --disable-setuid-sandbox  --single-process --disable-gpu", "--disable-gpu"},
        {"--no-sandboxing-here", "--no-sandboxing-here"},
    };
    for (const auto& c : cases) EXPECT_EQ(WithoutSandboxFlags(c.existing), c.expected) << c.existing.constData();
}

TEST(EngineSandbox, AsRootOnlyTheSwitchLetsTheEngineStart) {
    EXPECT_FALSE(WhySandboxForbidsStart(false, false));
    EXPECT_FALSE(WhySandboxForbidsStart(false, true));
    EXPECT_FALSE(WhySandboxForbidsStart(true, true));
    const std::optional<QString> why = WhySandboxForbidsStart(true, false);
    ASSERT_TRUE(why);
    EXPECT_TRUE(why->contains("root") && why->contains(kNoSandboxSwitch)) << why->toStdString();
}

}  // namespace
}  // namespace launcher::newsweb
