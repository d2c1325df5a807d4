// Runs every test suite of the emoji catalogue, or the one named by the first argument
// (ctest runs each suite as a test of its own); other arguments go to Qt Test.
#include "EmojiTestSupport.h"

#include <QCoreApplication>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Suite {
    const char* name;
    std::unique_ptr<QObject> (*make)();
};

const Suite suites[] = {
    {"EmojiNameTablesTest", emoji_test::makeEmojiNameTablesTest},
    {"EmojiVariantTableTest", emoji_test::makeEmojiVariantTableTest},
    {"EmojiSortedIndexTest", emoji_test::makeEmojiSortedIndexTest},
    {"EmojiGeneratorTest", emoji_test::makeEmojiGeneratorTest},
    {"EmojiImagesTest", emoji_test::makeEmojiImagesTest},
    {"EmojiConcurrencyTest", emoji_test::makeEmojiConcurrencyTest},
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const char* only = argc > 1 && argv[1][0] != '-' ? argv[1] : nullptr;
    std::vector<char*> arguments(argv, argv + argc);
    if (only != nullptr)
        arguments.erase(arguments.begin() + 1);
    int failures = 0;
    bool ran = false;
    for (const Suite& suite : suites) {
        if (only != nullptr && std::strcmp(only, suite.name) != 0)
            continue;
        ran = true;
        const std::unique_ptr<QObject> test = suite.make();
        failures += QTest::qExec(test.get(), static_cast<int>(arguments.size()), arguments.data());
    }
    if (!ran) {
        std::fprintf(stderr, "no test suite named %s\n", only);
        return 2;
    }
    return failures == 0 ? 0 : 1;
}
