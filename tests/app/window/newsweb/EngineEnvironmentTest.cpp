// The engine's flags: the ones that keep a news page from calling home and
// off the GPU are added once, and whatever was set before stays.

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

}  // namespace
}  // namespace launcher::newsweb
